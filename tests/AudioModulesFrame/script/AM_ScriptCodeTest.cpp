/*
 * Runs hand-made instruction lists on the script machine and checks registers, variables and log.
 * Machine appends the instructions to a program and starts at the first new one; handlers then
 * work on two separate register files, one for floats and one for ints, until an end of line
 * closes the chain. The tests go from the opcode table and the single rows to calls of built-in
 * functions, user functions and objects. The last ones feed broken programs, which must end with a
 * log line and without touching anything outside the machine's tables.
 */
#include "AudioModulesFrame/script/AM_ScriptCode.h"

#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "AudioModulesFrame/dsp/AM_FastRandom.h"
#include "AudioModulesFrame/script/AM_KeyWordMan.h"
#include "AudioModulesFrame/script/AM_PScript.h"
#include "support/LogCapture.h"

namespace {

using In = ScriptInstruction;

// The kind is kControl whatever the opcode, loads and arithmetic included. The tests can do so
// because the machine runs the handler stored in the instruction.
In op(int opcode, int regA = 0, int regB = 0, std::int32_t operand = 0) {
    return In::make(ScriptKind::kControl, opcode, regA, regB, operand);
}
In constF(int r, float value) {
    return In::makeFloatConstant(r, value);
}
In constI(int r, std::int32_t value) {
    return In::make(ScriptKind::kIntConstant, ScriptOp::kLoadIConstant, r, 0, value);
}
// Closes a chain. Most programs here end with it, since running on would reach a place without a
// handler.
In eol(int line = 1) {
    return op(ScriptOp::kEndOfLine, 0, 0, line);
}
// The handler comes from the function that was looked up, not from the opcode. Register A is the
// first float argument and also receives the result; register B is the first int argument. The
// symbol is null for a built-in and leads to the code of a user function.
In call(const ScriptFunction& function, int regA, int regB) {
    In in = In::make(ScriptKind::kFloatCall, ScriptOp::kCallF, regA, regB);
    in.handler = function.handler;
    in.target.symbol = function.symbol;
    return in;
}

// A program and the machine it runs on.
class Machine {
public:
    // The program gets the address of keywords, so keywords must stay declared before script.
    Machine() : script(std::make_unique<AM_PScript>(&keywords)) {}

    void add(const std::vector<In>& instructions) {
        for (const In& in : instructions)
            ASSERT_TRUE(script->appendInstruction(in));
    }
    // Appends the instructions and runs them.
    void run(const std::vector<In>& instructions) {
        // Taken before appending, so that code added earlier, such as a function body, is not run
        // from its start. With a body in 0 to 4, running begins at 5.
        const std::int32_t start = script->instructionCount();
        add(instructions);
        script->run(start);
    }
    float f(int r) const { return script->floatRegister(r); }
    std::int32_t i(int r) const { return script->intRegister(r); }

    KeyWordMan keywords;
    std::unique_ptr<AM_PScript> script;
};

// The bit pattern of a quiet NaN, which makes the operand independent of how a library call would
// produce one.
constexpr float kNaNOperand = std::bit_cast<float>(0x7FC00000);

// A binary row run on two loaded operands: the variant (row - first row of the group) decides the types.
struct BinaryCase {
    // Operands and result are doubles so that one table can hold int and float rows; they are cast
    // to the row's type when the program is built.
    int opcode;
    double left;
    double right;
    double expected;
};

// From row 41 on, the binary rows come in groups of four: float with float, int with int, float
// with int, int with float. Row 44 is i*f: 44 - 41 = 3, so its left side is an int and its right
// side a float. Adding a row inside a group would shift this pattern.
bool leftIsFloat(int opcode) {
    return (opcode - 41) % 4 == 0 || (opcode - 41) % 4 == 2;
}
bool rightIsFloat(int opcode) {
    return (opcode - 41) % 4 == 0 || (opcode - 41) % 4 == 3;
}

} // namespace

