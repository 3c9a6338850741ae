#pragma once

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "presets/files/AM_PresetMeta.h"

namespace AM_Tags {
class Description;
}

// Replacing the "/*@Meta" header of a native preset file. [GUI thread] Touches the disk.
namespace AM_Presets {

// The header text as the rewrite writes it: "/*@Meta", then Bank, Author, Description and Usage when not
// empty (escaped, quoted), then one quoted list per top-level tag group that holds tags of the preset, in
// catalogue order, then "*/"; every line ends with a line feed.
std::string buildMetaHeader(const PresetMeta& meta, const AM_Tags::Description& catalogue);

// The bytes a rewrite keeps of an old file: everything after the "*/" of a "/*@Meta" or "/*@meta" header
// that starts it (after blank space, AM_Parser::metaHeaderStart) and the line end after that; the whole
// file when it has no such header or the header is not closed.
std::string_view bodyAfterMetaHeader(std::string_view file);

// Writes a new header in front of the file's body: the new file is written beside the preset and renamed
// over it (platform::FileReplacement), so that a failure or a killed process leaves either the whole old
// file or the whole new one. True when rewritten; on a failure one "Error:" line is logged.
bool rewriteMetaHeader(const std::filesystem::path& path, const PresetMeta& meta,
                       const AM_Tags::Description& catalogue);
// The same with the header text already built. [any thread] Touches the disk.
bool replaceMetaHeader(const std::filesystem::path& path, std::string_view header);

// Rewrites headers on a thread of its own, in the order given, so that a caller with a tick to keep (a
// consolidation of thousands of presets) never waits for the disk: each rewrite flushes its file. The
// destruction finishes the headers already given, then ends the thread.
class MetaHeaderWriter {
public:
    MetaHeaderWriter();
    ~MetaHeaderWriter();
    MetaHeaderWriter(const MetaHeaderWriter&) = delete;
    MetaHeaderWriter& operator=(const MetaHeaderWriter&) = delete;

    // Queues the rewrite of `path` with `header` (replaceMetaHeader). [one thread]
    void add(std::filesystem::path path, std::string header);
    // The rewrites given that have not finished yet. [one thread]
    std::size_t pending() const;

private:
    void run();

    mutable std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::pair<std::filesystem::path, std::string>> jobs;
    std::size_t unfinished = 0;
    bool stopping = false;
    std::thread worker; // last: it starts once everything it uses is made
};

} // namespace AM_Presets
