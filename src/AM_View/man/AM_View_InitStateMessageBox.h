#pragma once

#include "AM_View/man/AM_View_ModalMessageBox.h"

class AM_View_InfoDisplay;

// "Load Init Preset?": Cancel on the left closes the box, OK on the right resets the plug-in to its initial
// state through the status panel that asked. The panel may go while the box waits: the view manager then
// tells the box, which forgets it and resets nothing. [GUI thread]
class AM_View_InitPlugiStateMessageBox : public AM_View_BaseModalMessageBox {
public:
    static constexpr const char* kHeadline = "Load Init Preset?";
    static constexpr const char* kMessage = "Beware, current setting will be lost!";

    AM_View_InitPlugiStateMessageBox(AM_ViewMan& viewMan, AM_View_InfoDisplay* display);
    void onConfirmButtonClicked() override;
    void onDisagreeButtonClicked() override;
    void forgetControl(const AM_ViewControl* control) override;

private:
    AM_View_InfoDisplay* display;
};
