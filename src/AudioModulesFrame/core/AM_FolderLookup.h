#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "AudioModulesFrame/core/AM_RenderContext.h"

// The content folders of a plug-in instance (its Support folder, its "MIDI Programs" folder, ...) as the
// engine's preference and MIDI files need them. The data-folder lookup lives in the files layer above the
// framework, so the product installs it here once, before its first instance engages; the framework only
// calls it. Without an installed lookup every folder is missing, which the callers log and survive.
// [any thread] Install once before use.
namespace AM_FolderLookup {

// Folder types the framework asks for (the data-folder lookup's numbering).
constexpr int32_t kData = 0;
constexpr int32_t kPresets = 1;
constexpr int32_t kSupport = 8;
constexpr int32_t kMidiPrograms = 24;

// (type, domain, the instance's description, what to do about a missing folder: 0 create it) -> the
// folder or nothing.
using Finder = std::optional<std::filesystem::path> (*)(int32_t type, int32_t domain,
                                                        const ProcessDescription* description, int32_t mode);
// Asks the user where the data folder is; true when a new one was stored. [not the audio thread] May show
// dialogs.
using DataFolderAsker = bool (*)(const ProcessDescription& description);

void install(Finder finder, DataFolderAsker asker);

// What find does about a missing folder (the data-folder lookup's modes).
constexpr int32_t kCreateWhenMissing = 0;
constexpr int32_t kMustExist = 1;

// The folder of `type` in `domain` (0 the user's own, 1 the shared content), created when missing unless
// `mode` is kMustExist.
std::optional<std::filesystem::path> find(int32_t type, int32_t domain, const ProcessDescription* description,
                                          int32_t mode = kCreateWhenMissing);
// The installed dialog; false without one.
bool askForDataFolder(const ProcessDescription& description);

} // namespace AM_FolderLookup
