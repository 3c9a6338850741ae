#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>

#include "presets/nks/NksChunks.h"
#include "presets/nks/RiffImage.h"

namespace RIFF {
class File;
}

// NKS sound files (".nksf", ".nksfx"): a RIFF file of form "NIKS" with four chunks, each starting with a
// little-endian uint32 version: "NISI" the sound information, "NICA" the controller assignments, "PLID"
// the plug-in identification (each a message-pack map) and "PCHK" the plug-in state bytes. NKS_File moves
// the chunks between a file and an NKS_Data, both borrowed, for one load or one save.
//
// Reading: RiffImage::readFile (the bytes, checked), an NKS_Data with "VST.magic" set to the running
// plug-in's id, NKS_File over both, load, then take the plug-in state from the data. Writing: an empty
// RIFF::File of form "NIKS", prepareChunks, the filled NKS_Data, NKS_File over both, save.
//
// Every failure throws: FormatException for a file that is not an NKS file or is broken, std::system_error
// naming the path and the cause for a file that cannot be written, the chunk exceptions for invalid contents,
// msgpack::unpack_error and msgpack::type_error (both std::exception) for malformed payloads. Nothing is
// written to disk before the last step of a save. [not the audio thread] The thread of the load or save.
class NKS_File {
public:
    enum ChunkIndex { NISI, NICA, PLID, PCHK };
    static constexpr uint32_t kVersion = 1;

    // For loading. Throws NullPointerException without image or data, FormatException "Not a NKS file"
    // for another form type.
    NKS_File(const RiffImage* image, NKS_Data* data);
    // For saving into a RIFF::File that the program made. Throws as the loading constructor.
    NKS_File(RIFF::File* file, NKS_Data* data);
    virtual ~NKS_File() = default;

    // Adds each of NISI, NICA, PLID and PCHK that the file lacks, in this order. Throws
    // NullPointerException "NULL pointer reference to RIFF::File object" and FormatException "Not a NKS
    // file".
    static void prepareChunks(RIFF::File* file);

    // Fills the data from the image: the three maps (validated) and the plug-in state. Throws
    // FormatException "Broken NKS file (missing NISI chunk)" (NICA, PLID, PCHK) and "Broken NKS file (NISI
    // chunk too short)" for a body without its version word; damaged message-pack data of a map throws
    // FormatException "Broken NKS file (NISI chunk: <how it is damaged>)". Needs the loading constructor.
    void load();
    // Packs the data into the file's chunks, with the versions this object holds, and saves the file under
    // `path`: the new file replaces an old one in one step, or the old one stays, and the temporary files
    // that killed saves left in the folder go. Every write and the flush are checked: a failed one throws
    // before anything is renamed, and the temporary file goes. `beforeReplace`, when
    // given, runs once the new file is complete on disk and before it takes the old one's place (a backup
    // of the old file); when it throws, the new file is dropped. Needs the saving constructor.
    void save(const std::filesystem::path& path, const std::function<void()>& beforeReplace = {});

    uint32_t getVersion(ChunkIndex chunk) const { return versions[chunk]; }

private:
    RiffImage::Chunk requireChunk(ChunkIndex chunk) const;
    void writeChunk(ChunkIndex chunk, const void* payload, std::size_t size);

    const RiffImage* image = nullptr;
    RIFF::File* file = nullptr;
    NKS_Data* data;
    std::array<uint32_t, 4> versions{kVersion, kVersion, kVersion, kVersion};
};
