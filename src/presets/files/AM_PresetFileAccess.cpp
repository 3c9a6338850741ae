/*
 * Fetches preset bytes from disk and hands them out as owned strings, so that no caller depends on
 * the lifetime of a mapping or an NKS object. readFile reports what it refuses as an AM_Exception
 * with a readable text; the folder calls pass straight on to the data folder and file system
 * helpers.
 */
#include "presets/files/AM_PresetFileAccess.h"

#include <fmt/format.h>

#include "AM_Files/folders/AM_DataFolder.h"
#include "AM_Files/fs/AM_FileView.h"
#include "AM_Files/fs/AM_FilesystemSupport.h"
#include "AudioModulesFrame/base/AM_Exception.h"
#include "presets/nks/NKS_File.h"

const AM_PresetFileAccess& AM_PresetFileAccess::instance() {
    static const AM_PresetFileAccess access;
    return access;
}

std::string AM_PresetFileAccess::readFile(const std::filesystem::path& path) const {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    // A status() that fails for another reason, such as a denied parent folder, also counts as not
    // existing and ends here.
    if (!std::filesystem::exists(status)) throw AM_Exception("File not found");
    if (!std::filesystem::is_regular_file(status)) throw AM_Exception("Not a regular file");
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) throw AM_Exception("File cannot be read: " + error.message());
    if (size > kMaxPresetFileBytes)
        throw AM_Exception(
            fmt::format("File too large for a preset ({} bytes at most)", kMaxPresetFileBytes));
    const AM_FileView::FileMap view(path);
    // A null view alone can't tell an empty file from a failed mapping; the size taken before
    // decides the message.
    if (view.data() == nullptr) throw AM_Exception(size == 0 ? "File is empty" : "File cannot be read");
    return std::string(reinterpret_cast<const char*>(view.data()), static_cast<std::size_t>(view.size()));
}

std::string AM_PresetFileAccess::readNksState(const std::filesystem::path& path, uint32_t pluginID) const {
    const RiffImage image = RiffImage::readFile(path);
    NKS_Data data;
    data.pluginInfo.setIntProperty(&PluginInfoChunkProperty::vstMagic, static_cast<int32_t>(pluginID));
    NKS_File file(&image, &data);
    file.load();
    // Copied with an explicit length, so zero bytes in the binary state survive and the text
    // outlives the local `data`.
    return std::string(reinterpret_cast<const char*>(data.getPluginState()), data.getPluginStateSize());
}

std::optional<std::filesystem::path>
AM_PresetFileAccess::findMidiProgramsFolder(const ProcessDescription& description) const {
    return SFindPluginDirectory(AM_FolderType::kMidiPrograms, 1, &description, AM_LookupMode::kCreate);
}

std::vector<std::filesystem::path>
AM_PresetFileAccess::listFolder(const std::filesystem::path& folder) const {
    return AM_FilesystemSupport::listDirectory(folder);
}
