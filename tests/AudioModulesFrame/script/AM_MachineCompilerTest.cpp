/*
 * Feeds short script texts to the compiler and checks what they leave behind: variable values,
 * error codes, log lines, the line count and the read position. A block is compiled as a whole and
 * then run, so a compile error must leave the variables of earlier blocks untouched. Blocks given
 * to the same PresetScript share its variables and functions, and several tests rely on this by
 * declaring names in one block and using them in the next. Large tables of cases cover the
 * language, and the later tests pin down single rules.
 */
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "AudioModulesFrame/script/AM_KeyWordMan.h"
#include "AudioModulesFrame/script/AM_PScript.h"
#include "support/LogCapture.h"

namespace {

// One preset's script program.
struct PresetScript {
    // The program keeps a pointer to this object, so it must be declared first: members are built
    // in order and destroyed in reverse.
    KeyWordMan keywords;
    std::unique_ptr<AM_PScript> program = std::make_unique<AM_PScript>(&keywords);

    // Compiles and runs one block; the error code (0 when it compiled).
    int block(const std::string& text, int firstLine = 1) {
        program->compileAndRun(text.c_str(), firstLine);
        return program->lastError();
    }
    // The value of a live variable as a double, whatever its type; NaN when there is none.
    double value(const char* name) const {
        const ScriptVariable* v = program->findVariable(name);
        if (v == nullptr) return std::nan("");
        if (v->type == ScriptType::kFloat) return program->floatScalar(v->index);
        if (v->type == ScriptType::kInt) return program->intScalar(v->index);
        // An array ends up here too. NaN equals nothing, so an expectation on such a name fails
        // instead of passing by chance.
        return std::nan("");
    }
};

} // namespace

// Each source leaves its answer in r at the outermost scope, since a variable of a closed scope
// can no longer be found by name.
TEST(MachineCompiler, ExpressionsFollowPrecedenceLeftToRightAndTheLeftOperandsType) {
    struct Case {
        const char* source;
        double expected;
    };
    // Some answers worth tracing: 1 << 3 + 1 adds first and gives 1 << 4 = 16; 1 / 2 divides two
    // ints, so r is 0 although it is a float; 7 / 2 * 2 goes left to right as 3 * 2. With y = 5, r
    // = y++ takes 5 and leaves y at 6, hence 56. Array accesses outside the bounds are skipped
    // when writing and read 0. In the nested loops the doubling runs once per outer pass: 4 to 8,
    // 12 to 24, 28 to 56.
    const Case cases[] = {
        {"int r = 2 + 3 * 4;", 14},
        {"float r = 1 / 2;", 0},
        {"float r = 1.0 / 2;", 0.5},
        {"int r = 10 - 3 - 2;", 5},
        {"int r = 7 / 2 * 2;", 6},
        {"float r = 2.5f * 2;", 5},
        {"int r = 1 << 3 + 1;", 16},
        {"int r = 2 < 3 == 1;", 1},
        {"int r = 3 >= 4;", 0},
        {"int r = 5 != 5;", 0},
        {"int r = (2 + 3) * 4;", 20},
        {"int r = -5;", -5},
        {"int r = !0;", 1},
        {"int r = - -3;", 3},
        {"float r = !2.5;", 1},
        {"float r = -(1.5 + 1);", -2.5},
        {"int r = 7.9;", 7},
        {"float r = .5;", 0.5},
        {"int r = 20 >> 2;", 5},
        {"float r = max(1.0, 3.0) + min(1.0, 3.0);", 4},
        {"float r = clamp(5.0, 2.0);", 2},
        {"float r = sqrt(-4.0);", 0},
        {"float r = abs(-2) * 2;", 4},
        {"float r = pow(2, 3 + 1);", 16},
        {"float r = max(2, (1 + 2));", 3},
        {"int r; r = 3; r += 2; r -= 1; r *= 3; r /= 2;", 6},
        {"int r = 1; int y = 5; r = y++; r = r * 10 + y;", 56},
        {"int r = 1; int y = 5; r = ++y; r = r * 10 + y;", 66},
        {"int r = 1; int y = 5; r = y--; r = r * 10 + y;", 54},
        {"int r = 0; r++; r++; --r;", 1},
        {"float a[4]; a[2] = 1.0; a[2] += 1.5; float r = a[2];", 2.5},
        {"int k[3] = {4, 5, 6}; int r = k[0] * 100 + k[1] * 10 + k[2];", 456},
        {"float k[3] = {1, 2.5}; float r = k[0] + k[1] + k[2];", 3.5},
        {"int a[4]; a[-1] = 3; a[9] = 3; int r = a[-1] + a[9] + a[0];", 0},
        {"int i = 2; int k[3] = {1, 2, 3}; int r = k[i] + k[i - 1];", 5},
        {"int r = 0; // comment ; r = 5;\n r = r + 1;", 1},
        {"int r = 0; /* r = 9;\n r = 8; */ r = r + 2;", 2},
        {"int r = 0; if (1 < 2) r = 1;", 1},
        {"int r = 0; if (1 > 2) r = 1; else r = 2;", 2},
        {"int r = 0; for (int i = 0; i < 10; i += 1) r = r + i;", 45},
        {"int r = 0; int i; for (i = 0; i < 10; i += 1) { if (i == 5) break; } r = i;", 5},
        // The inner `for` has no braces, so the statement after it belongs to the outer one.
        {"int r = 0; for (int i = 0; i < 3; i++) for (int j = 0; j < 4; j++) r = r + 1; r = r * 2;", 56},
        {"float twice(float x) { return x * 2.0; } float r = twice(4.0);", 8},
        {"float twice(float x) { return x * 2.0; } float r = twice(0.25) + twice(1.0);", 2.5},
        {"float sum(float n) { if (n > 0) { return n + sum(n - 1); } return 0; } float r = sum(3);", 6},
        {"int mix(float a, int b) { return a * b; } int r = mix(2.5, 3);", 7},
        {"int r = 1; { int r2 = 5; r = r2; }", 5},
    };
    for (const Case& c : cases) {
        // A fresh program per case, because the sources declare the same names again with other
        // types, such as r as int and as float.
        PresetScript s;
        LogCapture log;
        ASSERT_EQ(s.block(c.source), 0) << c.source << "\n" << log.text();
        EXPECT_DOUBLE_EQ(s.value("r"), c.expected) << c.source;
    }
}

