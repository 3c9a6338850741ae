#pragma once

#include <bit>
#include <cstdint>
#include <span>

class AM_PScript;
class AM_Symbol;
class AMM_ObjectProperty;
class AMM_ObjectMethod;

// The threaded code of the script machine: fixed instructions that each carry their handler and their
// registers, the table of opcodes and the table of built-in functions. Nothing is decoded at run time.

// A handler does the work of the instruction at the machine's instruction pointer. It returns true when
// the chain goes on (it has moved the instruction pointer to the next instruction or to a jump's target)
// and false when the chain ends there (the instruction pointer stays on the instruction). A handler that
// finds the machine's input unusable stops the machine (AM_PScript::stopMachine) and returns false.
using ScriptHandler = bool (*)(AM_PScript& script);

// Operand kinds of instruction byte 0 (and of the compiler's statement entries).
namespace ScriptKind {
constexpr std::uint8_t kFloatVariable = 0;
constexpr std::uint8_t kIntVariable = 1;
constexpr std::uint8_t kFloatElement = 2;
constexpr std::uint8_t kIntElement = 3;
constexpr std::uint8_t kFloatArray = 4;
constexpr std::uint8_t kIntArray = 5;
constexpr std::uint8_t kFloatConstant = 6;
constexpr std::uint8_t kIntConstant = 7;
constexpr std::uint8_t kFloatObject = 8;
constexpr std::uint8_t kIntObject = 9;
constexpr std::uint8_t kFloatMethod = 10;
constexpr std::uint8_t kIntMethod = 11;
constexpr std::uint8_t kFloatCall = 12;
constexpr std::uint8_t kIntCall = 13;
constexpr std::uint8_t kControl = 16;
constexpr std::uint8_t kBreak = 25; // a `break` jump before its loop resolves it
} // namespace ScriptKind

// Opcodes. Operator rows come in groups of four ordered float-float, int-int, float-int, int-float (the
// left operand's type first); the first row of a group is named here and a writer adds 0 to 3.
namespace ScriptOp {
constexpr int kEndOfLine = 0;
constexpr int kStop = 1;
constexpr int kNop = 2;
constexpr int kJump = 3;
constexpr int kBranch = 4;
constexpr int kBranchTrue = 5;  // jumps when i[A] is not 0
constexpr int kBranchFalse = 6; // jumps when i[A] is 0
constexpr int kJsr = 7;
constexpr int kRts = 8;
constexpr int kLoadF = 9;
constexpr int kLoadI = 10;
constexpr int kLoadFElement = 11;
constexpr int kLoadIElement = 12;
constexpr int kLoadFConstant = 13;
constexpr int kLoadIConstant = 14;
constexpr int kLoadFObject = 15;
constexpr int kLoadIObject = 16;
constexpr int kStoreF = 17;
constexpr int kStoreI = 18;
constexpr int kStoreFElement = 19;
constexpr int kStoreIElement = 20;
constexpr int kStoreFObject = 21;
constexpr int kStoreIObject = 22;
constexpr int kEndOfValue = 23;
constexpr int kEndOfArgument = 24;
constexpr int kIncrementF = 25;
constexpr int kIncrementI = 26;
constexpr int kDecrementF = 27;
constexpr int kDecrementI = 28;
constexpr int kNegateF = 29;
constexpr int kNegateI = 30;
constexpr int kNotF = 31;
constexpr int kNotI = 32;
constexpr int kComplementF = 33;
constexpr int kComplementI = 34;
constexpr int kFloatArrayAddress = 35;
constexpr int kIntArrayAddress = 36;
constexpr int kMove = 37; // "f<-f", "i<-i", "f<-i", "i<-f"
constexpr int kMultiply = 41;
constexpr int kDivide = 45;
constexpr int kModulo = 49;
constexpr int kAdd = 53;
constexpr int kSubtract = 57;
constexpr int kShiftLeft = 61;
constexpr int kShiftRight = 65;
constexpr int kLess = 69;
constexpr int kLessEqual = 73;
constexpr int kGreater = 77;
constexpr int kGreaterEqual = 81;
constexpr int kEqual = 85;
constexpr int kNotEqual = 89;
constexpr int kBitAnd = 93;
constexpr int kBitXor = 97;
constexpr int kBitOr = 101;
constexpr int kLogicalAnd = 105;
constexpr int kLogicalOr = 109;
constexpr int kConditional = 113;
constexpr int kAlternative = 117;
constexpr int kPostIncrementF = 121;
constexpr int kPostIncrementI = 122;
constexpr int kPostDecrementF = 123;
constexpr int kPostDecrementI = 124;
constexpr int kAssign = 125;
constexpr int kAddAssign = 129;
constexpr int kSubtractAssign = 133;
constexpr int kMultiplyAssign = 137;
constexpr int kDivideAssign = 141;
constexpr int kModuloAssign = 145;
constexpr int kBitAndAssign = 149;
constexpr int kBitOrAssign = 153;
constexpr int kBitXorAssign = 157;
constexpr int kShiftLeftAssign = 161;
constexpr int kShiftRightAssign = 165;
constexpr int kCallF = 169;
constexpr int kCallI = 170;
constexpr int kCallObjectF = 171;
constexpr int kCallObjectI = 172;
constexpr int kDone = 173;
constexpr int kCount = 174;
} // namespace ScriptOp

