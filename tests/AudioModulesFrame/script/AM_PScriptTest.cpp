/*
 * Tests the variable tables of a script program directly, without compiling any text. Variables
 * are declared by name, type and array size, and compiled code then reaches them through their
 * slot index. Where a test needs values in them, the Program helper appends store instructions by
 * hand, and nothing is written until run is called. Scopes decide whether a name can still be
 * found, while the storage behind it stays until the variables are dumped and freed.
 */
#include "AudioModulesFrame/script/AM_PScript.h"

#include <climits>
#include <memory>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "AudioModulesFrame/core/AM_MemoryRecord.h"
#include "AudioModulesFrame/script/AM_KeyWordMan.h"
#include "support/LogCapture.h"

namespace {

struct Program {
    KeyWordMan keywords;
    std::unique_ptr<AM_PScript> script = std::make_unique<AM_PScript>(&keywords);

    // Puts the value into float register 0 and stores it from there into the variable's slot. The
    // instructions are merely appended; the test has to call run afterwards.
    void store(const ScriptVariable& v, float value) {
        script->appendInstruction(ScriptInstruction::makeFloatConstant(0, value));
        script->appendInstruction(
            ScriptInstruction::make(ScriptKind::kFloatVariable, ScriptOp::kStoreF, 0, 0, v.index));
    }
    void storeInt(const ScriptVariable& v, std::int32_t value) {
        script->appendInstruction(
            ScriptInstruction::make(ScriptKind::kIntConstant, ScriptOp::kLoadIConstant, 0, 0, value));
        script->appendInstruction(
            ScriptInstruction::make(ScriptKind::kIntVariable, ScriptOp::kStoreI, 0, 0, v.index));
    }
    // The index goes into int register 1 and the value into float register 0. The store names the
    // value's register first and the index register second.
    void storeElement(const ScriptVariable& v, std::int32_t index, float value) {
        script->appendInstruction(
            ScriptInstruction::make(ScriptKind::kIntConstant, ScriptOp::kLoadIConstant, 1, 0, index));
        script->appendInstruction(ScriptInstruction::makeFloatConstant(0, value));
        script->appendInstruction(
            ScriptInstruction::make(ScriptKind::kFloatElement, ScriptOp::kStoreFElement, 0, 1, v.index));
    }
};

} // namespace

TEST(PScript, DeclaringANameAgainReusesItOnlyWithTheSameTypeAndSize) {
    Program p;
    LogCapture log;
    ScriptVariable* x = p.script->declareVariable("x", ScriptType::kFloat, 0);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(p.script->declareVariable("x", ScriptType::kFloat, 0), x);
    EXPECT_EQ(p.script->declareVariable("x", ScriptType::kInt, 0), nullptr);
    EXPECT_TRUE(log.contains("ERROR can't redeclare variable x\n"));
    // The caller passes the element type and a size; a size above 0 turns kInt into kIntArray.
    // Declaring it again must therefore match in the size as well as in the type.
    ScriptVariable* a = p.script->declareVariable("a", ScriptType::kInt, 4);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->type, ScriptType::kIntArray);
    EXPECT_EQ(p.script->declareVariable("a", ScriptType::kInt, 4), a);
    EXPECT_EQ(p.script->declareVariable("a", ScriptType::kInt, 5), nullptr);
    EXPECT_EQ(p.script->findVariable("x"), x);
    EXPECT_EQ(p.script->findVariable("y"), nullptr);
}

TEST(PScript, TablesRefuseTheSlotAfterTheirLast) {
    struct Case {
        std::int32_t baseType;
        std::int32_t arraySize;
        int slots;
        const char* message;
    };
    // Scalars have 256 slots per type and arrays 16 per type, so the names v0 to v255, or v0 to
    // v15, fit and the next one is refused.
    const Case cases[] = {
        {ScriptType::kFloat, 0, 256, "OUT OF MEMORY ERROR: can't create float v256\n"},
        {ScriptType::kInt, 0, 256, "OUT OF MEMORY ERROR: can't create int v256\n"},
        {ScriptType::kFloat, 2, 16, "OUT OF MEMORY ERROR: can't create float array v16\n"},
        {ScriptType::kInt, 2, 16, "OUT OF MEMORY ERROR: can't create int array v16\n"},
    };
    for (const Case& c : cases) {
        Program p;
        for (int k = 0; k < c.slots; ++k) {
            ScriptVariable* v =
                p.script->declareVariable(fmt::format("v{}", k).c_str(), c.baseType, c.arraySize);
            ASSERT_NE(v, nullptr) << k;
            EXPECT_EQ(v->index, k);
        }
        // Started after the successful declarations, so the whole captured text can be compared
        // with the one refusal message.
        LogCapture log;
        EXPECT_EQ(p.script->declareVariable(fmt::format("v{}", c.slots).c_str(), c.baseType, c.arraySize),
                  nullptr);
        EXPECT_EQ(log.messages(), c.message);
    }
}

