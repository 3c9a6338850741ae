/*
 * Turns format strings and arguments into message text and writes the verify log to a C stream.
 * The header's templates convert each argument and end in detail::vformat, the one place where
 * {fmt} runs. writeVerifyLog puts the log together from the small write functions, which expect an
 * open, non-null stream and leave closing it to the caller.
 */
#include "AM_Files/archive/AM_FileArchiveLog.h"

#include <exception>

namespace AM_FileArchive {
namespace {

constexpr char kLineEnd[] = "\r\n";

} // namespace

// libzip may keep the text inside the error record, so it is copied into the result before
// zip_error_fini releases the record.
ZipErrorText zipErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    ZipErrorText text{zip_error_strerror(&error)};
    zip_error_fini(&error);
    return text;
}

namespace detail {
std::string vformat(std::string_view format, fmt::format_args args) {
    try {
        return fmt::vformat(format, args);
    } catch (const std::exception&) {
        // A message with its placeholders unfilled still reaches the log, so logging inside a
        // catch block cannot raise a second exception from formatting.
        return std::string(format);
    }
}
} // namespace detail

std::string joinStrings(const std::vector<std::string>& texts) {
    std::string joined;
    for (const std::string& text : texts) {
        if (!joined.empty()) joined += ", ";
        joined += text;
    }
    return joined;
}

void writeVerifyProblemsHead(std::FILE* logFile, const std::filesystem::path& archivePath, int problemCount) {
    const std::string line = formatMessage("verify for path {} reported {} problem(s):{}{}", archivePath,
                                           problemCount, kLineEnd, kLineEnd);
    std::fputs(line.c_str(), logFile);
}

void writeVerifyPassed(std::FILE* logFile, const std::filesystem::path& archivePath) {
    std::fputs(formatMessage("verify for path {} passed.", archivePath).c_str(), logFile);
}

void writeVerifyManifestLine(std::FILE* logFile) {
    std::fputs("manifest:", logFile);
}

void writeVerifyPlainLine(std::FILE* logFile, std::string_view text) {
    // Written by length, because a string_view need not end in a zero byte.
    std::fwrite(text.data(), 1, text.size(), logFile);
}

void writeVerifyLog(std::FILE* logFile, const VerifyReport& report) {
    const auto writeLines = [logFile](const std::vector<std::string>& lines) {
        for (const std::string& line : lines) {
            writeVerifyPlainLine(logFile, line);
            writeVerifyPlainLine(logFile, kLineEnd);
            // Flushing line by line keeps the lines already written if the process ends early.
            std::fflush(logFile);
        }
    };
    if (report.problems.empty()) {
        writeVerifyPassed(logFile, report.archivePath);
    } else {
        writeVerifyProblemsHead(logFile, report.archivePath, static_cast<int>(report.problems.size()));
        writeLines(report.problems);
    }
    writeVerifyPlainLine(logFile, "\r\n\r\n");
    writeVerifyManifestLine(logFile);
    writeVerifyPlainLine(logFile, "\r\n\r\n");
    writeLines(report.information);
}

} // namespace AM_FileArchive
