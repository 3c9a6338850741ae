/*
 * Owns one dlopen handle: moves hand it over and leave the source empty, so two objects never
 * close the same one.
 */
#include "platform/posix/SharedLibrary.h"

#include <dlfcn.h>

#include <utility>

namespace platform {

SharedLibrary::SharedLibrary(const char* path) : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}

SharedLibrary::~SharedLibrary() {
    release();
}

SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept : handle(std::exchange(other.handle, nullptr)) {}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept {
    // Without this check a self-move would unload the library and leave the object empty.
    if (this != &other) {
        release();
        handle = std::exchange(other.handle, nullptr);
    }
    return *this;
}

void* SharedLibrary::symbol(const char* name) const {
    return handle == nullptr ? nullptr : dlsym(handle, name);
}

void SharedLibrary::release() {
    if (handle != nullptr) dlclose(std::exchange(handle, nullptr));
}

} // namespace platform
