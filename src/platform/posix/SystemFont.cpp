/*
 * Asks fontconfig for the best match to a family name and copies the matched file's path out.
 */
#include "platform/posix/SystemFont.h"

#include <fontconfig/fontconfig.h>

namespace platform {

std::optional<std::filesystem::path> systemFontFile(const char* family) {
    if (family == nullptr) return std::nullopt;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
    if (pattern == nullptr) return std::nullopt;
    // Outlines only: the editor draws text at any size.
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // The configuration's rules come first, then defaults fill what is still unset; FcFontMatch
    // expects both to have been applied.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr) return std::nullopt;
    std::optional<std::filesystem::path> file;
    FcChar8* name = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &name) == FcResultMatch && name != nullptr)
        file = std::filesystem::path(reinterpret_cast<const char*>(name));
    // `name` points into the match, so the path had to be copied before this.
    FcPatternDestroy(match);
    return file;
}

} // namespace platform