namespace {

std::string repeat(const std::string& piece, int times) {
    std::string text;
    for (int k = 0; k < times; ++k)
        text += piece;
    return text;
}

} // namespace

// Every error stops the block at once: the log names the line and the code, and nothing of the block
// runs (the variable "ran" keeps 0, and "x", set first in the block, is never 1).
TEST(MachineCompiler, EveryErrorCodeComesFromASmallBadScriptAndNothingOfItRuns) {
    struct Case {
        std::string source;
        int code;
    };
    // The codes tell close relatives apart. The two sources with 64 postfix increments differ in
    // the type of their variables and give -35 for int and -36 for float. A break outside a loop
    // is -62, but -73 when an if governs it. Other codes cover several texts: both 5 = 3 and x + 1
    // = 3 give -31, as neither left side can be assigned to.
    const Case cases[] = {
        {"float Delay.Mix;", -1},
        {"x = int b;", -2},
        {"int x;", -3},
        {"int(a);", -4},
        {"x[1] = 2;", -6},
        {"float a = 1.2.3;", -7},
        {"int a = 15f;", -8},
        {"float a = Delay.2x;", -9},
        {"int a = foo 5;", -10},
        {"int a[0];", -13},
        {"const foo a;", -14},
        {"int a[];", -15},
        {"string s;", -15},
        {"int a = 1];", -17},
        {"float a = Delay.(x);", -19},
        {"int a = 1 (2);", -21},
        {"int a[3]; int b = a;", -23},
        {"int a = 1);", -24},
        {"float f() { return 1.0; }", -24},
        {"int a = .;", -25},
        {"float a = Delay.;", -26},
        {"float a = Osc[1];", -27},
        {"int a = (1;2);", -28},
        {"int a = 5++;", -29},
        {"int a = + 1;", -30},
        {"5 = 3;", -31},
        {"x + 1 = 3;", -31},
        {"int a = * 2;", -32},
        {"int a = / 2;", -33},
        {"int a = 1" + repeat(" + 1", 130) + ";", -34},
        {"int y; int a = 0" + repeat(" + y++", 64) + ";", -35},
        {"float y; float a = 0" + repeat(" + y++", 64) + ";", -36},
        {"int a = 1 {", -37},
        {"}", -38},
        {"int a = 1 }", -38},
        {"int a = 1, 2;", -39},
        {"float a = max(, 1.0);", -41},
        {"= 3;", -42},
        {"-int b;", -44},
        {"-if (1) x = 1;", -45},
        {"int a = if;", -46},
        {"int a = (1 ?>", -50},
        {"int a[3;", -51},
        {"int a b;", -52},
        {"int a[2] = {1, 2, 3};", -53},
        {"int a = ();", -55},
        {"if 1", -56},
        {"if ((1)) x = 1;", -56},
        {"else x = 1;", -58},
        {"int a = 1 !;", -59},
        {"for (int i = 0; i < 1; i = i + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1) x = "
         "1;",
         -60},
        {"for (;;) { break }", -61},
        {"break;", -62},
        {"if (1) break;", -73},
        {"float a = nothing(1.0);", -63},
        {"string f(float a) { } float r = f(1.0);", -64},
        {"float a = max((1.0), 2.0);", -66},
        {"float a = max(1.0);", -67},
        {"float a = Delay.Mix;", -68},
        {"Delay.Mix(1.0);", -68},
        {"float f(float a) { return a; } float g(float b) { return b; }", -70},
        {"float f(float a int b) { return a; }", -71},
        {"float f(float a[2]) { return 1.0; }", -71},
        {"return 1;", -74},
        {"string f(float a) { return a; }", -75},
        {"int a = " + repeat("(", 60) + "1" + repeat(")", 60) + ";", ScriptError::kTooDeep},
        {"int a = 1 + ;", ScriptError::kMissingRightOperand},
    };
    for (const Case& c : cases) {
        PresetScript s;
        // Declared in a block of their own, so that x and ran already exist, with the value 0,
        // when the bad block is refused.
        ASSERT_EQ(s.block("int x; int ran; ?>"), 0);
        LogCapture log;
        const std::string source = "x = 1;\n\nran = 1; " + c.source + " ?>";
        EXPECT_EQ(s.block(source, 10), c.code) << c.source;
        EXPECT_TRUE(log.contains(fmt::format("Error in Line 12: Code {}\n", c.code)))
            << c.source << log.text();
        // The assignment to x is correct and stands before the error. That it has no effect shows
        // that code is not run statement by statement while the block is being compiled.
        EXPECT_EQ(s.value("x"), 0) << c.source;
        EXPECT_EQ(s.value("ran"), 0) << c.source;
        // Several sources fail inside braces or a parameter list. A scope left open would make the
        // next block declare its variables at the wrong depth.
        EXPECT_EQ(s.program->scopeDepth(), 0) << c.source;
        EXPECT_EQ(s.block("ran = 2; ?>"), 0) << "the next block compiles: " << c.source;
        EXPECT_EQ(s.value("ran"), 2) << c.source;
    }
}

