#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <thread>

// A FIFO where a file is expected, and a guard for the code handed it: a reader that opens the FIFO
// blocking waits for a writer for good, so a test would hang instead of fail. The guard lets the body run
// for `patience`; then it plays the writer (opens the FIFO for writing and closes it at once, again and
// again until the body returns), which ends a blocked open or read with end-of-file. The answer says whether
// it had to: a body that never blocked answers false.
class FifoTrap {
public:
    explicit FifoTrap(std::filesystem::path path) : fifo(std::move(path)) {
        if (::mkfifo(fifo.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed: " + fifo.string());
    }

    const std::filesystem::path& path() const { return fifo; }

    bool blocks(const std::function<void()>& body,
                std::chrono::milliseconds patience = std::chrono::milliseconds(5000)) const {
        std::atomic<bool> done{false};
        std::atomic<bool> rescued{false};
        std::thread guard([&] {
            const auto deadline = std::chrono::steady_clock::now() + patience;
            while (!done.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                if (std::chrono::steady_clock::now() < deadline) continue;
                // Fails (ENXIO) while nobody has the FIFO open for reading.
                const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd < 0) continue;
                rescued.store(true);
                ::close(fd);
            }
        });
        body();
        done.store(true);
        guard.join();
        return rescued.load();
    }

private:
    std::filesystem::path fifo;
};
