/*
 * Tests how a folder table is resolved into target folders on disk, how an archive member's path
 * is turned into one of those targets plus a remaining path, and how a path decides which archive
 * reader or writer is made. The map tests resolve a map inside a temporary home first and then
 * query it, so the expected targets are built from that home's plugin and user content folders.
 * Refusals come back as an empty optional, and several tests capture the log to tell a silent
 * refusal from a reported one. The archive tests need only a temporary folder, and the last test
 * covers the path helper behind preview folders.
 */
#include "AM_Files/archive/AM_FolderMap.h"

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_Files/archive/AM_FileArchiveDirReader.h"
#include "AM_Files/archive/AM_FileArchiveKinds.h"
#include "AM_Files/archive/AM_FileArchiveZip.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"

namespace {

namespace fs = std::filesystem;

class SoundSetFolderMap : public ::testing::Test {
protected:
    SoundSetFolderMap() : data(TempHome::makeDataFolder(home.pluginFolder() / "Wendelgram.data")) {}

    // Must stay declared before data: members are initialized in declaration order, and the
    // initializer of data calls home.pluginFolder().
    TempHome home;
    fs::path data;
};

TEST_F(SoundSetFolderMap, ResolvesEveryTopFolderPerSubProductInTableOrder) {
    const FolderMap map = FolderMap::resolve("zivo", "Wendelgram", {"Tape", "Wendelgram"});
    std::vector<std::string> rows;
    // Each entry is flattened to "name sub-product target", with "~/" marking targets under the
    // user content folder and all others shown relative to the data folder.
    for (const FolderMapEntry& entry : map.getEntries())
        rows.push_back(entry.name.string() + " " + entry.subProduct + " " +
                       (entry.target.string().starts_with(home.userContent().string())
                            ? "~/" + entry.target.lexically_relative(home.userContent()).string()
                            : entry.target.lexically_relative(data).string()));
    // The table folder is the outer order and the sub-product the inner one: 7 folders times 2
    // sub-products give 14 rows. Presets and both NKS folders have a target per sub-product, while
    // the remaining folders share one target, so the same path appears twice.
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "Presets Tape ~/UserPresets/Tape",
                        "Presets Wendelgram ~/UserPresets/Wendelgram",
                        "NKS Presets Tape NKS/Tape",
                        "NKS Presets Wendelgram NKS/Wendelgram",
                        "NKS Previews Tape NKS/Tape",
                        "NKS Previews Wendelgram NKS/Wendelgram",
                        "Documentation Tape Documentation",
                        "Documentation Wendelgram Documentation",
                        "Modules Tape Modules",
                        "Modules Wendelgram Modules",
                        "Wavetables Tape Wavetables",
                        "Wavetables Wendelgram Wavetables",
                        "Tunefiles Tape Tunefiles",
                        "Tunefiles Wendelgram Tunefiles",
                    }));
    EXPECT_FALSE(fs::exists(home.userContent())) << "resolving creates no folder";
}

TEST_F(SoundSetFolderMap, MapsMembersToTargetsAndRemaindersAsTheLayoutSays) {
    const std::vector<std::string> subProducts{"Tape"};
    const FolderMap map = FolderMap::resolve("zivo", "Wendelgram", subProducts);
    const fs::path presets = home.userContent() / "UserPresets/Tape";
    const fs::path nks = data / "NKS/Tape";
    struct Case {
        const char* entry;
        bool includeNks;
        // Target folder and the path below it; nullopt means that the member is not mapped.
        std::optional<std::pair<fs::path, fs::path>> mapped;
    } cases[] = {
        {"Presets/Tape/Bank/a.h2p", true, {{presets, "Bank/a.h2p"}}},
        {"NKS Previews/Tape/Bank/a.nksf.ogg", true, {{nks, "Bank/.previews/a.nksf.ogg"}}},
        {"NKS Previews/Tape/Bank", true, {{nks, "Bank/.previews"}}},
        {"NKS Presets/Tape/Bank/a.nksf", true, {{nks, "Bank/a.nksf"}}},
        {"Modules/Tape/x.h2p", true, {{data / "Modules", "Tape/x.h2p"}}},
        {"Presets/Tape", true, {{presets, ""}}},
        {"Modules", true, {{data / "Modules", ""}}},
        {"Tunefiles/werckmeister.tun", true, {{data / "Tunefiles", "werckmeister.tun"}}},
        {"Presets", true, std::nullopt},
        {"Presets/Other/a.h2p", true, std::nullopt},
        {"Presets/tape/a.h2p", true, std::nullopt}, // the second element is compared case-sensitively
        {"Samples/a.wav", true, std::nullopt},
        {"NKS Presets/Tape/Bank/a.nksf", false, std::nullopt},
        {"NKS Previews/Tape", false, std::nullopt},
        {"Modules/../../outside", true, std::nullopt},
    };
    // Starts before the loop so that the check after it covers the log of every case.
    LogCapture log;
    for (const Case& c : cases)
        EXPECT_EQ(map.mapEntry(c.entry, subProducts, c.includeNks), c.mapped) << c.entry;
    EXPECT_EQ(log.text().find("ERROR[map]"), std::string::npos) << "no case above lacks its sub-product";

    // The prefix is cut after "Tape", leaving "Sub/TAPE/a.h2p"; cutting at the last match instead
    // would leave only "a.h2p" and lose a folder level.
    EXPECT_EQ(map.mapEntry("Presets/Tape/Sub/TAPE/a.h2p", subProducts, true),
              std::make_pair(presets, fs::path("Sub/TAPE/a.h2p")))
        << "the first element that names a sub-product in any case ends the prefix";
    // With no sub-products given, only the table folder is cut off, so "Tape" stays in the
    // remainder although the target already ends in it.
    EXPECT_EQ(map.mapEntry("Presets/Tape/Bank/a.h2p", {}, true),
              std::make_pair(presets, fs::path("Tape/Bank/a.h2p")));
    // The map has a row for Tape, but the path names none of the sub-products passed here, so this
    // refusal is logged as an error.
    EXPECT_EQ(map.mapEntry("Presets/Tape/a.h2p", {"Other"}, true), std::nullopt);
    EXPECT_TRUE(log.contains("ERROR[map]: no subproduct for path Presets/Tape/a.h2p")) << log.text();
}

