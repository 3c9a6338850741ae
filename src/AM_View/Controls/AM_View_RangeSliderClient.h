#pragma once

// The client side of a range slider: a control whose visible part a range slider shows and sets. The
// slider attaches itself (attachRangeSlider), asks the client's range and sets the visible part; the client
// tells the slider when it changes the visible part itself, and detaches from it when it goes. Either side
// that goes first detaches the other: the client's destructor tells the slider; a client that hears the
// slider control go (message 38) forgets it (forgetRangeSlider). [GUI thread]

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

    void attachRangeSlider(iRangeSlider* slider) { rangeSlider = slider; }
    iRangeSlider* getRangeSlider() const { return rangeSlider; }
    // The slider is gone: forgets it without telling it.
    void forgetRangeSlider() { rangeSlider = nullptr; }

protected:
    void tellRangeSlider(float minimum, float maximum) {
        if (rangeSlider != nullptr) rangeSlider->rangeChangedByClient(this, minimum, maximum);
    }
    void detachRangeSlider() {
        if (rangeSlider == nullptr) return;
        iRangeSlider* slider = rangeSlider;
        rangeSlider = nullptr;
        slider->detachRangeClient(this);
    }

private:
    iRangeSlider* rangeSlider = nullptr;
};
