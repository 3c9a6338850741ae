#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "AudioModulesFrame/base/AM_DragDrop.h"

class ModulePresetList;
class PresetFolder;

// What the virtual folders of a preset list share: the scope of their queries, and what they read of a
// drag's items: preset files of the list's kind, folders (one the list's own folder view drags, or a
// directory from elsewhere) and favourites files. [GUI thread] for everything.
namespace AM_VirtualFolder {

// The display folder as the folder queries take it: none while the list shows no folder.
std::optional<std::string> queryScope(const ModulePresetList& list);

// The clipboard type of a favourites file (".ziv-fav").
constexpr AM_Clipboard::Type kTypeFavourites = 9;

// The clipboard type of the preset files a list of `list`'s kind takes: 3 for the plug-in's presets, 5
// for a module's, 6 for tuning files. Any other kind has none: the caller refuses the drag, and a log line
// ending in "unsupported type" says so.
std::optional<AM_Clipboard::Type> presetFileType(const ModulePresetList& list);

// The first file item of `type`; null when the drag holds none.
AM_Clipboard::Item* findItem(AM_DragDrop::Session& session, AM_Clipboard::Type type);
// The first file item of `type` that holds paths rather than a promise; null when none does.
AM_Clipboard::Item* findPathItem(AM_DragDrop::Session& session, AM_Clipboard::Type type);

// The paths an item holds: none for a promise and for an item without a path list.
const AM_Clipboard::PathList& pathsOf(const AM_Clipboard::Item& item);

// The folder a promised folder item stands for: the one the folder view of `list` drags; null when the
// drag comes from anywhere else or that view drags nothing.
PresetFolder* draggedFolder(AM_DragDrop::Session& session, const ModulePresetList* list);

// The operation a virtual folder offers: the move label (16), chosen as a move would be.
int32_t selectLabelOperation(AM_DragDrop::DropAction& answer, AM_DragDrop::Session& session);

} // namespace AM_VirtualFolder
