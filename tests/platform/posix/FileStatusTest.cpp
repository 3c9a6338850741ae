/*
 * Checks the listing of a folder's entries and the status lookups made through its open
 * descriptor. The constructor does not throw: openError gives 0 or the errno value, and next then
 * hands out one entry per call until it returns false. Entries are described as they are, without
 * following links, while statInFolder follows them.
 */
#include "platform/posix/FileStatus.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// Every entry the listing gives, by name, with its kind; a name given twice fails the test.
std::map<std::string, platform::EntryKind> listedEntries(platform::FolderListing& listing) {
    // The order of entries is up to the file system; a map lets the test compare them without
    // depending on it.
    std::map<std::string, platform::EntryKind> entries;
    for (platform::FolderEntry entry; listing.next(entry);)
        EXPECT_TRUE(entries.emplace(entry.name, entry.kind).second) << entry.name;
    return entries;
}

} // namespace

TEST(FolderListing, GivesEachEntryOnceWithTheKindOfTheEntryItselfLinksNotFollowed) {
    TempFolder folder;
    folder.write("preset.h2p", "bytes");
    fs::create_directory(folder / "Bank");
    fs::create_symlink(folder / "preset.h2p", folder / "link to file");
    fs::create_symlink(folder / "Bank", folder / "link to folder");
    fs::create_symlink(folder / "missing", folder / "dangling");
    // The expected entries include the FIFO, so the test stops here if it cannot be made.
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);

    platform::FolderListing listing(folder.path);
    ASSERT_EQ(listing.openError(), 0);
    using Kind = platform::EntryKind;
    const std::map<std::string, Kind> expected = {
        {"Bank", Kind::folder},       {"dangling", Kind::link},       {"fifo", Kind::other},
        {"link to file", Kind::link}, {"link to folder", Kind::link}, {"preset.h2p", Kind::file},
    };
    EXPECT_EQ(listedEntries(listing), expected); // "." and ".." left out
    platform::FolderEntry after;
    EXPECT_FALSE(listing.next(after)); // the end stays the end

    // The listing's descriptor looks names up in the listed folder, links followed.
    const platform::FileStatus linked = platform::statInFolder(listing.descriptor(), "link to folder");
    EXPECT_TRUE(linked.exists && linked.isFolder);
    EXPECT_EQ(platform::statInFolder(listing.descriptor(), "preset.h2p").byteSize, 5u);
    // The listing gives this name as a link, but a lookup that follows it finds nothing, so a
    // listed entry may still not exist here.
    EXPECT_FALSE(platform::statInFolder(listing.descriptor(), "dangling").exists);
}

TEST(FolderListing, AnEmptyFolderListsNothing) {
    TempFolder folder;
    platform::FolderListing listing(folder.path);
    // A folder that failed to open lists nothing as well; the zero tells the two apart.
    EXPECT_EQ(listing.openError(), 0);
    EXPECT_TRUE(listedEntries(listing).empty());
}

TEST(FolderListing, AFolderThatCannotBeOpenedTellsWhyAndListsNothing) {
    TempFolder folder;
    folder.write("file", "bytes");
    fs::create_directory(folder / "locked");
    folder.write("locked/inside", "bytes");
    // Done only after "inside" is written, because without permissions nothing more can be created
    // in the folder.
    fs::permissions(folder / "locked", fs::perms::none);
    struct Case {
        fs::path path;
        int error;
    };
    std::vector<Case> cases = {{folder / "missing", ENOENT}, {folder / "file", ENOTDIR}};
    // Permissions do not stop the superuser.
    if (::geteuid() != 0) cases.push_back({folder / "locked", EACCES});
    for (const Case& each : cases) {
        SCOPED_TRACE(each.path);
        platform::FolderListing listing(each.path);
        EXPECT_EQ(listing.openError(), each.error);
        EXPECT_LT(listing.descriptor(), 0);
        platform::FolderEntry entry;
        // After a failed open, next simply reports the end, so a loop over the listing runs zero
        // times; only openError tells why.
        EXPECT_FALSE(listing.next(entry));
    }
    fs::permissions(folder / "locked", fs::perms::owner_all); // so that the folder can be removed
}
