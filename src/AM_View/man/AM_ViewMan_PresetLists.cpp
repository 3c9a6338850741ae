// What the preset lists ask of their editor: messages to the controls, message boxes, the library's identity
// and data folder, the engine's core texts, the lists' states, the undo steps of loads, InterCom to the
// engine, and a look at the database when the editor gains the focus.
#include <cstring>

#include "AM_Files/folders/AM_DataFolder.h"
#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/base/AM_ViewControl_Undo.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/man/AM_ViewMan.h"
#include "AudioModulesFrame/core/AM_Types.h"
#include "presets/library/ModulePresetList.h"

void AM_ViewMan::sendPresetListMessage(int32_t message, int32_t value, void* data) {
    if (AM_ViewControl* root = getRootControl()) root->sendMessage(0, message, value, data);
}

void AM_ViewMan::showPresetListMessageBox(const char* title, const char* text) {
    queueMessageBox(title, text, "OK");
}

const ProcessDescription* AM_ViewMan::getPresetLibraryIdentity() {
    return bridge != nullptr ? bridge->getProcessDescription() : nullptr;
}

std::optional<std::filesystem::path> AM_ViewMan::getPresetLibraryDataFolder() {
    if (!getPath(kPathScripts)) return std::nullopt;
    return SFindPluginDirectory(AM_FolderType::kData, 0, getPresetLibraryIdentity(), AM_LookupMode::kCreate);
}

std::optional<std::string> AM_ViewMan::getCoreText(const char* name) {
    const ParamInfo* info =
        bridge != nullptr && bridge->hasEngine() ? bridge->findParameter("PCore", name) : nullptr;
    if (info == nullptr || !(info->maxValue >= 1)) return std::nullopt;
    const auto* block = static_cast<const char*>(bridge->getParameterRecord(info->ParamID));
    if (block == nullptr) return std::string();
    // The block holds maxValue bytes and need not end in a zero.
    return std::string(block, strnlen(block, static_cast<std::size_t>(info->maxValue)));
}

bool AM_ViewMan::setCoreText(const char* name, const std::string& text) {
    const ParamInfo* info = bridge != nullptr ? bridge->findParameter("PCore", name) : nullptr;
    if (info == nullptr) return false;
    bridge->setStringParameter(info, text.c_str());
    return true;
}

void AM_ViewMan::beginPresetUndo() {
    beginUndo(new AM_ViewControl_StateUndo(this, "preset", getRootControl()));
}

std::vector<uint8_t> AM_ViewMan::getPresetListState(const char* listName) {
    return bridge != nullptr ? bridge->getModuleState(listName) : std::vector<uint8_t>();
}

void AM_ViewMan::setPresetListState(const char* listName, const std::vector<uint8_t>& state) {
    if (bridge == nullptr) return;
    bridge->setStateInfo(state, listName, 0);
    requestInterfaceUpdate();
}

void AM_ViewMan::sendInterComToEngine(const char* message) {
    if (bridge != nullptr) bridge->sendInterComMessage("AudioMan", message, "");
}

void AM_ViewMan::editorGainedFocus() {
    if (ModulePresetList* list = bridge != nullptr ? bridge->getModulePresetList("Presets") : nullptr)
        list->pollDatabase();
}
