// Hosts that close the editor and terminate the plug-in from an exit handler (a handler registered before
// the library was loaded, so it runs after the library's own static destructors): the editor's windows,
// images and fonts must still go cleanly then. Each case runs in a child process with one or two editors
// open in an X server of the test's own; the child ends with exit and must end normally, without a signal.
//
// The child is this program started again (never a fork of the test's process: a fork copies only the
// forking thread, and a lock another thread of the parent held at that moment, a timer thread's or the
// allocator's, stays locked in the child for ever). Told by its environment which case it is, it opens the
// editors during its static initialisation, before any test runs, and exits from there.
//
// The child installs the plug-in into temporary folders it never removes (it ends with exit, and its
// host's objects are never freed, as a host's globals are not): its TMPDIR points into a folder of the
// parent's, which the parent removes.

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/SharedLibrary.h"
#include "platform/vst2/VstAbi.h"
#include "platform/vst3/Vst3View.h"
#include "support/TempFolder.h"
#include "support/TemporaryPluginFolder.h"
#include "support/Vst2FakeHost.h"
#include "support/Vst3TestHost.h"
#include "support/XvfbServer.h"

namespace {

// One instance with its editor open, as the child's host keeps it.
struct Vst3Instance {
    vst3::IComponent* component = nullptr;
    vst3::IEditController* controller = nullptr;
    vst3::IPlugView* view = nullptr;
    vst3test::PlugFrame* frame = nullptr; // lives as long as the process
};
struct Vst2Instance {
    AEffect* effect = nullptr;
};

// The child's host: made on the heap and never freed, as a host's globals are (reachable from here, so
// that a leak check at the child's exit finds nothing lost).
std::vector<Vst3Instance>* vst3Instances = nullptr;
std::vector<Vst2Instance>* vst2Instances = nullptr;
struct ChildHost {
    TemporaryPluginFolder* folder = nullptr;
    vst3test::LoadedBundle* bundle = nullptr;
    vst3test::HostApplication* application = nullptr;
    platform::SharedLibrary* library = nullptr;
    std::vector<X11TestHost*> windows;
};
ChildHost* childHost = nullptr;

// As editorhost does on exit: each view removed and released, then each instance terminated.
void closeVst3EditorsAtExit() {
    if (vst3Instances == nullptr) return;
    for (Vst3Instance& instance : *vst3Instances) {
        instance.view->removed();
        instance.view->release();
        instance.controller->release();
        instance.component->terminate();
        instance.component->release();
    }
}

void closeVst2EditorsAtExit() {
    if (vst2Instances == nullptr) return;
    for (Vst2Instance& instance : *vst2Instances) {
        instance.effect->dispatcher(instance.effect, vst2::effEditClose, 0, 0, nullptr, 0.0f);
        instance.effect->dispatcher(instance.effect, vst2::effClose, 0, 0, nullptr, 0.0f);
    }
}

// The child: `editors` instances of the VST3 bundle, each with its editor open in a host window.
void openVst3Editors(int editors) {
    std::atexit(&closeVst3EditorsAtExit);
    childHost = new ChildHost;
    auto* folder = childHost->folder =
        new TemporaryPluginFolder(WENDELGRAM_VST3_BUNDLE "/Contents/x86_64-linux/Wendelgram.so",
                                  "Wendelgram.vst3/Contents/x86_64-linux");
    auto* bundle = childHost->bundle =
        new vst3test::LoadedBundle(folder->path().native() + "/Wendelgram.vst3");
    auto* application = childHost->application = new vst3test::HostApplication("editorhost");
    vst3Instances = new std::vector<Vst3Instance>;
    for (int i = 0; i < editors; ++i) {
        auto* window = childHost->windows.emplace_back(new X11TestHost(1000, 500));
        Vst3Instance instance;
        instance.component = bundle->createComponent();
        if (!window->ok() || instance.component == nullptr ||
            instance.component->initialize(application) != vst3::kResultOk)
            std::_Exit(2);
        instance.controller =
            vst3test::query<vst3::IEditController>(instance.component, vst3::kIEditControllerIid);
        instance.view = instance.controller != nullptr ? instance.controller->createView("editor") : nullptr;
        if (instance.view == nullptr) std::_Exit(3);
        instance.frame = new vst3test::PlugFrame;
        instance.view->setFrame(instance.frame);
        if (instance.view->attached(reinterpret_cast<void*>(window->window),
                                    vst3::kPlatformTypeX11EmbedWindowID) != vst3::kResultOk)
            std::_Exit(4);
        vst3Instances->push_back(instance);
    }
    for (int turn = 0; turn < 10; ++turn) {
        for (Vst3Instance& instance : *vst3Instances)
            instance.frame->turn();
        usleep(5000);
    }
}

intptr_t vst2HostCallback(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == vst2::audioMasterVersion ? 2400 : 0;
}

// The child: `editors` effects of the VST 2.4 library, each with its editor open in a host window.
void openVst2Editors(int editors) {
    std::atexit(&closeVst2EditorsAtExit);
    childHost = new ChildHost;
    auto* folder = childHost->folder = new TemporaryPluginFolder(WENDELGRAM_VST2_PLUGIN, "");
    auto* library = childHost->library = new platform::SharedLibrary(folder->libraryPath().c_str());
    using PluginMain = AEffect* (*)(VstHostCallback);
    const auto entry = reinterpret_cast<PluginMain>(library->symbol("VSTPluginMain"));
    if (entry == nullptr) std::_Exit(2);
    vst2Instances = new std::vector<Vst2Instance>;
    for (int i = 0; i < editors; ++i) {
        auto* window = childHost->windows.emplace_back(new X11TestHost(1000, 500));
        AEffect* effect = entry(&vst2HostCallback);
        if (!window->ok() || effect == nullptr) std::_Exit(3);
        effect->dispatcher(effect, vst2::effOpen, 0, 0, nullptr, 0.0f);
        if (effect->dispatcher(effect, vst2::effEditOpen, 0, 0, reinterpret_cast<void*>(window->window),
                               0.0f) != 1)
            std::_Exit(4);
        vst2Instances->push_back({effect});
    }
    for (int turn = 0; turn < 10; ++turn) {
        for (Vst2Instance& instance : *vst2Instances)
            instance.effect->dispatcher(instance.effect, vst2::effEditIdle, 0, 0, nullptr, 0.0f);
        usleep(5000);
    }
}

// The environment variable that makes this program the child: "<format> <editors>".
constexpr const char* kExitHostCase = "WENDELGRAM_EXIT_HOST_CASE";
// Far beyond a child's few seconds: a child that takes longer hangs.
constexpr auto kExitHostTimeLimit = std::chrono::seconds(120);

// The child's side: when its environment names a case, opens the editors of that case and exits.
bool runExitHostCaseIfAsked() {
    const char* asked = std::getenv(kExitHostCase);
    if (asked == nullptr) return false;
    char format[8] = {};
    int editors = 0;
    if (std::sscanf(asked, "%7s %d", format, &editors) != 2 || editors < 1) std::_Exit(5);
    if (std::strcmp(format, "vst3") == 0)
        openVst3Editors(editors);
    else if (std::strcmp(format, "vst2") == 0)
        openVst2Editors(editors);
    else
        std::_Exit(5);
    std::exit(0);
}
[[maybe_unused]] const bool exitHostCaseRan = runExitHostCaseIfAsked();

// Runs this program again as the child of `format` ("vst3" or "vst2") with `editors` editors, its
// temporary files in `temporary`; the child's status as waitpid reports it, or -1 when it could not start
// or hung (then it is killed).
int statusOfExitingHost(const char* format, int editors, const TempFolder& temporary) {
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable)
        if (std::strncmp(*variable, "TMPDIR=", 7) != 0 &&
            std::strncmp(*variable, kExitHostCase, std::strlen(kExitHostCase)) != 0)
            variables.emplace_back(*variable);
    variables.push_back("TMPDIR=" + temporary.path.native());
    variables.push_back(std::string(kExitHostCase) + "=" + format + " " + std::to_string(editors));
    std::vector<char*> environment;
    for (std::string& variable : variables)
        environment.push_back(variable.data());
    environment.push_back(nullptr);
    char program[] = "/proc/self/exe";
    char* argv[] = {program, nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, environment.data()) != 0) return -1;
    const auto end = std::chrono::steady_clock::now() + kExitHostTimeLimit;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status;
}

std::string describe(int status) {
    if (status == -1) return "did not start, or hung and was killed";
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    return "exit status " + std::to_string(WEXITSTATUS(status));
}

TEST(ProcessExitGui, HostsThatCloseOpenEditorsFromAnEarlierExitHandlerEndCleanly) {
    XvfbServer server;
    ASSERT_TRUE(server.running()) << "Xvfb did not start";
    // The server ends with its last client: the parent stays one while the children come and go.
    X11TestHost client(10, 10);
    ASSERT_TRUE(client.ok());
    for (const char* format : {"vst3", "vst2"})
        for (const int editors : {1, 2}) {
            const TempFolder temporary("exit");
            const int status = statusOfExitingHost(format, editors, temporary);
            EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << format << " with " << editors << " editor(s): " << describe(status);
        }
}

} // namespace
