/*
 * Checks how a list of command-line words becomes a RenderOptions value, or a RenderFailure of the
 * command-line kind when the words are refused. Accepted lists are parsed directly and their
 * fields compared; refused ones go through a helper that turns the exception into its message, so
 * a table can pair arguments with exact wording. The tests share no state and create none of the
 * files they name, so paths matter here only as text. Ranges are pinned by values on or just
 * beyond their ends, which means a changed limit or reworded message has to be changed here too.
 */
#include "render/RenderOptions.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/RenderFailure.h"

namespace {

using Args = std::vector<std::string>;

// The message of the refusal of `args`; empty when they are accepted.
std::string refusalOf(const Args& args) {
    try {
        // The parsed result is dropped because only the exception matters here. An exception of
        // another type is not caught and fails the calling test.
        parseRenderOptions(args);
    } catch (const RenderFailure& failure) {
        // A non-fatal check, so a wrong kind is reported and the message is still returned for
        // comparison.
        EXPECT_EQ(failure.kind(), FailureKind::CommandLine);
        return failure.what();
    }
    return {};
}

} // namespace

TEST(RenderOptions, TwoFilesAloneTakeTheDefaults) {
    const RenderOptions options = parseRenderOptions({"in.wav", "out.wav"});
    EXPECT_EQ(options.inputPath, "in.wav");
    EXPECT_EQ(options.outputPath, "out.wav");
    EXPECT_EQ(options.blockFrames, 512);
    EXPECT_EQ(options.tempo, 120.0);
    // An empty optional keeps "not given" distinct from an explicit choice of normal, which the
    // next test expects as Quality::Normal.
    EXPECT_FALSE(options.quality.has_value());
    EXPECT_TRUE(options.settings.empty());
    EXPECT_TRUE(options.notes.empty());
    EXPECT_EQ(options.tailSeconds, 2.0);
    EXPECT_FALSE(options.printParameters);
    EXPECT_FALSE(options.stateOutPath.has_value());
}

// Options stand before, between and after the two paths, so a path is recognised by not being an
// option or an option's value, not by its index. Repeated --set and --note entries are kept in the
// order given.
TEST(RenderOptions, EveryOptionIsReadWhereverItStands) {
    const RenderOptions options = parseRenderOptions({"--block",        "1",
                                                      "in.wav",         "--tempo",
                                                      "97.5",           "--quality",
                                                      "high",           "--set",
                                                      "Delay:TimeB=9",  "out.wav",
                                                      "--set",          "Delay:Regen=72.5",
                                                      "--note",         "0.5:60:100:0.25",
                                                      "--note",         "0:127:1:1e-3",
                                                      "--tail",         "0",
                                                      "--print-params", "--state-out",
                                                      "state.h2p"});
    EXPECT_EQ(options.inputPath, "in.wav");
    EXPECT_EQ(options.outputPath, "out.wav");
    // 1 is the lowest block size accepted; the last check of this test passes 4096, the highest.
    // The refusal table holds their neighbours, 0 and 4097.
    EXPECT_EQ(options.blockFrames, 1);
    EXPECT_EQ(options.tempo, 97.5);
    EXPECT_EQ(options.quality, Quality::High);
    // ASSERT rather than EXPECT: with fewer entries the indexing below would read past the end of
    // the vector.
    ASSERT_EQ(options.settings.size(), 2u);
    EXPECT_EQ(options.settings[0].module, "Delay");
    EXPECT_EQ(options.settings[0].parameter, "TimeB");
    EXPECT_EQ(options.settings[0].value, "9");
    EXPECT_EQ(options.settings[1].parameter, "Regen");
    EXPECT_EQ(options.settings[1].value, "72.5");
    // The argument is also kept whole, beside its split parts.
    EXPECT_EQ(options.settings[1].text, "Delay:Regen=72.5");
    ASSERT_EQ(options.notes.size(), 2u);
    EXPECT_EQ(options.notes[0].start, 0.5);
    EXPECT_EQ(options.notes[0].key, 60);
    EXPECT_EQ(options.notes[0].velocity, 100);
    EXPECT_EQ(options.notes[0].length, 0.25);
    EXPECT_EQ(options.notes[1].key, 127);
    // The length was written as 1e-3, so exponent notation must be read, and to the same double as
    // the literal 0.001.
    EXPECT_EQ(options.notes[1].length, 0.001);
    // Zero is a valid tail and differs from the default of 2, so this shows that the option was
    // really read.
    EXPECT_EQ(options.tailSeconds, 0.0);
    EXPECT_TRUE(options.printParameters);
    EXPECT_EQ(options.stateOutPath, "state.h2p");
    EXPECT_EQ(parseRenderOptions({"a", "b", "--block", "4096", "--quality", "normal"}).quality,
              Quality::Normal);
}

