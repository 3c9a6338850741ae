#pragma once

#include <filesystem>
#include <string>
#include <string_view>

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
// that starts it and the line end after that; the whole file when it has no such header or the header is
// not closed.
std::string_view bodyAfterMetaHeader(std::string_view file);

// Writes a new header in front of the file's body: the new file is written beside the preset and renamed
// over it (platform::FileReplacement), so that a failure or a killed process leaves either the whole old
// file or the whole new one. True when rewritten; on a failure one "Error:" line is logged.
bool rewriteMetaHeader(const std::filesystem::path& path, const PresetMeta& meta,
                       const AM_Tags::Description& catalogue);

} // namespace AM_Presets
