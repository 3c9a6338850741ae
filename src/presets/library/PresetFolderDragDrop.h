#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AudioModulesFrame/base/AM_DragDrop.h"

class ModulePresetList;
class PresetFolder;

// What the folders of a preset list share when they are dragged out or take a drop: the items' paths,
// the records of where written copies came from, the checks of dropped files against the list's product
// and module, and the packing and unpacking of ZIP archives. Everything a drop names is hostile: nothing
// here overwrites or deletes a user's file, and no name taken from the library or an archive leads out of
// the folder it is written into. [GUI thread] for everything but unpackArchiveInto.

// A folder name that is safe on disk and in an archive: no character a file name cannot hold, not
// hidden (a leading "." becomes "_"), no blanks around it, and "folder" when nothing is left.
std::string safeFolderName(const std::string& name);

// The paths an item stands for in `targetDirectory`: the path its promise already produced there, the
// promise fulfilled there, or its own paths.
AM_Clipboard::PathList itemPaths(AM_Clipboard::Item& item, const std::filesystem::path& targetDirectory);
// 0 for an item that is no file item, 1 for a promise, else its number of paths.
int countItemPaths(const AM_Clipboard::Item& item);
// Whether every path of the item lies on the volume of `directory` (paths whose volume cannot be told
// count as the same); nothing for an item that is no file item or is promised.
std::optional<bool> itemAllOnSameVolume(const AM_Clipboard::Item& item,
                                        const std::filesystem::path& directory);

// Where each of `paths` was copied from, as the item recorded it when its promise wrote the copies; none
// for a path it has no record of.
std::vector<std::optional<std::filesystem::path>>
findOriginalPaths(const AM_Clipboard::Item& item, const std::vector<std::filesystem::path>& paths);

// Forgets what the answers to the last drag read of its preset files (where they lie, on which volume):
// the answers read it once per drag, and a drag's end lets it go. [GUI thread]
void forgetDraggedPresetFacts();

// Every regular file below the folders of `paths` (symbolic links left out), and the paths that are no
// folders themselves. [any thread] Touches the disk.
std::vector<std::filesystem::path> filesAtOrBelow(const std::vector<std::filesystem::path>& paths);

// Whether `directory` lies inside `path` at any depth, by whole path components after symbolic links are
// resolved ("/a/bc" does not lie inside "/a/b").
bool isPathUnder(const std::filesystem::path& directory, const std::filesystem::path& path);

// How a check tells the user why a drop was refused: a message box with the title and the text.
using DropRefusal = std::function<void(const std::string& title, const std::string& text)>;

// Every preset path of `item` passes the type scan of the list's product and module (or belongs with
// such presets); the first that does not is refused ("Drag & Drop Error") and the answer is false.
bool validateDroppedPresets(ModulePresetList& list, const AM_Clipboard::Item& item);
// The same for every file below the folders (hidden ones and symbolic links to folders left out).
bool validateDroppedFolders(const std::vector<std::filesystem::path>& folders, const std::string& product,
                            const std::string& module, const DropRefusal& refuse);

// Unpacks the presets of a ZIP archive into `destination`, after every member was checked by its first
// bytes (a preset of another product or module refuses the whole archive, "Import Error"): files of
// unknown type, empty members and folders without presets stay out, and a top-level folder or file whose
// name is taken gets a numbered one ("Strings 2", "Pad 2.h2p"). A path that is no plain file (a FIFO),
// an archive that cannot be read or passes the drop's bounds (members, total size) is refused with its
// reason; members refused as the archive opened, named with a control character, larger than a preset
// or that could not be written stay out and are named with their reasons in one box. Appends the new
// top-level folders and files to `written`. False when nothing was unpacked. Once `stop` is set it stops
// between two members, silently. [any thread]: it reads and writes the disk only, and tells `refuse`
// on the caller's thread.
bool unpackArchiveInto(std::vector<std::filesystem::path>& written, const std::filesystem::path& destination,
                       const std::filesystem::path& archive, const std::string& product,
                       const std::string& module, const DropRefusal& refuse,
                       const std::atomic<bool>* stop = nullptr);

// Copies the presets of `folder` into `directory` (created when missing), then those of each child into
// a sub-directory named by its archive name, at every depth. A name taken there gets a numbered one
// within `maxNameLength`; nothing is overwritten. Each copy's source is recorded in the item under the
// copy's path. Throws the file-system error when a directory cannot be made.
void copyFolderContent(AM_Clipboard::Item& item, const std::filesystem::path& directory, PresetFolder& folder,
                       int maxNameLength);
// Packs the presets of `folder` and every folder below it into a new ZIP archive at `archive`, one
// archive folder per folder (named by the folders' names), same-named files numbered ("Lead 2.h2p").
// False when the archive or one of its folders could not be made.
bool packFolderToZip(const std::filesystem::path& archive, PresetFolder& folder);
// The names from `ancestor` down to `folder`, both included, each made safe, joined as a relative path.
std::filesystem::path folderNamePath(PresetFolder& folder, const PresetFolder& ancestor);