TEST(MachineCompiler, AScriptTooLongForTheCodeAreaIsRefused) {
    PresetScript s;
    LogCapture log;
    // The code area takes 32767 instructions. An assignment needs at least a constant load, an
    // assign and a store, so 12000 of them come to 36000 or more.
    EXPECT_EQ(s.block("int a;" + repeat("a = 1;", 12000)), ScriptError::kCodeFull);
    EXPECT_TRUE(log.contains("ERROR: script too long for the code area"));
    // The part that did fit is dropped as well; otherwise the next block would find no room.
    EXPECT_EQ(s.program->instructionCount(), 0);
    EXPECT_EQ(s.block("a = 2;"), 0);
    EXPECT_EQ(s.value("a"), 2);
}

TEST(MachineCompiler, ElseTestsTheConditionEvenWhenTheGovernedStatementReusedItsRegister) {
    // With a = 5 the else branch runs. With a = 1 the statement b = 1 has already run and used
    // registers when the else is reached, and the condition must still count as true there, or b
    // would end as 2.
    for (const int a : {5, 1}) {
        PresetScript s;
        ASSERT_EQ(s.block(fmt::format("int a = {}; int b = 0; if (a < 3) b = 1; else b = 2; ?>", a)), 0);
        EXPECT_EQ(s.value("b"), a < 3 ? 1 : 2) << a;
    }
}

