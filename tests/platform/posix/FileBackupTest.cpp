// A second name for a file about to be replaced: a hard link where one can be made, a whole copy where not,
// the file itself never moved; and the trash keeping such a second name.
#include "platform/posix/FileBackup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "platform/posix/FileAccess.h"
#include "platform/posix/Trash.h"
#include "support/TempFolder.h"
#include "support/TempHome.h"

namespace {

namespace fs = std::filesystem;
using platform::NameInUse;

// Looks at the entry itself, not at what a link points to, and gives 0 when there is none. Two
// names on one volume with the same inode are hard links to one file.
ino_t inodeOf(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// The error addFileName throws, or none.
std::error_code addNameError(const fs::path& existing, const fs::path& name, NameInUse inUse) {
    try {
        platform::addFileName(existing, name, inUse);
        return {};
    } catch (const std::system_error& failure) {
        return failure.code();
    }
}

// Each row starts in a fresh folder with the preset and, where nameTaken is set, an older backup.
// The second name must then hold the preset on success and the older backup on refusal, while the
// first name is untouched in both cases.
TEST(FileBackup, AFileGetsASecondNameThatRefusesOrReplacesWhatHasItAndStaysInPlace) {
    struct Case {
        const char* what;
        NameInUse inUse;
        bool nameTaken;
        // A value-initialized errc is zero and stands for success, so it matches the empty code
        // that addNameError returns.
        std::errc error;
    } cases[] = {
        {"a free name", NameInUse::refuse, false, std::errc()},
        {"a taken name refused", NameInUse::refuse, true, std::errc::file_exists},
        {"a taken name replaced", NameInUse::replace, true, std::errc()},
        {"a free name replaced", NameInUse::replace, false, std::errc()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder("file-backup");
        const fs::path file = folder.write("Pad.h2p", "the preset");
        if (c.nameTaken) folder.write("Pad.h2p.bak", "an older backup");
        const std::error_code error = addNameError(file, folder / "Pad.h2p.bak", c.inUse);
        EXPECT_TRUE(error == c.error) << error.message();
        EXPECT_EQ(readFileBytes(file), "the preset") << "the file stays as it is";
        const bool linked = error == std::errc();
        EXPECT_EQ(readFileBytes(folder / "Pad.h2p.bak"), linked ? "the preset" : "an older backup");
        // Equal content would also come from a copy; only the shared inode shows that a link was
        // made.
        if (linked) {
            EXPECT_EQ(inodeOf(folder / "Pad.h2p.bak"), inodeOf(file)) << "a link, not a copy";
        }
        // The same two names are expected in every row, as the refused row had its backup before
        // the call. A third name would be a leftover temporary file.
        EXPECT_EQ(folder.listing(), (std::vector<std::string>{"Pad.h2p", "Pad.h2p.bak"})) << "no temporary";
    }
}

// The second name of a symbolic link is again a link with the same target, not a second name for
// the content behind it.
TEST(FileBackup, ALinkIsNamedAsItselfAndAMissingFileIsReported) {
    TempFolder folder("file-backup");
    const fs::path target = folder.write("target", "content");
    fs::create_symlink(target, folder / "link");
    platform::addFileName(folder / "link", folder / "link.bak", NameInUse::replace);
    EXPECT_TRUE(fs::is_symlink(folder / "link.bak"));
    EXPECT_EQ(fs::read_symlink(folder / "link.bak"), target);

    // NameInUse::replace does not excuse a missing source: the call fails and no empty
    // "missing.bak" appears, as the listing below shows.
    EXPECT_EQ(addNameError(folder / "missing", folder / "missing.bak", NameInUse::replace),
              std::make_error_code(std::errc::no_such_file_or_directory));
    EXPECT_EQ(folder.listing(), (std::vector<std::string>{"link", "link.bak", "target"}));
}

// /dev/shm is a volume of its own on most systems: no hard link reaches it, so the name gets a copy.
TEST(FileBackup, OnAnotherVolumeTheNameGetsAWholeCopyBesideItRenamedIntoPlace) {
    TempFolder folder("file-backup");
    // The process id in the name keeps test runs going on at the same time out of each other's
    // folder.
    const fs::path other = fs::path("/dev/shm") / ("wendelgram-file-backup-" + std::to_string(::getpid()));
    // On a single volume a hard link would succeed and the copying would never run, so the test is
    // skipped rather than passed without checking it.
    if (!fs::is_directory("/dev/shm") || platform::volumeOf("/dev/shm") == platform::volumeOf(folder.path))
        GTEST_SKIP() << "no second volume at /dev/shm";
    fs::create_directories(other);
    // At 204800 bytes, a copy that stopped after one smaller buffer would come out short and fail
    // the comparison below.
    const fs::path file = folder.write("Pad.h2p", std::string(200 * 1024, 'p'));
    std::ofstream(other / "Pad.h2p.bak") << "an older backup";

    // The copy must keep the same promise as the link: a taken name is refused and the older
    // backup stays whole.
    EXPECT_EQ(addNameError(file, other / "Pad.h2p.bak", NameInUse::refuse),
              std::make_error_code(std::errc::file_exists));
    EXPECT_EQ(readFileBytes(other / "Pad.h2p.bak"), "an older backup");
    platform::addFileName(file, other / "Pad.h2p.bak", NameInUse::replace);
    EXPECT_EQ(readFileBytes(other / "Pad.h2p.bak"), readFileBytes(file));
    // Refusing applies only to names in use, so with a free name the same mode makes the copy.
    platform::addFileName(file, other / "Pad.h2p.bak1", NameInUse::refuse);
    EXPECT_EQ(readFileBytes(other / "Pad.h2p.bak1"), readFileBytes(file));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(other))
        names.push_back(entry.path().filename().string());
    // A directory iterator gives entries in no fixed order, so the names are sorted before they
    // are compared.
    std::sort(names.begin(), names.end());
    // This folder lies outside the TempFolder and has to be removed by hand. The names were
    // gathered before, so the check can follow the removal.
    fs::remove_all(other);
    EXPECT_EQ(names, (std::vector<std::string>{"Pad.h2p.bak", "Pad.h2p.bak1"})) << "no temporary";
}

TEST(FileBackup, TheTrashKeepsASecondNameOfAFileThatStaysWhereItIs) {
    TempHome home;
    const fs::path work = home.path() / "work";
    fs::create_directories(work);
    std::ofstream(work / "Pad.h2p") << "old version";
    platform::keepInTrash(work / "Pad.h2p");
    // The same path goes to the trash twice because the file stays where it is. The second entry
    // must not replace the first, so it takes the name "Pad.h2p.2".
    platform::keepInTrash(work / "Pad.h2p");
    EXPECT_EQ(readFileBytes(work / "Pad.h2p"), "old version");
    EXPECT_EQ(readFileBytes(home.trash() / "files/Pad.h2p"), "old version");
    EXPECT_EQ(readFileBytes(home.trash() / "files/Pad.h2p.2"), "old version") << "a name taken gets a number";
    // The info entry records the full original path, which the name under "files" alone does not
    // tell.
    EXPECT_NE(
        readFileBytes(home.trash() / "info/Pad.h2p.trashinfo").find("Path=" + (work / "Pad.h2p").string()),
        std::string::npos);

    // An info entry describes a trashed file, so a failed call must not leave one that describes
    // nothing.
    EXPECT_THROW(platform::keepInTrash(work / "missing"), std::system_error);
    EXPECT_FALSE(fs::exists(home.trash() / "info/missing.trashinfo")) << "no info without its file";
}

} // namespace
