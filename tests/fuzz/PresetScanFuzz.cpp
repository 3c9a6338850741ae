#include <cstdint>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_TagsDatabase.h"

// The preset scan's header reader with the product's tag catalogue: every record it fills must hold only
// tag numbers the catalogue knows, each once. A read of the input's first bytes (as many as its first
// byte says, in 256ths) that reports the header closed must fill the record exactly as the whole input
// does: the scan reads a file's first page and stops there when it does.
namespace {

const AM_Tags::Description& productCatalogue() {
    static const AM_Tags::Description* catalogue = [] {
        const std::filesystem::path data = std::filesystem::path(WENDELGRAM_DATA_DIR) / "Data";
        const std::filesystem::path tagsDatabase =
            std::filesystem::temp_directory_path() /
            ("wendelgram-scanfuzz-" + std::to_string(::getpid()) + ".tagsdb");
        AM_Tags::createTagsDatabase(tagsDatabase, data / "Wendelgram_Presets.tags",
                                    data / "Wendelgram.nksmap");
        auto connection = AM_Sqlite::openDatabase(":memory:");
        AM_Sqlite::execute(connection, "ATTACH DATABASE '" + tagsDatabase.string() + "' AS tagsDB;");
        auto* loaded = new AM_Tags::Description();
        loaded->load(connection);
        std::filesystem::remove(tagsDatabase);
        return loaded;
    }();
    return *catalogue;
}

// The record read from `size` bytes, and whether the header closed within them.
struct ScanFuzzRead {
    AM_Presets::ScanRecord record;
    bool closed = false;
    bool refused = false;
};

ScanFuzzRead readScanFuzzHeader(const std::uint8_t* data, std::size_t size) {
    ScanFuzzRead read;
    read.record.type = AM_Presets::kH2p;
    std::map<std::string, int> dropped;
    try {
        read.closed = AM_Presets::readPresetHeader(reinterpret_cast<const char*>(data), size,
                                                   productCatalogue(), read.record, dropped);
    } catch (const std::runtime_error&) {
        // A header the scan refuses; what was read so far stays.
        read.refused = true;
    }
    return read;
}

bool sameScanFuzzRecord(const AM_Presets::ScanRecord& a, const AM_Presets::ScanRecord& b) {
    return a.author == b.author && a.description == b.description && a.usage == b.usage && a.bank == b.bank &&
           a.tags == b.tags;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const AM_Tags::Description& catalogue = productCatalogue();
    const ScanFuzzRead whole = readScanFuzzHeader(data, size);
    const AM_Presets::ScanRecord& record = whole.record;
    if (size > 0) {
        // A copy of its own, so that a read past the first bytes is caught.
        const std::vector<std::uint8_t> first(data, data + size * data[0] / 256);
        const ScanFuzzRead start = readScanFuzzHeader(first.data(), first.size());
        if (start.closed && (whole.refused || !sameScanFuzzRecord(start.record, record))) __builtin_trap();
    }
    for (std::size_t i = 0; i < record.tags.size(); ++i) {
        if (catalogue.findGroupForTag(record.tags[i]) == nullptr) __builtin_trap();
        for (std::size_t j = 0; j < i; ++j)
            if (record.tags[i] == record.tags[j]) __builtin_trap();
    }
    // No header text brings more than its bound into the row and the text index.
    for (const std::string* text : {&record.author, &record.description, &record.usage, &record.bank})
        if (text->size() > AM_Presets::kMaxHeaderTextBytes) __builtin_trap();
    return 0;
}
