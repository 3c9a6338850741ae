#pragma once

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "AudioModulesFrame/core/AM_RenderContext.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/library/AM_PresetListOwner.h"
#include "presets/library/AM_PresetManager.h"
#include "presets/library/ModulePresetList.h"
#include "support/TempFolder.h"
#include "support/TempHome.h"

// What the benchmarks that generate libraries of saved presets share: the files' sizes and texts, and the
// CPU time a scan is measured in. Named, so that they meet none of the other benchmarks' in a unity build.
namespace generated_presets {

// The size of the `i`-th generated preset: 2 to 8 KB, spread over the library.
inline std::size_t presetBytes(int i) {
    return 2048 + static_cast<std::size_t>(i) * 2654435761u % 6144;
}

// Appends parameter lines to `text` until it holds `bytes`, as a saved preset's body has; another `round`
// gives other values, so that an edit changes the file's content.
inline void appendParameterLines(std::string& text, std::size_t bytes, int round = 0) {
    for (int parameter = 0; text.size() < bytes; ++parameter) {
        // Appended piece by piece: GCC 12 warns falsely about chains of string additions.
        text += 'p';
        text += std::to_string(parameter);
        text += '=';
        text += std::to_string((parameter * 7919 + round) % 1000);
        text += '\n';
    }
}

// The folder of this run's generated libraries: a fresh one below the system's temporary folder, named
// after the process and removed at its exit, so that two runs at once never edit each other's libraries.
inline const std::filesystem::path& benchRunFolder() {
    static const TempFolder folder("bench");
    return folder.path;
}

// The CPU time of the whole process (the scan's threads with it) in seconds: on a loaded machine the wall
// time of a scan at idle priority says more about the load than about the scan.
inline double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec);
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The CPU time of the calling thread in seconds.
inline double threadCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec);
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Waits for the end of `database`'s scan, looking every millisecond as an editor's timer would, and
// answers the CPU seconds the looking cost the calling thread: no part of the scan's work, yet counted in
// the process's CPU time, and the longer the scan waits for the cores at idle priority, the more.
inline double waitForScanEnd(const AM_Presets::DatabaseImpl& database) {
    const double start = threadCpuSeconds();
    while (database.isScanRunning())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return threadCpuSeconds() - start;
}

// For a benchmark whose every run is one measurement of its own (a scan, a rescan), given by Apply: five
// runs, each reported, with the minimum, median and maximum of the counters over the runs.
inline void everyRunReported(benchmark::internal::Benchmark* bench) {
    const auto least = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
    const auto most = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
    bench->Iterations(1)->Repetitions(5)->ComputeStatistics("min", least)->ComputeStatistics("max", most);
}

// The floor of a scan or a start: every entry below `folder` listed and stat-ed, in C (opendir, readdir,
// fstatat), and with `read` the first 4 KiB of each file read (a preset's header lies in them); answers how
// many files there are.
inline std::size_t walkTheFloor(int parent, const char* name, bool read) {
    const int folder = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return 0;
    DIR* listing = ::fdopendir(folder);
    if (listing == nullptr) {
        ::close(folder);
        return 0;
    }
    std::size_t files = 0;
    char buffer[4096];
    while (const dirent* entry = ::readdir(listing)) {
        if (entry->d_name[0] == '.') continue;
        struct stat status {};
        if (::fstatat(folder, entry->d_name, &status, 0) != 0) continue;
        if (S_ISDIR(status.st_mode)) {
            files += walkTheFloor(folder, entry->d_name, read);
            continue;
        }
        ++files;
        if (!read) continue;
        const int file = ::openat(folder, entry->d_name, O_RDONLY | O_CLOEXEC);
        if (file < 0) continue;
        benchmark::DoNotOptimize(::read(file, buffer, sizeof buffer));
        ::close(file);
    }
    ::closedir(listing);
    return files;
}

inline std::size_t walkTheFloor(const std::filesystem::path& presets, bool read) {
    return walkTheFloor(AT_FDCWD, presets.c_str(), read);
}

} // namespace generated_presets

