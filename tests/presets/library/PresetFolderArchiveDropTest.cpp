#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "presets/library/PresetFolderDragDrop.h"
#include "support/FifoTrap.h"
#include "support/SoundSetFixture.h"
#include "support/TempFolder.h"
#include "support/WriteFaults.h"

// A ZIP archive dropped on a folder of the preset browser, as unpackArchiveInto takes it: what it refuses,
// whole or member by member, and that every refusal reaches the user with its reason.
namespace {

namespace fs = std::filesystem;

constexpr char kOurPreset[] = "#AM=Wendelgram\n#cm=main\n";

struct ArchiveDrop {
    // Unpacks into "Pads"; the drop's answer, its boxes in `boxes`.
    bool drop(const fs::path& archive) {
        fs::create_directories(destination);
        return unpackArchiveInto(written, destination, archive, "Wendelgram", "main",
                                 [this](const std::string& title, const std::string& text) {
                                     boxes.push_back(title + "|" + text);
                                 });
    }

    // Makes `archive` with Python's zipfile from `script`'s body, which sees the archive as `z`.
    fs::path makeZip(const std::string& name, const std::string& body) {
        const fs::path archive = folder / name;
        const fs::path script =
            folder.write(name + ".py", "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w')\n" + body +
                                           "z.close()\n");
        int status = -1;
        SoundSetFixture::run(
            "python3 " + SoundSetFixture::quoted(script) + " " + SoundSetFixture::quoted(archive), &status);
        EXPECT_EQ(status, 0);
        return archive;
    }

    TempFolder folder{"archive-drop"};
    fs::path destination = folder / "Pads";
    std::vector<fs::path> written;
    std::vector<std::string> boxes;
};

TEST(PresetArchiveDrops, AFifoNamedLikeAnArchiveIsRefusedAtOnceWithItsReason) {
    for (const char* name : {"Trap.zip", "Trap.ziv-soundset"}) {
        ArchiveDrop drop;
        const FifoTrap trap(drop.folder / name);
        bool answer = true;
        EXPECT_FALSE(trap.blocks([&] { answer = drop.drop(trap.path()); })) << name << " waited for a writer";
        EXPECT_FALSE(answer) << name;
        EXPECT_EQ(drop.boxes,
                  (std::vector<std::string>{
                      std::string("Import Error|The ZIP archive '") + name +
                      "' cannot be read: it is not a plain file (a pipe, a device or a socket)."}));
        EXPECT_TRUE(fs::is_empty(drop.destination));
    }
}

TEST(PresetArchiveDrops, MembersLeftOutAreNamedWithTheirReasonAndTheRestIsUnpacked) {
    ArchiveDrop drop;
    const fs::path archive = drop.makeZip(
        "mixed.zip", "p = b'#AM=Wendelgram\\n#cm=main\\n'\n"
                     "z.writestr('Strings/Good.h2p', p)\n"
                     "z.writestr('Line\\nBreak.h2p', p)\n"
                     "z.writestr('Strings/Tab\\tbed/Pad.h2p', p)\n"
                     "z.writestr('Bell\\x07.h2p', p)\n"
                     "z.writestr('Read me.txt', b'a read-me stays out without a word')\n"
                     // A member that expands past the ratio limit, and one too large to be a preset.
                     "z.writestr(zipfile.ZipInfo('Bomb.h2p'), p + bytes(4 << 20), zipfile.ZIP_DEFLATED)\n"
                     "z.writestr('Huge.h2p', p + bytes(17 << 20), zipfile.ZIP_STORED)\n");
    EXPECT_TRUE(drop.drop(archive));
    EXPECT_EQ(readFileBytes(drop.destination / "Strings/Good.h2p"), kOurPreset);
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(drop.destination))
        names.push_back(entry.path().lexically_relative(drop.destination).string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Strings", "Strings/Good.h2p"}))
        << "no name with a control character, no bomb, nothing too large";
    ASSERT_EQ(drop.boxes.size(), 1u);
    const std::string& box = drop.boxes.front();
    EXPECT_TRUE(box.starts_with("Import Error|Not unpacked from 'mixed.zip':\n")) << box;
    for (const char* line : {"holds member 'Bomb.h2p' whose ", "more than 200 times as many",
                             "'Line?Break.h2p': its name holds a control character",
                             "'Strings/Tab?bed/Pad.h2p': its name holds a control character",
                             "'Bell?.h2p': its name holds a control character",
                             "'Huge.h2p': it is larger than 16 MiB, more than a preset holds"})
        EXPECT_NE(box.find(line), std::string::npos) << line << "\n" << box;
    EXPECT_EQ(box.find("Read me"), std::string::npos) << box;
}

TEST(PresetArchiveDrops, AnArchiveOfRefusedMembersOnlySaysWhyNothingIsInstalled) {
    ArchiveDrop drop;
    const fs::path archive =
        drop.makeZip("refused.zip", "z.writestr('New\\nLine.h2p', b'#AM=Wendelgram\\n')\n");
    EXPECT_FALSE(drop.drop(archive));
    EXPECT_EQ(drop.boxes, (std::vector<std::string>{"Import Error|Nothing to install from 'refused.zip':\n"
                                                    "'New?Line.h2p': its name holds a control character"}));
    EXPECT_TRUE(fs::is_empty(drop.destination));
}

// The type is read from a member's first bytes: a preset whose stored bytes past its header are damaged is
// still recognised, and then refused by the unpack that reads it whole (CRC), with the reason.
TEST(PresetArchiveDrops, TheCheckReadsTheFirstBytesAndTheUnpackStillChecksTheWhole) {
    ArchiveDrop drop;
    const fs::path archive =
        drop.makeZip("damaged.zip", "z.writestr('Long.h2p', b'#AM=Wendelgram\\n#cm=main\\n' + "
                                    "b'x' * (1 << 20))\n");
    std::string bytes = readFileBytes(archive);
    const std::size_t tail = bytes.find(std::string(1000, 'x')) + (1 << 19);
    bytes[tail] = 'y';
    SoundSetFixture::writeFile(drop.folder.path, "damaged.zip", bytes);
    EXPECT_TRUE(drop.drop(archive));
    EXPECT_FALSE(fs::exists(drop.destination / "Long.h2p"));
    ASSERT_EQ(drop.boxes.size(), 1u);
    EXPECT_NE(drop.boxes.front().find("'Long.h2p': it could not be written"), std::string::npos)
        << drop.boxes.front();
}

// The kernel kills the dropping process in the middle of a member's write (SIGXFSZ at the file-size limit,
// where a kill -9 could land as well): every preset under a name the library lists is whole.
TEST(PresetArchiveDrops, ADropKilledInTheMiddleOfAWriteLeavesNoCutPresetUnderItsName) {
    ArchiveDrop drop;
    const fs::path archive = drop.makeZip("cut.zip", "head = b'#AM=Wendelgram\\n#cm=main\\n'\n"
                                                     "z.writestr('Strings/A.h2p', head + b'a' * 1000)\n"
                                                     "z.writestr('Strings/B.h2p', head + b'b' * 6000)\n");
    fs::create_directories(drop.destination);
    ASSERT_TRUE(killedInAWriteBeyond(4096, [&] { drop.drop(archive); })) << "the drop was not killed";
    const std::string head = "#AM=Wendelgram\n#cm=main\n";
    EXPECT_EQ(readFileBytes(drop.destination / "Strings/A.h2p"), head + std::string(1000, 'a'));
    EXPECT_FALSE(fs::exists(drop.destination / "Strings/B.h2p")) << "a cut preset under its name";
}

} // namespace
