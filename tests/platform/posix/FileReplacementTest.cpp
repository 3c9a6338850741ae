/*
 * Checks that a file is replaced as a whole: new content goes to a temporary file beside the
 * target and takes its name only at the end. The path is construct, write, then either commit,
 * which replaces, or finish and publishWithoutReplacing, which yields to a name in use. An object
 * destroyed before that removes its temporary file and leaves the target alone. The last tests
 * cover the temporary names and the clearing of those that ended processes left behind.
 */
#include "platform/posix/FileReplacement.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "support/TempFolder.h"

namespace {

// The mask drops the file type bits and keeps the permissions with the set-id and sticky bits. A
// failed stat leaves the zeroed structure, so the result is 0.
mode_t permissions(const std::filesystem::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

} // namespace

TEST(FileReplacement, TheTargetKeepsItsOldContentUntilCommitThenHasTheNewOne) {
    TempFolder folder("replace");
    const auto target = folder.write("out.txt", "old");
    {
        platform::FileReplacement replacement(target);
        EXPECT_EQ(replacement.temporaryPath().parent_path(), folder.path);
        replacement.write("new ");
        replacement.write("content");
        EXPECT_EQ(readFileBytes(target), "old");
        EXPECT_EQ(folder.listing().size(), 2u) << "the temporary file lies beside the target";
        replacement.commit();
    }
    EXPECT_EQ(readFileBytes(target), "new content");
    EXPECT_EQ(folder.listing(), std::vector<std::string>{"out.txt"});
}

// Covers both an existing target and one that never existed; in the second case not even an empty
// "new.txt" may remain.
TEST(FileReplacement, DroppedBeforeCommitItLeavesTheFolderAsItWas) {
    TempFolder folder("replace");
    const auto existing = folder.write("out.txt", "old");
    {
        platform::FileReplacement replacement(existing);
        replacement.write("never seen");
    }
    {
        platform::FileReplacement replacement(folder / "new.txt");
        replacement.write("never seen");
    }
    EXPECT_EQ(readFileBytes(existing), "old");
    EXPECT_EQ(folder.listing(), std::vector<std::string>{"out.txt"});
}

// A new file published without replacing: it takes a free name, and leaves a name that was taken
// meanwhile (a file, or a dangling link) as it was, with no temporary file behind.
TEST(FileReplacement, PublishedWithoutReplacingANewFileNeverTakesANameInUse) {
    TempFolder folder("replace");
    const struct {
        const char* name;
        const char* existing; // written at the target before the publish; null for none
        bool link;
        bool published;
    } cases[] = {
        {"a free name", nullptr, false, true},
        {"a file took the name", "theirs", false, false},
        {"a dangling link took the name", nullptr, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto target = folder / (std::string(c.name) + ".txt");
        // Lives for one round of the loop, so the temporary file of a refused publish is gone
        // before the listing after the loop is taken.
        platform::FileReplacement replacement(target);
        replacement.write("ours");
        // Finishing comes first and the name is taken afterwards, as another process might do it
        // between the last write and the publish.
        replacement.finish();
        if (c.existing != nullptr) folder.write(target.filename().string(), c.existing);
        if (c.link) std::filesystem::create_symlink(folder / "nowhere", target);
        EXPECT_EQ(replacement.publishWithoutReplacing(), c.published);
        if (c.link) {
            // Reading through the link would fail, as "nowhere" does not exist, so the link itself
            // is checked. The final listing also shows that "nowhere" was not created.
            EXPECT_TRUE(std::filesystem::is_symlink(target));
        } else {
            EXPECT_EQ(readFileBytes(target), c.existing != nullptr ? c.existing : "ours");
        }
    }
    EXPECT_EQ(folder.listing(), (std::vector<std::string>{"a dangling link took the name.txt",
                                                          "a file took the name.txt", "a free name.txt"}));
}

TEST(FileReplacement, AnExistingTargetKeepsItsPermissionsANewOneFollowsTheUmask) {
    TempFolder folder("replace");
    const auto existing = folder.write("kept.txt", "old");
    ::chmod(existing.c_str(), 0640);
    platform::FileReplacement replaceExisting(existing);
    // Nothing was written, so the target becomes empty; this test looks only at the mode.
    replaceExisting.commit();
    EXPECT_EQ(permissions(existing), 0640u);

    // The umask belongs to the whole process, so it is fixed for the construction and the commit
    // and then put back. With 022, a new file's 0666 becomes 0644.
    const mode_t mask = ::umask(022);
    platform::FileReplacement createNew(folder / "new.txt");
    createNew.commit();
    ::umask(mask);
    EXPECT_EQ(permissions(folder / "new.txt"), 0644u);
}

TEST(FileReplacement, AMissingFolderIsReportedWithItsPath) {
    TempFolder folder("replace");
    const auto target = folder / "missing" / "out.txt";
    // The error comes from the constructor, which already needs the folder for its temporary file.
    // The message has to name that folder, as the code alone does not say what is missing.
    try {
        platform::FileReplacement replacement(target);
        FAIL() << "no error";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
        EXPECT_NE(std::string(error.what()).find((folder / "missing").string()), std::string::npos)
            << error.what();
    }
}

TEST(FileReplacement, ATargetThatIsAFolderIsNotReplaced) {
    TempFolder folder("replace");
    std::filesystem::create_directory(folder / "taken");
    {
        platform::FileReplacement replacement(folder / "taken");
        replacement.write("text");
        // The folder in the way is noticed only at the commit, so construction and writing still
        // succeed. The inner block ends the object before the listing is checked.
        EXPECT_THROW(replacement.commit(), std::system_error);
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder / "taken"));
    EXPECT_EQ(folder.listing(), std::vector<std::string>{"taken"})
        << "the dropped replacement took its temporary file along";
}

// The temporary name adds ".wendelgram-<process id>-<six letters>.tmp" and a leading dot to the target's
// name; a name near the file system's 255-byte limit is shortened there (between UTF-8 characters), not
// refused.
TEST(FileReplacement, ATargetNameNearTheLengthLimitGetsAShortenedTemporaryName) {
    TempFolder folder("replace");
    // The loop stops at 250 bytes, or 125 characters, and ".wav" makes 254. The temporary name
    // adds 24 bytes plus the digits of the process id: with five digits 29, which leaves 226 of
    // the 255 bytes for the name.
    std::string name;
    while (name.size() < 250)
        name += "\xC3\xBC"; // ü, two bytes
    name += ".wav";
    platform::FileReplacement replacement(folder / name);
    const std::string temporary = replacement.temporaryPath().filename().string();
    EXPECT_LE(temporary.size(), 255u);
    EXPECT_TRUE(temporary.ends_with(".tmp"));
    const std::size_t tag = temporary.find(".wendelgram-" + std::to_string(::getpid()) + "-");
    ASSERT_NE(tag, std::string::npos);
    // Position 0 holds the leading dot, so the copied part of the name runs from 1 up to the tag.
    EXPECT_EQ(temporary.substr(1, tag - 1), name.substr(0, tag - 1)) << "a shortened copy of the name";
    // UTF-8 continuation bytes start with the bits 10. The second byte of ü, 0xBC, gives 0x80
    // here, while a first byte left alone, 0xC3, would give 0xC0.
    EXPECT_EQ(static_cast<unsigned char>(temporary[tag - 1]) & 0xC0, 0x80) << "a whole character";
    replacement.write("content");
    replacement.commit();
    EXPECT_EQ(readFileBytes(folder / name), "content");
    EXPECT_EQ(folder.listing(), std::vector<std::string>{name});
}

// Only the temporaries of the same target whose writer has ended are removed: those of running processes
// (this one, and process 1), other targets' temporaries, names that merely look alike and folders stay.
TEST(FileReplacement, StaleTemporariesOfEndedWritersAreRemovedAndNothingElse) {
    TempFolder folder("replace");
    // The child ends at once and lends its id as that of an ended writer. It must be waited for,
    // since an unreaped child still counts as an existing process.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const std::string ended = std::to_string(child);
    const std::string running = std::to_string(::getpid());
    folder.write("out.wav", "target");
    const std::vector<std::string> stale = {".out.wav.wendelgram-" + ended + "-abc123.tmp"};
    // Each name misses the pattern or the conditions in one way: a running writer, process 1,
    // another target, five letters, capitals, no process id, no tag, no leading dot.
    const std::vector<std::string> kept = {".out.wav.wendelgram-" + running + "-abc123.tmp",
                                           ".out.wav.wendelgram-1-abc123.tmp",
                                           ".other.wav.wendelgram-" + ended + "-abc123.tmp",
                                           ".out.wav.wendelgram-" + ended + "-abc12.tmp",
                                           ".out.wav.wendelgram-" + ended + "-ABC123.tmp",
                                           ".out.wav.wendelgram--abc123.tmp",
                                           ".out.wav." + ended + ".abc123.tmp",
                                           "out.wav.wendelgram-" + ended + "-abc123.tmp"};
    for (const std::string& name : stale)
        folder.write(name, "left by a killed run");
    for (const std::string& name : kept)
        folder.write(name, "not ours to remove");
    // "dir123" has the right length and characters, so only its being a folder keeps this entry.
    std::filesystem::create_directory(folder / (".out.wav.wendelgram-" + ended + "-dir123.tmp"));

    platform::removeStaleTemporaries(folder / "out.wav");
    std::vector<std::string> expected = kept;
    expected.push_back("out.wav");
    expected.push_back(".out.wav.wendelgram-" + ended + "-dir123.tmp");
    // The comparison depends on order, so the expected names are sorted as the listing gives them.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folder.listing(), expected);
}