// A generated library of 50,000 presets in 2,000 folders below "Local": 50 banks of 40 sets of 25 presets,
// hard links of one seed file per bank, so that it costs directory entries, not data. Building it and its
// database takes a few seconds.
constexpr int kLibraryBanks = 50;
constexpr int kLibrarySets = 40;
constexpr int kLibraryPresetsPerSet = 25;
constexpr auto kLibraryWait = std::chrono::minutes(5);

// An editor as the preset list sees it: the product's identity, a data folder, and the readiness notices.
class LibraryBenchOwner : public AM_PresetListOwner {
public:
    LibraryBenchOwner() {
        std::strcpy(identity.makerName, "ZIVO");
        std::strcpy(identity.componentName, "Wendelgram");
        std::strcpy(identity.productName, "Wendelgram");
    }
    void requestInterfaceUpdate() override {}
    void sendPresetListMessage(int32_t message, int32_t, void*) override {
        if (message == AM_PresetListMessage::kDatabaseReady) ++readyMessages;
    }
    const ProcessDescription* getPresetLibraryIdentity() override { return &identity; }
    std::optional<std::filesystem::path> getPresetLibraryDataFolder() override { return dataFolder; }

    ProcessDescription identity{};
    std::optional<std::filesystem::path> dataFolder;
    int readyMessages = 0;
};

inline std::string libraryFolderName(int bank, int set) {
    return "Bank " + std::to_string(bank) + "/Set " + std::to_string(set);
}

// The product's data folder in a home of its own, its "Local" presets generated, and its database built by
// a first opening. `seedMeta` gives the meta lines of each bank's presets (an author "Ann" when not
// given); `tagList` replaces the product's tag list when not empty.
struct GeneratedPresetLibrary {
    explicit GeneratedPresetLibrary(const std::function<std::string(int bank)>& seedMeta = {},
                                    const std::string& tagList = {}) {
        namespace fs = std::filesystem;
        const fs::path productData = fs::path(WENDELGRAM_DATA_DIR) / "Data";
        for (const char* file : {"Wendelgram_Presets.tags", "Wendelgram.nksmap"})
            fs::copy_file(productData / file, data / "Data" / file);
        if (!tagList.empty())
            std::ofstream(data / "Data" / "Wendelgram_Presets.tags", std::ios::binary) << tagList;
        const fs::path local = data / "Presets/Wendelgram";
        for (int bank = 0; bank < kLibraryBanks; ++bank) {
            const fs::path seed = data / ("seed " + std::to_string(bank) + ".h2p");
            std::ofstream(seed, std::ios::binary)
                << "/*@Meta\n"
                << (seedMeta ? seedMeta(bank) : std::string("Author:\n'Ann'\n"))
                << "*/\n#AM=Wendelgram\n#cm=main\n";
            for (int set = 0; set < kLibrarySets; ++set) {
                const fs::path folder = local / libraryFolderName(bank, set);
                fs::create_directories(folder);
                for (int preset = 0; preset < kLibraryPresetsPerSet; ++preset)
                    fs::create_hard_link(seed, folder / ("Echo " + std::to_string(preset) + ".h2p"));
            }
        }
        owner.dataFolder = data / "Data";
        auto first = open();
        waitForReady(*first);
    }
    ~GeneratedPresetLibrary() { AM_PresetManager::getInstance().releaseDatabases(); }

    std::unique_ptr<ModulePresetList> open() {
        return AM_PresetManager::getInstance().createModulePresetList(&owner, "Presets", "main",
                                                                      PresetListKind::plugin, 64);
    }
    // Ticks `list` as the editor does until it announced the ready database.
    void waitForReady(ModulePresetList& list) {
        const auto until = std::chrono::steady_clock::now() + kLibraryWait;
        while (owner.readyMessages == 0 && std::chrono::steady_clock::now() < until) {
            list.onTimer();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    TempHome home;
    std::filesystem::path data = TempHome::makeDataFolder(home.pluginFolder() / "Wendelgram.data");
    LibraryBenchOwner owner;
};
