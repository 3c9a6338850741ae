#pragma once

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/TempFolder.h"
#include "support/TempHome.h"

// A home with the product's data folder, and sound sets built the way their makers build them: a folder
// of files packed with the `zip` tool.
class SoundSetFixture {
public:
    SoundSetFixture() : data(TempHome::makeDataFolder(home.pluginFolder() / "Wendelgram.data")) {}

    // Writes `bytes` to folder/relative, creating its folders; returns the path.
    static std::filesystem::path writeFile(const std::filesystem::path& folder, const std::string& relative,
                                           const std::string& bytes) {
        const std::filesystem::path path = folder / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // A manifest for a sound set of this product.
    static std::string manifest(const std::string& title, const std::string& extra = "") {
        return R"({"type": "ziv-soundset", "manufacturer": "zivo", "main_product": "Wendelgram", )"
               R"("sub_product": ["Wendelgram"], "title": ")" +
               title + "\", \"author\": \"Tester\", \"min_product_version\": \"1.0.0\", \"revision\": 1" +
               extra + "}";
    }

    // Runs a shell command line (of the test's own making); its standard output, and the exit status.
    static std::string run(const std::string& command, int* status = nullptr) {
        std::string out;
        if (std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
            std::array<char, 4096> buffer{};
            std::size_t count = 0;
            while ((count = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
                out.append(buffer.data(), count);
            const int result = ::pclose(pipe);
            if (status) *status = result;
        }
        return out;
    }

    static std::string quoted(const std::filesystem::path& path) {
        std::string text(1, '\'');
        text.append(path.string());
        text.push_back('\'');
        return text;
    }

    // Packs the folder's content (not the folder itself) into `archive` with `zip -r` and `flags`.
    static void zipFolder(const std::filesystem::path& folder, const std::filesystem::path& archive,
                          const std::string& flags = "") {
        int status = -1;
        const std::string out =
            run("cd " + quoted(folder) + " && zip -q -r " + flags + " " + quoted(archive) + " .", &status);
        if (status != 0) throw std::runtime_error("zip failed: " + out);
    }

    std::filesystem::path userPresets() const { return home.userContent() / "UserPresets/Wendelgram"; }

    TempHome home;
    std::filesystem::path data;
    TempFolder work{"soundset"};
};
