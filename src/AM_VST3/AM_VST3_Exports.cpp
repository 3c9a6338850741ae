// The three functions a Linux VST3 host looks up in the library. Besides them the library exports only the
// installer's functions (cmake/InstallerExports.cmake); the link's version script hides everything else.

#include "AM_VST3/AM_VST3_Factory.h"
#include "platform/posix/TimerService.h"

#define WENDELGRAM_VST3_EXPORT extern "C" __attribute__((visibility("default")))

// The factory, with one more reference for the caller. [any thread]
WENDELGRAM_VST3_EXPORT vst3::IPluginFactory* GetPluginFactory() {
    return AM_VST3_Factory::acquire();
}

// Called after the host loaded the library; the library finds its files through the dynamic loader, so
// there is nothing to keep. A library the host keeps loaded after ModuleExit gets its timer thread back.
// [GUI thread]
WENDELGRAM_VST3_EXPORT bool ModuleEntry(void*) {
    platform::TimerService::instance().setMode(platform::TimerService::Mode::OwnThread);
    return true;
}

// Called before the host unloads the library, when it holds no instance any more: the engines' timer thread
// stops, so that no thread runs the library's code once it is unmapped. [GUI thread]
WENDELGRAM_VST3_EXPORT bool ModuleExit() {
    platform::TimerService::instance().setMode(platform::TimerService::Mode::Driven);
    return true;
}