TEST(ScriptCode, OpcodeTableRowsCarryTheNamesLevelsAndKindsOfTheirGroups) {
    const auto table = scriptOpcodes();
    ASSERT_EQ(table.size(), 174u);
    struct Row {
        int opcode;
        const char* name;
        int level;
        ScriptOpKind kind;
        bool binary;
    };
    // Among the binary rows a lower level binds tighter: multiplication has 5, subtraction 6,
    // shifts 7, comparisons 8, assignments 12. This is why 1 << 3 + 1 adds before it shifts. The
    // kind separates a plain assignment from a compound one and both from rows that merely read
    // values.
    const Row rows[] = {
        {0, "end of line", 2, ScriptOpKind::ReadsValue, false},
        {8, "RTS", 2, ScriptOpKind::None, false},
        {14, "Load #i", 3, ScriptOpKind::ReadsValue, false},
        {22, "Store Obj i", 3, ScriptOpKind::Assignment, false},
        {24, "ix->ix(result(ix))", 13, ScriptOpKind::ReadsValue, false},
        {27, "--f", 4, ScriptOpKind::IncrementOrDecrement, false},
        {31, "!f", 4, ScriptOpKind::ReadsValue, false},
        {40, "i<-f", 2, ScriptOpKind::None, false},
        {44, "i*f", 5, ScriptOpKind::ReadsValue, true},
        {50, "i mod i", 5, ScriptOpKind::ReadsValue, true},
        {58, "i-i", 6, ScriptOpKind::ReadsValue, true},
        {66, "i >> i", 7, ScriptOpKind::ReadsValue, true},
        {92, "i != f", 8, ScriptOpKind::ReadsValue, true},
        {101, "f | f", 9, ScriptOpKind::ReadsValue, true},
        {110, "i || i", 10, ScriptOpKind::ReadsValue, true},
        {117, "f : f", 11, ScriptOpKind::ReadsValue, true},
        {124, "i --", 1, ScriptOpKind::IncrementOrDecrement, false},
        {128, "i = f", 12, ScriptOpKind::Assignment, true},
        {145, "f mod= f", 12, ScriptOpKind::CompoundAssignment, true},
        {153, "f |= f", 12, ScriptOpKind::CompoundAssignment, true},
        {168, "i >>= f", 12, ScriptOpKind::CompoundAssignment, true},
        {172, "i callObj()", 3, ScriptOpKind::ReadsValue, false},
        {173, "done", 0, ScriptOpKind::None, false},
    };
    for (const Row& row : rows) {
        const ScriptOpcode& entry = table[static_cast<std::size_t>(row.opcode)];
        EXPECT_STREQ(entry.name, row.name) << row.opcode;
        EXPECT_EQ(entry.level, row.level) << row.name;
        EXPECT_EQ(entry.kind, row.kind) << row.name;
        EXPECT_EQ(entry.binary, row.binary) << row.name;
        EXPECT_NE(entry.handler, nullptr) << row.name;
    }
}

TEST(ScriptCode, BinaryRowsComputeWithTheLeftOperandsType) {
    using namespace ScriptOp;
    // An int on the left truncates a float on the right before computing, so 3 > 2.5 becomes 3 > 2
    // and gives 1. A float on the left keeps fractions: 2.5 != 2 is 1.0. Remainder, shifts and bit
    // operations need ints and truncate both sides even with floats: 1.9 << 3.7 is 1 << 3 = 8.0,
    // and 12.7 & 10.2 is 12 & 10 = 8.0. The logical rows do not truncate, or 0.0 || 0.5 would be
    // 0.
    const BinaryCase cases[] = {
        {kMultiply, 1.5, 2.0, 3.0},
        {kMultiply + 1, 6, 7, 42},
        {kMultiply + 2, 1.5, 2, 3.0},
        {kMultiply + 3, 3, 2.9, 6}, // the float is truncated first
        {kDivide, 1.0, 4.0, 0.25},
        {kDivide + 1, 1, 2, 0}, // 1/2 is 0 when the left operand is an int
        {kDivide + 2, 1.0, 2, 0.5},
        {kDivide + 3, 7, 2.5, 3},
        {kModulo, 7.9, 3.2, 1.0}, // both truncated, int remainder, back to float
        {kModulo + 1, -7, 3, -1},
        {kAdd + 2, 1.5, 2, 3.5},
        {kAdd + 3, 1, 2.7, 3},
        {kSubtract + 1, 10, 3, 7},
        {kShiftLeft + 1, 1, 4, 16},
        {kShiftLeft, 1.9, 3.7, 8.0},
        {kShiftRight + 1, -16, 2, -4},
        {kLess, 1.0, 2.0, 1.0},
        {kLessEqual + 1, 3, 2, 0},
        {kGreater + 3, 3, 2.5, 1},
        {kGreaterEqual + 2, 2.5, 3, 0.0},
        {kEqual + 3, 2, 2.9, 1}, // 2 == trunc(2.9)
        {kNotEqual + 2, 2.5, 2, 1.0},
        {kBitAnd + 1, 12, 10, 8},
        {kBitXor + 1, 12, 10, 6},
        {kBitOr + 1, 12, 10, 14},
        {kBitAnd, 12.7, 10.2, 8.0},
        {kLogicalAnd + 1, 2, 0, 0},
        {kLogicalOr, 0.0, 0.5, 1.0},
        {kAddAssign + 1, 5, 3, 8},
        {kModuloAssign, 9.5, 4.0, 1.0},
        {kBitOrAssign + 1, 1, 6, 7},
        {kShiftLeftAssign + 1, 3, 2, 12},
        {kAssign + 3, 0, 3.9, 3},
        {kAssign + 2, 0.0, -4, -4.0},
    };
    for (const BinaryCase& c : cases) {
        Machine m;
        const bool floatLeft = leftIsFloat(c.opcode);
        const bool floatRight = rightIsFloat(c.opcode);
        // The left operand goes into register 0 and the right into register 1 of the file that
        // fits its type. The result replaces the left operand, so the left type also decides which
        // file is read below.
        m.run(
            {floatLeft ? constF(0, static_cast<float>(c.left)) : constI(0, static_cast<std::int32_t>(c.left)),
             floatRight ? constF(1, static_cast<float>(c.right))
                        : constI(1, static_cast<std::int32_t>(c.right)),
             op(c.opcode, 0, 1), eol()});
        const std::string row = scriptOpcodes()[static_cast<std::size_t>(c.opcode)].name;
        if (floatLeft)
            EXPECT_FLOAT_EQ(m.f(0), static_cast<float>(c.expected)) << row;
        else
            EXPECT_EQ(m.i(0), static_cast<std::int32_t>(c.expected)) << row;
    }
}

