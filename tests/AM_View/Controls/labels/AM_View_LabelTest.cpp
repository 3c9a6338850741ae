// Labels: word wrapping, the "..." shortening of a text parameter's text, cutting between characters, the
// attached label of a control and the setup lines a label writes back.
#include <cmath>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/Controls/labels/AM_View_Label.h"
#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/Controls/panes/AM_View_Pane.h"
#include "AM_View/Controls/values/AM_View_Button.h"
#include "AM_View/base/AM_Menu.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Font.h"
#include "support/BoxTextContext.h"
#include "support/ControlRig.h"
#include "support/GoldenImage.h"
#include "support/WrittenText.h"

namespace {

// At size 10 every character of the box context is 6 pixels wide: a 60-pixel label holds 9 of them.
constexpr float kFontSize = 10;

// The round-trip test compares two labels by this text, so both must go through the same call with
// the same flag.
std::string written(AM_ViewControl& control) {
    return linesOf(control, true);
}

} // namespace

// The wrapping limit is nine tenths of the label's width, 54 of its 60 pixels. A line may be wider
// than that only when it has no break point, because a word is not split to make it fit.
TEST(ViewLabel, WrapsAtSpacesAndAfterPunctuationKeepingWideWordsWhole) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    // In the first case "aaa bbb," is 8 characters or 48 pixels and fits, while the whole text of
    // 12 would need 72. In the second, "abcdef-" takes 42 pixels and the 5 letters after the
    // hyphen would bring the line to 72, so they move down.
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
    // A new label is made for each case, so lines wrapped for one text cannot be mistaken for
    // those of the next, above all in the last case, which expects none.
    for (const Case& c : cases) {
        AM_View_Label label(&host, {0, 0, 60, 12});
        label.setFontSize(kFontSize);
        label.setText(c.text);
        label.setWordWrap(true, 12);
        // Wrapping needs a context to measure the characters with, so the test calls it by hand
        // before it reads the lines.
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
    // "one two" would take only 42 pixels, so it is the line feed and not the width that makes two
    // lines here.
    label.setText("one\ntwo");
    label.breakTextIntoLines(&context);
    // The second text has a single line. Had the label kept its old lines, the result would still
    // hold "one" and "two", either alone or in front of "three".
    label.setText("three");
    label.breakTextIntoLines(&context);
    EXPECT_EQ(label.getLines(), std::vector<std::string>{"three"});
}

// Only the displayed text is shortened. The label keeps the full text of the parameter, so a wider
// label or a smaller font can show more of it without the value being set again.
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
    // The full text is 14 characters or 84 pixels. The three dots take 18 of the 54 allowed, which
    // leaves 36 pixels for the six characters of "Tape E".
    EXPECT_EQ(label.getDisplayText(&context), "Tape E...");
    // Nine characters are exactly 54 pixels, so this case fixes the limit as inclusive: a text
    // that just fits gets no dots.
    label.setParameterValue(0, reinterpret_cast<const float*>("Tape Echo"));
    EXPECT_EQ(label.getDisplayText(&context), "Tape Echo");
    // Two-byte letters are dropped whole.
    label.setParameterValue(0,
                            reinterpret_cast<const float*>("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
                                                           "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"));
    // The ten letters are 20 bytes but only 60 pixels, as width goes by characters and not by
    // bytes. Six of them, 12 bytes, stay in front of the dots.
    EXPECT_EQ(label.getDisplayText(&context), "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9...");
    // The parameter is declared after the label and so is destroyed before it. The port lets go of
    // it here, or the label's destructor would run with a pointer to a dead object.
    label.getPortRecord(0)->parameter = nullptr;
}

TEST(ViewLabel, ACaptionIsNotShortenedButLeftTruncationElidesItsStart) {
    TestViewHost host;
    BoxTextContext context(200, 100);
    AM_View_Label label(&host, {0, 0, 60, 12});
    label.setFontSize(kFontSize);
    label.setText("Tape Echo Long");
    // The caption is 84 pixels wide in a 60-pixel label and still comes back whole: the dots at
    // the end belong to texts that come from a parameter.
    EXPECT_EQ(label.getDisplayText(&context), "Tape Echo Long");
    label.setProperty("text truncation", 0, "left");
    // Only the two ends are checked, the dots in front and the last letter of "Long", so the test
    // does not fix how many characters remain between them.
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
    // A plain cut at 254 bytes would leave the byte C3 alone at the end, which is half a
    // character. The text therefore ends one byte earlier, at 253.
    EXPECT_EQ(std::string(label.getText()), std::string(253, 'x'));
}

