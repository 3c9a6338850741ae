#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Path and file-name helpers: names that are not taken yet, joining a name and an extension, checking and
// cleaning names typed by the user, naming threads, opening a file by a UTF-8 path. Names and extensions
// are UTF-8. [any thread] Stateless; those that look at the disk are not for the audio thread.
namespace AM_STD {

// The first of folder/name, folder/formatter(start), folder/formatter(start + 1) ... up to the number 9999
// that does not exist. Nothing (and one log line) when even the 9999th exists or anything fails.
std::optional<std::filesystem::path> uniquePath(const std::filesystem::path& folder, const std::string& name,
                                                const std::function<std::string(int)>& formatter, int start);

// A file in `folder` that does not exist yet, named like "Take 2": a name ending in a blank and digits
// continues from that number (keeping its width when it starts with '0', so "Take 007" is followed by
// "Take 008"), any other name gets " 2", " 3" ... `extension` is appended unchanged. Names of
// `maxNameLength` characters or more are shortened at the end of the base name, never below nothing.
std::filesystem::path uniqueCountedPath(const std::filesystem::path& folder, const std::string& name,
                                        int maxNameLength, const std::string& extension);

// folder/name.extension; the dot is added unless the extension starts with one.
std::filesystem::path buildFilePath(const std::filesystem::path& folder, const std::string& name,
                                    const std::string& extension);

// False when the name holds one of " % * / : < = > ? \ | or a zero byte (an empty name is legal).
bool isLegalFileName(std::string_view name);
// The name with each of those characters replaced by a blank.
std::string replaceIllegalFileNameChars(std::string_view name);

// Names the calling thread for debuggers and system tools (at most 15 bytes are kept).
void setThreadName(std::string_view name);

// fopen of a UTF-8 path; the file handle or null.
std::FILE* openFileUtf8(const char* path, const char* mode);

} // namespace AM_STD
