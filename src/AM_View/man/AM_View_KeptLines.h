#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The setup lines a stand-in control or graphic does not understand, kept so that a skin saves them back
// unchanged: one line per name and id, holding the last value read. [GUI thread]
struct AM_View_KeptLines {
    struct Line {
        std::string name;
        int32_t id;
        std::string value;
    };

    // Replaces the value of `name` and `id`, or appends a line.
    void set(const char* name, int32_t id, const char* value) {
        for (Line& line : lines)
            if (line.name == name && line.id == id) {
                line.value = value;
                return;
            }
        lines.push_back({name, id, value});
    }

    std::vector<Line> lines;
};
