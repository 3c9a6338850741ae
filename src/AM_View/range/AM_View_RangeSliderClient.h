#pragma once

class AM_View_RangeSlider;

// The client side of a range slider (AM_View_RangeSlider): a control that shows a stretch of something
// longer (a curve) carries this interface, and a slider connected to it reads its extent and sets the
// stretch it shows. The client tells the slider a range it chose itself with reportVisibleRange, which
// reaches the slider's other clients but not this one.
//
// Either side may go first: the slider clears the pointers of its clients when it goes, and a client's
// destructor disconnects it from its slider. Threads: [GUI thread] for everything.
class iRangeSliderClient {
public:
    iRangeSliderClient() = default;
    iRangeSliderClient(const iRangeSliderClient&) = delete;
    iRangeSliderClient& operator=(const iRangeSliderClient&) = delete;
    // Disconnects from the slider; calls nothing of the client.
    virtual ~iRangeSliderClient();

    // The full extent, from 0 to this value; 0 or less gives the slider an empty range.
    virtual float getRangeMaximum() = 0;
    // The smallest span the client shows.
    virtual float getRangeMinimum() = 0;
    // The slider's visible stretch changed to [low, high].
    virtual void setVisibleRange(float low, float high) = 0;

    // The slider this client is connected to, or null.
    AM_View_RangeSlider* getRangeSlider() const { return connectedTo; }

protected:
    // Tells the slider that the client now shows [low, high] (or that its extent changed: the slider
    // re-reads it first); nothing without a slider.
    void reportVisibleRange(float low, float high);

private:
    template <class, class> friend class AM_View_ClientSlots;
    AM_View_RangeSlider* connectedTo = nullptr;
};
