#include "platform/posix/ConfigStore.h"

#include <fstream>
#include <system_error>

#include "platform/posix/FileReplacement.h"
#include "platform/posix/KnownFolders.h"

namespace platform {
namespace {

constexpr char kMakerFolder[] = "ZIVO";
constexpr char kMachineFolder[] = "/etc/ZIVO";

std::optional<std::filesystem::path>& machineFolderOverride() {
    static std::optional<std::filesystem::path> folder;
    return folder;
}

// The key as a relative path, or nothing when one of its elements could leave the store's folder.
std::optional<std::filesystem::path> keyPath(std::string_view key) {
    if (key.empty() || key.front() == '/' || key.find('\0') != std::string_view::npos) return std::nullopt;
    std::filesystem::path relative;
    std::size_t start = 0;
    while (start <= key.size()) {
        const std::size_t end = std::min(key.find('/', start), key.size());
        const std::string_view element = key.substr(start, end - start);
        if (element.empty() || element == "." || element == "..") return std::nullopt;
        relative /= std::filesystem::path(element);
        start = end + 1;
    }
    return relative;
}

// The whole key file, or nothing when it is missing, unreadable, not a plain file or too big.
std::optional<std::string> readKeyFile(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error || size > kMaxConfigFileBytes) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    std::string text(kMaxConfigFileBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad()) return std::nullopt;
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got > kMaxConfigFileBytes) return std::nullopt; // grew while read
    text.resize(got);
    return text;
}

bool isValueLine(std::string_view line, std::string_view name) {
    return line.size() > name.size() && line.starts_with(name) && line[name.size()] == '=';
}

} // namespace

std::optional<std::string> findConfigValue(std::string_view text, std::string_view name) {
    std::optional<std::string> found;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (isValueLine(line, name)) found = std::string(line.substr(name.size() + 1));
    }
    return found;
}

std::optional<std::filesystem::path> configKeyFile(ConfigScope scope, std::string_view key) {
    const auto relative = keyPath(key);
    if (!relative) return std::nullopt;
    if (scope == ConfigScope::Machine)
        return machineFolderOverride().value_or(std::filesystem::path(kMachineFolder)) / *relative;
    const auto config = configHome();
    if (!config) return std::nullopt;
    return *config / kMakerFolder / *relative;
}

std::optional<std::string> readConfigValue(ConfigScope scope, std::string_view key, std::string_view name) {
    if (name.empty()) return std::nullopt;
    const auto file = configKeyFile(scope, key);
    if (!file) return std::nullopt;
    const auto text = readKeyFile(*file);
    if (!text) return std::nullopt;
    return findConfigValue(*text, name);
}

void writeUserConfigValue(std::string_view key, std::string_view name, std::string_view value) {
    const auto file = configKeyFile(ConfigScope::User, key);
    if (!file) throw std::system_error(std::make_error_code(std::errc::invalid_argument), "no settings file");
    if (name.empty() || name.find_first_of("=\r\n", 0) != std::string_view::npos ||
        name.find('\0') != std::string_view::npos || value.find_first_of("\r\n") != std::string_view::npos ||
        value.find('\0') != std::string_view::npos)
        throw std::system_error(std::make_error_code(std::errc::invalid_argument),
                                "cannot store this value in " + file->string());
    std::filesystem::create_directories(file->parent_path());
    // A key file that exists but cannot be read is not ours to overwrite: its values would be lost.
    std::error_code error;
    const bool exists = std::filesystem::exists(*file, error);
    const std::optional<std::string> existing = readKeyFile(*file);
    if (exists && !existing)
        throw std::system_error(std::make_error_code(std::errc::io_error), "cannot read " + file->string());
    const std::string old = existing.value_or(std::string());
    std::string text;
    for (std::string_view rest = old; !rest.empty();) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        std::string_view bare = line;
        if (bare.ends_with('\r')) bare.remove_suffix(1);
        if (isValueLine(bare, name)) continue;
        text.append(line).push_back('\n');
    }
    text.append(name).append("=").append(value).push_back('\n');
    FileReplacement replacement(*file);
    replacement.write(text);
    replacement.commit();
}

void setMachineConfigFolder(const std::optional<std::filesystem::path>& folder) {
    machineFolderOverride() = folder;
}

} // namespace platform
