#pragma once

// A shared library opened at run time (dlopen), for optional companions such as a tuning master's
// library. A library that is missing or fails to load is not an error: the object is simply empty and
// every symbol look-up answers null. [set-up thread] Not for the audio thread (the loader takes locks and
// may touch the disk).
namespace platform {

class SharedLibrary {
public:
    SharedLibrary() = default;
    // Loads the library at `path` with all symbols bound at once, kept local to it.
    explicit SharedLibrary(const char* path);
    ~SharedLibrary();
    SharedLibrary(SharedLibrary&& other) noexcept;
    SharedLibrary& operator=(SharedLibrary&& other) noexcept;
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    bool isLoaded() const { return handle != nullptr; }

    // The address of the exported symbol `name`, or null when it is missing or nothing is loaded.
    void* symbol(const char* name) const;

    // Unloads the library (nothing when empty); every address obtained from it becomes invalid.
    void release();

private:
    void* handle = nullptr;
};

} // namespace platform
