/*
 * Builds script lines by concatenation; the string from bounds serves as the box of control. Texts
 * go between single quotes unescaped, so callers keep quotes and line breaks out of them.
 */
#include "AM_View/man/AM_SetupScriptText.h"

namespace AM_SetupScriptText {

// bounds(0, 10, 200, 30) gives "0 10 200 30".
std::string bounds(int left, int top, int width, int height) {
    return std::to_string(left) + ' ' + std::to_string(top) + ' ' + std::to_string(width) + ' ' +
           std::to_string(height);
}

std::string control(const std::string& type, const std::string& name, const std::string& box,
                    const std::string& parent) {
    return "CONTROL type='" + type + "' name='" + name + "' bounds='" + box + "' parent='" + parent + "'\n";
}

std::string property(const std::string& owner, const std::string& name, int id, const std::string& value) {
    return "PROPERTY control='" + owner + "' name='" + name + "' id='" + std::to_string(id) + "' value='" +
           value + "'\n";
}

} // namespace AM_SetupScriptText
