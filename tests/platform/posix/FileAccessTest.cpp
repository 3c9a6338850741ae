/*
 * Checks the basic file operations: reading a whole file up to a limit, reading only its start,
 * renaming without replacing, and asking about folders and volumes. The reads report failure by
 * throwing std::system_error, while renameNoReplace returns its error code and OpenFolder shows
 * failure as a negative descriptor. Each test works in a TempFolder of its own.
 */
#include "platform/posix/FileAccess.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <string>

#include <gtest/gtest.h>

#include "platform/posix/FileStatus.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// Turns the exception into its code so that it can be compared with std::errc; an empty code means
// the read went through.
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
    // The limit is inclusive: six bytes pass with a limit of 6 and are refused with 5.
    const auto bytes = platform::readWholeFile(file, 6);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abcdef");
    ::mkfifo((folder.path / "fifo").c_str(), 0600);
    EXPECT_EQ(readError(file, 5), std::errc::file_too_large);
    EXPECT_EQ(readError(folder.path / "missing", 100), std::errc::no_such_file_or_directory);
    EXPECT_EQ(readError(folder.path, 100), std::errc::is_a_directory);
    EXPECT_EQ(readError(folder.path / "fifo", 100), std::errc::invalid_argument); // and does not block
}

// The first bytes of a file, by its whole path or by its name in its folder held open: a file longer
// than the buffer fills it, a shorter one gives what it holds, and what is no plain file is refused by the
// read itself, a FIFO without waiting for a writer.
TEST(ReadFileStart, ReadsAtMostTheBufferByPathOrByNameInItsFolder) {
    TempFolder folder;
    const fs::path file = folder.write("data", "abcdef");
    ::mkfifo((folder.path / "fifo").c_str(), 0600);
    fs::create_directory(folder.path / "sub");
    const platform::OpenFolder open(folder.path);
    ASSERT_GE(open.descriptor(), 0);
    // With -1 no folder is given; the second round passes the open folder along with the same full
    // path, and both must behave alike.
    for (const int in : {-1, open.descriptor()}) {
        SCOPED_TRACE(in);
        std::array<std::uint8_t, 4> buffer{};
        std::size_t got = platform::readFileStart(file.string(), buffer.data(), buffer.size(), in);
        // Only the returned count of bytes is compared: 4 of "abcdef" here, and 6 of the 16 in the
        // larger buffer, whose rest is untouched.
        EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + static_cast<long>(got)), "abcd");
        std::array<std::uint8_t, 16> larger{};
        got = platform::readFileStart(file.string(), larger.data(), larger.size(), in);
        EXPECT_EQ(std::string(larger.begin(), larger.begin() + static_cast<long>(got)), "abcdef");
        const auto refusal = [&](const fs::path& path) {
            try {
                platform::readFileStart(path.string(), buffer.data(), buffer.size(), in);
            } catch (const std::system_error& error) {
                return error.code();
            }
            return std::error_code();
        };
        EXPECT_EQ(refusal(folder.path / "missing"), std::errc::no_such_file_or_directory);
        EXPECT_EQ(refusal(folder.path / "sub"), std::errc::is_a_directory);
        // ESPIPE is what a positioned read gives on a FIFO, so this code differs from the
        // invalid_argument that readWholeFile reports for one.
        EXPECT_EQ(refusal(folder.path / "fifo"), std::errc::invalid_seek);
    }
    const auto status = platform::statInFolder(open.descriptor(), "data");
    EXPECT_TRUE(status.exists && status.isRegularFile);
    // The time must be the same whether the file is reached through its open folder or by its
    // path.
    EXPECT_EQ(status.modifiedNanoseconds, platform::statPath(file).modifiedNanoseconds);
    EXPECT_FALSE(platform::statInFolder(open.descriptor(), "missing").exists);
    EXPECT_LT(platform::OpenFolder(folder.path / "missing").descriptor(), 0);
}

TEST(RenameNoReplace, RefusesAnExistingDestination) {
    TempFolder folder;
    folder.write("from", "new");
    folder.write("to", "old");
    EXPECT_EQ(platform::renameNoReplace(folder.path / "from", folder.path / "to"), std::errc::file_exists);
    EXPECT_EQ(readFileBytes(folder.path / "to"), "old");
    EXPECT_EQ(readFileBytes(folder.path / "from"), "new");
    // An empty error code converts to false, so EXPECT_FALSE here means that the rename succeeded.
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
    // The comparison rests on folder.path existing: two missing folders would both give nullopt
    // and compare equal.
    EXPECT_EQ(platform::volumeOf(folder.path), platform::volumeOf(folder.path.parent_path()));
}
