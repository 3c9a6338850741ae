#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <unistd.h>

#include "platform/posix/ConfigStore.h"
#include "platform/posix/ModulePath.h"
#include "platform/posix/TimerService.h"
#include "product/Wendelgram_AudioMan.h"

// A home of the fuzzing process's own under the temporary folder: HOME and the XDG base folders point into
// it, the machine-wide settings folder lies inside it and the plug-in's library is taken to be
// "plugins/Wendelgram.so" beside a data folder of its own, so that nothing a target writes reaches the
// user's folders or the checkout. Made once per process, named by its id, and removed when the process
// exits normally (libFuzzer's end of a run; a crash leaves it for inspection).
inline const std::filesystem::path& fuzzHome() {
    static const std::filesystem::path home = [] {
        const std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("wendelgram-fuzz-" + std::to_string(::getpid()));
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path / "plugins/Wendelgram.data/Data");
        std::filesystem::create_directories(path / ".config");
        std::ofstream(path / "plugins/Wendelgram.so") << "library";
        ::setenv("HOME", path.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (path / ".config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (path / ".local/share").c_str(), 1);
        platform::setMachineConfigFolder(path / "etc-ZIVO");
        platform::setModulePathOverride(path / "plugins/Wendelgram.so");
        return path;
    }();
    // Registered after `home` is made, so that it runs before `home` is destroyed.
    static const bool removedAtExit = std::atexit([] {
                                          std::error_code ignored;
                                          std::filesystem::remove_all(fuzzHome(), ignored);
                                      }) == 0;
    (void)removedAtExit;
    return home;
}

// The product's engine, engaged once in the fuzzing home, its idle timer ticked by no one.
inline Wendelgram_AudioMan& fuzzEngine() {
    static Wendelgram_AudioMan* engine = [] {
        fuzzHome();
        platform::TimerService::instance().setMode(platform::TimerService::Mode::Driven);
        auto* made = new Wendelgram_AudioMan(Wendelgram_AudioMan::kPluginID);
        made->setHostName("Fuzz Host");
        made->setPluginAPI("VST3");
        made->engage();
        return made;
    }();
    return *engine;
}