// Integer traps of hostile scripts give defined values: division and remainder by zero 0, INT_MIN / -1
// INT_MIN, shifts outside 0 to 31 everything out (right: the sign), overflow wraps, and floats converted
// to int saturate with NaN as 0.
TEST(ScriptCode, IntegerTrapsGiveDefinedValues) {
    using namespace ScriptOp;
    struct Case {
        const char* what;
        In first;
        In second;
        int opcode;
        std::int32_t expected;
    };
    // In C++ these int operations would overflow, divide by zero or shift too far, so the machine
    // must handle them before computing. In 7 /= 0.4 the divisor turns to 0 by truncation, so the
    // check has to come after the conversion. 65536 * 65536 is 2 to the 32nd and wraps to 0.
    const Case cases[] = {
        {"7 / 0", constI(0, 7), constI(1, 0), kDivide + 1, 0},
        {"7 mod 0", constI(0, 7), constI(1, 0), kModulo + 1, 0},
        {"7 /= 0.4", constI(0, 7), constF(1, 0.4f), kDivideAssign + 3, 0},
        {"INT_MIN / -1", constI(0, INT_MIN), constI(1, -1), kDivide + 1, INT_MIN},
        {"INT_MIN mod -1", constI(0, INT_MIN), constI(1, -1), kModulo + 1, 0},
        {"1 << 32", constI(0, 1), constI(1, 32), kShiftLeft + 1, 0},
        {"1 << 40", constI(0, 1), constI(1, 40), kShiftLeft + 1, 0},
        {"1 << -1", constI(0, 1), constI(1, -1), kShiftLeft + 1, 0},
        {"-1 << 31", constI(0, -1), constI(1, 31), kShiftLeft + 1, INT_MIN},
        {"-8 >> 32", constI(0, -8), constI(1, 32), kShiftRight + 1, -1},
        {"8 >> 99", constI(0, 8), constI(1, 99), kShiftRight + 1, 0},
        {"INT_MAX + 1", constI(0, INT_MAX), constI(1, 1), kAdd + 1, INT_MIN},
        {"INT_MIN - 1", constI(0, INT_MIN), constI(1, 1), kSubtract + 1, INT_MAX},
        {"65536 * 65536", constI(0, 65536), constI(1, 65536), kMultiply + 1, 0},
        {"int = 1e20", constI(0, 0), constF(1, 1e20f), kAssign + 3, INT_MAX},
        {"int = -1e20", constI(0, 0), constF(1, -1e20f), kAssign + 3, INT_MIN},
        {"int = NaN", constI(0, 5), constF(1, kNaNOperand), kAssign + 3, 0},
        {"1 + inf", constI(0, 1), constF(1, INFINITY), kAdd + 3, INT_MIN}, // 1 + INT_MAX wraps
    };
    for (const Case& c : cases) {
        Machine m;
        LogCapture log;
        m.run({c.first, c.second, op(c.opcode, 0, 1), eol()});
        EXPECT_EQ(m.i(0), c.expected) << c.what;
        // A trap has a defined result and is not a fault, so the program goes on and logs no
        // error.
        EXPECT_FALSE(log.contains("ERROR")) << c.what;
    }
    Machine m;
    // Uses one program for several rows: a later value being right also shows that the earlier
    // traps did not stop the machine.
    m.run({constF(0, 7.0f), constF(1, 0.0f), op(kModulo, 0, 1), constI(2, INT_MIN), op(kNegateI, 2),
           constI(3, INT_MAX), op(kIncrementI, 3), constF(4, kNaNOperand), op(kComplementF, 4), eol()});
    EXPECT_EQ(m.f(0), 0.0f) << "float remainder by zero";
    EXPECT_EQ(m.i(2), INT_MIN) << "-INT_MIN wraps";
    EXPECT_EQ(m.i(3), INT_MIN) << "++INT_MAX wraps";
    EXPECT_EQ(m.f(4), -1.0f) << "~NaN is ~0";
}

