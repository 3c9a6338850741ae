// The tags part on its own, without a preset list: which files keep their bytes when the database's meta
// data changes, and what the part does before a database is attached.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "presets/library/PresetListTags.h"
#include "support/TempFolder.h"

namespace {

// A list without a usable database; its current preset has the ID 7.
class DetachedList : public PresetListTags::List {
public:
    bool tagsDatabaseUsable() const override { return false; }
    std::optional<int64_t> tagsCurrentPresetId() const override { return 7; }
    void tellTagsChanged() override { ADD_FAILURE() << "nothing was written"; }
};

TEST(PresetListTags, ShippedAndReadOnlyFilesKeepTheirBytesUserFilesDoNot) {
    TempFolder folder("listtags");
    const std::filesystem::path writable = folder.write("mine.h2p", "x");
    const std::filesystem::path readOnly = folder.write("locked.h2p", "x");
    std::filesystem::permissions(readOnly,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    const struct {
        std::string databaseFolder;
        std::filesystem::path file;
        bool keeps;
    } cases[] = {
        {"\\Factory", writable, true},         {"\\Factory\\Pads", writable, true},
        {"\\FactoryMade", writable, false}, // a sibling whose name only starts alike is the user's
        {"\\User", writable, false},           {"\\User", readOnly, true},
        {"\\User", folder / "gone.h2p", true}, // a file that cannot be asked is not written
    };
    for (const auto& c : cases)
        EXPECT_EQ(PresetListTags::keepsItsBytes(c.databaseFolder, c.file), c.keeps)
            << c.databaseFolder << " " << c.file;
}

TEST(PresetListTags, WithoutADatabaseNothingIsTaggedOrWritten) {
    DetachedList list;
    const std::shared_ptr<AM_Presets::Database> none;
    PresetListTags tags(list, nullptr, none);
    EXPECT_FALSE(tags.addPresetTag(7, 1, 2));
    EXPECT_FALSE(tags.setPresetTag(7, 1, 2));
    EXPECT_FALSE(tags.canTagPreset(7));
    EXPECT_FALSE(tags.rewriteMetaOfPreset(7));
    EXPECT_EQ(tags.setTagOnPresets({"/nowhere/p.h2p"}, 1), 0);
    EXPECT_EQ(tags.removeTagRangeFromPresets({"/nowhere/p.h2p"}, 1, 2, true), 0);
    EXPECT_EQ(tags.countPresetsWithTag({"/nowhere/p.h2p"}, 1), 0);
    tags.removePresetTag(7, 1, true);
    tags.notifyTagsChanged();
    tags.refreshCurrentPresetMeta();
}

} // namespace
