/*
 * Reads two host preset formats out of a byte view without copying the plug-in's state. For a
 * ".vstpreset" file the chunk list is read first, a chunk is then looked up by id, and its state
 * is cut out behind the wrapper or length field; for a ".tfx" file the header is checked and the
 * state is the rest. Sizes are compared before bytes are read, and failures come back as an empty
 * optional, a null pointer, a named field or an empty view.
 */
#include "presets/files/AM_HostPresetReader.h"

#include <cstring>

#include "presets/files/AM_HostPresetLayout.h"

namespace {

// Starts at the last byte, which is the most significant: 2C 01 00 00 gives 300. The caller must
// have checked that width bytes, at most 8, exist at this position, since the view's index
// operator does not.
uint64_t littleEndianAt(std::string_view bytes, std::size_t at, std::size_t width) {
    uint64_t value = 0;
    for (std::size_t i = width; i-- > 0;)
        value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

// The first byte is the most significant: 00 00 01 2C gives 300. The cast to uint8_t keeps bytes
// from 0x80 up from being sign-extended into the higher bits.
uint32_t bigEndian32At(std::string_view bytes, std::size_t at) {
    uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

// Whether `size` bytes from `offset` lie inside a file of `fileSize` bytes, without overflow.
bool liesInside(uint64_t offset, uint64_t size, uint64_t fileSize) {
    // The offset is tested first so that the subtraction cannot wrap. With offset 90, size 20 and
    // a file of 100 bytes, 20 is more than the 10 left and the test fails.
    return offset <= fileSize && size <= fileSize - offset;
}

} // namespace

std::optional<std::vector<AM_VstPresetChunk>> readVstPresetChunkList(std::string_view file) {
    namespace layout = AM_VstPresetLayout;
    if (file.size() < layout::kHeaderBytes || file.compare(0, 4, layout::kMagic) != 0) return std::nullopt;
    const uint64_t listAt = littleEndianAt(file, layout::kListOffsetField, 8);
    if (!liesInside(listAt, layout::kListHeaderBytes, file.size())) return std::nullopt;
    // Lossless even where size_t is narrower than 64 bits, because the offset was just found to be
    // within the file.
    const auto at = static_cast<std::size_t>(listAt);
    if (file.compare(at, 4, layout::kListId) != 0) return std::nullopt;
    // The count is a signed field: a negative one reads as a huge number and fails the size check.
    const uint64_t count = littleEndianAt(file, at + 4, 4);
    const std::size_t entriesAt = at + layout::kListHeaderBytes;
    // Bounds the count before memory is allocated for it: with the list at 48 in a file of 100
    // bytes, entries start at 56 and the 44 bytes left hold at most 2.
    if (count > (file.size() - entriesAt) / layout::kEntryBytes) return std::nullopt;
    std::vector<AM_VstPresetChunk> list(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::size_t entry = entriesAt + i * layout::kEntryBytes;
        AM_VstPresetChunk& chunk = list[i];
        std::memcpy(chunk.id, file.data() + entry, sizeof chunk.id);
        chunk.offset = littleEndianAt(file, entry + 4, 8);
        chunk.size = littleEndianAt(file, entry + 12, 8);
        // One entry that reaches outside the file rejects the whole list, not just that entry.
        if (!liesInside(chunk.offset, chunk.size, file.size())) return std::nullopt;
    }
    return list;
}

// Compares the four id bytes without the terminator, as a stored id has none. The pointer refers
// into list and is valid only as long as its elements are.
const AM_VstPresetChunk* findVstPresetChunk(const std::vector<AM_VstPresetChunk>& list, const char (&id)[5]) {
    for (const AM_VstPresetChunk& chunk : list)
        if (std::memcmp(chunk.id, id, sizeof chunk.id) == 0) return &chunk;
    return nullptr;
}

std::optional<std::string_view> vstPresetComponentState(std::string_view file,
                                                        const AM_VstPresetChunk& chunk) {
    namespace layout = AM_VstPresetLayout;
    // Checked again because the chunk comes from the caller and may not belong to this file;
    // substr would throw on an offset past the end.
    if (!liesInside(chunk.offset, chunk.size, file.size())) return std::nullopt;
    const std::string_view bytes =
        file.substr(static_cast<std::size_t>(chunk.offset), static_cast<std::size_t>(chunk.size));
    const std::size_t header =
        bytes.starts_with(layout::kWrapperMagic) ? layout::kWrapperHeaderBytes : layout::kLengthFieldBytes;
    // A chunk exactly as long as its header gives an empty state, not none. A 200-byte chunk gives
    // 24 bytes of state when wrapped and 196 otherwise.
    if (bytes.size() < header) return std::nullopt;
    return bytes.substr(header);
}

AM_TfxHeaderCheck checkTfxHeader(std::string_view file, uint32_t pluginId) {
    namespace layout = AM_TfxLayout;
    if (file.size() < layout::kHeaderBytes) return {AM_TfxField::tooShort, layout::kHeaderBytes, file.size()};
    // The order of the rows decides which mismatch is reported when several fields differ.
    // expected has 64 bits, so the length of a file of 4 GiB or more is not cut down and cannot
    // match the 32-bit field.
    const struct {
        AM_TfxField field;
        std::size_t at;
        uint64_t expected;
    } fields[] = {
        {AM_TfxField::totalSize, layout::kTotalSizeField, file.size()},
        {AM_TfxField::version, layout::kVersionField, layout::kVersion},
        {AM_TfxField::manufacturer, layout::kManufacturerField, layout::kManufacturer},
        {AM_TfxField::product, layout::kProductField, layout::kProduct},
        {AM_TfxField::pluginId, layout::kPluginIdField, pluginId},
        {AM_TfxField::chunkId, layout::kChunkIdField, layout::kChunkId},
    };
    for (const auto& field : fields) {
        const uint32_t found = bigEndian32At(file, field.at);
        if (found != field.expected) return {field.field, field.expected, found};
    }
    return {};
}

const char* tfxFieldName(AM_TfxField field) {
    switch (field) {
    case AM_TfxField::totalSize:
        return "filesize";
    case AM_TfxField::version:
        return "version";
    case AM_TfxField::manufacturer:
        return "manufacturer";
    case AM_TfxField::product:
        return "product";
    case AM_TfxField::pluginId:
        return "pluginID";
    case AM_TfxField::chunkId:
        return "chunk ID";
    case AM_TfxField::none:
    case AM_TfxField::tooShort:
        break;
    }
    return "";
}

// The size test comes first because substr throws when its start lies past the end; a file of just
// the header also gives an empty view.
std::string_view tfxState(std::string_view file) {
    return file.size() < AM_TfxLayout::kHeaderBytes ? std::string_view{}
                                                    : file.substr(AM_TfxLayout::kHeaderBytes);
}
