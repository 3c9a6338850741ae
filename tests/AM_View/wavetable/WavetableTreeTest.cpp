// The wavetable tree over real temporary folders: which files and folders it keeps and in what order,
// names that are not UTF-8, symbolic links back up the tree and very deep folders; the file record's
// path field kept within its 512 bytes.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/wavetable/AM_WaveTableTree.h"
#include "AM_View/wavetable/AM_WavetableFileRecord.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// Lists the direct children only, in sibling order and by their raw names, so a test can check
// filtering and sorting at once.
std::vector<std::string> childNames(const WaveTableTree* node) {
    std::vector<std::string> names;
    for (const WaveTableTree* child = node->firstChildNode(); child != nullptr;
         child = child->nextSiblingNode())
        names.push_back(child->nodeName());
    return names;
}

void touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    // The temporary stream closes the file at the end of the statement, before any scan looks at
    // it.
    std::ofstream(file) << "RIFF";
}

std::shared_ptr<const WaveTableTree> scanOf(const fs::path& folder) {
    // scan() also reports whether the collection is large; these tests need only the tree. The
    // caller has to hold on to the returned pointer while it uses nodes inside the tree.
    bool large = false;
    return AM_WaveTableLibrary::scan(folder, large);
}

} // namespace

TEST(WavetableTree, KeepsWavetableFilesBeforeFoldersInNameOrderAndDropsFoldersWithoutAny) {
    TempFolder empty("wt-empty");
    touch(empty / "a.txt");
    fs::create_directories(empty / "sub");
    const auto bare = scanOf(empty.path);
    EXPECT_EQ(bare->firstChildNode(), nullptr) << "a.txt beside an empty folder gives no node";
    EXPECT_STREQ(bare->getName(), "Wavetables");

    TempFolder mixed("wt-order");
    // Created out of order on purpose. "0" sorts before the letters but comes last as a folder,
    // and x.Wav is dropped because its mixed-case ending is not accepted, while .wav, .WAV, .zim
    // and .ZIM are.
    for (const char* name : {"b.WAV", "A.wav", "c.zim", "x.Wav", "0/z.ZIM", "0/notes/readme.md"})
        touch(mixed / name);
    const auto tree = scanOf(mixed.path);
    EXPECT_EQ(childNames(tree.get()), (std::vector<std::string>{"A.wav", "b.WAV", "c.zim", "0"}));
    // The fourth child, after the three files, is the folder "0".
    const WaveTableTree* zero =
        tree->firstChildNode()->nextSiblingNode()->nextSiblingNode()->nextSiblingNode();
    EXPECT_TRUE(zero->isFolder());
    EXPECT_EQ(childNames(zero), std::vector<std::string>{"z.ZIM"}) << "the folder without tables is gone";
    EXPECT_EQ(zero->firstChildNode()->getRelativePath(), "0/z.ZIM");
    EXPECT_EQ(zero->firstChildNode()->getFullPath(), mixed.path / "0" / "z.ZIM");
    // Compares addresses: the search has to return the node of this very tree. x.Wav below exists
    // on disk but has no node, so it gives null.
    EXPECT_EQ(WaveTableTree::findByFullPath(tree.get(), mixed.path / "0" / "z.ZIM"), zero->firstChildNode());
    EXPECT_EQ(WaveTableTree::findByFullPath(tree.get(), mixed.path / "x.Wav"), nullptr);
}

