#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/posix/ConfigStore.h"
#include "platform/posix/ModulePath.h"
#include "support/TempFolder.h"

// A home folder of its own for a test: HOME and the XDG base folders point into a fresh temporary folder,
// the machine-wide settings folder is "etc-ZIVO" inside it, and the plug-in's library is taken to be
// "plugins/Wendelgram.so" inside it. Everything is restored when the object goes.
class TempHome {
public:
    TempHome() : folder("home") {
        remember("HOME", folder.path);
        remember("XDG_CONFIG_HOME", folder.path / ".config");
        remember("XDG_DATA_HOME", folder.path / ".local/share");
        platform::setMachineConfigFolder(folder.path / "etc-ZIVO");
        std::filesystem::create_directories(pluginFolder());
        folder.write("plugins/Wendelgram.so", "library");
        platform::setModulePathOverride(pluginFolder() / "Wendelgram.so");
    }
    ~TempHome() {
        platform::setModulePathOverride(std::nullopt);
        platform::setMachineConfigFolder(std::nullopt);
        for (const Saved& saved : savedVariables) {
            if (saved.value)
                ::setenv(saved.name, saved.value->c_str(), 1);
            else
                ::unsetenv(saved.name);
        }
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& path() const { return folder.path; }
    std::filesystem::path pluginFolder() const { return folder.path / "plugins"; }
    std::filesystem::path machineSettings() const { return folder.path / "etc-ZIVO"; }
    std::filesystem::path userSettings() const { return folder.path / ".config/ZIVO"; }
    std::filesystem::path trash() const { return folder.path / ".local/share/Trash"; }
    // The product's user content folder, where the user's own presets ("UserPresets"), the "Support"
    // folder and the "PresetDatabase" live, out of the data folder an install replaces.
    std::filesystem::path userContent() const { return folder.path / ".local/share/Wendelgram"; }
    // Where the plug-in keeps `relative`, a path named as below the data folder `data`: below `data`, or
    // below userContent() when it starts with one of the user's own folders.
    std::filesystem::path place(const std::filesystem::path& data,
                                const std::filesystem::path& relative) const {
        const std::filesystem::path top = relative.empty() ? relative : *relative.begin();
        const bool own = top == "UserPresets" || top == "Support" || top == "PresetDatabase";
        return (own ? userContent() : data) / relative;
    }

    // Makes a data folder (with its "Data" entry) at `path`; returns the path.
    static std::filesystem::path makeDataFolder(const std::filesystem::path& path) {
        std::filesystem::create_directories(path / "Data");
        return path;
    }

private:
    struct Saved {
        const char* name;
        std::optional<std::string> value;
    };

    void remember(const char* name, const std::filesystem::path& value) {
        const char* old = std::getenv(name);
        savedVariables[savedCount++] = {name, old ? std::optional<std::string>(old) : std::nullopt};
        ::setenv(name, value.c_str(), 1);
    }

    TempFolder folder;
    Saved savedVariables[3];
    int savedCount = 0;
};
