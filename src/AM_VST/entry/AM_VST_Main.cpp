// The entry points of the VST 2.4 plug-in library, kept apart from the effect: this file goes into the
// plug-in module only, since its `main` would otherwise stand in for the main function of every program
// linked with the framework.

#include <exception>

#include "AM_VST/common/AM_VST_Edit.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "product/Wendelgram_AudioMan.h"

// Creates one effect for the host and returns its record; a host that reports version 0 is no VST 2.4
// host and gets nothing. Null when the effect cannot be created (logged). [GUI thread]
extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(VstHostCallback host) {
    if (host == nullptr || host(nullptr, vst2::audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    try {
        auto* effect = new AM_VST_Edit(host, Wendelgram_AudioMan::kPluginID);
        return effect->getAEffect();
    } catch (const std::exception& failure) {
        AM_STD::debugPrintf("ERROR: the effect could not be created: %s", failure.what());
    } catch (...) {
        AM_STD::debugPrint("ERROR: the effect could not be created");
    }
    return nullptr;
}

// Older hosts look for the entry under the name "main". C++ cannot define a function of that name with
// this signature, so the assembler gives VSTPluginMain the second name.
asm(".globl main\n\t.type main, @function\n\t.set main, VSTPluginMain");
