/*
 * Writes a file by building its replacement beside it and publishing that in one step, with
 * failures handed back as error codes instead of exceptions. writeStateFile runs construction,
 * write, finish, beforeReplace and publish in that order, and testWriteFile does the first of them
 * alone. Both turn what was thrown into a code through writeFailureCause.
 */
#include "presets/library/PresetStateFile.h"

#include <exception>
#include <memory>
#include <string_view>

#include <fmt/format.h>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "platform/posix/FileBackup.h"
#include "platform/posix/FileReplacement.h"

namespace {

void logStateFileLine(const std::string& line) {
    AM_STD::debugPrint(line.c_str());
}

} // namespace

std::error_code writeFailureCause(const std::exception& error) {
    // std::filesystem::filesystem_error derives from std::system_error, so its code gets through
    // here too.
    if (const auto* system = dynamic_cast<const std::system_error*>(&error)) return system->code();
    return std::make_error_code(std::errc::io_error);
}

std::error_code testWriteFile(const std::filesystem::path& target) {
    try {
        // Dropped unpublished: the temporary file goes again and the target is never touched.
        const platform::FileReplacement probe(target);
        return {};
    } catch (const std::exception& error) {
        return writeFailureCause(error);
    }
}

std::error_code writeStateFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes,
                               const std::function<void()>& beforeReplace) {
    if (bytes.empty()) {
        logStateFileLine(fmt::format("ERROR: state of plugin empty on saving '{}'.", path.string()));
        return std::make_error_code(std::errc::invalid_argument);
    }
    // Held by pointer so that opening has its own try block and message while the object lives on
    // for the write.
    std::unique_ptr<platform::FileReplacement> replacement;
    try {
        replacement = std::make_unique<platform::FileReplacement>(path);
    } catch (const std::exception& error) {
        logStateFileLine(fmt::format("ERROR: could not open state info file '{}' for writing: {}",
                                     path.string(), error.what()));
        return writeFailureCause(error);
    }
    try {
        replacement->write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        replacement->finish();
        platform::reportReplacementStep(platform::ReplacementStep::written);
        // Called inside the try block: an exception from it skips publish() and comes back as an
        // error code.
        if (beforeReplace) beforeReplace();
        replacement->publish();
        platform::reportReplacementStep(platform::ReplacementStep::published);
        return {};
    } catch (const std::exception& error) {
        logStateFileLine(fmt::format("ERROR: saving state info '{}': {}", path.string(), error.what()));
        return writeFailureCause(error);
    }
}
