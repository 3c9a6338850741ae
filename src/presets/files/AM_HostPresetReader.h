#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// Readers of the host formats' own preset files (AM_HostPresetLayout.h): the chunk list of a ".vstpreset"
// file with the plug-in's state in its component chunk, and the header of a ".tfx" file. The bytes are
// hostile: every length and offset is checked against the file before it is used. [any thread] Pure
// functions of their arguments; the views they answer point into `file`.

// One entry of a ".vstpreset" chunk list; the chunk lies inside the file.
struct AM_VstPresetChunk {
    char id[4] = {};
    uint64_t offset = 0;
    uint64_t size = 0;
};

// The chunk list of a ".vstpreset" file. None when the file is shorter than its header, does not begin
// with "VST3", or its list is not a "List" that lies wholly inside the file with entries that do.
std::optional<std::vector<AM_VstPresetChunk>> readVstPresetChunkList(std::string_view file);

// The first entry of `list` with the id `id` (four characters); null when there is none.
const AM_VstPresetChunk* findVstPresetChunk(const std::vector<AM_VstPresetChunk>& list, const char (&id)[5]);

// The plug-in's state in a component chunk of `file`: the chunk after its 176-byte wrapper header when it
// begins with "VstW", else after its 4-byte length field. None when the chunk is shorter than that header.
std::optional<std::string_view> vstPresetComponentState(std::string_view file,
                                                        const AM_VstPresetChunk& chunk);

// The header field of a ".tfx" file that does not hold what it must, in the order they are checked;
// `tooShort` when the file cannot hold the header at all.
enum class AM_TfxField { none, tooShort, totalSize, version, manufacturer, product, pluginId, chunkId };

// The first mismatch, with what was expected (for the total size: the file's length) and what the header
// holds (for `tooShort`: the header's length and the file's).
struct AM_TfxHeaderCheck {
    AM_TfxField mismatch = AM_TfxField::none;
    uint64_t expected = 0;
    uint64_t found = 0;
};

// Checks the header of a ".tfx" file for the plug-in `pluginId` field by field; the first mismatch ends
// the check. The plug-in's state is then the file after its header (tfxState).
AM_TfxHeaderCheck checkTfxHeader(std::string_view file, uint32_t pluginId);

// The word the log lines name a field by ("filesize", "version", "manufacturer", "product", "pluginID",
// "chunk ID"); "" for none and tooShort.
const char* tfxFieldName(AM_TfxField field);

// The bytes after the header of a file that passed checkTfxHeader.
std::string_view tfxState(std::string_view file);
