/*
 * Answers the questions a virtual folder asks during a drag: which clipboard type the list takes,
 * which clipboard item has that type, and which paths or dragged folder stand behind it. A caller
 * gets the type from presetFileType, hands it to findItem or findPathItem, and reads the result
 * with pathsOf. Nothing is kept between calls, and the returned items still belong to the
 * session's clipboard.
 */
#include "presets/library/VirtualFolderSupport.h"

#include "AudioModulesFrame/base/AM_Debug.h"
#include "presets/files/AM_TypeScanner.h"
#include "presets/library/ModulePresetList.h"

namespace AM_VirtualFolder {

std::optional<std::string> queryScope(const ModulePresetList& list) {
    const std::string& display = list.getDisplayFolderPath();
    return display.empty() ? std::nullopt : std::optional<std::string>(display);
}

std::optional<AM_Clipboard::Type> presetFileType(const ModulePresetList& list) {
    switch (list.getKind()) {
    case PresetListKind::plugin:
        // The parser's file kinds double as clipboard types, so the numbers of the two enums have
        // to stay in step.
        return static_cast<AM_Clipboard::Type>(AM_Parser::FileKind::mainPreset);
    case PresetListKind::module:
        return static_cast<AM_Clipboard::Type>(AM_Parser::FileKind::modulePreset);
    case PresetListKind::tuning:
        return static_cast<AM_Clipboard::Type>(AM_Parser::FileKind::tuning);
    }
    AM_STD::debugPrintf("ERROR: drop onto a folder of the list %s: unsupported type\n",
                        list.getName().c_str());
    return std::nullopt;
}

AM_Clipboard::Item* findItem(AM_DragDrop::Session& session, AM_Clipboard::Type type) {
    for (const auto& item : session.getCore().getClipboard().items)
        if (item->getItemClass() == AM_Clipboard::kItemClassFile && item->getType() == type)
            return item.get();
    return nullptr;
}

AM_Clipboard::Item* findPathItem(AM_DragDrop::Session& session, AM_Clipboard::Type type) {
    for (const auto& item : session.getCore().getClipboard().items)
        if (item->getItemClass() == AM_Clipboard::kItemClassFile && item->getType() == type &&
            !item->isPromised())
            return item.get();
    return nullptr;
}

const AM_Clipboard::PathList& pathsOf(const AM_Clipboard::Item& item) {
    // A static empty list lets the function return a reference even when the item has no list.
    static const AM_Clipboard::PathList none;
    const AM_Clipboard::PathList* paths = item.getPaths();
    return paths != nullptr ? *paths : none;
}

PresetFolder* draggedFolder(AM_DragDrop::Session& session, const ModulePresetList* list) {
    // The cast gives null both for a drag without an initiator and for one started by another kind
    // of source.
    auto* source = dynamic_cast<AM_PresetFolderDragSource*>(session.getCore().getClipboard().initiator);
    if (source == nullptr || list == nullptr || source->getDraggedFolderList() != list) return nullptr;
    return source->getDraggedFolder();
}

int32_t selectLabelOperation(AM_DragDrop::DropAction& answer, AM_DragDrop::Session& session) {
    return AM_DragDrop::selectDropOperation(answer, session, AM_DragDrop::kOperationMoveLabel, true);
}

} // namespace AM_VirtualFolder
