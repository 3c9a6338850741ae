#pragma once

#include <utility>

// A process-wide object of type T for the library's instances, made on first use. A host may end an
// instance from an exit handler that runs after the library's static destructors (an exit handler
// registered before the library was loaded), so the object must outlive them while instances still hold
// on to it: at the library's static destruction `release` is called with the object and answers whether
// it may go (no instance is left); otherwise the object stays for the instances still to be ended, and
// the process's end takes it. Asked for again after it went, the object is made anew.
// [any thread] The release at static destruction.
namespace platform {

template <class T, bool (*release)(T&)> T& processWide() {
    static constinit T* object = nullptr; // trivially destructible: it survives the static destruction
    static const struct Release {
        Release() { object = new T; }
        ~Release() {
            if (release(*object)) delete std::exchange(object, nullptr);
        }
    } made;
    if (object == nullptr) object = new T;
    return *object;
}

} // namespace platform