TEST(ScriptCode, UnaryRowsAndTheFloatNotGivingTheTruthValue) {
    using namespace ScriptOp;
    Machine m;
    // Each row works on a register of its own, so one program can test them together and the
    // results can be read at the end.
    m.run({constF(0, 1.5f),
           op(kIncrementF, 0),
           constI(1, 4),
           op(kIncrementI, 1),
           constF(2, 1.5f),
           op(kDecrementF, 2),
           constI(3, 4),
           op(kDecrementI, 3),
           constF(4, 2.5f),
           op(kNegateF, 4),
           constI(5, 9),
           op(kNegateI, 5),
           constF(6, 0.0f),
           op(kNotF, 6),
           constF(7, 2.5f),
           op(kNotF, 7),
           constI(8, 0),
           op(kNotI, 8),
           constI(9, 5),
           op(kNotI, 9),
           constF(10, 5.7f),
           op(kComplementF, 10),
           constI(11, 0),
           op(kComplementI, 11),
           constF(12, 1.0f),
           op(kPostIncrementF, 12),
           constI(13, 1),
           op(kPostDecrementI, 13),
           eol()});
    EXPECT_EQ(m.f(0), 2.5f);
    EXPECT_EQ(m.i(1), 5);
    EXPECT_EQ(m.f(2), 0.5f);
    EXPECT_EQ(m.i(3), 3);
    EXPECT_EQ(m.f(4), -2.5f);
    EXPECT_EQ(m.i(5), -9);
    EXPECT_EQ(m.f(6), 0.0f) << "!0.0";
    EXPECT_EQ(m.f(7), 1.0f) << "!2.5 is its truth, not its inverse";
    EXPECT_EQ(m.i(8), 1) << "!0";
    EXPECT_EQ(m.i(9), 0) << "!5";
    EXPECT_EQ(m.f(10), -6.0f) << "~trunc(5.7)";
    EXPECT_EQ(m.i(11), -1);
    // The postfix rows change the register itself; handing out the old value first is not their
    // job.
    EXPECT_EQ(m.f(12), 2.0f);
    EXPECT_EQ(m.i(13), 0);
}

TEST(ScriptCode, VariablesAndArraysAreLoadedAndStoredByTheirSlots) {
    using namespace ScriptOp;
    Machine m;
    ScriptVariable* x = m.script->declareVariable("x", ScriptType::kFloat, 0);
    ScriptVariable* n = m.script->declareVariable("n", ScriptType::kInt, 0);
    ScriptVariable* a = m.script->declareVariable("a", ScriptType::kFloat, 8);
    ScriptVariable* k = m.script->declareVariable("k", ScriptType::kInt, 4);
    ASSERT_TRUE(x && n && a && k);
    // Register A holds the value and register B the index, which is always an int even for float
    // arrays. Int register 2 serves as the index and is loaded anew before an access that needs
    // another element. The accesses to a[99], k[-1], a[-1] and k[4] lie outside and must not stop
    // the program.
    m.run({constF(0, 2.5f),
           op(kStoreF, 0, 0, x->index),
           constI(1, 7),
           op(kStoreI, 1, 0, n->index),
           constI(2, 3),
           op(kStoreFElement, 0, 2, a->index), // a[3] = 2.5
           constI(2, 99),
           op(kStoreFElement, 0, 2, a->index), // a[99]: skipped
           constI(2, 1),
           op(kStoreIElement, 1, 2, k->index), // k[1] = 7
           constI(2, -1),
           op(kStoreIElement, 1, 2, k->index), // k[-1]: skipped
           op(kLoadF, 3, 0, x->index),
           op(kLoadI, 4, 0, n->index),
           constI(2, 3),
           op(kLoadFElement, 5, 2, a->index),
           constI(2, -1),
           op(kLoadFElement, 6, 2, a->index),
           constI(2, 1),
           op(kLoadIElement, 7, 2, k->index),
           constI(2, 4),
           op(kLoadIElement, 8, 2, k->index),
           eol()});
    EXPECT_EQ(m.script->floatScalar(x->index), 2.5f);
    EXPECT_EQ(m.script->intScalar(n->index), 7);
    // The whole array is compared, so a write that should have been skipped would also show if it
    // landed in another element.
    const std::vector<float> floats(m.script->floatArray(a->index).begin(),
                                    m.script->floatArray(a->index).end());
    EXPECT_EQ(floats, (std::vector<float>{0, 0, 0, 2.5f, 0, 0, 0, 0}));
    const std::vector<std::int32_t> ints(m.script->intArray(k->index).begin(),
                                         m.script->intArray(k->index).end());
    EXPECT_EQ(ints, (std::vector<std::int32_t>{0, 7, 0, 0}));
    EXPECT_EQ(m.f(3), 2.5f);
    EXPECT_EQ(m.i(4), 7);
    EXPECT_EQ(m.f(5), 2.5f);
    EXPECT_EQ(m.f(6), 0.0f) << "element -1 reads 0";
    EXPECT_EQ(m.i(7), 7);
    EXPECT_EQ(m.i(8), 0) << "element 4 of 4 reads 0";
}

