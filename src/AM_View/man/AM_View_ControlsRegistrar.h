#pragma once

#include <cstdint>
#include <memory>

#include "AM_View/man/AM_View_ControlTypeInfo.h"
#include "AudioModulesFrame/core/AM_Object.h"

class AM_ValueToStringObject;

// The process-wide registry of control types and value formatters that every editor shares. The first view
// manager creates it (instance) and the last one destroys it (destroy), so that the next editor builds it
// again from scratch. Registering a name twice keeps the first and logs a warning: every editor registers
// the built-in types again and is told so.
// [GUI thread] for everything: editors are created and initialised on the host's user-interface thread.
class AM_View_ControlsRegistrar {
public:
    // Called once for every new registry, before any built-in type: the product's own types go first.
    using RegistrationHook = void (*)(AM_View_ControlsRegistrar& registrar);

    // The registry, created on the first call (logs "AM_View_ControlsRegistrar instanceCounter: %d").
    static AM_View_ControlsRegistrar& instance();
    // Frees the registry, its records and its formatters; the next instance() builds a new one.
    static void destroy();
    // Whether a registry exists now.
    static bool exists();
    // The hook that new registries run (the product's "Sticker" unless replaced); null runs none.
    static void setRegistrationHook(RegistrationHook hook);

    // Appends a copy of `info` with `objectSize` unless a type of that name is registered already.
    void registerControlType(const AM_View_ControlTypeInfo& info, int32_t objectSize);
    // The first record; the rest follow through `next`. Null when empty.
    const AM_View_ControlTypeInfo* getTypeList() const { return head.get(); }
    // The record named `name` exactly, or null.
    const AM_View_ControlTypeInfo* findType(const char* name) const;
    // The object size of the type built by `factory`, 0 when no record has it.
    int32_t getObjectSizeOfType(AM_ViewControlFactory factory) const;

    // Takes `object` unless a formatter of its name is registered already (then it is freed with a warning).
    void registerValueToStringObject(std::unique_ptr<AM_ValueToStringObject> object);
    // The formatter named `name`; null with a warning when there is none.
    AM_ValueToStringObject* getValueToStringObject(const char* name) const;
    // The first formatter registered; the others follow as its siblings, in the order of registration.
    AM_ValueToStringObject* getFirstValueToStringObject() const { return valueToStringRoot; }

    ~AM_View_ControlsRegistrar();
    AM_View_ControlsRegistrar(const AM_View_ControlsRegistrar&) = delete;
    AM_View_ControlsRegistrar& operator=(const AM_View_ControlsRegistrar&) = delete;

private:
    AM_View_ControlsRegistrar() = default;

    struct RecordDeleter {
        void operator()(AM_View_ControlTypeInfo* record) const;
    };
    std::unique_ptr<AM_View_ControlTypeInfo, RecordDeleter> head;
    AM_View_ControlTypeInfo* tail = nullptr;
    AM_ValueToStringObject* valueToStringRoot = nullptr;
    AM_ObjectHost objects{256};
};
