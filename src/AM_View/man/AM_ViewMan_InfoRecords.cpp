// The information records the controls publish and the status panels show, and the panels' questions.
#include <memory>

#include "AM_View/man/AM_ViewMan.h"
#include "AM_View/man/AM_View_InitStateMessageBox.h"
#include "AM_View/panels/AM_View_InfoDisplay.h"

AM_ViewInfoRecord* AM_ViewMan::getInfoRecord(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(infoRecords.size())) return nullptr;
    return &infoRecords[static_cast<std::size_t>(index)];
}

void AM_ViewMan::publishInfoRecord(int32_t index, bool) {
    if (getInfoRecord(index) == nullptr) return;
    sendAlongDisplayChain(kMessageInfoRecord, index, nullptr);
}

void AM_ViewMan::sendAlongDisplayChain(int32_t message, int32_t argument, void* data) {
    // Built at each message: the displays are few and a tree walk costs less than keeping a chain right
    // through every insertion and removal.
    AM_ViewControl* head = nullptr;
    AM_ViewControl** tail = &head;
    AM_ViewControl::collectDisplayChain(getRootControl(), tail);
    for (AM_ViewControl* control = head; control != nullptr; control = control->getDisplayNext())
        control->receiveMessage(nullptr, message, argument, data);
}

void AM_ViewMan::confirmInitPluginState(AM_ViewControl* display) {
    auto* panel = dynamic_cast<AM_View_InfoDisplay*>(display);
    if (panel == nullptr) return;
    showModalMessageBox(std::make_unique<AM_View_InitPlugiStateMessageBox>(*this, panel));
}
