#pragma once

#include <string>

// The lines of a setup script, for the editor's own panes that are built from script text. [any thread]
namespace AM_SetupScriptText {

// A bounds value: "left top width height".
std::string bounds(int left, int top, int width, int height);
// A CONTROL line with its line end.
std::string control(const std::string& type, const std::string& name, const std::string& box,
                    const std::string& parent);
// A PROPERTY line with its line end.
std::string property(const std::string& owner, const std::string& name, int id, const std::string& value);

} // namespace AM_SetupScriptText
