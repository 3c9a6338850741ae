#include "AudioModulesFrame/base/AM_HostName.h"

namespace AM_STD {

namespace {

// ASCII capitals only: a byte of a multi-byte UTF-8 sequence never equals a letter of the literal.
char foldAsciiCapital(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

} // namespace

bool isCakewalkHost(const char* name) {
    return sameHostNameIgnoringAsciiCase(name, "Cakewalk");
}

bool sameHostNameIgnoringAsciiCase(const char* name, const char* literal) {
    for (; *name != '\0' && *literal != '\0'; ++name, ++literal)
        if (foldAsciiCapital(*name) != foldAsciiCapital(*literal)) return false;
    return *name == '\0' && *literal == '\0';
}

} // namespace AM_STD
