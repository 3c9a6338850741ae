// What the preset lists' saves ask of the editor, answered through its bridge and engine.
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/man/AM_ViewMan.h"

// Answers what a preset save asks by passing it on to the bridge. The two setters first look up
// the parameter's description and change nothing without one; setCoreValue reports that as false,
// while setParameterText gives no sign of it. Without a bridge the getters return 0 or something
// empty, so a caller must be ready for such an answer.
bool AM_ViewMan::setCoreValue(const char* name, float value) {
    const ParamInfo* info = bridge != nullptr ? bridge->findParameter("PCore", name) : nullptr;
    if (info == nullptr) return false;
    bridge->view_setParameter(info->ParamID, &value);
    return true;
}

void AM_ViewMan::setParameterText(int32_t index, const std::string& text) {
    const ParamInfo* info = bridge != nullptr ? bridge->getParameterInfo(index, false) : nullptr;
    if (info != nullptr) bridge->setStringParameter(info, text.c_str());
}

int32_t AM_ViewMan::getPresetSaveFormat() {
    return bridge != nullptr ? bridge->getPresetFormat() : 0;
}

std::string AM_ViewMan::getNativePresetExtension() {
    return bridge != nullptr ? bridge->getNativePresetExtension() : std::string();
}

std::vector<uint8_t> AM_ViewMan::getNativePresetData() {
    return bridge != nullptr ? bridge->getNativePresetData() : std::vector<uint8_t>();
}

uint32_t AM_ViewMan::getPresetPluginId() {
    return bridge != nullptr ? bridge->getPluginID() : 0;
}

std::vector<AM_ControllerLayoutPage> AM_ViewMan::getControllerLayout(int32_t kind, int32_t maxControls) {
    std::vector<AM_ControllerLayoutPage> pages;
    // The bridge fills the list it is given; without one the result has no pages.
    if (bridge != nullptr) bridge->createControllerLayout(kind, maxControls, pages);
    return pages;
}
