/*
 * Writes each input out as two source files, has them built into a database file, attaches that
 * file to an in-memory connection and loads a catalogue through it. All runs of one process share
 * the folder, so each run overwrites both sources and removes the previous database before
 * building. A std::runtime_error from the build ends the run quietly, while one thrown by the
 * later load or lookups escapes and stops the fuzzer.
 */
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include "presets/db/AM_TagCatalogue.h"
#include "presets/db/AM_TagsDatabase.h"

namespace {

// The process id keeps fuzzers running side by side out of each other's files.
struct Folder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("wendelgram-tags-fuzz-" + std::to_string(::getpid()));
    Folder() { std::filesystem::create_directories(path); }
    ~Folder() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

void write(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

// The tag list and the NKS mapping text, separated by the first zero byte, built into a tags database
// that the catalogue then loads and answers lookups from.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 16) return 0;
    static Folder folder;
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    // Without a zero byte find gives npos, and min turns that into the full size, so everything is
    // tag list. "ab\0cd" splits at 2 into "ab" and "cd".
    const std::size_t split = std::min(all.find('\0'), all.size());
    const auto tagList = folder.path / "Fuzz_Presets.tags";
    const auto mapping = folder.path / "Fuzz.nksmap";
    const auto database = folder.path / "Fuzz_Presets.tagsdb";
    write(tagList, all.substr(0, split));
    // With no separator, split + 1 would lie past the end and substr would throw, so the mapping
    // is written empty instead.
    write(mapping, split < all.size() ? all.substr(split + 1) : std::string_view());
    std::filesystem::remove(database);
    try {
        AM_Tags::createTagsDatabase(database, tagList, mapping);
    } catch (const std::runtime_error&) {
        return 0; // a faulty tag list: refused with its text
    }
    auto connection = AM_Sqlite::openDatabase(":memory:");
    AM_Sqlite::execute(connection, "ATTACH DATABASE '" + database.string() + "' AS tagsDB;");
    AM_Tags::Description catalogue;
    catalogue.load(connection);
    std::size_t sum = 0;
    for (const auto& group : catalogue.groups) {
        for (const auto& tag : group->tags) {
            sum += catalogue.getTagName(tag.tagID, 1).size() +
                   catalogue.findTagsByPath(tag.name, AM_Tags::compareIgnoringCase).size();
            if (catalogue.findGroupForTag(tag.tagID) == nullptr) __builtin_trap();
        }
        // The cap of 64 bytes bounds work that is repeated for each group.
        sum += catalogue.parseTagList(std::string(all.substr(0, std::min<std::size_t>(split, 64))), *group)
                   .size();
    }
    return sum == static_cast<std::size_t>(-1) ? 1 : 0;
}