// The label text of a control lives in its attached label. The button passes both reading and
// writing on to it, and until a text is set the button's name stands in.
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
    // The text was set on the button and is read from the label, which shows that the button hands
    // it over and does not keep a copy of its own.
    EXPECT_STREQ(label->getText(), "Delay Bypass");
    EXPECT_STREQ(label->getLabelText(), "Delay Bypass") << "a label answers its own text";

    // Connecting the control names its label after the parameter.
    button->connectParameterPort(0, rig.parameter("Int"));
    // The name of the parameter replaces "Delay Bypass", so a label text that is to last has to be
    // set after the control is connected.
    EXPECT_STREQ(button->getLabelText(), "Int");

    // A pane never answers with a label, not even its first child's.
    const AM_Rect paneBounds{0, 0, 100, 100};
    auto* pane = static_cast<AM_View_Pane*>(AM_View_Pane::create(&rig.host, &paneBounds));
    rig.root->addChildControl(pane, 0xFFFFFFFFu, false);
    attachLabel(*pane, 0);
    // The answer is a null pointer and not an empty string, although a label has just been
    // attached. Code that asks a control for its label text must allow for that.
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

    // The copy gets the same bounds and, below, the same name as the first label, so that the two
    // written texts can differ only in what the properties failed to carry over.
    auto* copy = new AM_View_Label(&rig.host, {0, 0, 64, 12});
    rig.root->addChildControl(copy, 0xFFFFFFFFu, false);
    copy->setName("Title");
    for (const char* name : {"labeltext", "clickThrough", "FontSize", "FontAlignment"}) {
        // The key ends with the opening quote of the value, so the value starts right behind it
        // and runs to the next quote. For clickThrough this cuts out the word yes.
        const std::string key = "name='" + std::string(name) + "' id='0' value='";
        const std::size_t at = first.find(key) + key.size();
        copy->setProperty(name, 0, first.substr(at, first.find('\'', at) - at).c_str());
    }
    // The whole texts are compared, not only the four properties copied above, so a line that
    // appears or changes on the way back also fails the test.
    EXPECT_EQ(written(*copy), first);
}

