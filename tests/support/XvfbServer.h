#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// Xlib's headers define bare words as macros, and a test file compiles in one unit with the others of its
// batch: the ones that are also names in our own headers are undefined here.
#undef Complex

extern char** environ;

// An X server of the test's own: Xvfb started on a free display (it reports the number through a pipe,
// -displayfd), DISPLAY pointed at it, and the server ended when the object goes.
class XvfbServer {
public:
    XvfbServer() {
        int fds[2];
        if (pipe(fds) != 0) return;
        const std::string fd = std::to_string(fds[1]);
        std::vector<std::string> args{
            "Xvfb",         "-displayfd", fd,    "-screen",   "0",
            "2600x1400x24", "-nolisten",  "tcp", "-terminate"}; // ends with its last client, also when a test
                                                                // crashes
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (spawned != 0) {
            pid = 0;
            close(fds[0]);
            return;
        }
        std::string number;
        pollfd wait{fds[0], POLLIN, 0};
        char c = 0;
        // A loaded machine may take a minute or more to start the server (it compiles its keymap in a
        // process of its own): the bound only ends a server that never starts.
        constexpr int kStartPatienceMilliseconds = 300000;
        while (poll(&wait, 1, kStartPatienceMilliseconds) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty()) return;
        display = ":" + number;
        setenv("DISPLAY", display.c_str(), 1);
    }
    ~XvfbServer() {
        if (pid == 0) return;
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
    }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool running() const { return !display.empty(); }

    std::string display;

private:
    pid_t pid = 0;
};

// The open file descriptors of this process (connections, shared memory handles and the like).
inline int openDescriptorCount() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr)
            ++count;
        closedir(dir);
    }
    return count;
}

// Whether a thread of this process carries the name the preset library's scan gives its thread (cut to the
// 15 bytes the system keeps).
inline bool presetScanThreadRuns() {
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr) return false;
    bool found = false;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const std::string path = std::string("/proc/self/task/") + entry->d_name + "/comm";
        const int fd = open(path.c_str(), O_RDONLY);
        if (fd < 0) continue;
        char name[32] = {};
        const ssize_t length = read(fd, name, sizeof name - 1);
        close(fd);
        found = found ||
                (length > 0 && std::string(name, static_cast<size_t>(length)).rfind("zivo preset", 0) == 0);
    }
    closedir(dir);
    return found;
}

// The count once the preset library's scan has ended and the count holds still for half a second (within
// 10 s each): the scan, started by an editor's first opening, holds a connection and opens files on its own
// thread at the lowest priority, so on a loaded machine it may stand still with its files open for longer
// than any settling time. Compare with at most, in case a scan was not yet started at the first count.
inline int settledDescriptorCount() {
    for (int tries = 0; tries < 500 && presetScanThreadRuns(); ++tries)
        usleep(20000);
    int count = openDescriptorCount();
    for (int same = 0, tries = 0; same < 25 && tries < 500; ++tries) {
        usleep(20000);
        const int now = openDescriptorCount();
        same = now == count ? same + 1 : 0;
        count = now;
    }
    return count;
}

// The host's side for the editor tests: a top-level window of a connection of its own, screenshots of it,
// XTest input, and an error handler that records every X error the host's connection sees (an error of the
// plug-in's calls must never reach it).
class X11TestHost {
public:
    X11TestHost(int32_t width, int32_t height) {
        display = XOpenDisplay(nullptr);
        if (display == nullptr) return;
        previousHandler = XSetErrorHandler(&X11TestHost::recordError);
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(width),
                                     static_cast<unsigned>(height), 0, 0, 0x808080);
        XMapWindow(display, window);
        XSync(display, False);
    }
    ~X11TestHost() {
        if (display == nullptr) return;
        if (window != 0) XDestroyWindow(display, window);
        XSync(display, False);
        XSetErrorHandler(previousHandler);
        XCloseDisplay(display);
    }
    X11TestHost(const X11TestHost&) = delete;
    X11TestHost& operator=(const X11TestHost&) = delete;

    bool ok() const { return display != nullptr && window != 0; }
    void destroyWindow() {
        XDestroyWindow(display, window);
        XSync(display, False);
        window = 0;
    }

    // The window's pixels as 0xRRGGBB, rows top-down.
    std::vector<uint32_t> screenshot(int32_t width, int32_t height) {
        XSync(display, False);
        std::vector<uint32_t> pixels;
        XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
        if (image == nullptr) return pixels;
        pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
        XDestroyImage(image);
        return pixels;
    }

    int childCount() {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return -1;
        if (children != nullptr) XFree(children);
        return static_cast<int>(count);
    }

    // XTest input at window coordinates (the window sits at the root's origin: there is no window manager).
    void moveTo(int32_t x, int32_t y) {
        XTestFakeMotionEvent(display, DefaultScreen(display), x, y, 0);
        XSync(display, False);
    }
    void button(unsigned number, bool press) {
        XTestFakeButtonEvent(display, number, press ? True : False, 0);
        XSync(display, False);
    }
    void click(int32_t x, int32_t y, unsigned number = 1) {
        moveTo(x, y);
        button(number, true);
        button(number, false);
    }
    void key(unsigned long keysym, bool press) {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, keysym), press ? True : False, 0);
        XSync(display, False);
    }
    void tap(unsigned long keysym) {
        key(keysym, true);
        key(keysym, false);
    }

    static inline int errors = 0;
    Display* display = nullptr;
    Window window = 0;

private:
    static int recordError(Display*, XErrorEvent*) {
        ++errors;
        return 0;
    }
    XErrorHandler previousHandler = nullptr;
};

// Runs `step` until `done` holds or two seconds pass; false on timeout.
inline bool pumpUntil(const std::function<void()>& step, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end) {
        step();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}
