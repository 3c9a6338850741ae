// Hosts tear plug-ins down from their exit handlers: a host that calls exit with an instance still loaded
// terminates and releases it (VST3) or closes it (VST 2.4) from a handler it registered before it loaded
// the library, so the handler runs after the library's own static destructors. Each case runs in a child
// process that ends with exit; the child must end normally, without an abort or a crash.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/posix/SharedLibrary.h"
#include "platform/vst2/VstAbi.h"
#include "support/Vst2FakeHost.h"
#include "support/Vst3TestHost.h"

namespace {

// The child's host: made on the heap and never freed, as a host's globals are.
vst3test::LoadedBundle* vst3Bundle = nullptr;
vst3test::HostApplication* vst3Host = nullptr;
vst3::IComponent* vst3Component = nullptr;
Vst2FakeHost* vst2Host = nullptr;
platform::SharedLibrary* vst2Library = nullptr;
AEffect* vst2Effect = nullptr;

void terminateVst3AtExit() {
    if (vst3Component == nullptr) return;
    vst3Component->terminate();
    vst3Component->release();
}

void closeVst2AtExit() {
    if (vst2Effect != nullptr) vst2Effect->dispatcher(vst2Effect, vst2::effClose, 0, 0, nullptr, 0.0f);
}

// Runs `child` in a forked process that then calls exit(0); the child's status as waitpid reports it.
template <class Child> int statusOfChild(Child child) {
    const pid_t pid = fork();
    if (pid == 0) {
        child();
        std::exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

void expectNormalEnd(int status) {
    EXPECT_TRUE(WIFEXITED(status)) << (WIFSIGNALED(status) ? "killed by signal " : "status ")
                                   << (WIFSIGNALED(status) ? WTERMSIG(status) : status);
    if (WIFEXITED(status)) {
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

} // namespace

TEST(ProcessExit, AVst3InstanceTerminatedFromAnEarlierExitHandlerEndsTheProcessCleanly) {
    expectNormalEnd(statusOfChild([] {
        std::atexit(&terminateVst3AtExit);
        vst3Bundle = new vst3test::LoadedBundle(WENDELGRAM_VST3_BUNDLE);
        vst3Host = new vst3test::HostApplication("editorhost");
        vst3Component = vst3Bundle->createComponent();
        if (vst3Component == nullptr || vst3Component->initialize(vst3Host) != vst3::kResultOk) std::_Exit(2);
    }));
}

TEST(ProcessExit, AVst2EffectClosedFromAnEarlierExitHandlerEndsTheProcessCleanly) {
    expectNormalEnd(statusOfChild([] {
        std::atexit(&closeVst2AtExit);
        vst2Host = new Vst2FakeHost;
        vst2Library = new platform::SharedLibrary(WENDELGRAM_VST2_PLUGIN);
        using PluginMain = AEffect* (*)(VstHostCallback);
        const auto entry = reinterpret_cast<PluginMain>(vst2Library->symbol("VSTPluginMain"));
        if (entry == nullptr) std::_Exit(2);
        vst2Effect = entry(Vst2FakeHost::callback());
        if (vst2Effect == nullptr) std::_Exit(3);
        vst2Effect->dispatcher(vst2Effect, vst2::effOpen, 0, 0, nullptr, 0.0f);
    }));
}