TEST(ScriptCode, BranchesJumpByTheirDistanceOnTheConditionRegister) {
    using namespace ScriptOp;
    // A distance counts from the branch itself, so 2 skips one instruction. With i0 = 0 the branch
    // at 1 is not taken and i1 is set; the branch at 3 goes to 5, past the load of i2; the jump at
    // 6 goes to 8, past the load of i4.
    Machine m;
    // i0 = 0; if (i0 != 0) skip; i1 = 1; if (i0 == 0) skip; i2 = 2 (skipped); i3 = 3
    m.run({constI(0, 0), op(kBranchTrue, 0, 0, 2), constI(1, 1), op(kBranchFalse, 0, 0, 2), constI(2, 2),
           constI(3, 3), op(kJump, 0, 0, 2), constI(4, 4), op(kNop), eol()});
    EXPECT_EQ(m.i(1), 1);
    EXPECT_EQ(m.i(2), 0);
    EXPECT_EQ(m.i(3), 3);
    EXPECT_EQ(m.i(4), 0);
    // Jumps stay within a chain, so the whole program counts as one.
    EXPECT_EQ(m.script->chainsRun(), 1);
}

TEST(ScriptCode, BuiltInFunctionsGiveTheirResultsInRegisterA) {
    struct Case {
        const char* name;
        std::vector<float> arguments;
        float expected;
    };
    // clamp takes a value and a limit and works on both sides of zero: -5 with limit 2 gives -2.
    // The square root of a negative number is 0 instead of NaN.
    const Case cases[] = {
        {"abs", {-2.5f}, 2.5f},        {"atan", {1.0f}, 0.7853982f},    {"cos", {0.0f}, 1.0f},
        {"clamp", {5.0f, 2.0f}, 2.0f}, {"clamp", {-5.0f, 2.0f}, -2.0f}, {"clamp", {1.0f, 2.0f}, 1.0f},
        {"ln", {2.7182818f}, 1.0f},    {"log2", {8.0f}, 3.0f},          {"log10", {1000.0f}, 3.0f},
        {"max", {1.0f, 3.0f}, 3.0f},   {"min", {1.0f, 3.0f}, 1.0f},     {"pow", {2.0f, 10.0f}, 1024.0f},
        {"pow2", {3.0f}, 8.0f},        {"sin", {0.0f}, 0.0f},           {"sqrt", {-4.0f}, 0.0f},
        {"sqrt", {9.0f}, 3.0f},        {"tan", {0.0f}, 0.0f},           {"tanh", {0.0f}, 0.0f},
    };
    for (const Case& c : cases) {
        Machine m;
        const ScriptFunction* function = m.keywords.findFunction(c.name);
        ASSERT_NE(function, nullptr) << c.name;
        // The function's count includes the letter for the result, hence the 1.
        ASSERT_EQ(static_cast<std::size_t>(function->count), c.arguments.size() + 1) << c.name;
        // Arguments from register 3 on, so that the call's register A is not 0.
        std::vector<In> program;
        for (std::size_t k = 0; k < c.arguments.size(); ++k)
            program.push_back(constF(3 + static_cast<int>(k), c.arguments[k]));
        program.push_back(call(*function, 3, 5));
        program.push_back(eol());
        m.run(program);
        EXPECT_NEAR(m.f(3), c.expected, 1e-5f) << c.name;
    }
}

TEST(ScriptCode, RandDrawsFromTheSharedGeneratorAndParamTestLogsItsArguments) {
    // The generator is shared, so it is reset before both draws; the script's rand must then give
    // the very number drawn here directly.
    fastRandomReset();
    const float first = fastRandomFloat(2.0f, 4.0f);
    fastRandomReset();
    Machine m;
    LogCapture log;
    // paramTest has the letters FFIFIIF: a result, then the arguments F, I, F, I, I, F. The floats
    // come from registers 4, 5, 6 and the ints from 7, 8, 9, each file counted on its own. The log
    // shows them in declaration order, which proves that the two are interleaved correctly.
    m.run({constF(0, 2.0f), constF(1, 4.0f), call(*m.keywords.findFunction("rand"), 0, 0), constF(4, 1.5f),
           constF(5, 2.25f), constF(6, -3.0f), constI(7, 7), constI(8, 8), constI(9, -9),
           call(*m.keywords.findFunction("paramTest"), 4, 7), eol()});
    EXPECT_EQ(m.f(0), first);
    EXPECT_GE(m.f(0), 2.0f);
    EXPECT_LT(m.f(0), 4.0f);
    EXPECT_TRUE(log.contains("paramTest( 1.50, 7, 2.25, 8, -9, -3.00 )\n")) << log.text();
    EXPECT_EQ(m.f(4), 1.5f) << "the result register keeps the first argument";
}

