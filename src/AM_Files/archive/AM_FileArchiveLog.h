#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <zip.h>

#include "AudioModulesFrame/base/AM_Debug.h"

// The archive code's messages: lines for the debug log, lines for a task's log file (the debug log when the
// task has none), message texts for progress displays and dialogs, and the layout of the verify log. All
// format with "{}" placeholders; each format is fixed at its call site together with its arguments.
// Arguments: a path is written as its UTF-8 native text, a libzip error record as libzip's text for it
// (ZipErrorText turns an error code into one), anything else as {fmt} writes it. [any thread] No state;
// a log file belongs to one task.
namespace AM_FileArchive {

// libzip's text for an error code, for a log argument.
struct ZipErrorText {
    std::string text;
};
ZipErrorText zipErrorText(int code);

namespace detail {
inline std::string formatArg(const std::filesystem::path& path) {
    return path.string();
}
inline std::string formatArg(zip_error_t* error) {
    return zip_error_strerror(error);
}
inline const std::string& formatArg(const ZipErrorText& error) {
    return error.text;
}
// Everything else as it is: an exact match, so texts are not taken for paths.
template <class T> const T& formatArg(const T& value) {
    return value;
}
// The formatted text; a format that does not fit its arguments gives the format itself, never an
// exception.
std::string vformat(std::string_view format, fmt::format_args args);
} // namespace detail

// The text of `format` with its arguments.
template <class... Args> std::string formatMessage(std::string_view format, const Args&... args) {
    return detail::vformat(format, fmt::make_format_args(detail::formatArg(args)...));
}

// One line of the debug log.
template <class... Args> void logDebug(std::string_view format, const Args&... args) {
    AM_STD::debugPrint(formatMessage(format, args...).c_str());
}

// One line into `logFile` followed by "\n", or into the debug log when `logFile` is null.
template <class... Args> void logTo(std::FILE* logFile, std::string_view format, const Args&... args) {
    const std::string line = formatMessage(format, args...);
    if (logFile == nullptr) {
        AM_STD::debugPrint(line.c_str());
        return;
    }
    std::fputs(line.c_str(), logFile);
    std::fputc('\n', logFile);
}

// The texts joined with ", "; empty for none.
std::string joinStrings(const std::vector<std::string>& texts);

// The fixed message texts of the tasks, their placeholders in the order noted.
namespace Message {
constexpr char kDestinationExists[] = "Destination file '{}' already exists.";                    // target
constexpr char kDestinationParentMissing[] = "Destination parent directory '{}' does not exist."; // parent
constexpr char kCouldNotReadEntry[] = "Could not read file '{}' from archive.";                   // entry
constexpr char kPreparingUnpacking[] = "preparing unpacking '{}'";                                // stem
constexpr char kAlreadyExists[] = "'{}' already exist in the location.";                          // path
constexpr char kUnpacking[] = "unpacking '{}'";                                                   // stem
constexpr char kPacking[] = "packing '{}'";                                                       // stem
constexpr char kCouldNotAddDir[] = "could not add dir '{}' to archive '{}'.";       // dir, archive
constexpr char kCouldNotWriteFile[] = "could not write file '{}' to archive '{}'."; // file, archive
constexpr char kCouldNotGetFile[] = "could not get file '{}' in archive '{}'.";     // file, archive
constexpr char kWrongProductName[] =
    "'{}' wrong product name, found: '{}' expected: '{}'";        // file, found, expected
constexpr char kCouldNotBeLoaded[] = "'{}' could not be loaded."; // file
constexpr char kRequiresSubfolder[] =
    "'{}' requires subfolder of same name as soundset: '{}'.";                            // file, sub-product
constexpr char kWavetableFile[] = "wavetable file: '{}'";                                 // file
constexpr char kUnknownFile[] = "'{}' unkown or misplaced file";                          // file
constexpr char kNksPresetNotSupported[] = "nks preset '{}', subproduct {} not supported"; // file, sub-product
constexpr char kNksPreviewNotSupported[] =
    "NKS Preview '{}', subproduct {} not supported"; // file, sub-product
constexpr char kOggExtension[] = "'{}' ogg file requires extension '.nksf.ogg' or '.nksfx.ogg'"; // file
constexpr char kVerifyException[] = "INTERNAL ERROR: verify exception {}";                       // message
constexpr char kInstallErrors[] = "{} errors during install, first error: {}"; // count, first
constexpr char kNotCompatible[] = "Soundarchive '{}' not compatible";          // stem
} // namespace Message

// What the verify task found in one archive.
struct VerifyReport {
    std::filesystem::path archivePath;
    std::vector<std::string> problems;
    std::vector<std::string> information;
};

// The verify log's pieces. They add no line end of their own (the layout uses "\r\n") and write texts
// verbatim: braces in a file name are not placeholders.
void writeVerifyProblemsHead(std::FILE* logFile, const std::filesystem::path& archivePath, int problemCount);
void writeVerifyPassed(std::FILE* logFile, const std::filesystem::path& archivePath);
void writeVerifyManifestLine(std::FILE* logFile);
void writeVerifyPlainLine(std::FILE* logFile, std::string_view text);

// The whole log of one report: the head line (problems and each problem line, or "passed."), two line
// ends, "manifest:", two line ends, each information line. The stream is flushed after every report line.
void writeVerifyLog(std::FILE* logFile, const VerifyReport& report);

} // namespace AM_FileArchive
