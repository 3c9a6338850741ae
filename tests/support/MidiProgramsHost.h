#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "AM_Files/folders/AM_DataFolder.h"
#include "AudioModulesFrame/midi/AM_MidiPrograms.h"
#include "support/ProductHost.h"
#include "support/TempHome.h"

// A product instance whose "MIDI Programs" folder lies in a home of its own.
class ProgramsHost {
public:
    ProgramsHost() {
        TempHome::makeDataFolder(home.pluginFolder() / "Wendelgram.data");
        host = std::make_unique<ProductHost>(48000.0);
        const auto found = SFindPluginDirectory(AM_FolderType::kMidiPrograms, 1,
                                                host->engine.getProcessDescription(), AM_LookupMode::kCreate);
        EXPECT_TRUE(found.has_value());
        folder = found.value_or(home.path() / "none");
    }

    std::filesystem::path write(const std::filesystem::path& name, const std::string& bytes) {
        std::filesystem::create_directories((folder / name).parent_path());
        std::ofstream(folder / name, std::ios::binary) << bytes;
        return folder / name;
    }

    // The name the engine reports for program `program` of the current bank, or "-" when it has none.
    std::string select(int32_t program) {
        char name[AM_MidiProgram::kNameSize] = "-";
        if (!host->engine.setMidiProgram(program, name)) return "-";
        return name;
    }

    void bankSelect(int32_t bank) {
        const uint8_t message[3] = {0xB0, 0, static_cast<uint8_t>(bank)};
        host->engine.processMidiMessage(message, 0);
    }

    TempHome home;
    std::unique_ptr<ProductHost> host;
    std::filesystem::path folder;
};