TEST(WavetableTree, NamesOrderUpperCasedAndDecomposedAndNonUtf8NamesAreKeptAsBytes) {
    struct Case {
        const char* before;
        const char* after;
    };
    // "É" decomposes to E and a combining accent, so it sorts with the E's; the case is ignored.
    const Case cases[] = {{"a.wav", "B.wav"}, {"\xC3\xA9t\xC3\xA9.wav", "F.wav"}, {"B.wav", "c.wav"}};
    for (const Case& c : cases) {
        // Tested both ways round, as an order that held in both directions could not be used for
        // sorting. By plain bytes "a" (0x61) would come after "B" (0x42), and the accented name,
        // which starts with 0xC3, after "F".
        EXPECT_TRUE(WaveTableTree::orderBefore(c.before, c.after)) << c.before << " < " << c.after;
        EXPECT_FALSE(WaveTableTree::orderBefore(c.after, c.before)) << c.after;
    }

    TempFolder folder("wt-bytes");
    const std::string latin1 = "caf\xE9.wav"; // not UTF-8
    touch(folder / latin1);
    const auto tree = scanOf(folder.path);
    ASSERT_NE(tree->firstChildNode(), nullptr) << "listed although not UTF-8";
    EXPECT_EQ(tree->firstChildNode()->nodeName(), latin1) << "kept as bytes";
    // The one invalid byte 0xE9 becomes the three bytes of U+FFFD for display only; the path is
    // still built from the original name.
    EXPECT_EQ(tree->firstChildNode()->displayName(), "caf\xEF\xBF\xBD.wav") << "shown with U+FFFD";
    EXPECT_TRUE(fs::exists(tree->firstChildNode()->getFullPath())) << "the bytes still name the file";
}

TEST(WavetableTree, ALinkBackUpTheTreeAndFoldersPastTheDepthLimitAreNotEntered) {
    TempFolder folder("wt-links");
    touch(folder / "Loop/t.wav");
    // Followed, this link would lead through Loop/up/Loop/up without end.
    fs::create_directory_symlink(folder.path, folder / "Loop" / "up");
    fs::path deep = folder.path / "Deep";
    // Makes kMaxDepth + 1 folders below Deep, so far.wav lies beyond the limit. near.wav, directly
    // in Deep, keeps that folder in the tree so that its children can be checked.
    for (int32_t level = 0; level <= WaveTableTree::kMaxDepth; ++level)
        deep /= "d";
    touch(deep / "far.wav");
    touch(folder / "Deep/near.wav");
    const auto tree = scanOf(folder.path);
    EXPECT_EQ(childNames(tree.get()), (std::vector<std::string>{"Deep", "Loop"}));
    const WaveTableTree* loop = tree->firstChildNode()->nextSiblingNode();
    EXPECT_EQ(childNames(loop), std::vector<std::string>{"t.wav"}) << "the link to the root is skipped";
    EXPECT_EQ(childNames(tree->firstChildNode()), std::vector<std::string>{"near.wav"})
        << "the chain of folders past the limit is left out";
}

TEST(WavetableRecord, ThePathIsReadWithinItsRoomAndAPathTooLongIsRefusedNotCut) {
    WavetableFileRecord record = AM_WavetableRecord::fresh();
    EXPECT_EQ(record.tag, WavetableFileRecord::kTag);
    std::memset(record.path, 'p', sizeof record.path);
    EXPECT_EQ(AM_WavetableRecord::pathOf(record), std::string(512, 'p')) << "no terminator: 512 bytes";

    LogCapture log;
    // 511 characters and a terminator fill the 512 bytes exactly. With 512 characters the
    // terminator has no room, so setPath refuses them, although pathOf reads a field filled to the
    // end.
    const std::string fits(511, 'f');
    EXPECT_TRUE(AM_WavetableRecord::setPath(record, fits));
    EXPECT_EQ(AM_WavetableRecord::pathOf(record), fits);
    EXPECT_FALSE(AM_WavetableRecord::setPath(record, std::string(512, 'g')));
    EXPECT_EQ(AM_WavetableRecord::pathOf(record), fits) << "left as it was";
    EXPECT_TRUE(log.contains("refused"));

    WavetableFileRecord copy;
    const std::vector<char> shortBlock(100, 'x');
    // 100 bytes are fewer than the path field alone takes, so the block cannot be a record; one of
    // full size is copied byte for byte.
    EXPECT_FALSE(AM_WavetableRecord::read(shortBlock.data(), shortBlock.size(), copy));
    EXPECT_TRUE(AM_WavetableRecord::read(&record, sizeof record, copy));
    EXPECT_EQ(std::memcmp(&copy, &record, sizeof record), 0);
}
