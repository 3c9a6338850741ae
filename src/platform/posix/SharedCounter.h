#pragma once

#include <cstdint>
#include <filesystem>

namespace platform {

// A 64-bit counter in a small file that every process mapping it shares: a bump by one process is seen by
// the loads of all the others at once, through the mapped page, without a system call. It tells readers
// that something changed, not what: they ask the source itself only when the count moved. The file holds
// nothing else and is never deleted (a process that mapped it keeps counting on it). Its owner opens and
// closes it on one thread. [any thread] load and bump, once open.
class SharedCounter {
public:
    SharedCounter() = default;
    ~SharedCounter();
    SharedCounter(const SharedCounter&) = delete;
    SharedCounter& operator=(const SharedCounter&) = delete;

    // Maps `path`, creating it (zero) when missing. False, leaving the object closed, when the file cannot
    // be opened, sized or mapped (a read-only folder, say). [one thread] Touches the disk.
    bool open(const std::filesystem::path& path);
    void close();
    bool isOpen() const { return count != nullptr; }

    // The count now; 0 while closed.
    std::uint64_t load() const;
    // Adds one and answers the count before; 0 while closed.
    std::uint64_t bump() const;

private:
    std::uint64_t* count = nullptr; // the mapped page's first eight bytes
};

} // namespace platform
