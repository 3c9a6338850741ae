#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "AudioModulesFrame/script/AM_ScriptCode.h"

class AM_Symbol;
class AMM_ObjectProperty;
class KeyWordMan;

// Error codes of the compiler beyond those the language has always had: a script nested deeper than the
// compiler follows, an operator with nothing to its right, and a block that does not fit the code area.
namespace ScriptError {
constexpr int kTooDeep = -76;
constexpr int kMissingRightOperand = -77;
constexpr int kCodeFull = -78;
} // namespace ScriptError

// Variable types of the script language.
namespace ScriptType {
constexpr std::int32_t kFloat = 0;
constexpr std::int32_t kInt = 1;
constexpr std::int32_t kFloatArray = 2;
constexpr std::int32_t kIntArray = 3;
} // namespace ScriptType

// One declared variable of a script.
struct ScriptVariable {
    static constexpr int kNameSize = 32; // at most 31 characters, zero-padded

    std::array<char, kNameSize> name{};
    std::int32_t index = 0; // slot in the value table of its type
    std::int32_t type = 0;  // ScriptType
    std::int32_t size = 0;  // elements of an array; 0 for a scalar
    std::int32_t depth = 0; // scope depth of the declaration
    std::unique_ptr<ScriptVariable> next;
};

// A scope record of the compiler: the brace depth of declarations.
class ExpScope {
public:
    explicit ExpScope(std::int32_t depth) : depth(depth) {}
    // Depth + 1.
    void enter() { ++depth; }
    // Depth - 1; whether the depth is still above 0.
    bool leave() { return --depth > 0; }

    std::unique_ptr<ExpScope> outer;

private:
    std::int32_t depth;
};

// One script program: the variables of the scripts of one preset with their value tables and scopes, the
// threaded code of all its blocks and the register machine that runs it. The preset reader creates one
// per preset, at its first script block, and ends it with dumpAndFreeVariables.
//
// Scripts are untrusted: whatever the code holds, the machine checks every register, slot, array index
// and code position before use, caps the number of chains, instructions and nested user-function calls,
// and stops with a log line instead of crashing or hanging. Integer arithmetic wraps; an int division or
// remainder by zero gives 0, INT_MIN / -1 gives INT_MIN (remainder 0), a shift by a negative count or by
// 32 or more gives 0 (to the right: -1 for a negative value); a float converted to int is truncated toward
// zero, clamped to the int range, and NaN gives 0.
//
// [not the audio thread] Not for the audio thread: declarations and code allocate, and everything logs.
class AM_PScript {
public:
    static constexpr int kFloatScalars = 256;
    static constexpr int kIntScalars = 256;
    static constexpr int kArrays = 16;          // per type
    static constexpr int kMaxArraySize = 65536; // elements
    static constexpr int kNameLists = 31;       // one per name length 1 to 31
    static constexpr int kCodeSize = 32768;     // instructions of all blocks, the final "stop" included
    static constexpr int kRegisters = 128;      // per register file
    static constexpr int kMaxChains = 100000;   // per run, function bodies included
    // Instructions per run. Chains end at every statement's end, so the chain cap bounds ordinary
    // scripts; this bounds chains that loop through jumps without ever ending.
    static constexpr std::int64_t kMaxInstructions = 10'000'000;
    static constexpr int kMaxCallDepth = 64; // nested user-function calls

    // Empty tables, scope depth 0, no code. `keywords` (not owned) must outlive this object.
    explicit AM_PScript(KeyWordMan* keywords);
    // Frees what dumpAndFreeVariables has not freed, and forgets the preset's functions and objects in the
    // keyword manager, since they point into this program.
    ~AM_PScript();
    AM_PScript(const AM_PScript&) = delete;
    AM_PScript& operator=(const AM_PScript&) = delete;

    // ---- Symbol table

    // Declares a variable of base type 0 (float) or 1 (int) at the current scope depth; an array when
    // `arraySize` is above 0. A second declaration of a live name with the same type and size returns the
    // first; anything else refused (another type or size, a bad type, an empty name or one of 32 or more
    // characters, an array size outside 1 to kMaxArraySize, full tables) logs and returns null.
    ScriptVariable* declareVariable(const char* name, std::int32_t baseType, std::int32_t arraySize);
    // The innermost live variable of that name, or null.
    ScriptVariable* findVariable(const char* name) const;
    // Scope depth + 1.
    void openScope();
    // Retires the variables declared at the current depth (their slots are never reused; a later
    // declaration of the name makes a new variable), then depth - 1.
    void closeScope();
    std::int32_t scopeDepth() const { return depth; }
    // Logs every variable with its value, frees all of them and the scopes, and clears the keyword
    // manager's functions and objects.
    void dumpAndFreeVariables();

    // Values by slot (below the table's size); an array without storage reads as empty.
    float floatScalar(std::int32_t slot) const { return floats[static_cast<std::size_t>(slot)]; }
    std::int32_t intScalar(std::int32_t slot) const { return ints[static_cast<std::size_t>(slot)]; }
    std::span<const float> floatArray(std::int32_t slot) const;
    std::span<const std::int32_t> intArray(std::int32_t slot) const;

    // ---- Compiler

    static constexpr int kPreCodeSize = 128; // entries of one statement with its nested constructs
    static constexpr int kMaxNesting = 48;   // parentheses, indices, argument lists and statements
    static constexpr int kMaxStepText = 64;  // characters of a `for` step

