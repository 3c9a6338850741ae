/*
 * Resolves the names a script uses: a call is looked up among the built-ins first, then among the
 * user functions from newest to oldest. A user function's answer is assembled in the member
 * `found`, whose pointers lead into the symbol itself, so removing the symbol or clearing the
 * manager invalidates it.
 */
#include "AudioModulesFrame/script/AM_KeyWordMan.h"

#include <algorithm>
#include <cstring>

#include "AudioModulesFrame/base/AM_Debug.h"

AM_Symbol::AM_Symbol(const char* name, std::int32_t value) : value(value) {
    std::strncpy(this->name.data(), name, kNameSize - 1);
}

// The last element of `types` stays zero, so at most 79 letters fit. The result's slot is not
// stored: the first parameter arrives with count 1 and fills parameterSlots[0].
bool AM_Symbol::addType(char letter, std::int32_t parameterSlot) {
    if (count >= kTypeLetters - 1) return false;
    if (count > 0) parameterSlots[static_cast<std::size_t>(count - 1)] = parameterSlot;
    types[static_cast<std::size_t>(count++)] = letter;
    return true;
}

const ScriptFunction* KeyWordMan::findFunction(const char* name) {
    AM_STD::debugPrintf("searching function '%s'\n", name);
    for (const ScriptFunction& builtin : scriptBuiltins())
        if (std::strcmp(builtin.name, name) == 0) return &builtin;
    const auto symbol = std::find_if(functions.rbegin(), functions.rend(), [name](const auto& candidate) {
        // Stored names are cut at 63 characters, so a longer name matches by its first 63.
        return std::strncmp(candidate->name.data(), name, AM_Symbol::kNameSize - 1) == 0;
    });
    if (symbol == functions.rend()) {
        AM_STD::debugPrint("Not found... returning NULL\n");
        return nullptr;
    }
    AM_STD::debugPrintf("found Symbol '%s'\n", name);
    AM_Symbol& function = **symbol;
    found = ScriptFunction{function.name.data(), function.types.data(), function.count, scriptCallHandler(),
                           &function};
    return &found;
}

AMM_ObjectProperty* KeyWordMan::createObjectAccessor(const char*) {
    return nullptr;
}

AMM_ObjectAccessor* KeyWordMan::addKeyword(std::unique_ptr<AMM_ObjectAccessor> object) {
    objects.push_back(std::move(object));
    return objects.back().get();
}

AM_Symbol* KeyWordMan::addSymbol(std::unique_ptr<AM_Symbol> symbol) {
    functions.push_back(std::move(symbol));
    return functions.back().get();
}

void KeyWordMan::removeSymbol(const AM_Symbol* symbol) {
    std::erase_if(functions, [symbol](const auto& candidate) { return candidate.get() == symbol; });
}

void KeyWordMan::clear() {
    objects.clear();
    functions.clear();
}
