/*
 * Keeps a script's variables while it is compiled and run: names sit in linked lists chosen by
 * name length, and values sit in per-type tables addressed by slot. A declaration checks the name,
 * takes the next slot of its type, prepares the storage and links the record in. Opening and
 * closing scopes moves a shared depth, and closing one takes its names out of lookup but leaves
 * their slots and arrays alone, so code that refers to a slot still finds it. Array memory is
 * released only when all variables are freed together.
 */
#include "AudioModulesFrame/script/AM_PScript.h"

#include <cstring>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/core/AM_MemoryRecord.h"
#include "AudioModulesFrame/script/AM_KeyWordMan.h"

namespace {

// Indexed by variable type, so the order must stay float, int, float array, int array, as in the
// slot limits below.
constexpr std::array<const char*, 4> kOutOfSlots = {
    "OUT OF MEMORY ERROR: can't create float %s\n", "OUT OF MEMORY ERROR: can't create int %s\n",
    "OUT OF MEMORY ERROR: can't create float array %s\n", "OUT OF MEMORY ERROR: can't create int array %s\n"};
constexpr std::array<int, 4> kSlotsPerType = {AM_PScript::kFloatScalars, AM_PScript::kIntScalars,
                                              AM_PScript::kArrays, AM_PScript::kArrays};

} // namespace

// Enters the outermost scope without raising depth, which openScope does for later ones. The
// destructor calls clear on keywords, so a non-null keyword manager must outlive this object.
AM_PScript::AM_PScript(KeyWordMan* keywords)
    : keywords(keywords), scope(std::make_unique<ExpScope>(0)), code(1, ScriptInstruction{}) {
    scope->enter();
}

AM_PScript::~AM_PScript() {
    freeVariables();
}

// Needs a length from 1 to 31, which callers check first; a four-letter name goes to lists[3].
std::unique_ptr<ScriptVariable>& AM_PScript::nameList(std::size_t nameLength) {
    return lists[nameLength - 1];
}

// Only names of equal length are compared. The length test also keeps the list index in range, and
// retired variables are not searched.
ScriptVariable* AM_PScript::findVariable(const char* name) const {
    const std::size_t length = std::strlen(name);
    if (length == 0 || length >= ScriptVariable::kNameSize) return nullptr;
    for (ScriptVariable* v = lists[length - 1].get(); v != nullptr; v = v->next.get())
        if (std::strcmp(v->name.data(), name) == 0) return v;
    return nullptr;
}

// Returns null on failure. The lookup covers every open scope, so an inner declaration cannot
// shadow an outer name: the same type and size yields the existing variable with its value
// untouched, anything else is an error.
ScriptVariable* AM_PScript::declareVariable(const char* name, std::int32_t baseType, std::int32_t arraySize) {
    const std::size_t length = std::strlen(name);
    if (length == 0 || length >= ScriptVariable::kNameSize) {
        AM_STD::debugPrintf("ERROR: can't create variable '%s': a name has 1 to 31 characters\n", name);
        return nullptr;
    }
    // Adding 2 turns a scalar type into the array type of the same element: float 0 becomes 2, int
    // 1 becomes 3.
    const std::int32_t type = arraySize > 0 ? baseType + 2 : baseType;
    if (ScriptVariable* existing = findVariable(name)) {
        if (existing->type == type && existing->size == arraySize) return existing;
        AM_STD::debugPrintf("ERROR can't redeclare variable %s\n", name);
        return nullptr;
    }
    if (type < ScriptType::kFloat || type > ScriptType::kIntArray) {
        AM_STD::debugPrintf("ERROR can't create variable %s of type %d\n", name, type);
        return nullptr;
    }
    const auto t = static_cast<std::size_t>(type);
    if (counts[t] >= kSlotsPerType[t]) {
        AM_STD::debugPrintf(kOutOfSlots[t], name);
        return nullptr;
    }
    auto variable = std::make_unique<ScriptVariable>();
    // Copies no terminator, so this relies on the new record's name starting out zeroed; the
    // length limit leaves room for the final zero.
    std::memcpy(variable->name.data(), name, length);
    variable->index = counts[t];
    variable->type = type;
    variable->size = type >= ScriptType::kFloatArray ? arraySize : 0;
    variable->depth = depth;
    // The count rises only after storage succeeds, so a failed declaration uses up no slot and its
    // record is dropped unlinked.
    if (!createStorage(*variable, name)) return nullptr;
    ++counts[t];
    std::unique_ptr<ScriptVariable>& list = nameList(length);
    variable->next = std::move(list);
    list = std::move(variable);
    return list.get();
}

