#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AM_Files/archive/AM_FileArchive.h"
#include "AM_Files/archive/AM_FileArchiveKinds.h"
#include "AM_Files/archive/AM_FileArchiveLog.h"
#include "AM_Files/archive/AM_FileArchiveThreadContext.h"

// Checking a sound set against its layout before it is packed: each top folder admits certain files in
// certain subfolders, presets belong to a product of the set's "sub_product" list and name an author and a
// bank, NKS presets carry the extension of their product's plug-in kind and pair one to one with the
// presets and the NKS previews. One report per archive, with its problems and information lines; the
// context writes them into ".ziv-soundset-log.txt" inside each verified folder once the task has ended.
// Also the pack task's start, which verifies first and packs only when everything passed.
namespace AM_FileArchive {

// Content keys by product name.
using ContentKeys = std::map<std::string, std::set<std::string>>;

// The entry path without its first two elements (top folder and product folder) and with its last
// extension removed twice: "NKS Previews/P/Bank/Pad.nksf.ogg" gives "Bank/Pad". [any thread]
std::string contentKey(const std::string& entryPath);

// The names that occur more than once, with their counts. [any thread]
std::map<std::string, int> countDuplicateNames(const std::vector<std::string>& names);

// Checks that `entryPath` lies in a product folder of `products` with a subfolder below it (the latter
// unless skipSubfolderCheck); the product in `product`. True when it added a problem. [any thread]
bool checkProductFolder(const std::vector<std::string>& products, const std::string& entryPath,
                        VerifyReport& report, const std::string& topFolder, std::string& product,
                        bool skipSubfolderCheck);

// The pairing of presets, NKS presets and NKS previews of one kind group. [any thread]
void checkNksPairing(VerifyReport& report, const ContentKeys& presets, const ContentKeys& nksPresets,
                     const ContentKeys& nksPreviews, const std::vector<std::string>& products);

// [worker thread] Verifies each archive (or folder) into a report in the context; true when none has a
// problem. Ends the task only when the context's verifyOnly is 1.
bool verifyArchives(const std::vector<std::filesystem::path>& paths, bool quiet,
                    const std::shared_ptr<Progress>& progress,
                    const std::shared_ptr<VerifyThreadContext>& context);

// [any thread] Whether the opened reader holds an NKS previews archive of `subProduct`: a file named
// subProduct + "_NKS_Previews.zip" whose every member lies below ".previews".
bool isNksPreviewsArchive(const Reader& reader, const std::string& subProduct);

// [worker thread] Verifies the folders, then (when all passed) packs each into an archive of `kind` beside
// it. Ends the task on every way out.
void verifyThenPack(ArchiveType kind, const std::vector<std::filesystem::path>& folders, bool quiet,
                    const std::shared_ptr<Progress>& progress,
                    const std::shared_ptr<VerifyThreadContext>& context);

// [GUI thread] Starts verifyThenPack (sound-set kind, quiet) on a thread of its own, kept in the context
// as its worker. False when no thread could be started (the task is then ended already).
bool startPackThread(const std::vector<std::filesystem::path>& folders,
                     const std::shared_ptr<Progress>& progress,
                     const std::shared_ptr<VerifyThreadContext>& context);

} // namespace AM_FileArchive
