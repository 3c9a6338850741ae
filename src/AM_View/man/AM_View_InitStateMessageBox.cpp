/*
 * Asks before the plug-in state is reset, and passes a confirmed request on to the panel that
 * opened the box.
 */
#include "AM_View/man/AM_View_InitStateMessageBox.h"

#include "AM_View/panels/AM_View_InfoDisplay.h"
#include "AudioModulesFrame/base/AM_Debug.h"

AM_View_InitPlugiStateMessageBox::AM_View_InitPlugiStateMessageBox(AM_ViewMan& viewMan,
                                                                   AM_View_InfoDisplay* display)
    : AM_View_BaseModalMessageBox(kHeadline, kMessage, "OK", AM_MessageBoxLayouts::cancel(), viewMan),
      display(display) {}

void AM_View_InitPlugiStateMessageBox::onConfirmButtonClicked() {
    setFinished();
    if (display != nullptr) display->initPluginState();
}

void AM_View_InitPlugiStateMessageBox::onDisagreeButtonClicked() {
    setFinished();
    AM_STD::debugPrint("onDisagreeButtonClicked");
}

void AM_View_InitPlugiStateMessageBox::forgetControl(const AM_ViewControl* control) {
    // Clearing the pointer is what makes a later confirmation close the box without touching the
    // panel; other controls leave it unchanged.
    if (control == display) display = nullptr;
}