// What an opcode does with its left operand, as the statement writer reads it.
enum class ScriptOpKind : std::uint8_t {
    None = 0,
    ReadsValue = 1,
    Assignment = 2,
    CompoundAssignment = 3,
    IncrementOrDecrement = 4,
};

// One row of the opcode table.
struct ScriptOpcode {
    int opcode;
    ScriptOpKind kind;
    bool binary; // two operands
    int level;   // precedence: smaller binds tighter (1 postfix, 4 prefix, 5 to 12 binary, 13 value ends)
    ScriptHandler handler;
    const char* name; // for listings and logs
};

// One machine instruction. Registers are bytes so that any value can be stored; the machine checks them
// against the register files before it runs the instruction. A plain record: `ScriptInstruction{}` is all
// zeros, with no handler.
struct ScriptInstruction {
    std::uint8_t kind;   // ScriptKind
    std::uint8_t regB;   // second operand, element index, or first int register of a call
    std::uint8_t regA;   // read and written; branch condition; first float register of a call
    std::uint8_t opcode; // ScriptOp
    // Variable slot, constant bits, relative jump distance or line number.
    std::int32_t operand;
    // The object of an object access, method call or user-function call (the opcode says which).
    union {
        AMM_ObjectProperty* property;
        AMM_ObjectMethod* method;
        AM_Symbol* symbol;
        const void* none;
    } target;
    ScriptHandler handler; // null stops the machine

    float constantFloat() const { return std::bit_cast<float>(operand); }

    // An instruction of `opcode` with the opcode table's handler. [any thread]
    static ScriptInstruction make(std::uint8_t kind, int opcode, int regA, int regB,
                                  std::int32_t operand = 0);
    static ScriptInstruction makeFloatConstant(int regA, float value);
};

// The 174 rows of the opcode table, indexed by opcode. [any thread]
std::span<const ScriptOpcode> scriptOpcodes();

// A function a script can call: name, type letters (result first, then one letter per argument: 'F'
// float, 'I' int) and the handler of its call instruction. A call reads its float arguments from
// consecutive float registers starting at register A and its int arguments from int registers starting at
// register B, and leaves its result in register A (float) or B (int). A built-in has no symbol; a user
// function's call instruction carries the function's symbol.
struct ScriptFunction {
    const char* name;
    const char* types;
    int count; // letters in `types`
    ScriptHandler handler;
    AM_Symbol* symbol;
};

// The built-in functions in their search order. [any thread]
std::span<const ScriptFunction> scriptBuiltins();

// The handler of user-function calls ("JSR"); it is also the handler a call instruction of a user function
// carries. [any thread]
ScriptHandler scriptCallHandler();
