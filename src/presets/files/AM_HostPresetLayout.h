#pragma once

#include <cstddef>
#include <cstdint>

// The byte layouts of the host formats' own preset files, shared by their readers and writers so that a
// file written here reads back here. [any thread] Constants only.

// A ".vstpreset" file: a header, the chunks, and a list naming each chunk's id, offset and size. Every
// integer is little-endian; offsets count from the start of the file.
//   header  0  "VST3"
//           4  int32 format version (1)
//           8  32 ASCII characters: the class id of the processor
//          40  int64 offset of the chunk list
//   list    0  "List"
//           4  int32 number of entries
//           8  entries of 20 bytes: 4 characters id, int64 offset, int64 size
namespace AM_VstPresetLayout {
constexpr char kMagic[5] = "VST3";
constexpr int32_t kVersion = 1;
constexpr std::size_t kClassIdOffset = 8;
constexpr std::size_t kClassIdBytes = 32;
constexpr std::size_t kListOffsetField = 40;
constexpr std::size_t kHeaderBytes = 48;
constexpr char kListId[5] = "List";
constexpr std::size_t kListHeaderBytes = 8;
constexpr std::size_t kEntryBytes = 20;
constexpr char kComponentChunk[5] = "Comp";
constexpr char kControllerChunk[5] = "Cont";
// A component state that begins with "VstW" came through a VST 2 wrapper: a 16-byte wrapper header and a
// 160-byte bank header precede the plug-in's chunk. Any other component state begins with the int32 length
// of the state text that follows (the VST3 adapter's own state stream).
constexpr char kWrapperMagic[5] = "VstW";
constexpr std::size_t kWrapperHeaderBytes = 176;
constexpr std::size_t kLengthFieldBytes = 4;
} // namespace AM_VstPresetLayout

// A ".tfx" file (the AAX hosts' preset): a 56-byte header of big-endian fields, then the plug-in's chunk
// (the state text) to the end of the file.
namespace AM_TfxLayout {
// Four characters as the number a big-endian field holds.
constexpr uint32_t codeOf(const char (&code)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[3]));
}
constexpr std::size_t kTotalSizeField = 0;
constexpr std::size_t kVersionField = 4;
constexpr std::size_t kManufacturerField = 8;
constexpr std::size_t kProductField = 12;
constexpr std::size_t kPluginIdField = 16;
constexpr std::size_t kChunkIdField = 20;
// Bytes 24 to 55 are not read.
constexpr std::size_t kHeaderBytes = 56;
constexpr uint32_t kVersion = 1;
constexpr uint32_t kManufacturer = codeOf("ZIfX");
constexpr uint32_t kProduct = codeOf("Qmvk");
constexpr uint32_t kChunkId = codeOf("zivo");
} // namespace AM_TfxLayout