// Declarations a hostile script can make: names that do not fit, bad types, array sizes whose byte count
// would overflow. Each is refused with a log line and leaves the tables as they were.
TEST(PScript, HostileDeclarationsAreRefusedWithALogLine) {
    struct Case {
        std::string name;
        std::int32_t baseType;
        std::int32_t arraySize;
        const char* message;
    };
    // An array's type is its element type plus 2. Base type 2 with size 4 therefore gives the
    // unknown type 4, while base type 2 with size 0 is itself the float array type and fails for
    // its size. The size 0x40000001 times 4 bytes is 0x100000004, which cut to 32 bits would be 4,
    // a request that looks harmless. The largest size accepted is 65536.
    const Case cases[] = {
        {std::string(32, 'n'), ScriptType::kFloat, 0, "a name has 1 to 31 characters"},
        {std::string(5000, 'n'), ScriptType::kInt, 3, "a name has 1 to 31 characters"},
        {"", ScriptType::kFloat, 0, "a name has 1 to 31 characters"},
        {"s", 2, 4, "ERROR can't create variable s of type 4\n"},
        {"s", 2, 0, "OUT OF MEMORY ERROR: can't create float array s[ 0 ]\n"},
        {"s", -1, 0, "ERROR can't create variable s of type -1\n"},
        {"big", ScriptType::kFloat, AM_PScript::kMaxArraySize + 1,
         "OUT OF MEMORY ERROR: can't create float array big[ 65537 ]\n"},
        {"huge", ScriptType::kInt, INT_MAX,
         "OUT OF MEMORY ERROR: can't create int array huge[ 2147483647 ]\n"},
        {"wrap", ScriptType::kFloat, 0x40000001,
         "OUT OF MEMORY ERROR: can't create float array wrap[ 1073741825 ]\n"},
    };
    for (const Case& c : cases) {
        Program p;
        LogCapture log;
        EXPECT_EQ(p.script->declareVariable(c.name.c_str(), c.baseType, c.arraySize), nullptr) << c.name;
        EXPECT_TRUE(log.contains(c.message)) << c.name << ": " << log.text();
        // A refused int is followed by a scalar int, the other cases by a scalar float; index 0
        // shows that the table is still empty.
        ScriptVariable* next = p.script->declareVariable("ok", c.baseType == ScriptType::kInt ? 1 : 0, 0);
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->index, 0) << "no slot was used up";
    }
    Program p;
    const std::string longest(31, 'n');
    ScriptVariable* v = p.script->declareVariable(longest.c_str(), ScriptType::kFloat, 0);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(std::string(v->name.data()), longest);
    EXPECT_EQ(p.script->findVariable(longest.c_str()), v);
    // A longer name must not match the stored one just because its first 31 characters agree.
    EXPECT_EQ(p.script->findVariable(std::string(40, 'n').c_str()), nullptr);
}

