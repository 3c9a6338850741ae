#pragma once

#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

// Writes that fail as they do on a full disk, at the system call that writes.

// Lets the process write files of at most `bytes` bytes until the end of the scope: a write beyond fails
// with EFBIG (after a short write up to the limit), for the superuser too. Every offset of a file can fail
// in turn this way.
class FileSizeCeiling {
public:
    explicit FileSizeCeiling(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved);
        previousHandler = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeCeiling() {
        ::setrlimit(RLIMIT_FSIZE, &saved);
        ::signal(SIGXFSZ, previousHandler);
    }
    FileSizeCeiling(const FileSizeCeiling&) = delete;
    FileSizeCeiling& operator=(const FileSizeCeiling&) = delete;

private:
    rlimit saved{};
    sighandler_t previousHandler;
};

// A small file system of its own (tmpfs) at `folder` for the life of the object, which `fill` fills, so that
// every write of a file's bytes then fails with ENOSPC as on a full disk (new names can still be made).
// Mounting needs the superuser: `mounted` says whether it worked.
class FullDisk {
public:
    explicit FullDisk(const std::filesystem::path& at) : folder(at) {
        std::filesystem::create_directories(folder);
        mounted = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=1m") == 0;
    }
    ~FullDisk() {
        if (mounted) ::umount2(folder.c_str(), MNT_DETACH);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    // Fills what is free with the file ".filler".
    void fill() const {
        FILE* filler = std::fopen((folder / ".filler").c_str(), "ab");
        if (filler == nullptr) return;
        const std::string block(64 * 1024, 'f');
        while (std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
        }
        std::fclose(filler);
    }

    std::filesystem::path folder;
    bool mounted = false;
};

// Runs `work` in a child process that the kernel kills (SIGXFSZ) at its first write past `bytes` bytes of
// a file, in the middle of that write, where a kill -9 could land as well; whether it was killed so.
template <typename Work> bool killedInAWriteBeyond(rlim_t bytes, Work work) {
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{bytes, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        work();
        ::_exit(0);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ;
}
