/*
 * Writes install receipts below a temporary home and reads them back, checking the exact JSON
 * text, the file's location and the handling of damaged content. A receipt is found by
 * manufacturer, product and title, with the title turned into a file name. The product's data
 * folder must exist before a receipt can be written, so the fixture creates it and a separate test
 * leaves it out.
 */
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "AM_Files/archive/AM_FileArchiveManifest.h"
#include "support/LogCapture.h"
#include "support/RunProgram.h"
#include "support/TempHome.h"

namespace {

namespace fs = std::filesystem;

class InstallReceipt : public ::testing::Test {
protected:
    // Runs after the member home is constructed, so the plugin folder's path is already available
    // here.
    InstallReceipt() { TempHome::makeDataFolder(home.pluginFolder() / "Wendelgram.data"); }

    fs::path receiptsFolder() const { return home.pluginFolder() / "Wendelgram.data/Receipts"; }

    TempHome home;
};

TEST_F(InstallReceipt, AWrittenReceiptReadsBackEqualWithSortedKeysAndFourSpaceIndent) {
    // The pair at the end holds the start time first and the finish time second; swapping them
    // would exchange the two date fields in the file.
    ASSERT_TRUE(AM_FileArchive::writeInstallReceipt("zivo", "Wendelgram", "Tape", 66051, "Tape Echoes", 3,
                                                    {1700000000, 1700000042}));
    const fs::path path = receiptsFolder() / "Tape Echoes.json";
    ASSERT_EQ(AM_FileArchive::getReceiptPath("zivo", "Wendelgram", "Tape Echoes"), path);
    const std::string written = readFileBytes(path);
    EXPECT_EQ(written, R"({
    "LastInstallDateFinished": 1700000042,
    "LastInstallDateStarted": 1700000000,
    "main_product": "Wendelgram",
    "manufacturer": "zivo",
    "min_product_version": 66051,
    "revision": 3,
    "sub_product": "Tape",
    "title": "Tape Echoes"
})");
    const ProgramRun tool =
        runProgram("/usr/bin/python3", {"-m", "json.tool", "--indent", "4", "--sort-keys", path.string()});
    EXPECT_EQ(tool.status, 0) << tool.err;
    // The tool ends its output with a newline that the receipt itself doesn't have, so one is
    // added for the comparison.
    EXPECT_EQ(tool.out, written + "\n") << "Python writes the same text";

    const auto read = AM_FileArchive::readInstallReceipt("zivo", "Wendelgram", "Tape Echoes");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ((*read)["LastInstallDateFinished"], 1700000042);
    EXPECT_EQ((*read)["title"], "Tape Echoes");
    // Dumping the parsed receipt with the same indent must reproduce the file byte for byte.
    EXPECT_EQ(read->dump(4), written);

    ASSERT_TRUE(AM_FileArchive::writeInstallReceipt("zivo", "Wendelgram", "Tape", 66051, "Tape Echoes", 4,
                                                    {1800000000, 1800000001}));
    EXPECT_EQ((*AM_FileArchive::readInstallReceipt("zivo", "Wendelgram", "Tape Echoes"))["revision"], 4)
        << "the receipt is rewritten in full";
}

TEST_F(InstallReceipt, AHostileTitleNamesAReceiptInsideTheReceiptsFolder) {
    // The leading dots and slashes are removed for the file name, giving Escape.json, and the
    // lookup by the same raw title must arrive at the same name.
    ASSERT_TRUE(AM_FileArchive::writeInstallReceipt("zivo", "Wendelgram", "", 0, "../../Escape", 1, {1, 2}));
    EXPECT_TRUE(fs::is_regular_file(receiptsFolder() / "Escape.json"));
    EXPECT_FALSE(fs::exists(home.pluginFolder() / "Escape.json"));
    const auto read = AM_FileArchive::readInstallReceipt("zivo", "Wendelgram", "../../Escape");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ((*read)["title"], "../../Escape") << "the receipt keeps the title as it was";
}

TEST_F(InstallReceipt, AMalformedReceiptCountsAsNoneAndAnewInstallReplacesIt) {
    struct Case {
        const char* name;
        std::string content;
    } cases[] = {{"truncated", "{\"title\": \"Bro"}, {"no object", "[1, 2, 3]"}, {"empty", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Writing a file doesn't create its folder, and the first case runs before any receipt
        // exists. In later rounds the call changes nothing.
        fs::create_directories(receiptsFolder());
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before it is read.
        std::ofstream(receiptsFolder() / "Broken.json", std::ios::binary) << c.content;
        LogCapture log;
        EXPECT_EQ(AM_FileArchive::readInstallReceipt("zivo", "Wendelgram", "Broken"), std::nullopt);
        EXPECT_TRUE(log.contains("Error: install receipt")) << log.text();
        // Replaces the damaged file, so the next round has to write its own broken content again.
        ASSERT_TRUE(AM_FileArchive::writeInstallReceipt("zivo", "Wendelgram", "", 0, "Broken", 1, {1, 2}));
        EXPECT_TRUE(AM_FileArchive::readInstallReceipt("zivo", "Wendelgram", "Broken").has_value());
    }
    // A receipt that was never written gives the same empty result as a malformed one.
    EXPECT_EQ(AM_FileArchive::readInstallReceipt("zivo", "Wendelgram", "Never Installed"), std::nullopt);
}

// Uses a plain TEST because the fixture would create the data folder whose absence is checked
// here.
TEST(InstallReceiptWithoutData, NoDataFolderMeansNoReceipt) {
    TempHome home;
    EXPECT_FALSE(AM_FileArchive::writeInstallReceipt("zivo", "Wendelgram", "", 0, "T", 1, {1, 2}));
    EXPECT_EQ(AM_FileArchive::readInstallReceipt("zivo", "Wendelgram", "T"), std::nullopt);
}

} // namespace