TEST(PScript, AVariableOfAClosedScopeIsRetiredAndItsSlotNeverReused) {
    Program p;
    ScriptVariable* outer = p.script->declareVariable("x", ScriptType::kFloat, 0);
    p.script->openScope();
    EXPECT_EQ(p.script->scopeDepth(), 1);
    ScriptVariable* inner = p.script->declareVariable("y", ScriptType::kFloat, 0);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->depth, 1);
    // The value is stored while the scope is open, so that the later checks can tell the old slot
    // from a fresh one.
    p.store(*inner, 5.0f);
    p.script->run(0);
    EXPECT_EQ(p.script->floatScalar(inner->index), 5.0f);
    p.script->closeScope();
    EXPECT_EQ(p.script->scopeDepth(), 0);
    EXPECT_EQ(p.script->findVariable("y"), nullptr);
    EXPECT_EQ(p.script->findVariable("x"), outer);

    ScriptVariable* again = p.script->declareVariable("y", ScriptType::kFloat, 0);
    ASSERT_NE(again, nullptr);
    // x has slot 0 and the first y keeps slot 1, so the new y gets 2. Instructions name a variable
    // by its slot, and code compiled for the old y would otherwise write into the new one.
    EXPECT_EQ(again->index, 2) << "a fresh slot";
    EXPECT_EQ(p.script->floatScalar(again->index), 0.0f);
    EXPECT_EQ(p.script->floatScalar(1), 5.0f) << "the retired variable keeps its value";

    LogCapture log;
    // Depth is already 0 here. The extra call must warn and change nothing, because retiring the
    // outermost variables would take x away.
    p.script->closeScope();
    EXPECT_TRUE(log.contains("Warning: a script closed a scope it had not opened"));
    EXPECT_EQ(p.script->findVariable("x"), outer) << "the outermost variables stay";
}

TEST(PScript, NestedScopesRetireOnlyTheirOwnVariables) {
    Program p;
    p.script->openScope();
    ScriptVariable* a = p.script->declareVariable("a", ScriptType::kInt, 0);
    p.script->openScope();
    p.script->declareVariable("b", ScriptType::kInt, 0);
    // A float array beside an int scalar, so that closing the scope is checked for variables of
    // different kinds.
    p.script->declareVariable("c", ScriptType::kFloat, 3);
    p.script->closeScope();
    EXPECT_EQ(p.script->findVariable("a"), a);
    EXPECT_EQ(p.script->findVariable("b"), nullptr);
    EXPECT_EQ(p.script->findVariable("c"), nullptr);
    p.script->closeScope();
    EXPECT_EQ(p.script->findVariable("a"), nullptr);
}

TEST(PScript, DumpAndFreeLogsEveryVariableFreesTheArraysAndForgetsTheFunctions) {
    // The count is shared by the whole process, so the test compares against the value before its
    // own program exists.
    const int blocksBefore = AM_MemoryRecord::outstanding();
    Program p;
    ScriptVariable* x = p.script->declareVariable("x", ScriptType::kFloat, 0);
    ScriptVariable* n = p.script->declareVariable("n", ScriptType::kInt, 0);
    ScriptVariable* a = p.script->declareVariable("a", ScriptType::kFloat, 2);
    p.script->declareVariable("k", ScriptType::kInt, 2);
    p.script->openScope();
    p.script->declareVariable("r", ScriptType::kInt, 0);
    p.script->closeScope();
    p.store(*x, 1.5f);
    p.storeInt(*n, -3);
    p.storeElement(*a, 1, 2.25f);
    p.script->run(0);
    p.keywords.addSymbol(std::make_unique<AM_Symbol>("fn", 0));
    // The two arrays a and k take one block each; the scalars add none.
    EXPECT_EQ(AM_MemoryRecord::outstanding(), blocksBefore + 2);

    LogCapture log;
    p.script->dumpAndFreeVariables();
    // Live variables list by list, newest first, then the retired ones.
    EXPECT_EQ(log.messages(), "k[ 0 ] = 0\n"
                              "k[ 1 ] = 0\n"
                              "a[ 0 ] = 0.00\n"
                              "a[ 1 ] = 2.25\n"
                              "n = -3\n"
                              "x = 1.50\n"
                              "r = 0\n");
    EXPECT_EQ(AM_MemoryRecord::outstanding(), blocksBefore);
    EXPECT_EQ(p.script->findVariable("x"), nullptr);
    EXPECT_EQ(p.keywords.findFunction("fn"), nullptr);
    LogCapture after;
    // Dumping frees the variables but leaves the instructions, so this runs the old store into
    // a[1] again, now with no array behind its slot.
    p.script->run(0);
    EXPECT_FALSE(after.contains("ERROR"))
        << "code over freed arrays reads and writes nothing: " << after.text();
}
