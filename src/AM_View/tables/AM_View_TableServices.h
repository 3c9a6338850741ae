#pragma once

class AM_ViewControlHost;

// What a table asks of the editor beyond the control host: painting what is invalidated now, so that a
// row's selection shows before a modal popup menu opens over it. A view manager offers it by deriving from
// it; without it the selection shows at the next tick. [GUI thread]
class AM_View_TableServices {
public:
    // Paints and presents the invalidated rectangles, nothing else of a tick: no timer, InterCom message
    // or preset step may run inside the mouse handler that asks.
    virtual void paintInvalidatedNow() = 0;

    // The services of `host`, or null when it offers none.
    static AM_View_TableServices* of(AM_ViewControlHost* host);

protected:
    ~AM_View_TableServices() = default;
};