TEST(ViewLabel, ALabelOnATextParameterShowsItsTextAndFollowsItsEdits) {
    // A real engine with one text parameter of 16 bytes.
    struct TextRig {
        // The members are declared in the order they depend on each other: the bridge is built on
        // the engine, and the host, which points to the bridge, comes last and is destroyed first.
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
    // The value is set before the label is connected, so the label has to fetch the present text
    // when it is bound and cannot wait for the next change.
    text.bridge.setStringParameter(name, "Tape Echo");

    AM_View_Label label(&text.host, {0, 0, 80, 12});
    label.connectParameterPort(0, name);
    EXPECT_STREQ(label.getText(), "Tape Echo");

    // The array is as long as the parameter, with zeros after the text, so code that copies all 16
    // bytes of the value stays inside it.
    char edited[16] = "Slapback";
    // The edit goes through the bridge and not through the label. The label has to be told of it,
    // as the test neither draws nor connects again before it reads the text.
    text.bridge.view_setParameter(name->ParamID, reinterpret_cast<const float*>(edited));
    EXPECT_STREQ(label.getText(), "Slapback");
    // The port is unbound while the engine, the bridge and the host all still exist.
    label.connectParameterPort(0, nullptr);
}

TEST(ViewLabel, PlusAndMinusChangeTheTextSizeInEditModeOnly) {
    TestViewHost host;
    AM_View_Label label(&host, {0, 0, 60, 12});
    label.setFontSize(4);
    EXPECT_TRUE(label.keyDown('+', 0));
    EXPECT_FLOAT_EQ(label.getFontSize(), 5);
    // Five steps down from 5 would end at 0. The size stops at 3, the smallest that the minus key
    // reaches.
    for (int32_t i = 0; i < 5; ++i)
        label.keyDown('-', 0);
    EXPECT_FLOAT_EQ(label.getFontSize(), 3);
    EXPECT_FALSE(label.keyDown('x', 0));
    // The label has taken the keys so far because it started in edit mode. Once out of it, the
    // same key is reported as not handled and the size stays.
    label.setEditMode(false, false);
    EXPECT_FALSE(label.keyDown('+', 0));
    EXPECT_FLOAT_EQ(label.getFontSize(), 3);
}

namespace {

// An editor of the label tests' own: the text entry and the popup menus it opens are recorded.
class LabelHost : public TestViewHost, public AM_View_ControlServices {
public:
    int32_t runCommand(uint32_t, const char*) override { return 0; }
    // Keeps the address of the caller's buffer and not a copy. The tests type by writing into that
    // buffer and then send kMessageTextInputClosed, upon which the label reads it.
    bool beginTextInput(AM_ViewControl*, int32_t size, char* buffer, const char*, bool multiLine) override {
        capacity = size;
        edited = buffer;
        multi = multiLine;
        ++entries;
        return true;
    }
    // The menu is moved into the host so that it outlives this call. The tests can then look
    // through its items and run their callbacks.
    void showObjectMenu(AM_Point, AM_Menu::Menu&& shown) override {
        menu = std::make_unique<AM_Menu::Menu>(std::move(shown));
    }
    int32_t capacity = 0;
    char* edited = nullptr;
    bool multi = false;
    int32_t entries = 0;
    std::unique_ptr<AM_Menu::Menu> menu;
};

// A real engine with text parameters of 16 and 64 bytes, a pending menu's block and the core's six meta
// texts, and a label in a 100-pixel pane.
struct LabelRig {
    // The parameters are declared before the modules are engaged, and the host gets its bridge
    // before the controls are made, so the label can be connected as soon as the rig stands.
    LabelRig() : bridge(engine) {
        auto* preset = new RecordingModule(&engine, "Preset: Preset");
        preset->declare(ParamInfo("Name", "Name", kParamTypeComplexText, 0, 16, 0), 0x4);
        preset->declare(ParamInfo("Notes", "Notes", kParamTypeComplexText, 0, 64, 0), 0x4);
        // The size of this parameter is that of a PendingMenu, because its value is the memory in
        // which a test builds such an object.
        preset->declare(ParamInfo("Ctx", "Ctx", AM_Menu::kPendingMenuParameterType, 0,
                                  static_cast<float>(sizeof(AM_Menu::PendingMenu)), 0),
                        kParamFlagNotInPreset | kParamFlagNotInState);
        auto* core = new RecordingModule(&engine, "PCore: PCore");
        for (const char* meta : {"MetaA", "MetaD", "MetaH", "MetaCat", "MetaF", "MetaCha"})
            core->declare(ParamInfo(meta, meta, kParamTypeComplexText, 0, 512, 0), 0x4);
        engine.engageWith({preset, core});
        host.bridge = &bridge;
        bridge.connectViewMan(&host);
        pane = new TestControl(host, {0, 0, 200, 100}, nullptr, 0);
        pane->setHost(&host.objects);
        host.root = pane;
        label = new AM_View_Label(&host, {0, 0, 200, 20});
        pane->addChildControl(label, 0xFFFFFFFFu, false);
        // The tests of this rig start in normal use. Those that need edit mode switch it on
        // themselves.
        label->setEditMode(false, false);
    }
    // The body of the destructor runs before the members are destroyed, so the pane and its label
    // go while the host, the bridge and the engine are still there.
    ~LabelRig() { delete host.root; }
    ParamInfo* parameter(const char* module, const char* name) { return engine.findParameter(module, name); }
    std::string text(const char* module, const char* name) {
        return static_cast<const char*>(engine.getParameterValueComplex(parameter(module, name)->ParamID));
    }
    void setMeta(const char* name, const char* value) {
        bridge.setStringParameter(parameter("PCore", name), value);
    }

    TestAudioMan engine;
    RecordingBridge bridge;
    LabelHost host;
    TestControl* pane = nullptr;
    AM_View_Label* label = nullptr;
};

} // namespace

TEST(ViewLabel, ADoubleClickEditsTheTextParameterAndReturnStoresItCutToItsSize) {
    struct Case {
        const char* parameter;
        const char* typed;
        int32_t capacity;
        const char* stored;
    };
    // The entry's buffer has 32 bytes even for the 16-byte parameter, so more can be typed than
    // can be stored. Of the 18 characters in the second case 15 are kept, with one byte left for
    // the terminator. In the third, 15 bytes would split the fifth two-byte letter, so 14 are
    // kept: six characters and four letters.
    const Case cases[] = {
        {"Notes", "A long note of more than thirty-two bytes", 64,
         "A long note of more than thirty-two bytes"},
        {"Name", "Tape echo with wow", 32, "Tape echo with "}, // cut to the 16 bytes of the parameter
        // 16 bytes with the last character split by the cut: it goes whole.
        {"Name", "Slaps \xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 32,
         "Slaps \xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        LabelRig rig;
        rig.label->connectParameterPort(0, rig.parameter("Preset", c.parameter));
        rig.label->handleDoubleClick({10, 10}, 0);
        ASSERT_EQ(rig.host.entries, 1);
        EXPECT_EQ(rig.host.capacity, c.capacity);
        // An entry has several lines only when its buffer is larger than 32 bytes, so here just
        // the one for "Notes" does.
        EXPECT_EQ(rig.host.multi, c.capacity > 32);
        std::snprintf(rig.host.edited, static_cast<std::size_t>(c.capacity), "%s", c.typed);
        rig.label->receiveMessage(nullptr, kMessageTextInputClosed, 0, nullptr);
        EXPECT_EQ(rig.text("Preset", c.parameter), c.stored);
    }

    // In edit mode the entry edits the label's own text, which stays its own.
    LabelRig rig;
    rig.label->connectParameterPort(0, rig.parameter("Preset", "Name"));
    // The port stays connected in edit mode, so it is the mode alone that decides whether the
    // caption or the parameter is edited.
    rig.label->setEditMode(true, false);
    rig.label->doubleClick({10, 10}, 0);
    ASSERT_EQ(rig.host.capacity, 32);
    std::snprintf(rig.host.edited, 32, "caption");
    rig.label->receiveMessage(nullptr, kMessageTextInputClosed, 0, nullptr);
    EXPECT_STREQ(rig.label->getText(), "caption");
    // The parameter was never given a value, and closing the entry must not have written the
    // caption into it.
    EXPECT_EQ(rig.text("Preset", "Name"), "");

    // Without "user edit" nothing opens outside edit mode.
    LabelRig plain;
    plain.label->connectParameterPort(0, plain.parameter("Preset", "Name"));
    plain.label->setProperty("user edit", 0, "NO");
    plain.label->doubleClick({10, 10}, 0);
    EXPECT_EQ(plain.host.entries, 0);
}

TEST(ViewLabel, APendingMenuOpensOnceWithEditLabelAfterASeparator) {
    LabelRig rig;
    rig.label->connectParameterPort(0, rig.parameter("Preset", "Notes"));
    rig.label->connectParameterPort(1, rig.parameter("Preset", "Ctx"));
    // The object is built in the memory of the parameter, which is plain bytes to the engine. Its
    // destructor is therefore called by hand at the end of the test.
    auto* record = new (rig.engine.getParameterValueComplex(rig.parameter("Preset", "Ctx")->ParamID))
        AM_Menu::PendingMenu;
    record->menu.addAction("Reset Tape", [] {});
    record->pending = true;
    EXPECT_FALSE(rig.label->mouseDown({10, 10}, 0));
    // Clearing the flag is what keeps the next click from opening the same menu again.
    EXPECT_FALSE(record->pending);
    ASSERT_NE(rig.host.menu, nullptr);
    const auto& items = rig.host.menu->getItems();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_NE(dynamic_cast<AM_Menu::Separator*>(items[1].get()), nullptr);
    auto* edit = dynamic_cast<AM_Menu::Action*>(items[2].get());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->title, "Edit Label...");
    // This must run before the menu is reset below: the items, and the callback with them, belong
    // to the host's menu.
    edit->callback();
    EXPECT_EQ(rig.host.capacity, 64) << "as a double click does";

    // With the host's menu emptied, a second one would show as a pointer that is no longer null.
    rig.host.menu.reset();
    rig.label->mouseDown({10, 10}, 0);
    EXPECT_EQ(rig.host.menu, nullptr) << "once only";
    record->~PendingMenu();
}

TEST(ViewLabel, AMetaDisplayShowsThePresetsTextsAndGrowsWithThemAPaceATick) {
    LabelRig rig;
    rig.label->setProperty("metaDisplay", 0, "yes");
    // With all the meta texts empty the label shows this line instead of an empty text.
    EXPECT_STREQ(rig.label->getLongText(), "- no information available -");
    rig.setMeta("MetaD", "d");
    rig.setMeta("MetaA", "a");
    rig.label->receiveMessage(nullptr, 70, 0, nullptr);
    // The texts are joined by an empty line, with MetaD before MetaA although the core declares
    // them the other way round. Those still empty, such as MetaH, leave no gap.
    EXPECT_STREQ(rig.label->getLongText(), "d\n\na");
    // The value holds a backslash and the letter n as two characters. The label turns them into a
    // carriage return and a line feed.
    rig.setMeta("MetaCha", "x\\ny");
    rig.label->receiveMessage(nullptr, 70, 0, nullptr);
    EXPECT_STREQ(rig.label->getLongText(), "d\n\na\n\nx\r\ny") << "the character's escapes resolved";

    // A text 40 pixels taller than the label: 16, 16 and 8 over three ticks, its pane with it.
    BoxTextContext context(400, 400);
    rig.label->setFontSize(kFontSize);
    rig.label->setSize(200, 300); // room for every line while the height is measured
    rig.label->draw(&context);
    // The height is known only after a draw. It must be over 40, or the label would be given a
    // height of zero or less in the next step.
    ASSERT_GT(rig.label->getTextHeight(), 40);
    rig.label->setSize(200, rig.label->getTextHeight() - 40);
    rig.pane->setSize(200, 100);
    ASSERT_TRUE(rig.label->isTimerEnabled());
    // The expected values are sums from the start: two full steps of 16 make 32, and the last adds
    // only the 8 that remain of 40. The timer then stops by itself.
    for (float expected : {16.0f, 32.0f, 40.0f}) {
        rig.label->timer();
        EXPECT_FLOAT_EQ(rig.pane->getBounds().height, 100 + expected);
    }
    EXPECT_FLOAT_EQ(rig.label->getBounds().height, rig.label->getTextHeight());
    EXPECT_FALSE(rig.label->isTimerEnabled());
}

TEST(ViewLabel, TheEditMenuItemsToggleAndSetTheAlignment) {
    LabelRig rig;
    auto choose = [&rig](int32_t item) {
        AM_MenuEntry entry;
        // The item number sits in the upper 16 bits and the low half stays 5, so item 3 is sent as
        // 0x30005.
        entry.value = (item << 16) | 5;
        return rig.label->performMenuCommand(0, AM_ViewControl::kEditMenuTag, 0, &entry);
    };
    EXPECT_TRUE(choose(1));
    EXPECT_TRUE(rig.label->isParentClickThrough());
    EXPECT_TRUE(choose(2));
    EXPECT_TRUE(rig.label->isMetaDisplay());
    EXPECT_TRUE(choose(6));
    EXPECT_TRUE(rig.label->hasShadowFlag());
    // Items 3, 4 and 5 set the alignments 0, 1 and 2. Taken in the order 0, 2, 1, each choice
    // differs from the one before it, so an item without effect is noticed.
    for (int32_t alignment : {0, 2, 1}) {
        EXPECT_TRUE(choose(3 + alignment));
        EXPECT_EQ(rig.label->getFontAlignment(), alignment);
    }
    EXPECT_TRUE(choose(2));
    EXPECT_FALSE(rig.label->isMetaDisplay());
    // An unknown item still returns true, so the return value does not tell whether anything was
    // changed.
    EXPECT_TRUE(choose(9)) << "other items do nothing";
}

TEST(ViewLabel, AMetaDisplayDrawsThePresetsTextsWrapped) {
    // The font is static, so it outlives the rig and the label that points to it.
    static AM_Font vera(nullptr, "Vera", std::filesystem::path(WENDELGRAM_TEST_FONTS) / "Vera.ttf");
    LabelRig rig;
    rig.setMeta("MetaD", "A warm tape echo with a slow wobble, for pads and plucked strings.");
    rig.setMeta("MetaA", "Bea");
    rig.setMeta("MetaCat", "Delay, Tape");
    rig.label->setFont(&vera);
    rig.label->setFontSize(11);
    rig.label->setFontAlignment(0);
    rig.label->setSize(160, 120);
    rig.label->setColour(nullptr, 1);
    rig.label->setProperty("metaDisplay", 0, "yes");
    for (float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        // The target is 10 units wider and higher than the label, which would show text drawn past
        // its edges. At scale 2 it has 340 by 260 pixels.
        const float w = std::ceil(170 * scale), h = std::ceil(130 * scale);
        AM_AGG_Context target;
        target.setBufferRect(0, 0, w, h);
        target.setScale(scale, w, h);
        target.setTextAntialiasing(true);
        // Drawing is in unscaled units once the scale is set, so the size in pixels is divided by
        // the scale again to cover the whole target.
        const AM_Rect ground{0, 0, w / scale, h / scale};
        target.setPaintColourRGBA(0xE8E0D0FFu);
        target.fillRect(&ground);
        rig.label->draw(&target);
        expectMatchesGoldenImage(scale == 1 ? "LabelMetaDisplay.png" : "LabelMetaDisplayScale2.png",
                                 toPng(target));
    }
}
