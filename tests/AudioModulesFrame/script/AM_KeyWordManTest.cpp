/*
 * Checks function lookup by name and the storage limits of a user function's record. Names go in
 * through addSymbol, which takes ownership and hands back a plain pointer; findFunction then
 * answers from the built-in table first and from the added symbols after it. The captured log is
 * checked beside the returned pointers, because a lookup also reports its steps there.
 */
#include "AudioModulesFrame/script/AM_KeyWordMan.h"

#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "support/LogCapture.h"

TEST(KeyWordMan, FindsEveryBuiltInByNameThenUserFunctionsAndNothingElse) {
    KeyWordMan keywords;
    const char* const builtins[] = {"abs",   "atan", "cos", "clamp", "ln",       "log2",
                                    "log10", "max",  "min", "pow",   "pow2",     "rand",
                                    "sin",   "sqrt", "tan", "tanh",  "paramTest"};
    for (const char* name : builtins) {
        const ScriptFunction* function = keywords.findFunction(name);
        ASSERT_NE(function, nullptr) << name;
        EXPECT_STREQ(function->name, name);
        // The first letter stands for the result, so count is one more than the number of
        // arguments: clamp takes two and has the letters FFF.
        EXPECT_EQ(static_cast<std::size_t>(function->count), std::strlen(function->types)) << name;
        EXPECT_EQ(function->symbol, nullptr);
    }
    EXPECT_STREQ(keywords.findFunction("clamp")->types, "FFF");
    EXPECT_STREQ(keywords.findFunction("paramTest")->types, "FFIFIIF");

    AM_Symbol* older = keywords.addSymbol(std::make_unique<AM_Symbol>("gain", 3));
    older->addType('F');
    older->addType('F', 7);
    AM_Symbol* newer = keywords.addSymbol(std::make_unique<AM_Symbol>("gain", 9));
    // A user function named like a built-in is accepted, but a lookup by that name does not reach
    // it.
    keywords.addSymbol(std::make_unique<AM_Symbol>("abs", 11));
    LogCapture log;
    const ScriptFunction* gain = keywords.findFunction("gain");
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(gain->symbol, newer) << "the latest definition is found first";
    EXPECT_EQ(gain->handler, scriptCallHandler());
    EXPECT_TRUE(log.contains("searching function 'gain'\n"));
    EXPECT_TRUE(log.contains("found Symbol 'gain'\n"));
    EXPECT_EQ(keywords.findFunction("abs")->symbol, nullptr) << "built-ins come first";

    log.clear();
    EXPECT_EQ(keywords.findFunction("!"), nullptr) << "the table's end is no function";
    EXPECT_EQ(keywords.findFunction("gains"), nullptr);
    EXPECT_TRUE(log.contains("Not found... returning NULL\n"));

    keywords.clear();
    EXPECT_EQ(keywords.findFunction("gain"), nullptr);
}

TEST(KeyWordMan, SymbolsKeepAtMost63NameCharactersAnd79TypeLetters) {
    const std::string longName(100, 'q');
    AM_Symbol symbol(longName.c_str(), 0);
    EXPECT_EQ(std::string(symbol.name.data()), longName.substr(0, 63));
    // The first letter is the result and takes no parameter slot, so letter k puts its slot at
    // index k - 1: the last one, k = 78, is found at parameterSlots[77].
    for (int k = 0; k < AM_Symbol::kTypeLetters - 1; ++k)
        ASSERT_TRUE(symbol.addType('F', k));
    EXPECT_FALSE(symbol.addType('F', 99));
    EXPECT_EQ(symbol.count, 79);
    EXPECT_EQ(symbol.types[79], 0);
    EXPECT_EQ(symbol.parameterSlots[77], 78);

    KeyWordMan keywords;
    keywords.addSymbol(std::make_unique<AM_Symbol>(longName.c_str(), 0));
    EXPECT_NE(keywords.findFunction((longName.substr(0, 63) + "extra").c_str()), nullptr)
        << "names compare over 63 characters";
}
