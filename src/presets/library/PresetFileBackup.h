#pragma once

#include <filesystem>

// Gives `file` its backup name beside it, file.bak, else file.bak1; when both exist .bak is replaced and
// .bak1 and .bak2 are removed. The backup is a second name of the same file (platform::addFileName), so
// that `file` stays in place until a new version is renamed over it. Throws the file-system error of a
// failed link or copy (the file stays as it is either way). [GUI thread]
void backupPresetFile(const std::filesystem::path& file);
