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

// What the child's exit handler tears down; made on the heap and never freed, as a host's globals are.
vst3::IComponent* vst3Component = nullptr;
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
        auto* bundle = new vst3test::LoadedBundle(WENDELGRAM_VST3_BUNDLE);
        auto* host = new vst3test::HostApplication("editorhost");
        vst3Component = bundle->createComponent();
        if (vst3Component == nullptr || vst3Component->initialize(host) != vst3::kResultOk) std::_Exit(2);
    }));
}

TEST(ProcessExit, AVst2EffectClosedFromAnEarlierExitHandlerEndsTheProcessCleanly) {
    expectNormalEnd(statusOfChild([] {
        std::atexit(&closeVst2AtExit);
        new Vst2FakeHost; // the host the callback answers for, kept to the end of the process
        auto* library = new platform::SharedLibrary(WENDELGRAM_VST2_PLUGIN);
        using PluginMain = AEffect* (*)(VstHostCallback);
        const auto entry = reinterpret_cast<PluginMain>(library->symbol("VSTPluginMain"));
        if (entry == nullptr) std::_Exit(2);
        vst2Effect = entry(Vst2FakeHost::callback());
        if (vst2Effect == nullptr) std::_Exit(3);
        vst2Effect->dispatcher(vst2Effect, vst2::effOpen, 0, 0, nullptr, 0.0f);
    }));
}
