#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "support/TempFolder.h"

// A built plug-in library installed into a temporary folder of its own, beside a fresh copy of the
// checkout's data folder, as a user's installation would lie. A test that loads it from there starts from
// the shipped data, and what the plug-in writes into its data folder (Presets, MIDI Programs) goes to the
// temporary folder: never into the checkout, nor into the build, where a later test would find it. While
// the object lives, $XDG_DATA_HOME is ".local/share" inside the temporary folder too, so that what the
// plug-in keeps in the user's content folder (UserPresets, Support, PresetDatabase) and the trash stay
// there, out of the home of the user who runs the tests.
// The library is hard-linked when it can be (the data-folder look-up resolves symbolic links), else copied.
class TemporaryPluginFolder {
public:
    // `library`: the built library; `libraryFolder`: where it goes inside the temporary folder (empty for the
    // folder itself, "Wendelgram.vst3/Contents/x86_64-linux" for a bundle).
    TemporaryPluginFolder(const std::filesystem::path& library, const std::filesystem::path& libraryFolder) {
        const std::filesystem::path folder = root.path / libraryFolder;
        std::filesystem::create_directories(folder);
        installed = folder / library.filename();
        std::error_code error;
        std::filesystem::create_hard_link(library, installed, error);
        if (error) std::filesystem::copy_file(library, installed);
        std::filesystem::copy(WENDELGRAM_SOURCE_DATA_FOLDER, folder / "Wendelgram.data",
                              std::filesystem::copy_options::recursive);
        // The editor's fonts, as the build puts them into a plug-in's data folder.
        std::filesystem::copy(WENDELGRAM_TEST_FONTS, folder / "Wendelgram.data" / "Fonts");
        if (const char* old = std::getenv("XDG_DATA_HOME")) savedDataHome = old;
        ::setenv("XDG_DATA_HOME", dataHome().c_str(), 1);
    }
    ~TemporaryPluginFolder() {
        if (savedDataHome)
            ::setenv("XDG_DATA_HOME", savedDataHome->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
    }
    TemporaryPluginFolder(const TemporaryPluginFolder&) = delete;
    TemporaryPluginFolder& operator=(const TemporaryPluginFolder&) = delete;

    const std::filesystem::path& path() const { return root.path; }
    const std::filesystem::path& libraryPath() const { return installed; }
    std::filesystem::path dataHome() const { return root.path / ".local/share"; }
    // The product's user content folder, where the plug-in keeps the user's presets, Support and database.
    std::filesystem::path userContent() const { return dataHome() / "Wendelgram"; }

private:
    TempFolder root{"plugin"};
    std::filesystem::path installed;
    std::optional<std::string> savedDataHome;
};
