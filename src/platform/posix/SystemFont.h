#pragma once

#include <filesystem>
#include <optional>

// The system's own fonts, as fontconfig finds them. [any thread] Each call asks fontconfig again (which
// reads its configuration and font cache on the first call of the process); allocates.
namespace platform {

// The file of the scalable face fontconfig chooses for `family` (a fontconfig name such as "sans-serif");
// nothing when fontconfig finds none or the match has no file.
std::optional<std::filesystem::path> systemFontFile(const char* family);

} // namespace platform
