/*
 * Checks the text that the archive log functions produce, both as returned strings and as bytes in
 * real files. The first test calls the formatting helpers directly, the next two run a writer
 * against a temporary file through writtenBy and compare the whole content, and the last lets a
 * verify context place its own log files. Output sent to a null file is observed through
 * LogCapture instead.
 */
#include "AM_Files/archive/AM_FileArchiveLog.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "AM_Files/archive/AM_FileArchiveThreadContext.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using AM_FileArchive::formatMessage;
using AM_FileArchive::VerifyReport;

// What `write` puts into a log file.
template <class Write> std::string writtenBy(Write write) {
    TempFolder folder;
    const fs::path path = folder / "log.txt";
    // Binary mode keeps line endings as the writer sent them, so the comparisons can tell "\n"
    // from "\r\n".
    std::FILE* file = std::fopen(path.c_str(), "wb");
    write(file);
    // Closing flushes the buffered text; reading the path before this could return a short or
    // empty file.
    std::fclose(file);
    return readFileBytes(path);
}

} // namespace

TEST(ArchiveLog, MessagesRenderPathsTextsNumbersAndLibzipErrors) {
    EXPECT_EQ(formatMessage(AM_FileArchive::Message::kDestinationExists, fs::path("a\\b/c.h2p")),
              "Destination file 'a\\b/c.h2p' already exists.")
        << "a path keeps its separators as stored";
    EXPECT_EQ(formatMessage(AM_FileArchive::Message::kInstallErrors, 3, std::string("no space")),
              "3 errors during install, first error: no space");
    EXPECT_EQ(formatMessage("{}", AM_FileArchive::zipErrorText(ZIP_ER_NOENT)), "No such file");
    // Two placeholders meet one argument here, and the result is the untouched format rather than
    // "one and {}" or an exception.
    EXPECT_EQ(formatMessage("{} and {}", "one"), "{} and {}")
        << "a format its arguments do not fill stays as it is";
    EXPECT_EQ(AM_FileArchive::joinStrings({"A", "B"}), "A, B");
    EXPECT_EQ(AM_FileArchive::joinStrings({"A"}), "A");
    EXPECT_EQ(AM_FileArchive::joinStrings({}), "");
}

TEST(ArchiveLog, LogToWritesIntoTheTasksFileOrElseTheDebugLog) {
    EXPECT_EQ(writtenBy([](std::FILE* file) {
                  AM_FileArchive::logTo(file, "ERROR: Can't close zip archive `{}'", fs::path("/x/set.zip"));
              }),
              "ERROR: Can't close zip archive `/x/set.zip'\n");
    // The capture has to exist before the calls with a null file, whose output it collects.
    LogCapture log;
    AM_FileArchive::logTo(nullptr, "ERROR: Can't close zip archive `{}'", fs::path("/x/set.zip"));
    AM_FileArchive::logDebug("100% {}", "done");
    EXPECT_TRUE(log.contains("ERROR: Can't close zip archive `/x/set.zip'"));
    EXPECT_TRUE(log.contains("100% done")) << "a percent sign in a finished text is no conversion";
}

TEST(ArchiveLog, TheVerifyLogIsLaidOutWithCarriageReturnLineFeeds) {
    // The braces in '{a}' show that report lines are copied as text and not formatted again.
    const VerifyReport passed{"/sets/Set", {}, {"'config.json' found.", "wavetable file: '{a}'"}};
    EXPECT_EQ(writtenBy([&](std::FILE* file) { AM_FileArchive::writeVerifyLog(file, passed); }),
              "verify for path /sets/Set passed.\r\n\r\nmanifest:\r\n\r\n'config.json' found.\r\n"
              "wavetable file: '{a}'\r\n");
    // Two entries in the problem list give the "2 problem(s)" in the header, and their block comes
    // before the manifest block.
    const VerifyReport failed{"/sets/Set",
                              {"'x.h2p' could not be loaded.", "'{}' unkown or misplaced file"},
                              {"'config.json' found."}};
    EXPECT_EQ(writtenBy([&](std::FILE* file) { AM_FileArchive::writeVerifyLog(file, failed); }),
              "verify for path /sets/Set reported 2 problem(s):\r\n\r\n'x.h2p' could not be loaded.\r\n"
              "'{}' unkown or misplaced file\r\n\r\n\r\nmanifest:\r\n\r\n'config.json' found.\r\n");
}

TEST(ArchiveLog, TheVerifyContextWritesEachReportIntoItsFolder) {
    TempFolder folder;
    fs::create_directories(folder / "A");
    fs::create_directories(folder / "B");
    folder.write("A/.ziv-soundset-log.txt", "an older log that is replaced");
    AM_FileArchive::VerifyThreadContext context;
    // The first path ends in a slash, which the header must keep, while the log still lands inside
    // that folder. The third folder doesn't exist and must not be created.
    context.reports = {{folder / "A/", {}, {"a"}}, {folder / "B", {"p"}, {}}, {folder / "Missing", {}, {}}};
    // B's log has a problem and would be opened: no desktop opener is found on this PATH.
    const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (folder / "A").c_str(), 1);
    context.onFinished();
    ::setenv("PATH", savedPath.c_str(), 1);
    EXPECT_EQ(readFileBytes(folder / "A/.ziv-soundset-log.txt"),
              "verify for path " + (folder / "A/").string() + " passed.\r\n\r\nmanifest:\r\n\r\na\r\n");
    EXPECT_TRUE(readFileBytes(folder / "B/.ziv-soundset-log.txt").starts_with("verify for path"));
    EXPECT_FALSE(fs::exists(folder / "Missing")) << "an unwritable log goes to the error stream";
}
