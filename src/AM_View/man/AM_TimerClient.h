#pragma once

#include "AudioModulesFrame/base/AM_TimerClient.h"

class AM_ViewControl;

// A view that rebuilds and lays out its content when marked stale, once per tick before anything else.
// [GUI thread]
class AM_LayoutClient {
public:
    virtual void layoutPass() = 0;

protected:
    ~AM_LayoutClient() = default;
};

// A modal message box the tick shows one at a time from its queue. [GUI thread]
class AM_View_IModalMessageBox {
public:
    virtual ~AM_View_IModalMessageBox() = default;
    // Prepares the box; false drops it unshown.
    virtual bool init() = 0;
    virtual void show() = 0;
    // Whether the user has answered it.
    virtual bool isFinished() const = 0;
    // The answers the editor's commands give for the user ('mmCC', 'mmDC', 'mmXC', 'mmAC'), then close:
    // hides the box and marks it finished. The defaults do nothing.
    virtual void onConfirmButtonClicked() {}
    virtual void onDisagreeButtonClicked() {}
    virtual void onAlternativeButtonClicked() {}
    virtual void onAbortButtonClicked() {}
    virtual void close() {}
    // `control` goes: a box that refers to it lets go of it. The default refers to none.
    virtual void forgetControl(const AM_ViewControl*) {}
};