namespace {

// A user function in front of the main code, behind a jump over it. `body` is the function's code; the
// function is declared with the letters and parameter slots given.
struct UserFunction {
    // Needs one slot for each letter after the first, as the first letter is the result and has
    // none.
    UserFunction(Machine& m, const char* name, std::initializer_list<char> letters,
                 std::initializer_list<std::int32_t> slots) {
        // The 1 is the index of the function's first instruction, right after the jump at 0. The
        // tests must therefore place the body there.
        auto owned = std::make_unique<AM_Symbol>(name, 1);
        auto slot = slots.begin();
        for (char letter : letters)
            owned->addType(letter, owned->count == 0 ? -1 : *slot++);
        symbol = m.keywords.addSymbol(std::move(owned));
        function = *m.keywords.findFunction(name);
    }
    AM_Symbol* symbol;
    ScriptFunction function;
};

} // namespace

TEST(ScriptCode, AUserFunctionReturnsItsResultAndKeepsTheCallersRegisters) {
    using namespace ScriptOp;
    Machine m;
    ScriptVariable* x = m.script->declareVariable("x", ScriptType::kFloat, 0);
    // The argument is placed in the slot of x for the length of a call, and the body loads it from
    // there.
    UserFunction twice(m, "twice", {'F', 'F'}, {x->index});
    // 0: jump over; 1-4: twice(x) = x * 2.0; 5: main
    m.add({op(kJump, 0, 0, 5), op(kLoadF, 0, 0, x->index), constF(1, 2.0f), op(kMultiply, 0, 1), op(kRts)});
    // The calls give 8.0, then 0.25 * 2 = 0.5, then 2.0, and the sum lands in register 1. The body
    // itself overwrites registers 0 and 1, so without saving the caller's registers the second and
    // third call would destroy earlier results.
    m.run({constF(0, 4.0f), call(twice.function, 0, 0), constF(1, 0.25f), call(twice.function, 1, 0),
           constF(2, 1.0f), call(twice.function, 2, 0), op(kAdd, 1, 2), eol()});
    EXPECT_EQ(m.f(0), 8.0f);
    EXPECT_EQ(m.f(1), 2.5f) << "0.5 survives the second call and 2.0 is added";
    EXPECT_EQ(m.script->floatScalar(x->index), 0.0f) << "the parameter is a local";
}

TEST(ScriptCode, ARecursiveFunctionKeepsEachCallersParameter) {
    using namespace ScriptOp;
    Machine m;
    ScriptVariable* n = m.script->declareVariable("n", ScriptType::kFloat, 0);
    // The comparison leaves its answer in float register 0, so it is moved to an int register for
    // the branch, and n is loaded anew afterwards. The inner call uses register 1 while register 0
    // holds the caller's n; the result is added to it after the return.
    UserFunction sum(m, "sum", {'F', 'F'}, {n->index});
    // sum(n) = n > 0 ? n + sum(n - 1) : 0
    m.add({op(kJump, 0, 0, 15),                                             // 0
           op(kLoadF, 0, 0, n->index), constF(1, 0.0f), op(kGreater, 0, 1), // 1-3
           op(kMove + 3, 0, 0), op(kBranchFalse, 0, 0, 8),                  // 4-5: to 13
           op(kLoadF, 0, 0, n->index), op(kLoadF, 1, 0, n->index), constF(2, 1.0f),
           op(kSubtract, 1, 2),                                // 6-9
           call(sum.function, 1, 0), op(kAdd, 0, 1), op(kRts), // 10-12
           constF(0, 0.0f), op(kRts)});                        // 13-14
    // Adds up as 3 + (2 + (1 + 0)) = 6. If the inner call did not restore registers and parameter,
    // the outer n would be lost.
    m.run({constF(0, 3.0f), call(sum.function, 0, 0), eol()});
    EXPECT_EQ(m.f(0), 6.0f);
}