TEST(RenderOptions, RefusalsNameTheOptionAndWhatItAccepts) {
    // Several rows guard against a particular slip. 4294967396 is 2^32 + 100, so a velocity cut to
    // 32 bits would become a valid 100. "nan" compares false with both limits, so testing only for
    // "below 1 or above 999" would let it through. "120bpm" starts with a number but must be read
    // to its end. In "--block 64" the 64 is the option's value, so no path is left. "-1" after
    // --tail is taken as its value, while "-x" on its own is an unknown option.
    const struct {
        Args args;
        std::string message;
    } cases[] = {
        {{"in.wav"}, "expected IN.wav and OUT.wav"},
        {{"--block", "64"}, "expected IN.wav and OUT.wav"},
        {{"a", "b", "c"}, "unexpected argument \"c\": expected only IN.wav and OUT.wav"},
        {{"a", "b", "--loud"}, "unknown option \"--loud\""},
        {{"a", "b", "-x"}, "unknown option \"-x\""},
        {{"a", "b", "--block"}, "--block needs a value"},
        {{"a", "b", "--block", "0"}, "--block: expected a whole number of frames from 1 to 4096, got \"0\""},
        {{"a", "b", "--block", "4097"},
         "--block: expected a whole number of frames from 1 to 4096, got \"4097\""},
        {{"a", "b", "--block", "1.5"},
         "--block: expected a whole number of frames from 1 to 4096, got \"1.5\""},
        {{"a", "b", "--block", "64", "--block", "64"}, "--block is given more than once"},
        {{"a", "b", "--tempo", "0"}, "--tempo: expected beats per minute from 1 to 999, got \"0\""},
        {{"a", "b", "--tempo", "1000"}, "--tempo: expected beats per minute from 1 to 999, got \"1000\""},
        {{"a", "b", "--tempo", "nan"}, "--tempo: expected beats per minute from 1 to 999, got \"nan\""},
        {{"a", "b", "--tempo", "120bpm"}, "--tempo: expected beats per minute from 1 to 999, got \"120bpm\""},
        {{"a", "b", "--quality", "best"}, "--quality: expected normal or high, got \"best\""},
        {{"a", "b", "--set", "Delay"}, "--set: expected Module:Param=value, got \"Delay\""},
        {{"a", "b", "--set", "Delay=1"}, "--set: expected Module:Param=value, got \"Delay=1\""},
        {{"a", "b", "--set", ":TimeB=1"}, "--set: expected Module:Param=value, got \":TimeB=1\""},
        {{"a", "b", "--set", "Delay:=1"}, "--set: expected Module:Param=value, got \"Delay:=1\""},
        {{"a", "b", "--set", "Delay:TimeB="}, "--set: expected Module:Param=value, got \"Delay:TimeB=\""},
        {{"a", "b", "--note", "0:60:100"},
         "--note: expected START_S:KEY:VELOCITY:LENGTH_S, got \"0:60:100\""},
        {{"a", "b", "--note", "-1:60:100:1"},
         "--note -1:60:100:1: the start is not a time from 0 to 1000000 s"},
        {{"a", "b", "--note", "1e300:60:100:1"},
         "--note 1e300:60:100:1: the start is not a time from 0 to 1000000 s"},
        {{"a", "b", "--note", "0:99999999999:100:1"},
         "--note 0:99999999999:100:1: the key is not a note number from 0 to 127"},
        {{"a", "b", "--note", "0:60:4294967396:1"},
         "--note 0:60:4294967396:1: the velocity is not a number from 1 to 127"},
        {{"a", "b", "--note", "0:60:100:1e300"},
         "--note 0:60:100:1e300: the length is not a time above 0 s and up to 1000000 s"},
        {{"a", "b", "--automate", "1"}, "--automate: expected SECONDS:Module:Param=value, got \"1\""},
        {{"a", "b", "--automate", "x:Delay:Mix=1"},
         "--automate x:Delay:Mix=1: the time is not a number of seconds from 0 to 1000000"},
        {{"a", "b", "--automate", "1e300:Delay:Mix=1"},
         "--automate 1e300:Delay:Mix=1: the time is not a number of seconds from 0 to 1000000"},
        {{"a", "b", "--automate", "1:Delay=1"},
         "--automate 1:Delay=1: expected Module:Param=value, got \"Delay=1\""},
        {{"a", "b", "--note", "0:128:100:1"},
         "--note 0:128:100:1: the key is not a note number from 0 to 127"},
        {{"a", "b", "--note", "0:C4:100:1"}, "--note 0:C4:100:1: the key is not a note number from 0 to 127"},
        {{"a", "b", "--note", "0:60:0:1"}, "--note 0:60:0:1: the velocity is not a number from 1 to 127"},
        {{"a", "b", "--note", "0:60:128:1"}, "--note 0:60:128:1: the velocity is not a number from 1 to 127"},
        {{"a", "b", "--note", "0:60:100:0"},
         "--note 0:60:100:0: the length is not a time above 0 s and up to 1000000 s"},
        {{"a", "b", "--tail", "-1"}, "--tail: expected seconds from 0 to 600, got \"-1\""},
        {{"a", "b", "--tail", "601"}, "--tail: expected seconds from 0 to 600, got \"601\""},
        {{"a", "b", "--state-out", ""}, "--state-out: expected a file name"},
        {{"a", "b", "--state-in", ""}, "--state-in: expected a file name"},
        {{"a", "b", "--preset", ""}, "--preset: expected a file name"},
        {{"a", "b", "--print-params", "--print-params"}, "--print-params is given more than once"},
    };
    // The whole message is compared, and an accepted list yields an empty string, which matches no
    // row. The arguments are printed because the message alone may not tell which row failed.
    for (const auto& c : cases)
        EXPECT_EQ(refusalOf(c.args), c.message) << ::testing::PrintToString(c.args);
}

