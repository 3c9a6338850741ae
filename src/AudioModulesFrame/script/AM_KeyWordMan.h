#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "AudioModulesFrame/script/AM_ScriptCode.h"
#include "AudioModulesFrame/script/AM_ScriptObjects.h"

// A named value; here a user-defined function of a script: its name, the code position of its first
// instruction, its type letters (the result first, then one per parameter: 'F' float, 'I' int, 'C' text)
// and the value slots of the variables that receive its arguments (float scalars for 'F', int scalars for
// 'I'). [not the audio thread]
class AM_Symbol {
public:
    static constexpr int kNameSize = 64;    // at most 63 characters are kept
    static constexpr int kTypeLetters = 80; // result and parameters, zero-terminated

    // Copies at most 63 characters of `name`; no type letters yet.
    AM_Symbol(const char* name, std::int32_t value);

    // Appends a type letter: the result's first, then one per parameter with the slot of the variable that
    // receives the argument. False, with nothing added, when the letters are full.
    bool addType(char letter, std::int32_t parameterSlot = -1);

    std::int32_t value; // code position of the first instruction
    std::array<char, kNameSize> name{};
    std::int32_t count = 0; // letters in `types`
    std::array<char, kTypeLetters> types{};
    // parameterSlots[k] receives the argument of letter types[k + 1].
    std::array<std::int32_t, kTypeLetters - 1> parameterSlots{};
};

// The keyword manager of a script: the built-in functions, the user-defined functions of the preset being
// read and the accessor and method objects created for it. A subclass that knows the plug-in's modules
// turns object paths into accessors. The manager outlives the scripts it serves; `clear` forgets what a
// preset defined. [not the audio thread]
class KeyWordMan {
public:
    KeyWordMan() = default;
    virtual ~KeyWordMan() = default;
    KeyWordMan(const KeyWordMan&) = delete;
    KeyWordMan& operator=(const KeyWordMan&) = delete;

    // The built-in function of that name, else the user function (compared over 63 characters), else null.
    // Logs the search. The answer for a user function stays valid until the next search.
    const ScriptFunction* findFunction(const char* name);

    // An accessor for an object path such as "Delay.Mix", owned by this manager; null when the path names
    // nothing. The base knows no objects.
    virtual AMM_ObjectProperty* createObjectAccessor(const char* path);

    // Takes over an accessor or method object until `clear`; returns it.
    AMM_ObjectAccessor* addKeyword(std::unique_ptr<AMM_ObjectAccessor> object);
    // Takes over a user function until `clear`; later functions are found before earlier ones.
    AM_Symbol* addSymbol(std::unique_ptr<AM_Symbol> symbol);

    // Forgets one user function (of a script block that failed to compile).
    void removeSymbol(const AM_Symbol* symbol);
    // Deletes the objects and the user functions.
    void clear();

private:
    std::vector<std::unique_ptr<AMM_ObjectAccessor>> objects;
    std::vector<std::unique_ptr<AM_Symbol>> functions;
    ScriptFunction found{}; // the answer of findFunction for a user function
};