TEST(ScriptCode, ObjectAccessCopiesTheIndexRegistersAndCallsTheObject) {
    using namespace ScriptOp;
    struct Property : AMM_ObjectProperty {
        // Combines both indexes into one number, so that swapped or missing ones show: 3 and 4
        // give 34.
        std::int32_t getInt() override { return indexValues[0] * 10 + indexValues[1]; }
        float getFloat() override { return 0.5f * indexValues[0]; }
        void setInt(std::int32_t v) override { written = static_cast<float>(v); }
        void setFloat(float v) override { written = v; }
        float written = 0.0f;
    };
    struct Method : AMM_ObjectMethod {
        float callFloat() override {
            // Fixes the order of the arguments: 1.0 from float register 3, 10 from int register 3
            // and 2.0 from float register 4 give 13.0.
            return arguments[0].f + static_cast<float>(arguments[1].i) + arguments[2].f;
        }
        std::int32_t callInt() override { return 0; }
    };
    Machine m;
    // The manager owns the object from here on. The returned pointer is cast back so that the test
    // can reach the members of its own type.
    auto* property = static_cast<Property*>(m.keywords.addKeyword(std::make_unique<Property>()));
    // Names the int registers that hold the indexes. The machine copies their contents into
    // indexValues before it calls the object. Unused places name register 0, because an entry
    // outside the register file stops the program.
    property->indexRegisters = {5, 6, 0, 0, 0, 0, 0, 0};
    auto* method = static_cast<Method*>(m.keywords.addKeyword(std::make_unique<Method>()));
    // The first letter is the result again, so this method has two float arguments and one int
    // argument, the counts that the log line reports.
    method->types = {'F', 'F', 'I', 'F'};

    In loadI = op(kLoadIObject, 0);
    loadI.target.property = property;
    In loadF = op(kLoadFObject, 1);
    loadF.target.property = property;
    In store = op(kStoreFObject, 2);
    store.target.property = property;
    // Both registers are 3: floats and ints are taken from separate files, so the two ranges do
    // not collide.
    In callMethod = op(kCallObjectF, 3, 3);
    callMethod.target.method = method;
    LogCapture log;
    m.run({constI(5, 0x10003), constI(6, 4), loadI, loadF, constF(2, 1.25f), store, constF(3, 1.0f),
           constF(4, 2.0f), constI(3, 10), callMethod, eol()});
    EXPECT_EQ(property->indexValues[0], 3) << "the low 16 bits of the register";
    EXPECT_EQ(m.i(0), 34);
    EXPECT_EQ(m.f(1), 1.5f);
    EXPECT_EQ(property->written, 1.25f);
    EXPECT_EQ(m.f(3), 13.0f);
    EXPECT_TRUE(log.contains("exectuting inst_objectFunc f: 2, i: 1, mode = 'F'")) << log.text();
}

TEST(ScriptCode, TheListingShowsLoadsMovesStoresBranchesAndLineEnds) {
    using namespace ScriptOp;
    Machine m;
    // Nothing is run here; the instructions are just listed. The branch stands at 3 with distance
    // 2, so the listing shows its target 5 in brackets.
    m.add({constI(0, 2), op(kAssign + 1, 1, 0), op(kStoreI, 1, 0, 0), op(kBranchFalse, 1, 0, 2), eol(3)});
    LogCapture log;
    m.script->logListing(0);
    EXPECT_EQ(log.messages(), "0:\t 0 Load #i 0\n"
                              "1:\t 1 i = i 0\n"
                              "2:\t 1 Store i 0\n"
                              "3:\t branch not equal/false 2 (5)\n"
                              "4:\t eol\n");
}

TEST(ScriptCode, AProgramThatNeverEndsStopsAtTheChainCap) {
    using namespace ScriptOp;
    Machine m;
    LogCapture log;
    // The jump at 1 goes back to the end of line at 0, so each chain after the first is a jump and
    // an end of line. The load at 2 is never reached, which the last check confirms.
    m.run({eol(), op(kJump, 0, 0, -1), constI(0, 1), eol()});
    EXPECT_TRUE(log.contains("stopped machine after 100000 instruction chains\n")) << log.text();
    // The chain that goes over the cap is counted before the machine stops, hence one more than
    // the cap.
    EXPECT_EQ(m.script->chainsRun(), AM_PScript::kMaxChains + 1);
    EXPECT_EQ(m.i(0), 0);
}

