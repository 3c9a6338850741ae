// Labels: word wrapping, the "..." shortening of a text parameter's text, cutting between characters, the
// attached label of a control and the setup lines a label writes back.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/Controls/AM_View_Button.h"
#include "AM_View/Controls/AM_View_Label.h"
#include "AM_View/Controls/AM_View_Pane.h"
#include "support/BoxTextContext.h"
#include "support/ControlRig.h"
#include "support/WrittenText.h"

namespace {

// At size 10 every character of the box context is 6 pixels wide: a 60-pixel label holds 9 of them.
constexpr float kFontSize = 10;

std::string written(AM_ViewControl& control) {
    return linesOf(control, true);
}

} // namespace

TEST(ViewLabel, WrapsAtSpacesAndAfterPunctuationKeepingWideWordsWhole) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"aaa bbb, ccc", {"aaa bbb,", "ccc"}},                // the comma stays, the space after it goes
        {"abcdef-ghijk", {"abcdef-", "ghijk"}},               // a hyphen stays at the end of its line
        {"one\n\ntwo", {"one", "two"}},                       // a run of line feeds is one break
        {"\r\ntwo", {"", "two"}},                             // a leading break gives an empty first line
        {"tail\n", {"tail"}},                                 // a trailing one gives no empty last line
        {"a abcdefghijklmn b", {"a", "abcdefghijklmn", "b"}}, // a word wider than the label
        {"abcdefghijklmno", {"abcdefghijklmno"}},             // no break point at all
        {"short", {"short"}},
        {"", {}},
    };
    TestViewHost host;
    BoxTextContext context(200, 100);
    for (const Case& c : cases) {
        AM_View_Label label(&host, {0, 0, 60, 12});
        label.setFontSize(kFontSize);
        label.setText(c.text);
        label.setWordWrap(true, 12);
        label.breakTextIntoLines(&context);
        EXPECT_EQ(label.getLines(), c.lines) << c.text;
    }
}

TEST(ViewLabel, ANewTextClearsTheWrappedLines) {
    TestViewHost host;
    BoxTextContext context(200, 100);
    AM_View_Label label(&host, {0, 0, 60, 12});
    label.setFontSize(kFontSize);
    label.setWordWrap(true, 12);
    label.setText("one\ntwo");
    label.breakTextIntoLines(&context);
    label.setText("three");
    label.breakTextIntoLines(&context);
    EXPECT_EQ(label.getLines(), std::vector<std::string>{"three"});
}

TEST(ViewLabel, ATextParameterTooWideIsShortenedAtItsEndWithDots) {
    TestViewHost host;
    BoxTextContext context(200, 100);
    AM_View_Label label(&host, {0, 0, 60, 12});
    label.setFontSize(kFontSize);
    // The label sizes its storage from the parameter; without an engine the port is then bound by hand.
    ParamInfo text("Name", "Name", kParamTypeComplexText, 0, 32, 0);
    label.connectParameterPort(0, &text);
    label.getPortRecord(0)->parameter = &text;
    // The limit is 0.9 x 60 = 54 pixels: nine characters.
    label.setParameterValue(0, reinterpret_cast<const float*>("Tape Echo Long"));
    EXPECT_STREQ(label.getText(), "Tape Echo Long");
    EXPECT_EQ(label.getDisplayText(&context), "Tape E...");
    label.setParameterValue(0, reinterpret_cast<const float*>("Tape Echo"));
    EXPECT_EQ(label.getDisplayText(&context), "Tape Echo");
    // Two-byte letters are dropped whole.
    label.setParameterValue(0,
                            reinterpret_cast<const float*>("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
                                                           "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"));
    EXPECT_EQ(label.getDisplayText(&context), "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9...");
    label.getPortRecord(0)->parameter = nullptr;
}

TEST(ViewLabel, ACaptionIsNotShortenedButLeftTruncationElidesItsStart) {
    TestViewHost host;
    BoxTextContext context(200, 100);
    AM_View_Label label(&host, {0, 0, 60, 12});
    label.setFontSize(kFontSize);
    label.setText("Tape Echo Long");
    EXPECT_EQ(label.getDisplayText(&context), "Tape Echo Long");
    label.setProperty("text truncation", 0, "left");
    const std::string shown = label.getDisplayText(&context);
    EXPECT_EQ(shown.substr(0, 3), "...");
    EXPECT_EQ(shown.back(), 'g');
}

TEST(ViewLabel, TextsAreCutBetweenWholeCharacters) {
    TestViewHost host;
    AM_View_Label label(&host, {0, 0, 60, 12});
    // 253 ASCII letters and a two-byte letter: 255 bytes, one over; the letter goes whole.
    const std::string text = std::string(253, 'x') + "\xC3\xA9";
    label.setText(text.c_str());
    EXPECT_EQ(std::string(label.getText()), std::string(253, 'x'));
}

