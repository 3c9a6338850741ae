#pragma once

#include <array>
#include <cstdint>

// The objects through which a script reaches things outside its own variables: accessors that read and
// write one value (a parameter, a property of a module) and methods that a script calls. A keyword manager
// creates them while a script is compiled and keeps them until the preset has been read; the machine uses
// them at run time. [not the audio thread]

// Index slots shared by accessors and methods. The compiler names, per slot, the int register that holds
// the index written in the script's brackets; before every access the machine copies the low 16 bits of
// those registers into the index values (slot 0 module, slot 1 parameter, slot 2 sub-parameter).
class AMM_ObjectAccessor {
public:
    static constexpr int kIndexSlots = 8;

    virtual ~AMM_ObjectAccessor() = default;

    std::array<std::int16_t, kIndexSlots> indexValues{};
    std::array<std::uint8_t, kIndexSlots> indexRegisters{};
};

// One value a script reads and writes by path. Operations answer 0 or do nothing when the current index
// values name nothing.
class AMM_ObjectProperty : public AMM_ObjectAccessor {
public:
    enum class ValueType : std::int32_t { Float = 0, Int = 1 };

    // Whether the compiler treats the path as a float or an int operand.
    ValueType valueType = ValueType::Float;

    virtual std::int32_t getInt() = 0;
    virtual float getFloat() = 0;
    virtual void setInt(std::int32_t value) = 0;
    virtual void setFloat(float value) = 0;
};

// An operation of an object that a script calls with arguments. The type letters give the result ('F' or
// 'I') and then one letter per argument: 'F' a float, 'I' an int, 'f' a float array and 'i' an int array
// (both arrays passed as an int that names them). The machine fills `arguments` in letter order before
// calling.
class AMM_ObjectMethod : public AMM_ObjectAccessor {
public:
    static constexpr int kMaxLetters = 16;

    union Argument {
        float f;
        std::int32_t i;
    };

    std::array<char, kMaxLetters> types{}; // zero-terminated
    std::array<Argument, kMaxLetters> arguments{};

    virtual float callFloat() = 0;
    virtual std::int32_t callInt() = 0;
};