TEST(MachineCompiler, AnUnbracedIfInsideAnIfTakesTheNextStatementAlong) {
    struct Case {
        const char* source;
        int a;
        double y;
    };
    // With a = 0 the outer if skips the inner if together with y = 2, so y stays 0. Without the
    // inner if, y = 2 is a statement of its own and runs for both values of a.
    const Case cases[] = {
        {"if (a) if (b) x = 1; y = 2; ?>", 0, 0},
        {"if (a) if (b) x = 1; y = 2; ?>", 1, 2},
        {"if (a) x = 1; y = 2; ?>", 0, 2},
        {"if (a) x = 1; y = 2; ?>", 1, 2},
    };
    for (const Case& c : cases) {
        PresetScript s;
        ASSERT_EQ(s.block(fmt::format("int a = {}; int b = 1; int x; int y; ?>", c.a)), 0);
        ASSERT_EQ(s.block(c.source), 0) << c.source;
        EXPECT_EQ(s.value("y"), c.y) << c.source << " a=" << c.a;
    }
}

TEST(MachineCompiler, TheListingOfADeclarationAndAssignment) {
    PresetScript s;
    LogCapture log;
    ASSERT_EQ(s.block("int i;\ni = 2; ?>"), 0);
    // A declaration without a value needs no code but its end of line, which is why that is
    // instruction 0.
    EXPECT_TRUE(log.contains("0:\t eol\n")) << log.text();
    EXPECT_TRUE(log.contains(" Load #i ")) << log.text();
    EXPECT_TRUE(log.contains(" i = i ")) << log.text();
    EXPECT_TRUE(log.contains(" Store i ")) << log.text();
    EXPECT_EQ(s.value("i"), 2);
    log.clear();
    // The sign and the ! are applied to the constant during compilation, so the listing must show
    // no unary instruction for them.
    ASSERT_EQ(s.block("int k = -5; int n = !0; ?>"), 0);
    EXPECT_FALSE(log.contains("-i")) << "folded: " << log.text();
    EXPECT_FALSE(log.contains("!i")) << "folded: " << log.text();
    EXPECT_EQ(s.value("k"), -5);
    EXPECT_EQ(s.value("n"), 1);
}

TEST(MachineCompiler, FunctionsAndVariablesOfOneBlockServeTheNextAndLinesAreCounted) {
    PresetScript s;
    // The text has three line breaks before the end mark, so counting from 5 ends at 8.
    ASSERT_EQ(s.block("float half(float v) {\n  return v / 2;\n}\nfloat kept = 3; ?>", 5), 0);
    EXPECT_EQ(s.program->scriptLine(), 8);
    ASSERT_EQ(s.block("float h = half(kept); ?>"), 0);
    EXPECT_EQ(s.value("h"), 1.5);
    // The pairs \r\n and \n\r count as one line break each, and a break inside a block comment
    // counts too: 1 plus four breaks gives 5.
    EXPECT_EQ(s.block("int a;\r\nint b;\n\r/* one\ntwo */ int c; // done\nint d; ?>", 1), 0);
    EXPECT_EQ(s.program->scriptLine(), 5);
}

TEST(MachineCompiler, ALoopThatRunsTooLongStopsAtTheChainCapAndTheNextBlockRuns) {
    PresetScript s;
    LogCapture log;
    // The cap is a matter of running, not of compiling, so the error code stays 0 and the stop
    // shows in the log. How far i gets depends on how many chains a pass takes, hence the wide
    // bounds below.
    ASSERT_EQ(s.block("int i; for (i = 0; i < 200000; i += 1) {} ?>"), 0);
    EXPECT_TRUE(log.contains("stopped machine after 100000 instruction chains\n"));
    EXPECT_GT(s.value("i"), 1000);
    EXPECT_LT(s.value("i"), 200000);
    ASSERT_EQ(s.block("int after = 1; ?>"), 0);
    EXPECT_EQ(s.value("after"), 1);
}

TEST(MachineCompiler, TheReadPositionEndsAfterTheBlocksEndMark) {
    PresetScript s;
    const std::string text = "int a = 1; ?> more text";
    // The result is an offset into the text: ten characters for the statement, one space and two
    // for the end mark make 13.
    EXPECT_EQ(s.program->compileAndRun(text.c_str(), 1), 13);
    EXPECT_EQ(s.program->compileAndRun("int b = 1 +", 1), 11) << "the whole text was read";
    EXPECT_EQ(s.program->lastError(), 0) << "text after the last \";\" is not compiled";
    EXPECT_EQ(s.program->compileAndRun("int c = (1 +", 1), 12);
    EXPECT_EQ(s.program->lastError(), -50) << "the text ends inside a parenthesis";
}