// Values stay text at this stage: "1/4 dot" keeps its slash and space. In "2.5:Delay:Mix=0" the
// first colon ends the time, and the rest is split like a --set argument. Automation keeps the
// order given, not time order: 2.5 s stays ahead of 0 s.
TEST(RenderOptions, SettingsTakeEntryNamesAndAutomationTakesATime) {
    const RenderOptions options =
        parseRenderOptions({"in.wav", "out.wav", "--set", "Delay:TimeB=1/4 dot", "--automate",
                            "2.5:Delay:Mix=0", "--automate", "0:Delay:TimeB=1/8"});
    ASSERT_EQ(options.settings.size(), 1u);
    EXPECT_EQ(options.settings[0].value, "1/4 dot");
    ASSERT_EQ(options.automation.size(), 2u);
    EXPECT_EQ(options.automation[0].seconds, 2.5);
    EXPECT_EQ(options.automation[0].setting.module, "Delay");
    EXPECT_EQ(options.automation[0].setting.parameter, "Mix");
    EXPECT_EQ(options.automation[0].setting.value, "0");
    EXPECT_EQ(options.automation[0].text, "2.5:Delay:Mix=0");
    EXPECT_EQ(options.automation[1].setting.value, "1/8");
}

TEST(RenderOptions, HelpAnywhereAsksForTheUsageAlone) {
    // The third list has a block size of 0 and no output path, either of which is refused without
    // --help; help must win even though it comes last. Args is spelled out for each list because a
    // loop over nested braces alone has no type to deduce.
    for (const Args& args : {Args{"--help"}, Args{"-h"}, Args{"in.wav", "--block", "0", "--help"}})
        EXPECT_TRUE(parseRenderOptions(args).help) << ::testing::PrintToString(args);
    // Guards against a help flag that is set for ordinary arguments too.
    EXPECT_FALSE(parseRenderOptions({"a", "b"}).help);
}
