#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "presets/db/AM_DatabaseHeaderReader.h"
#include "presets/db/AM_Sqlite.h"
#include "presets/db/AM_TagCatalogue.h"
#include "presets/db/AM_TagsDatabase.h"
#include "presets/db/PresetDatabaseRig.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// The product's tag catalogue, built from its tag list as the database builds it at open.
struct HeaderReaderCatalogue {
    HeaderReaderCatalogue() {
        const fs::path data = PresetDatabaseRig::productData();
        AM_Tags::createTagsDatabase(folder / "tags.db", data / "Wendelgram_Presets.tags",
                                    data / "Wendelgram.nksmap");
        const auto connection = AM_Sqlite::openDatabase(":memory:");
        AM_Sqlite::execute(connection, "ATTACH DATABASE '" + (folder / "tags.db").string() + "' AS tagsDB;");
        catalogue.load(connection);
    }

    TempFolder folder{"headerreader"};
    AM_Tags::Description catalogue;
};

const std::string kPresetWithHeader =
    "/*@Meta\nAuthor:\n'Ada'\n\nCategories:\n'Echo:Tape Echo'\n\nCharacter:\n'Nonsense'\n*/\n";

// A preset that cannot be read, or is larger than any preset, is indexed without its header, and the
// read never throws for it; a refused header keeps what came before the refusal; the values no tag
// matches are added to the counts the caller holds.
TEST(AM_DatabaseHeaderReader, AFileThatCannotBeReadOrIsTooLargeGivesNoHeaderAndDroppedTagsAddUp) {
    const HeaderReaderCatalogue product;
    const AM_Presets::DatabaseHeaderReader reader(product.catalogue);
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> write;
        const char* author;
        std::size_t tags;
        int dropped; // "Character:Nonsense" after the read, counted 1 before it
    };
    const Case cases[] = {
        {"readable", [](const fs::path& file) { std::ofstream(file, std::ios::binary) << kPresetWithHeader; },
         "Ada", 1, 2},
        {"missing", [](const fs::path&) {}, "", 0, 1},
        {"larger than any preset",
         [](const fs::path& file) {
             std::ofstream(file, std::ios::binary) << kPresetWithHeader;
             fs::resize_file(file, 65u * 1024 * 1024);
         },
         "", 0, 1},
        {"refused after its author",
         [](const fs::path& file) {
             std::ofstream(file, std::ios::binary) << "/*@Meta\nAuthor:\n'Ada'\n\nFavourites:\n3\n*/\n";
         },
         "Ada", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder{"headerreader"};
        AM_Presets::ScanRecord record;
        record.type = AM_Presets::kH2p;
        record.file = (folder / "Preset.h2p").string();
        c.write(record.file);
        record.byteSize = fs::exists(record.file) ? fs::file_size(record.file) : 0; // as the walk found it
        std::map<std::string, int> dropped{{"Character:Nonsense", 1}};
        const auto [load, parse] = reader.read(record, dropped);
        EXPECT_EQ(record.author, c.author);
        EXPECT_EQ(record.tags.size(), c.tags);
        EXPECT_EQ(dropped["Character:Nonsense"], c.dropped);
        EXPECT_GE(load, 0.0);
        EXPECT_GE(parse, 0.0);
    }
}

} // namespace
