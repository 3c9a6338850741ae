#pragma once

#include "AudioModulesFrame/midi/AM_MidiPrograms.h"

// The engine's access to preset files through the file and NKS readers of the layers above the framework:
// whole files through AM_FileView, NKS files through NKS_File, the "MIDI Programs" folder through the data
// folder look-up and folder listings in natural order. Stateless; the product installs the one instance
// (AM_AudioMan::setPresetFiles). [not the audio thread] Every call reads the disk.
class AM_PresetFileAccess final : public AM_IPresetFiles {
public:
    static const AM_PresetFileAccess& instance();

    // Refuses, before reading, what is not a regular file or is larger than kMaxPresetFileBytes.
    std::string readFile(const std::filesystem::path& path) const override;
    std::string readNksState(const std::filesystem::path& path, uint32_t pluginID) const override;
    // Folder type 24 of the shared domain, below the shared presets.
    std::optional<std::filesystem::path>
    findMidiProgramsFolder(const ProcessDescription& description) const override;
    std::vector<std::filesystem::path> listFolder(const std::filesystem::path& folder) const override;
};
