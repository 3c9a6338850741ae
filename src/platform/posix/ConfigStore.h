#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Small named settings kept as text files, one file per key, in place of registry keys: the per-user keys
// below $XDG_CONFIG_HOME/ZIVO/ (default ~/.config/ZIVO/), the machine-wide ones below /etc/ZIVO/. A key is
// a relative path of plain names ("Wendelgram", "VST"); a key with an empty, "." or ".." element names
// nothing. A key file holds one "name=value" line per value; other lines are kept but mean nothing.
// Everything read is untrusted: a file over kMaxConfigFileBytes is not read at all.
namespace platform {

enum class ConfigScope { User, Machine };

constexpr std::size_t kMaxConfigFileBytes = 64 * 1024;

// The value `name` of `key`, or nothing when the key file, the value or the folder is missing or cannot be
// read. [any thread] Reads one small file.
std::optional<std::string> readConfigValue(ConfigScope scope, std::string_view key, std::string_view name);

// Sets the per-user value `name` of `key` to `value`, keeping the key's other lines. The key file is
// rewritten beside itself and renamed into place, so a reader sees the old or the new file, never a part.
// Names holding '=' or a line break, and values holding a line break or a zero byte, are refused, and so
// is a key file that exists but cannot be read (it is left as it is). Throws
// std::system_error naming the file and the reason. [any thread] Creates the folders it needs.
void writeUserConfigValue(std::string_view key, std::string_view name, std::string_view value);

// The value of `name` in the text of a key file: the part after the first '=' of the last line that
// starts with name and '=' (a trailing carriage return dropped). [any thread]
std::optional<std::string> findConfigValue(std::string_view text, std::string_view name);

// The file that holds `key` in `scope`; nothing for an invalid key or an unknown home folder.
std::optional<std::filesystem::path> configKeyFile(ConfigScope scope, std::string_view key);

// [test set-up only] Puts the machine-wide folder at `folder` instead of /etc/ZIVO (nothing restores it).
// Not thread-safe.
void setMachineConfigFolder(const std::optional<std::filesystem::path>& folder);

} // namespace platform
