#pragma once

// The client side of a range slider: a control whose visible part a range slider shows and sets. The
// slider attaches itself (attachRangeSlider, naming the object that announces its going), asks the client's
// range and sets the visible part; the client tells the slider when it changes the visible part itself.
// Either side that goes first detaches the other: the client's destructor tells the slider; a client that
// hears the slider's object go (message 38 from it, rangeSliderGoes) forgets it without calling it.
// [GUI thread]

class AM_Object;
class iRangeSliderClient;

// What a client asks of the slider attached to it.
class iRangeSlider {
public:
    // The client changed its visible part to [minimum, maximum].
    virtual void rangeChangedByClient(iRangeSliderClient* client, float minimum, float maximum) = 0;
    // The client goes: the slider must not use it any more.
    virtual void detachRangeClient(iRangeSliderClient* client) = 0;

protected:
    ~iRangeSlider() = default;
};

class iRangeSliderClient {
public:
    virtual ~iRangeSliderClient() { detachRangeSlider(); }

    // A value the slider may show beside the range; none by default.
    virtual float getRangeValue() { return 0; }
    // The extent of the client's whole range and the smallest visible part the slider may set.
    virtual float getRangeMaximum() = 0;
    virtual float getRangeMinimum() = 0;
    // The slider sets the visible part.
    virtual void setVisibleRange(float minimum, float maximum) = 0;

    // `announcer`: the object whose going (message 38) means the slider goes; its control.
    void attachRangeSlider(iRangeSlider* slider, const AM_Object* announcer) {
        rangeSlider = slider;
        rangeSliderObject = slider != nullptr ? announcer : nullptr;
    }
    iRangeSlider* getRangeSlider() const { return rangeSlider; }
    // Message 38 from `sender`: when it is the slider's object, the slider is forgotten without being told.
    void rangeSliderGoes(const AM_Object* sender) {
        if (sender == nullptr || sender != rangeSliderObject) return;
        rangeSlider = nullptr;
        rangeSliderObject = nullptr;
    }

protected:
    void tellRangeSlider(float minimum, float maximum) {
        if (rangeSlider != nullptr) rangeSlider->rangeChangedByClient(this, minimum, maximum);
    }
    void detachRangeSlider() {
        if (rangeSlider == nullptr) return;
        iRangeSlider* slider = rangeSlider;
        rangeSlider = nullptr;
        rangeSliderObject = nullptr;
        slider->detachRangeClient(this);
    }

private:
    iRangeSlider* rangeSlider = nullptr;
    const AM_Object* rangeSliderObject = nullptr;
};
