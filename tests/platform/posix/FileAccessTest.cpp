#include "platform/posix/FileAccess.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

std::error_code readError(const fs::path& path, std::uint64_t maxBytes) {
    try {
        platform::readWholeFile(path, maxBytes);
    } catch (const std::system_error& error) {
        return error.code();
    }
    return {};
}

} // namespace

TEST(ReadWholeFile, ReadsPlainFilesAndRefusesEverythingElse) {
    TempFolder folder;
    const fs::path file = folder.write("data", "abcdef");
    const auto bytes = platform::readWholeFile(file, 6);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abcdef");
    ::mkfifo((folder.path / "fifo").c_str(), 0600);
    EXPECT_EQ(readError(file, 5), std::errc::file_too_large);
    EXPECT_EQ(readError(folder.path / "missing", 100), std::errc::no_such_file_or_directory);
    EXPECT_EQ(readError(folder.path, 100), std::errc::is_a_directory);
    EXPECT_EQ(readError(folder.path / "fifo", 100), std::errc::invalid_argument); // and does not block
}

TEST(RenameNoReplace, RefusesAnExistingDestination) {
    TempFolder folder;
    folder.write("from", "new");
    folder.write("to", "old");
    EXPECT_EQ(platform::renameNoReplace(folder.path / "from", folder.path / "to"), std::errc::file_exists);
    EXPECT_EQ(readFileBytes(folder.path / "to"), "old");
    EXPECT_EQ(readFileBytes(folder.path / "from"), "new");
    EXPECT_FALSE(platform::renameNoReplace(folder.path / "from", folder.path / "free"));
    EXPECT_EQ(readFileBytes(folder.path / "free"), "new");
    EXPECT_EQ(platform::renameNoReplace(folder.path / "missing", folder.path / "x"),
              std::errc::no_such_file_or_directory);
}

TEST(MayWriteInto, AnswersForExistingFoldersOnly) {
    TempFolder folder;
    EXPECT_TRUE(platform::mayWriteInto(folder.path));
    EXPECT_FALSE(platform::mayWriteInto(folder.path / "missing"));
    EXPECT_EQ(platform::volumeOf(folder.path / "missing"), std::nullopt);
    EXPECT_EQ(platform::volumeOf(folder.path), platform::volumeOf(folder.path.parent_path()));
}
