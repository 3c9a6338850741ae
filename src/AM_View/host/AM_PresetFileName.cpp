#include "AM_View/host/AM_PresetFileName.h"

#include <cstring>

bool splitPresetFileName(const char* text, std::string& name, std::string& extension) {
    if (text == nullptr) return false;
    const std::string value(text, strnlen(text, 255));
    if (value.size() <= 4) return false;
    const std::size_t dot = value.rfind('.');
    name = dot == std::string::npos ? value : value.substr(0, dot);
    extension = dot == std::string::npos ? std::string() : value.substr(dot + 1);
    return true;
}