// Hostile code: every program ends with one log line naming the fault, and nothing outside the machine's
// tables is touched (the sanitizer build checks that).
TEST(ScriptCode, HostileProgramsStopCleanlyWithALogLine) {
    using namespace ScriptOp;
    struct Case {
        const char* what;
        std::vector<In> code;
        const char* log;
    };
    // Built like a normal instruction and then stripped of its handler, as an unfinished place in
    // the code would be.
    In noHandler = op(kAdd, 0, 1);
    noHandler.handler = nullptr;
    // Has a handler but no target, so the check for the missing object has to happen in the
    // handler's run.
    In nullObject = op(kLoadFObject, 0);
    In nullFunction = op(kCallF, 0, 0);
    nullFunction.handler = scriptCallHandler();
    const ScriptFunction* max = KeyWordMan().findFunction("max");
    const ScriptFunction* paramTest = KeyWordMan().findFunction("paramTest");
    // The values sit right at the limits: register 128, float slot 256 and array slot 16 are the
    // first ones outside. For calls the whole argument range counts: max with two floats from 127
    // would need 128, and paramTest with three ints from 126 would need 128 as well. The chain of
    // a nop and a jump back never meets an end of line, so the chain cap cannot catch it and a
    // separate limit on the length of a chain must.
    const Case cases[] = {
        {"register A past the file", {op(kAdd, 200, 1), eol()}, "names a register outside the register file"},
        {"register B past the file",
         {op(kMove, 0, 128), eol()},
         "names a register outside the register file"},
        {"float slot past the table",
         {op(kLoadF, 0, 0, 256), eol()},
         "names a variable slot outside its table"},
        {"negative int slot", {op(kStoreI, 0, 0, -1), eol()}, "names a variable slot outside its table"},
        {"array slot past the table", {op(kLoadFElement, 0, 0, 16), eol()}, "names a variable slot outside"},
        {"jump past the end", {op(kJump, 0, 0, 1000), eol()}, "leaves the code"},
        {"jump before the start", {op(kJump, 0, 0, -5), eol()}, "leaves the code"},
        {"jump by INT_MAX", {op(kJump, 0, 0, INT_MAX), eol()}, "leaves the code"},
        {"missing handler inside a chain",
         {constI(0, 1), noHandler, eol()},
         "stopped machine after missing callback in 1"},
        {"missing handler at a chain start",
         {eol(), noHandler},
         "stopped machine after missing callback in 1"},
        {"a chain that loops without end", {op(kNop), op(kJump, 0, 0, -1)}, "stopped machine after too many"},
        {"object access without an object", {nullObject, eol()}, "has no object"},
        {"user call without a function", {nullFunction, eol()}, "has no function"},
        {"built-in arguments past the file",
         {call(*max, 127, 0), eol()},
         "pass the end of the register file"},
        {"int arguments past the file",
         {call(*paramTest, 0, 126), eol()},
         "pass the end of the register file"},
    };
    for (const Case& c : cases) {
        Machine m;
        for (const In& in : c.code)
            ASSERT_TRUE(m.script->appendInstruction(in));
        LogCapture log;
        m.script->run(0);
        EXPECT_TRUE(log.contains(c.log)) << c.what << ": " << log.text();
    }
}

TEST(ScriptCode, HostileUserFunctionsAndObjectsStopCleanly) {
    using namespace ScriptOp;
    {
        Machine m;
        ScriptVariable* x = m.script->declareVariable("x", ScriptType::kFloat, 0);
        UserFunction forever(m, "forever", {'F', 'F'}, {x->index});
        // The body at 1 calls itself and does not get to its return, so the limit on nested calls
        // has to end it. The jump at 0 leads over the body to the main code at 3.
        m.add({op(kJump, 0, 0, 3), call(forever.function, 0, 0), op(kRts)});
        LogCapture log;
        m.run({call(forever.function, 0, 0), eol()});
        EXPECT_TRUE(log.contains("nested too deep")) << log.text();
    }
    {
        Machine m;
        UserFunction nowhere(m, "nowhere", {'F', 'F'}, {0});
        // The symbol's value is the index where the function starts; 5000 lies far behind the two
        // instructions of this program.
        nowhere.symbol->value = 5000;
        LogCapture log;
        m.run({call(nowhere.function, 0, 0), eol()});
        EXPECT_TRUE(log.contains("starts outside the code")) << log.text();
    }
    {
        Machine m;
        // Three float arguments from register 126 would take 126, 127 and 128, one more than the
        // file has.
        UserFunction many(m, "many", {'F', 'F', 'F', 'F'}, {0, 1, 2});
        LogCapture log;
        m.run({call(many.function, 126, 0), eol()});
        EXPECT_TRUE(log.contains("pass the end of the register file")) << log.text();
    }
    {
        Machine m;
        struct Property : AMM_ObjectProperty {
            std::int32_t getInt() override { return 0; }
            float getFloat() override { return 0.0f; }
            void setInt(std::int32_t) override {}
            void setFloat(float) override {}
        };
        auto* property = static_cast<Property*>(m.keywords.addKeyword(std::make_unique<Property>()));
        // The bad entry is the fourth and the object never reads its indexes, but the list is
        // checked before the object is called.
        property->indexRegisters[3] = 200;
        In load = op(kLoadFObject, 0);
        load.target.property = property;
        LogCapture log;
        m.run({load, eol()});
        EXPECT_TRUE(log.contains("names an index register outside the register file")) << log.text();
    }
}

TEST(ScriptCode, TheCodeAreaRefusesInstructionsBeyondItsSize) {
    Machine m;
    // One place fewer than the size can be filled. The last one stays without a handler, so a
    // program that runs off its end stops there instead of reading past the area.
    for (int k = 0; k < AM_PScript::kCodeSize - 1; ++k)
        ASSERT_TRUE(m.script->appendInstruction(op(ScriptOp::kNop)));
    EXPECT_FALSE(m.script->appendInstruction(op(ScriptOp::kNop)));
    EXPECT_EQ(m.script->instructionCount(), AM_PScript::kCodeSize - 1);
    LogCapture log;
    m.script->run(0);
    // The 32767 nops form a single chain, so the limit on the length of a chain must lie above
    // that number, or its message would come first.
    EXPECT_TRUE(log.contains("stopped machine after missing callback in 32767")) << log.text();
}