TEST_F(SoundSetFolderMap, TheAliasedSubProductInstallsIntoItsOwnProductsFolders) {
    const fs::path orlanth = TempHome::makeDataFolder(home.pluginFolder() / "Orlanth.data");
    const FolderMap map = FolderMap::resolve("zivo", "Vesperine", {"Orlanth"});
    // One sub-product gives one entry per table row. The assertion also keeps the loop below from
    // passing on an empty map.
    ASSERT_EQ(map.getEntries().size(), contentFolderTable().size());
    // The own presets go to the aliased product's user content folder, the rest into its data folder.
    const fs::path orlanthUser = home.path() / ".local/share/Orlanth";
    for (const FolderMapEntry& entry : map.getEntries()) {
        const fs::path& root = entry.name == "Presets" ? orlanthUser : orlanth;
        // Searching backwards from position 0 can only match at the start, so this checks that the
        // target begins with the root.
        EXPECT_EQ(entry.target.string().rfind(root.string(), 0), 0u) << entry.target;
    }
}

TEST_F(SoundSetFolderMap, RowsThatCannotBePlacedAreLeftOutWithALogLine) {
    LogCapture log;
    const FolderMap map = FolderMap::resolve("zivo", "Unknown Product", {"Tape"});
    EXPECT_TRUE(map.getEntries().empty());
    EXPECT_TRUE(log.contains("FolderMap: Can't find mapping for sub-dir Presets.")) << log.text();
    // This path is mapped when the product resolves; an empty map has to refuse it.
    EXPECT_EQ(map.mapEntry("Presets/Tape/a.h2p", {"Tape"}, true), std::nullopt);
}

TEST(ArchiveKinds, ThePathDecidesTheKindAndTheFactoriesFollowIt) {
    TempFolder folder;
    // A folder with an archive's name: being a folder must win over the extension.
    fs::create_directories(folder / "x.zip");
    struct Case {
        fs::path path;
        AM_FileArchive::ArchiveType type;
    } cases[] = {
        {folder / "Set.zip", AM_FileArchive::ArchiveType::Zip},
        {folder / "Set.ziv-soundset", AM_FileArchive::ArchiveType::SoundSet},
        {folder / "de.ziv-locale", AM_FileArchive::ArchiveType::Locale},
        {folder / "Set.ZIP", AM_FileArchive::ArchiveType::None},
        {folder / "a.h2p", AM_FileArchive::ArchiveType::None},
        {folder / "x.zip", AM_FileArchive::ArchiveType::Folder},
        {folder.path, AM_FileArchive::ArchiveType::Folder},
    };
    // The archive files named above are never created, so their kind comes from the name alone,
    // and a reader is made even for a path that does not exist. "Set.ZIP" shows that the extension
    // is compared case-sensitively.
    for (const Case& c : cases) {
        EXPECT_EQ(AM_FileArchive::getArchiveType(c.path), c.type) << c.path;
        const auto reader = AM_FileArchive::createReader(c.path);
        switch (c.type) {
        case AM_FileArchive::ArchiveType::None:
            EXPECT_EQ(reader, nullptr);
            break;
        case AM_FileArchive::ArchiveType::Folder:
            EXPECT_NE(dynamic_cast<AM_FileArchive::DIR::Reader*>(reader.get()), nullptr);
            break;
        // Zip, SoundSet and Locale differ in extension only and share the ZIP reader. A null
        // reader would fail here too, since casting null gives null.
        default:
            EXPECT_NE(dynamic_cast<AM_FileArchive::ZIP::Reader*>(reader.get()), nullptr);
        }
    }
    EXPECT_EQ(AM_FileArchive::createWriter(AM_FileArchive::ArchiveType::None), nullptr);
    // Folders can be read as archives but have no writer.
    EXPECT_EQ(AM_FileArchive::createWriter(AM_FileArchive::ArchiveType::Folder), nullptr);
    EXPECT_EQ(AM_FileArchive::createWriter(AM_FileArchive::ArchiveType::Zip)->getExtension(), ".zip");
    EXPECT_EQ(AM_FileArchive::createWriter(AM_FileArchive::ArchiveType::SoundSet)->getExtension(),
              ".ziv-soundset");
    EXPECT_EQ(AM_FileArchive::createWriter(AM_FileArchive::ArchiveType::Locale)->getExtension(),
              ".ziv-locale");

    EXPECT_FALSE(AM_FileArchive::isUnpackedArchive(folder / "x.zip"));
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // next check. Adding config.json is what turns the plain folder into an unpacked archive.
    std::ofstream(folder / "x.zip/config.json") << "{}";
    EXPECT_TRUE(AM_FileArchive::isUnpackedArchive(folder / "x.zip"));
}

TEST(ArchivePreviews, PreviewsFolderIsAppendedAsOneElement) {
    EXPECT_EQ(appendPreviewsFolder("Bank"), "Bank/.previews");
    EXPECT_EQ(appendPreviewsFolder("Bank/"), "Bank/.previews");
    // An empty folder must give a relative path: with a leading separator, joining it to a target
    // would discard the target.
    EXPECT_EQ(appendPreviewsFolder(""), ".previews");
}

} // namespace
