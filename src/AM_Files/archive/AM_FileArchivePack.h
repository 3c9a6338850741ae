#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "AM_Files/archive/AM_FileArchiveKinds.h"
#include "AM_Files/archive/AM_FileArchiveUnpack.h"

// Packing sound-set folders into archives beside them (or inside a given folder), named after the folder
// with the kind's extension. Members whose path has an element starting with '.' stay out; the writer is
// flushed every kPackFlushCount files so that memory stays bounded; an archive that cannot be written
// completely is removed, never left half-written. An existing archive is asked about once per task and,
// when it is replaced, goes to the desktop's trash first.
namespace AM_FileArchive {

constexpr int kPackFlushCount = 100;

// [worker thread] Builds one job per folder and packs them all. Ends the task on every way out; true when
// every job succeeded.
bool packFolders(ArchiveType kind, const std::vector<std::filesystem::path>& folders,
                 const std::optional<std::filesystem::path>& destinationFolder, bool quiet,
                 const std::shared_ptr<Progress>& progress,
                 const std::shared_ptr<PackThreadContext>& context);

// [worker thread] The pack task over its jobs.
bool packArchives(ArchiveType kind, const std::vector<ArchiveJob>& jobs, bool quiet,
                  const std::shared_ptr<Progress>& progress,
                  const std::shared_ptr<PackThreadContext>& context);

// [any thread] The archive a job writes: destination / the source's name with the writer's extension.
std::filesystem::path packedArchivePath(const ArchiveJob& job, const std::filesystem::path& extension);

} // namespace AM_FileArchive