TEST(ViewLabel, AnAttachedLabelShowsItsControlsNameAndFollowsTheLabelText) {
    ControlRig rig;
    const AM_Rect buttonBounds{10, 10, 40, 14};
    AM_ViewControl* button = AM_View_Button::create(&rig.host, &buttonBounds);
    rig.root->addChildControl(button, 0xFFFFFFFFu, false);
    button->setName("Bypass");
    AM_View_Label* label = attachLabel(*button, 0);
    EXPECT_TRUE(label->isParentLabel());
    EXPECT_STREQ(button->getLabelText(), "Bypass");
    button->setLabelText("Delay Bypass");
    EXPECT_STREQ(label->getText(), "Delay Bypass");
    EXPECT_STREQ(label->getLabelText(), "Delay Bypass") << "a label answers its own text";

    // Connecting the control names its label after the parameter.
    button->connectParameterPort(0, rig.parameter("Int"));
    EXPECT_STREQ(button->getLabelText(), "Int");

    // A pane never answers with a label, not even its first child's.
    const AM_Rect paneBounds{0, 0, 100, 100};
    auto* pane = static_cast<AM_View_Pane*>(AM_View_Pane::create(&rig.host, &paneBounds));
    rig.root->addChildControl(pane, 0xFFFFFFFFu, false);
    attachLabel(*pane, 0);
    EXPECT_EQ(pane->getLabelText(), nullptr);
}

TEST(ViewLabel, WritesItsTextAndSwitchesBackAsItReadsThem) {
    ControlRig rig;
    auto* label = new AM_View_Label(&rig.host, {0, 0, 64, 12});
    rig.root->addChildControl(label, 0xFFFFFFFFu, false);
    label->setName("Title");
    label->setProperty("labeltext", 0, "Wendelgram");
    label->setProperty("clickThrough", 0, "yes");
    label->setProperty("FontSize", 0, "14");
    label->setProperty("FontAlignment", 0, "left");
    const std::string first = written(*label);
    EXPECT_NE(first.find("name='labeltext' id='0' value='Wendelgram'"), std::string::npos) << first;
    EXPECT_NE(first.find("name='clickThrough' id='0' value='yes'"), std::string::npos);
    EXPECT_NE(first.find("name='FontAlignment' id='0' value='left'"), std::string::npos);

    auto* copy = new AM_View_Label(&rig.host, {0, 0, 64, 12});
    rig.root->addChildControl(copy, 0xFFFFFFFFu, false);
    copy->setName("Title");
    for (const char* name : {"labeltext", "clickThrough", "FontSize", "FontAlignment"}) {
        const std::string key = "name='" + std::string(name) + "' id='0' value='";
        const std::size_t at = first.find(key) + key.size();
        copy->setProperty(name, 0, first.substr(at, first.find('\'', at) - at).c_str());
    }
    EXPECT_EQ(written(*copy), first);
}

TEST(ViewLabel, ALabelOnATextParameterShowsItsTextAndFollowsItsEdits) {
    // A real engine with one text parameter of 16 bytes.
    struct TextRig {
        TextRig() : bridge(engine) {
            auto* module = new RecordingModule(&engine, "Preset: Preset");
            module->declare(ParamInfo("Name", "Name", kParamTypeComplexText, 0, 16, 0), 0x4);
            engine.engageWith({module});
            host.bridge = &bridge;
            bridge.connectViewMan(&host);
        }
        TestAudioMan engine;
        RecordingBridge bridge;
        TestViewHost host;
    } text;
    ParamInfo* name = text.engine.findParameter("Preset", "Name");
    ASSERT_NE(name, nullptr);
    text.bridge.setStringParameter(name, "Tape Echo");

    AM_View_Label label(&text.host, {0, 0, 80, 12});
    label.connectParameterPort(0, name);
    EXPECT_STREQ(label.getText(), "Tape Echo");

    char edited[16] = "Slapback";
    text.bridge.view_setParameter(name->ParamID, reinterpret_cast<const float*>(edited));
    EXPECT_STREQ(label.getText(), "Slapback");
    label.connectParameterPort(0, nullptr);
}

TEST(ViewLabel, PlusAndMinusChangeTheTextSizeInEditModeOnly) {
    TestViewHost host;
    AM_View_Label label(&host, {0, 0, 60, 12});
    label.setFontSize(4);
    EXPECT_TRUE(label.keyDown('+', 0));
    EXPECT_FLOAT_EQ(label.getFontSize(), 5);
    for (int32_t i = 0; i < 5; ++i)
        label.keyDown('-', 0);
    EXPECT_FLOAT_EQ(label.getFontSize(), 3);
    EXPECT_FALSE(label.keyDown('x', 0));
    label.setEditMode(false, false);
    EXPECT_FALSE(label.keyDown('+', 0));
    EXPECT_FLOAT_EQ(label.getFontSize(), 3);
}