// Zeroes a scalar's value or allocates an array's zeroed storage. Sizes are capped before the byte count
// is formed, so it cannot overflow.
bool AM_PScript::createStorage(ScriptVariable& variable, const char* name) {
    const auto slot = static_cast<std::size_t>(variable.index);
    switch (variable.type) {
    case ScriptType::kFloat:
        floats[slot] = 0.0f;
        return true;
    case ScriptType::kInt:
        ints[slot] = 0;
        return true;
    default:
        break;
    }
    const bool isFloat = variable.type == ScriptType::kFloatArray;
    if (variable.size < 1 || variable.size > kMaxArraySize) {
        AM_STD::debugPrintf(isFloat ? "OUT OF MEMORY ERROR: can't create float array %s[ %d ]\n"
                                    : "OUT OF MEMORY ERROR: can't create int array %s[ %d ]\n",
                            name, variable.size);
        return false;
    }
    // Both element types take 4 bytes, so 10 elements need 40.
    const auto bytes = static_cast<unsigned>(variable.size) * 4u;
    void* storage = AM_MEM_ALLOC(bytes);
    std::memset(storage, 0, bytes);
    if (isFloat) {
        floatArrays[slot] = static_cast<float*>(storage);
        floatArraySizes[slot] = variable.size;
    } else {
        intArrays[slot] = static_cast<std::int32_t*>(storage);
        intArraySizes[slot] = variable.size;
    }
    return true;
}

// Gives an empty span for a slot without storage. The slot itself is not range-checked, and the
// span is valid only until the variables are freed.
std::span<const float> AM_PScript::floatArray(std::int32_t slot) const {
    const auto s = static_cast<std::size_t>(slot);
    if (floatArrays[s] == nullptr) return {};
    return {floatArrays[s], static_cast<std::size_t>(floatArraySizes[s])};
}

std::span<const std::int32_t> AM_PScript::intArray(std::int32_t slot) const {
    const auto s = static_cast<std::size_t>(slot);
    if (intArrays[s] == nullptr) return {};
    return {intArrays[s], static_cast<std::size_t>(intArraySizes[s])};
}

void AM_PScript::openScope() {
    ++depth;
    // Freeing the variables drops the scope object, so it may have to be created again here.
    if (!scope) scope = std::make_unique<ExpScope>(0);
    scope->enter();
}

void AM_PScript::closeScope() {
    if (depth <= 0) {
        AM_STD::debugPrint("Warning: a script closed a scope it had not opened\n");
        return;
    }
    if (scope && !scope->leave()) scope = std::move(scope->outer);
    // Must run before depth is lowered, because it picks out variables by the depth being closed.
    retireScope();
    --depth;
}

// Moves the variables of the current depth to the retired list. They sit at the heads of their lists,
// since declarations push at the head and inner scopes close before outer ones.
void AM_PScript::retireScope() {
    for (std::unique_ptr<ScriptVariable>& list : lists) {
        while (list && list->depth == depth) {
            // The record is detached before the list head is replaced; assigning the head directly
            // would lose the link to retired. With depths 2, 2, 1 and depth 2 closing, two records
            // move and the loop stops at the third.
            std::unique_ptr<ScriptVariable> variable = std::move(list);
            list = std::move(variable->next);
            variable->next = std::move(retired);
            retired = std::move(variable);
        }
    }
}

// Reads values through the slot, so it works for retired variables too.
void AM_PScript::logVariable(const ScriptVariable& variable) const {
    const char* name = variable.name.data();
    const auto slot = static_cast<std::size_t>(variable.index);
    switch (variable.type) {
    case ScriptType::kFloat:
        AM_STD::debugPrintf("%s = %.2f\n", name, floats[slot]);
        return;
    case ScriptType::kInt:
        AM_STD::debugPrintf("%s = %d\n", name, ints[slot]);
        return;
    case ScriptType::kFloatArray:
        if (floatArrays[slot] == nullptr) {
            AM_STD::debugPrintf("Aaargh! %s is NULL\n", name);
            return;
        }
        for (std::int32_t i = 0; i < floatArraySizes[slot]; ++i)
            AM_STD::debugPrintf("%s[ %d ] = %f\n", name, i, floatArrays[slot][i]);
        return;
    default:
        if (intArrays[slot] == nullptr) {
            AM_STD::debugPrintf("Aaargh! %s is NULL\n", name);
            return;
        }
        for (std::int32_t i = 0; i < intArraySizes[slot]; ++i)
            AM_STD::debugPrintf("%s[ %d ] = %d\n", name, i, intArrays[slot][i]);
        return;
    }
}

// Logging comes first because it reads the records and array storage that freeing releases.
void AM_PScript::dumpAndFreeVariables() {
    for (const std::unique_ptr<ScriptVariable>& list : lists)
        for (const ScriptVariable* v = list.get(); v != nullptr; v = v->next.get())
            logVariable(*v);
    for (const ScriptVariable* v = retired.get(); v != nullptr; v = v->next.get())
        logVariable(*v);
    freeVariables();
}

// Can run again, as the destructor does after a dump: freed pointers are nulled and so skipped the
// second time.
void AM_PScript::freeVariables() {
    for (std::unique_ptr<ScriptVariable>& list : lists)
        list.reset();
    retired.reset();
    for (float*& storage : floatArrays) {
        if (storage != nullptr) AM_MEM_FREE(storage);
        storage = nullptr;
    }
    for (std::int32_t*& storage : intArrays) {
        if (storage != nullptr) AM_MEM_FREE(storage);
        storage = nullptr;
    }
    floatArraySizes.fill(0);
    intArraySizes.fill(0);
    scope.reset();
    if (keywords != nullptr) keywords->clear();
}
