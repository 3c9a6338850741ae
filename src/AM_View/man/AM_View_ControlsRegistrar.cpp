/*
 * Keeps control type records and value formatters in two chains, each in registration order,
 * searched by name from the front. The shared state outlives the registry: instance() fills its
 * empty slot and runs the hook, destroy() empties it again, and the hook and counter carry over to
 * the next registry. References and pointers handed out by the lookups end with destroy().
 */
#include "AM_View/man/AM_View_ControlsRegistrar.h"

#include <cstring>

#include "AM_View/man/AM_View_BuiltInTypes.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/params/AM_ValueToString.h"
#include "platform/posix/ProcessWide.h"

namespace {

// The registry and its hook are the process's: every editor shares them. [GUI thread]
struct RegistrarState {
    std::unique_ptr<AM_View_ControlsRegistrar> registrar;
    // The product's own types stand first in every new registry.
    AM_View_ControlsRegistrar::RegistrationHook hook = &registerProductControlTypes;
    // Counts registries built, not editors: destroy() leaves it alone, so building, destroying and
    // building again logs 1, then 2.
    int32_t instanceCounter = 0;
};

// An editor closed from a host's exit handler (after the library's static destructors) still reaches the
// registry: it stays while an editor holds it.
bool releaseState(RegistrarState& shared) {
    return !shared.registrar;
}

RegistrarState& state() {
    return platform::processWide<RegistrarState, &releaseState>();
}

} // namespace

AM_View_ControlsRegistrar& AM_View_ControlsRegistrar::instance() {
    RegistrarState& shared = state();
    if (shared.registrar) return *shared.registrar;
    shared.registrar.reset(new AM_View_ControlsRegistrar());
    ++shared.instanceCounter;
    AM_STD::debugPrintf("AM_View_ControlsRegistrar instanceCounter: %d", shared.instanceCounter);
    // The registry is already stored in the shared state here, so a hook that calls instance()
    // itself gets this same object instead of starting a second one.
    if (shared.hook != nullptr) shared.hook(*shared.registrar);
    return *shared.registrar;
}

void AM_View_ControlsRegistrar::destroy() {
    state().registrar.reset();
}

bool AM_View_ControlsRegistrar::exists() {
    return state().registrar != nullptr;
}

void AM_View_ControlsRegistrar::setRegistrationHook(RegistrationHook hook) {
    // Takes effect when the next registry is built; one that exists already keeps its types and
    // does not run the new hook.
    state().hook = hook;
}

void AM_View_ControlsRegistrar::RecordDeleter::operator()(AM_View_ControlTypeInfo* record) const {
    while (record != nullptr) {
        // The link must be read before the record holding it is deleted. Looping keeps the stack
        // flat however long the list is.
        AM_View_ControlTypeInfo* next = record->next;
        delete record;
        record = next;
    }
}

AM_View_ControlsRegistrar::~AM_View_ControlsRegistrar() {
    // The root's destruction takes its siblings with it.
    delete valueToStringRoot;
}

void AM_View_ControlsRegistrar::registerControlType(const AM_View_ControlTypeInfo& info, int32_t objectSize) {
    if (findType(info.name) != nullptr) {
        AM_STD::debugPrint(
            "warning: control type already registered (call will be ignored. This might be ok, if "
            "multiple ui instances are initialized)");
        return;
    }
    auto* record = new AM_View_ControlTypeInfo(info);
    // Forces an end on the stored copy, so a name keeps at most 31 characters and strcmp in
    // findType stops inside the array.
    record->name[sizeof(record->name) - 1] = '\0';
    // The copy brings along the source's link, which must be cleared so that the list ends at this
    // record.
    record->next = nullptr;
    record->objectSize = objectSize;
    if (tail == nullptr)
        head.reset(record);
    else
        tail->next = record;
    // The tail owns nothing; head owns the whole chain. After registering A and then B, head is A,
    // A's next is B and tail is B.
    tail = record;
}

const AM_View_ControlTypeInfo* AM_View_ControlsRegistrar::findType(const char* name) const {
    if (name == nullptr) return nullptr;
    for (const AM_View_ControlTypeInfo* record = head.get(); record != nullptr; record = record->next)
        if (std::strcmp(record->name, name) == 0) return record;
    return nullptr;
}

int32_t AM_View_ControlsRegistrar::getObjectSizeOfType(AM_ViewControlFactory factory) const {
    // When several types share a factory, the first one registered gives the size.
    for (const AM_View_ControlTypeInfo* record = head.get(); record != nullptr; record = record->next)
        if (record->factory == factory) return record->objectSize;
    return 0;
}

void AM_View_ControlsRegistrar::registerValueToStringObject(std::unique_ptr<AM_ValueToStringObject> object) {
    if (!object) return;
    if (valueToStringRoot != nullptr && valueToStringRoot->findByName(object->getName()) != nullptr) {
        AM_STD::debugPrint(
            "warning: ValueToStringObject already registered (call will be ignored. This might be "
            "ok, if multiple ui instances are initialized)");
        return;
    }
    AM_ValueToStringObject* added = object.release();
    if (valueToStringRoot == nullptr)
        valueToStringRoot = added;
    else
        valueToStringRoot->addSibling(added);
    added->setHost(&objects);
}

AM_ValueToStringObject* AM_View_ControlsRegistrar::getValueToStringObject(const char* name) const {
    AM_ValueToStringObject* found =
        valueToStringRoot != nullptr && name != nullptr ? valueToStringRoot->findByName(name) : nullptr;
    if (found == nullptr)
        AM_STD::debugPrintf("WARNING: NO SUCH VALUE TO STRING OBJECT KNOWN: %s", name != nullptr ? name : "");
    return found;
}