    // Compiles one script block, the text right after "<?" (zero-terminated), and runs it at once. Returns
    // the characters consumed: up to and including "?>", or up to the error. Afterwards scriptLine() is the
    // line at which compiling stopped. A block with an error logs "Error in Line %d: Code %d", runs
    // nothing and leaves no code, function or open scope behind; earlier blocks' variables and functions
    // stay known to later blocks.
    std::int32_t compileAndRun(const char* text, std::int32_t firstLine);
    std::int32_t scriptLine() const { return line; }
    // The error code of the last block, 0 when it compiled.
    std::int32_t lastError() const { return errorCode; }

    // ---- Code and machine

    // Appends one instruction; false, with nothing written, when the code area is full (its last place
    // is kept for the "stop" behind the code).
    bool appendInstruction(const ScriptInstruction& instruction);
    std::int32_t instructionCount() const { return codeCount; }
    // Logs one line per instruction from `first` to the end of the code.
    void logListing(std::int32_t first) const;
    // Runs the code chain by chain from `start` until the end of the code, a stop, the chain cap or a
    // fault; each of the last three logs why.
    void run(std::int32_t start);
    // Chains run by the last run.
    std::int32_t chainsRun() const { return chainCount; }
    // Instructions run by the last run.
    std::int64_t instructionsExecuted() const { return instructionsRun; }

    float floatRegister(int r) const { return floatRegisters[static_cast<std::size_t>(r)]; }
    std::int32_t intRegister(int r) const { return intRegisters[static_cast<std::size_t>(r)]; }

    // The handlers of the opcode and built-in tables; defined with the machine.
    struct Machine;

private:
    // One operand of the statement being compiled and the operator that follows it.
    struct PreCode {
        std::uint8_t kind = kEmpty;
        std::uint8_t indexRegister = 0; // element index (kinds 2, 3)
        std::uint8_t reg = 0;           // where the writer put the value
        int op = 0;                     // following operator (float-float row), 0 none, 23/24 value ends
        std::int32_t operand = 0;       // variable slot or constant bits
        AMM_ObjectProperty* object = nullptr;
        std::array<std::uint8_t, 8> prefixes{}; // prefix operators in reading order
        int prefixCount = 0;
        int postfix = 0; // 0, or the post-increment or post-decrement row
        bool done = false;
    };
    static constexpr std::uint8_t kResultF = 14;
    static constexpr std::uint8_t kResultI = 15;
    static constexpr std::uint8_t kEmpty = 25;

    // One value a nested construct must produce: its type (-1 not yet known, 0 float, 1 int) and the
    // register that receives it.
    struct Result {
        std::int32_t type = -1;
        std::int32_t reg = 0;
    };

    class Compiler;
    friend class Compiler;

    // Statement writer: turns the entries from `first` to the current one into instructions; with
    // results, the value ends land in fresh registers recorded there. 0 or a negative error code.
    int writeCode(int first, Result* results, int resultCount);
    int loadEntry(PreCode& e);
    int applyPrefixes(PreCode& e);
    int storeEntry(const PreCode& e, int reg);
    int nextRegister(bool isFloat);
    int emit(std::uint8_t kind, int opcode, int regA, int regB, std::int32_t operand = 0);
    // appendInstruction with the compiler's error for a full code area.
    int append(const ScriptInstruction& instruction);

    enum class ChainEnd { Ended, MissingHandler, Stopped };

    std::unique_ptr<ScriptVariable>& nameList(std::size_t nameLength);
    bool createStorage(ScriptVariable& variable, const char* name);
    void retireScope();
    void logVariable(const ScriptVariable& variable) const;
    void freeVariables();

    // Drops the code from `count` on.
    void truncateCode(std::int32_t count);
    // Stops the whole machine with a log line; every loop of the run ends at once.
    void stopMachine(const char* why, std::int32_t position);
    ChainEnd runChain();
    void runFunctionBody(std::int32_t start);

    KeyWordMan* keywords;
    std::unique_ptr<ExpScope> scope;
    std::int32_t depth = 0;
    std::array<std::unique_ptr<ScriptVariable>, kNameLists> lists;
    std::unique_ptr<ScriptVariable> retired;

    std::array<float, kFloatScalars> floats{};
    std::array<std::int32_t, kIntScalars> ints{};
    std::array<float*, kArrays> floatArrays{};
    std::array<std::int32_t*, kArrays> intArrays{};
    std::array<std::int32_t, kArrays> floatArraySizes{};
    std::array<std::int32_t, kArrays> intArraySizes{};
    std::array<std::int32_t, 4> counts{}; // variables made so far per ScriptType: the next free slot

    // The instructions and the "stop" behind them; grows with the code up to kCodeSize.
    std::vector<ScriptInstruction> code;
    std::int32_t codeCount = 0;
    std::int32_t ip = 0;
    std::int32_t chainCount = 0;
    std::int64_t instructionsRun = 0;
    std::int32_t callDepth = 0;
    bool stopped = false;
    std::array<float, kRegisters> floatRegisters{};
    std::array<std::int32_t, kRegisters> intRegisters{};

    std::array<PreCode, kPreCodeSize> preCode{};
    int prePointer = 0;
    int fIx = 0;
    int iIx = 0;
    std::int32_t line = 0;
    std::int32_t errorCode = 0;
};
