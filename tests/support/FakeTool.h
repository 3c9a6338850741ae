#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/TempFolder.h"

// A shell script named `name` in a folder of its own, found first on PATH.
class FakeTool {
public:
    // `withSystem`: the system's folders follow (the script's shell tools live there).
    FakeTool(const std::string& name, const std::string& body, bool withSystem = true) : folder("chooser") {
        const std::filesystem::path script = folder.write(name, "#!/bin/sh\n" + body);
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        const char* old = std::getenv("PATH");
        saved = old != nullptr ? old : "";
        ::setenv("PATH", (folder / "").string().append(withSystem ? ":/bin:/usr/bin" : "").c_str(), 1);
    }
    ~FakeTool() { ::setenv("PATH", saved.c_str(), 1); }
    std::string read(const std::string& name) const {
        std::ifstream in(folder / name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    TempFolder folder;

private:
    std::string saved;
};
