// The text field, the folding header and the value readout: what they show, how they fold and re-lay their
// owner out, what they read from setup lines, and the one table of option texts their properties offer.
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/AM_View_Property.h"
#include "AM_View/Controls/labels/AM_View_Label.h"
#include "AM_View/Controls/panes/AM_Layout.h"
#include "AM_View/Controls/panes/AM_View_OptionLists.h"
#include "AM_View/browser/AM_View_PresetSelector.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AM_View/text/AM_View_Header.h"
#include "AM_View/text/AM_View_TextInput.h"
#include "AM_View/text/AM_View_ValueDisplay.h"
#include "AudioModulesFrame/params/AM_ParaMan.h"
#include "support/BoxTextContext.h"
#include "support/ControlFamiliesRig.h"
#include "support/ControlRig.h"

namespace {

// The box context that also keeps what was drawn as text, and the line height of wrapped text.
class TextJournalContext : public BoxTextContext {
public:
    TextJournalContext() : BoxTextContext(400, 200) {}
    // The text is noted exactly as the control passes it, so an elided text shows up with its
    // dots. The base call still does the box drawing.
    void drawText(const char* text, const AM_Rect* rect, int32_t alignment, bool centre) override {
        drawn.emplace_back(text);
        BoxTextContext::drawText(text, rect, alignment, centre);
    }
    float drawTextWrapped(const char* text, const AM_Rect* rect, int32_t alignment,
                          float lineHeight) override {
        drawn.emplace_back(text);
        wrappedLineHeight = lineHeight;
        return BoxTextContext::drawTextWrapped(text, rect, alignment, lineHeight);
    }
    // Grows over all draws made with this context. Tests therefore look at the last entry or
    // compare sizes before and after a draw.
    std::vector<std::string> drawn;
    float wrappedLineHeight = 0;
};

class RecordingTextDelegate : public AM_TextInputDelegate {
public:
    // Joins the text and the way the edit ended into one string, so a single comparison covers
    // both and their order.
    void textInputEnded(AM_View_TextInput*, const std::string& text, bool cancelled) override {
        heard.push_back(text + (cancelled ? " cancelled" : " committed"));
    }
    std::vector<std::string> heard;
};

class RecordingEnflateListener : public AM_EnflateListener {
public:
    // Asks the header for its state during the call. The list is right only if the header has
    // changed its state before it tells the listener.
    void enflateChanged(AM_View_Header* header) override { folds.push_back(header->isFolded()); }
    std::vector<bool> folds;
};

// A strip stand-in that keeps the frame values it was drawn at.
class StripJournal : public AM_Graphic {
public:
    StripJournal() : AM_Graphic(nullptr, 0) {}
    // Paints nothing and notes the value alone, so a test can check which frame position a control
    // asks for.
    void draw(AM_Context&, const AM_Rect&, float value, float, float, const AM_Colour*,
              const AM_Colour*) override {
        values.push_back(value);
    }
    std::vector<float> values;
};

} // namespace

TEST(OptionLists, StoredTextsAndNumbersSelectValuesExactlyAsTheSkinFilesSpellThem) {
    struct Case {
        const char* list;
        const char* text;
        int32_t value;
    };
    // Matching is exact, including case, and -1 means no match. A number counts as an index if the
    // list has it: "2" fits "triangle position" with its three texts but not "input truncation"
    // with two. The empty text that ends a list is no match either. "undeline" is the spelling the
    // skin files use, so correcting it in the table would break them.
    const Case cases[] = {
        {"render style", "undeline", 1}, {"render style", "underline", -1}, {"text format", "None", 0},
        {"text format", "none", -1},     {"text format", "Seconds", 1},     {"triangle position", "right", 2},
        {"triangle position", "2", 2},   {"input truncation", "2", -1},     {"input truncation", "left", 1},
        {"input truncation", "", -1},
    };
    for (const Case& c : cases) {
        const AM_View_OptionLists::List* list = AM_View_OptionLists::find(c.list);
        ASSERT_NE(list, nullptr) << c.list;
        EXPECT_EQ(AM_View_OptionLists::valueOf(*list, c.text), c.value) << c.list << " " << c.text;
    }
    EXPECT_EQ(AM_View_OptionLists::find("no such list"), nullptr);
    // Through a property record: a text the list does not have gives the default.
    TestViewHost host;
    AM_View_Header header(&host, {0, 0, 100, 16});
    // One header takes all four texts in turn, so the stored value should go 1, 0, 1, 0. The
    // second and fourth steps show that an unknown text or a number out of range resets the value
    // to the default and doesn't leave the earlier 1 in place.
    for (const auto& [text, expected] : {std::pair{"undeline", 1}, {"underline", 0}, {"1", 1}, {"5", 0}}) {
        AM_View_Property::Property_string(&header, "render style", text);
        // getPropertyList fills an array supplied by the caller, so it needs room for
        // kMaxProperties records. The check below expects "render style" at index 1; a record put
        // in front of it in the header's list means changing that index.
        AM_View_PropertyInfo records[kMaxProperties];
        header.getPropertyList(records);
        EXPECT_EQ(*static_cast<int32_t*>(records[1].value), expected) << text;
    }
}

TEST(TextInput, ShowsThePlaceholderInItsColourAndElidesOrWrapsTheText) {
    TestViewHost host;
    AM_Colour text(nullptr, "text", 0xFFFFFFFFu);
    AM_Colour notSet(nullptr, "not set", 0x808080FFu);
    AM_Colour disabled(nullptr, "disabled", 0x404040FFu);
    AM_View_TextInput field(&host, {0, 0, 60, 16});
    // Slot 2 is the normal text, 3 the disabled text and 4 the placeholder. A disabled field with
    // a placeholder has a further slot of its own, left empty here, and then falls back to slot 2
    // and not to 3 or 4.
    field.setColour(&text, 2);
    field.setColour(&notSet, 4);
    field.setColour(&disabled, 3);
    field.setFontSize(10);
    field.setPlaceholder("Search");
    TextJournalContext context;
    field.draw(&context);
    EXPECT_EQ(context.drawn.back(), "Search");
    EXPECT_EQ(field.textColour(), &notSet) << "an empty text with a placeholder";
    field.setMouseEnabled(false);
    EXPECT_EQ(field.textColour(), &text) << "no \"Text not set & disabled\" colour: the text's own";
    field.setMouseEnabled(true);

    // 60 pixels hold 9 characters of 6; the left truncation keeps the end.
    field.setText("abcdefghijklmnopqrstuvwxyz");
    // Once there is a text, the placeholder and its colour no longer count, although the
    // placeholder is still set.
    EXPECT_EQ(field.textColour(), &text);
    field.draw(&context);
    // No truncation has been set on this field so far, so eliding on the left is how a newly built
    // field behaves. That differs from the default in its property record, which the table test
    // below expects to be 0, "none".
    EXPECT_EQ(context.drawn.back().substr(0, 3), "...");
    EXPECT_EQ(context.drawn.back().substr(context.drawn.back().size() - 3), "xyz");
    field.setProperty("text truncation", 0, "none");
    field.draw(&context);
    EXPECT_EQ(context.drawn.back(), "abcdefghijklmnopqrstuvwxyz");

    // With this property on, the text goes through drawTextWrapped, the one call that records a
    // line height. For size 9 that is 1.5 x 9 = 13.5, cut to 13 and not rounded up to 14.
    field.setProperty("fitTextToRect", 0, "yes");
    field.setFontSize(9);
    field.draw(&context);
    EXPECT_FLOAT_EQ(context.wrappedLineHeight, 13) << "int(1.5 x 9)";
    // Both have to go: with just the text cleared, the field would draw the placeholder and the
    // count below would rise.
    field.clearText();
    field.clearPlaceholder();
    const std::size_t before = context.drawn.size();
    field.setProperty("fitTextToRect", 0, "no");
    field.draw(&context);
    EXPECT_EQ(context.drawn.size(), before) << "an empty text draws nothing";
}

TEST(TextInput, TheEndOfAnEditReachesTheDelegateAndTextsAreKeptBetweenWholeCharacters) {
    TestViewHost host;
    AM_View_TextInput field(&host, {0, 0, 60, 16});
    RecordingTextDelegate delegate;
    field.setDelegate(&delegate);
    field.setText("typed");
    // The number in the message tells how the edit ended: 0 commits and 1 cancels. The delegate
    // gets the field's own text in both cases, as the message carries no data.
    field.receiveMessage(nullptr, kMessageTextInputClosed, 0, nullptr);
    field.receiveMessage(nullptr, kMessageTextInputClosed, 1, nullptr);
    EXPECT_EQ(delegate.heard, (std::vector<std::string>{"typed committed", "typed cancelled"}));

    // 200 two-byte characters: the 256-byte room keeps 127 of them, never half of one.
    std::string long_;
    // Each character is two bytes, 400 in all. A room of 256 bytes leaves 255 beside the closing
    // zero, an odd number, so the last byte would be half a character. Dropping it gives 127 x 2 =
    // 254.
    for (int32_t i = 0; i < 200; ++i)
        long_ += "\xC3\xA9";
    field.setText(long_.c_str());
    EXPECT_EQ(std::strlen(field.getText()), 254u);
    // The placeholder's property is cut by bytes; a character cut in two goes whole.
    const std::string placeholder = std::string(62, 'p') + "\xC3\xA9";
    // The text is 62 + 2 = 64 bytes, so a cut just before the last byte leaves the first half of
    // the final character. propertyChanged, which the test calls itself after storing the text,
    // has to remove that half and leave the 62 letters.
    AM_View_Property::Property_string(&field, "empty string replace", placeholder.c_str());
    field.propertyChanged("empty string replace");
    EXPECT_EQ(std::string(field.getPlaceholder()), std::string(62, 'p'));
}

TEST(TextControls, LabeltextLinesSetTheFieldsTextAndTheHeadersTitle) {
    for (const char* type : {"TextInput", "Header"}) {
        FamilyRig rig(type, "10 10 100 16");
        ASSERT_NE(rig.control, nullptr) << type;
        EXPECT_EQ(std::string(rig.control->getTypeName()), type);
        // "Ctl" is the name the rig gives its control. The two-byte character in the value shows
        // that the setup reader passes the bytes through unchanged, and getText is called through
        // the base class so that one check serves both types.
        rig.read(std::string("PROPERTY control='Ctl' name='labeltext' id='0' value='Sect\xC3\xA9on'\n"));
        EXPECT_STREQ(rig.control->getText(), "Sect\xC3\xA9on") << type;
    }
}

TEST(Header, FoldsOnlyInItsTrianglesSquareAndMovesTheSectionsBelowInItsStack) {
    TestViewHost host;
    auto* stack = new AM_Layout::Stack(&host, {0, 0, 200, 300});
    host.root = stack;
    stack->setVisible(true, 0xFFFFFFFFu, false);
    auto* header = new AM_View_Header(&host, {0, 0, 200, 16});
    stack->addChildControl(header, 0xFFFFFFFFu, false);
    // The section is a child of the header and starts right under its 16 pixel bar, while the
    // control below is the header's sibling in the stack. Open, the header is 16 + 50 = 66 high,
    // and folded it is 16, so the sibling has to move by 50.
    auto* section = new TestControl(host, {0, 16, 200, 50}, nullptr, 0);
    header->addChildControl(section, 0xFFFFFFFFu, false);
    auto* below = new TestControl(host, {0, 66, 200, 20}, nullptr, 0);
    stack->addChildControl(below, 0xFFFFFFFFu, false);
    for (AM_ViewControl* c : {static_cast<AM_ViewControl*>(header), static_cast<AM_ViewControl*>(section),
                              static_cast<AM_ViewControl*>(below)})
        c->setVisible(true, 0xFFFFFFFFu, false);
    RecordingEnflateListener listener;
    header->setEnflateListener(&listener);
    TextJournalContext context;
    stack->layout(&context, nullptr);
    EXPECT_FLOAT_EQ(header->getBounds().height, 66) << "the bar and the section";
    EXPECT_FLOAT_EQ(below->getBounds().y, 66);

    struct Case {
        int32_t triangle;
        AM_Point press;
        bool folds;
    };
    // The square that folds is as wide as the bar is high. In a header 200 wide it covers x 0 to
    // 16 on the left or 184 to 200 on the right, so a press at 195 hits and one at 100 misses. The
    // press at y 30 lies below the bar.
    const Case cases[] = {
        {AM_View_Header::kTriangleNone, {8, 8}, false},   {AM_View_Header::kTriangleLeft, {8, 8}, true},
        {AM_View_Header::kTriangleLeft, {100, 8}, false}, {AM_View_Header::kTriangleLeft, {8, 30}, false},
        {AM_View_Header::kTriangleRight, {195, 2}, true}, {AM_View_Header::kTriangleRight, {8, 8}, false},
    };
    // The fold state carries over from case to case. The second case folds the header, the next
    // two leave it folded at height 16, and the fifth opens it again to 66. That is why the
    // listener hears exactly two changes, and why reordering the cases changes the expected list.
    for (const Case& c : cases) {
        header->setTrianglePosition(c.triangle);
        const bool before = header->isFolded();
        header->mouseDown(c.press, 0);
        EXPECT_EQ(header->isFolded(), c.folds ? !before : before) << c.triangle << " " << c.press.x;
        // The heights and positions are checked after a new layout pass, since that is what places
        // the section below.
        stack->layout(&context, nullptr);
        EXPECT_FLOAT_EQ(header->getBounds().height, header->isFolded() ? 16 : 66);
        EXPECT_FLOAT_EQ(below->getBounds().y, header->getBounds().height)
            << "the stack moved the section below";
    }
    EXPECT_EQ(listener.folds, (std::vector<bool>{true, false}));
    // The host's pointer is cleared first so that it doesn't refer to a deleted stack.
    host.root = nullptr;
    delete stack;
}

TEST(ValueDisplay, ShowsDecimalsOrSecondsAndRedrawsOnlyWhenTheValueChanged) {
    struct Case {
        const char* format;
        const char* decimals;
        float value;
        const char* text;
    };
    // In the seconds format a value below 1 is shown in milliseconds: 0.25 gives "250ms" and 2
    // gives "2s". The decimals apply after that step, so 0.5 with one decimal gives "500.0ms". An
    // unknown format falls back to the plain number. The last case shows that setProperty doesn't
    // take "1" as an index here: 0.25 comes out as "0" and not as "250ms".
    const Case cases[] = {
        {"Seconds", "0", 0.25f, "250ms"}, {"Seconds", "0", 2, "2s"}, {"Seconds", "1", 0.5f, "500.0ms"},
        {"None", "2", 0.5f, "0.50"},      {"nonsense", "0", 2, "2"}, {"1", "0", 0.25f, "0"},
    };
    TestViewHost host;
    for (const Case& c : cases) {
        AM_View_ValueDisplay readout(&host, {0, 0, 60, 16});
        readout.setProperty("Text Format", 0, c.format);
        readout.setProperty("Decimal Places", 0, c.decimals);
        EXPECT_EQ(readout.valueText(c.value), c.text) << c.format << " " << c.value;
    }

    ControlRig rig(
        {{"Cont", ParamKind::Continuous, 0, 100, 0.5f}, {"Meter", ParamKind::Display, 0, 1000, 0.5f}});
    auto* readout = new AM_View_ValueDisplay(&rig.host, {10, 10, 60, 16});
    rig.root->addChildControl(readout, 0xFFFFFFFFu, false);
    readout->setVisible(true, 0xFFFFFFFFu, false);
    const int32_t id = rig.parameter("Cont")->ParamID;
    // Guards the check that follows. If the default were 30 too, the readout could show 30 without
    // having asked the engine.
    ASSERT_NE(rig.parameter("Cont")->defaultValue, 30);
    rig.engine.setParameterValue(id, 30, false);
    readout->connectParameterPort(0, rig.parameter("Cont"));
    EXPECT_FALSE(readout->isTimerEnabled()) << "a continuous parameter's changes come through the bridge";
    EXPECT_FLOAT_EQ(readout->getShownValue(), 30) << "the engine's value from the start, before any tick";
    // The first call uses up the change to 30 made above. After the list is cleared, the second
    // call has nothing new to pass on, so any redraw it caused would be a needless one.
    rig.bridge.applyExternalChanges();
    rig.host.invalidated.clear();
    rig.bridge.applyExternalChanges();
    EXPECT_TRUE(rig.host.invalidated.empty()) << "an unchanged value draws nothing";
    rig.engine.setParameterValue(id, 75, false);
    rig.bridge.applyExternalChanges();
    EXPECT_FLOAT_EQ(readout->getShownValue(), 75);
    EXPECT_FALSE(rig.host.invalidated.empty());

    // A meter, which the signal processing writes without telling anyone, is polled on the timer.
    auto* meter = new AM_View_ValueDisplay(&rig.host, {10, 40, 60, 16});
    rig.root->addChildControl(meter, 0xFFFFFFFFu, false);
    meter->setVisible(true, 0xFFFFFFFFu, false);
    meter->connectParameterPort(0, rig.parameter("Meter"));
    EXPECT_TRUE(meter->isTimerEnabled());
    // The first tick lets the meter take up its starting value, which may cause a redraw. The list
    // is cleared after it, so the second tick is the one being tested.
    meter->timer();
    rig.host.invalidated.clear();
    meter->timer();
    EXPECT_TRUE(rig.host.invalidated.empty()) << "an unchanged value draws nothing";
    // This is the address of the engine's stored value. Writing through it skips
    // setParameterValue, so nothing is queued for the bridge, and the readout has to find the new
    // value by its own timer.
    auto* meterCell = static_cast<float*>(
        rig.engine.getParameterManager()->getParameterDestination(rig.parameter("Meter")->ParamID));
    ASSERT_NE(meterCell, nullptr);
    *meterCell = 250; // as the signal processing writes its meter
    rig.bridge.applyExternalChanges();
    EXPECT_NE(meter->getShownValue(), 250) << "the bridge shows no meter";
    meter->timer();
    EXPECT_FLOAT_EQ(meter->getShownValue(), 250);
    EXPECT_FALSE(rig.host.invalidated.empty());

    // The strip in slot 1 replaces the text and gets the value as a part of the range: 75 in 0 to
    // 100 gives 0.75.
    StripJournal strip;
    readout->setGraphic(&strip, 1);
    TextJournalContext context;
    readout->draw(&context);
    EXPECT_TRUE(context.drawn.empty()) << "a strip instead of text";
    EXPECT_EQ(strip.values, std::vector<float>{0.75f});
    // The strip is a local made after the rig, so it is destroyed first. Without this line the
    // readout would still point to it while the rig is taken down.
    readout->setGraphic(nullptr, 1);
}

namespace {

// Looks a record up by its exact name and returns null if the control has none. The result points
// into the caller's vector, so it is valid as long as that vector lives and isn't resized. Just
// the first count entries are compared, as the rest of the array wasn't filled in.
const AM_View_PropertyInfo* optionRecordOf(AM_ViewControl& control, const char* name,
                                           std::vector<AM_View_PropertyInfo>& records) {
    records.resize(kMaxProperties);
    const int32_t count = control.getPropertyList(records.data());
    for (int32_t i = 0; i < count; ++i)
        if (std::strcmp(records[i].name.text, name) == 0) return &records[i];
    return nullptr;
}

// Stores the text through the property and then lists the properties again to read what the
// control really holds. The -99 for a missing property can't be mistaken for an index or for the
// -1 of a failed search.
int32_t optionStoredValue(AM_ViewControl& control, const char* property, const char* text) {
    AM_View_Property::Property_string(&control, property, text);
    std::vector<AM_View_PropertyInfo> records;
    const AM_View_PropertyInfo* record = optionRecordOf(control, property, records);
    return record != nullptr ? *static_cast<const int32_t*>(record->value) : -99;
}

} // namespace

TEST(OptionLists, EveryListHoldsItsTextsByteForByteAndEndsWithAnEmptyText) {
    const std::vector<std::pair<const char*, std::vector<std::string>>> lists = {
        {"label truncation", {"none", "left"}},
        {"side", {"none", "left", "right"}},
        {"alignment", {"left", "center", "right"}},
        {"scroll type", {"vertical", "horizontal", "auto"}},
        {"line alignment", {"min", "center", "max"}},
        {"text format", {"None", "Seconds"}},
        {"line flow", {"none", "pairs"}},
        {"input truncation", {"none", "left"}},
        {"render style", {"none", "undeline"}},
        {"triangle position", {"none", "left", "right"}},
        {"orientation", {"vertical", "horizontal"}},
    };
    for (const auto& [name, texts] : lists) {
        const AM_View_OptionLists::List* list = AM_View_OptionLists::find(name);
        ASSERT_NE(list, nullptr) << name;
        // Stops the test on a wrong length, because the loop below uses the list's length to index
        // the expected texts.
        ASSERT_EQ(list->length, static_cast<int32_t>(texts.size())) << name;
        for (int32_t i = 0; i < list->length; ++i)
            EXPECT_EQ(list->texts[i].text, texts[static_cast<std::size_t>(i)]) << name;
        // The length leaves out the closing empty text, so this reads the entry right after the
        // last counted one. Code that walks the texts without knowing the length depends on it.
        EXPECT_STREQ(list->texts[list->length].text, "") << name << ": a search stops at the list's end";
        EXPECT_EQ(AM_View_OptionLists::texts(name), list->texts);
    }
}

TEST(OptionLists, ControlsOfferTheTableAndReadTextsOrNumbersWithinTheirRange) {
    TestViewHost host;
    const AM_Rect bounds{0, 0, 100, 40};
    using Make = std::function<AM_ViewControl*()>;
    // The property name and the list name are kept apart because they can differ: both the label
    // and the text input call theirs "text truncation" but use different lists. Each control is
    // built by a function, so it comes into being just when its case runs.
    struct Case {
        Make make;
        const char* property;
        const char* list;
        int32_t defaultValue;
        std::vector<std::pair<const char*, int32_t>> reads;
    };
    // The reads of a case run in order on one control, so many go from another value back to the
    // default. The spacer shows it best, as its default is 1: "min" stores 0, and then "3", one
    // past the last index, has to bring back 1. "-1" also gives the default and isn't stored as a
    // number. For the line flow, the empty text gives 0 and not 2, the index of the closing entry.
    const Case cases[] = {
        {[&] { return new AM_View_Label(&host, bounds); },
         "text truncation",
         "label truncation",
         0,
         {{"left", 1}, {"Left", 0}, {"1", 1}, {"2", 0}}},
        {[&] { return new AM_Layout::Spacer(&host, bounds); },
         "Line Align",
         "line alignment",
         1,
         {{"max", 2}, {"min", 0}, {"3", 1}, {"-1", 1}}},
        {[&] { return new AM_Layout::LineFlow(&host, bounds); },
         "line flow mode",
         "line flow",
         0,
         {{"1", 1}, {"2", 0}, {"pairs", 1}, {"", 0}}},
        {[&] { return new AM_Layout::Stack(&host, bounds); },
         "orientation",
         "orientation",
         0,
         {{"horizontal", 1}, {"auto", 0}}},
        {[&] { return new AM_View_PresetSelector(&host, bounds); },
         "ScrollType",
         "scroll type",
         0,
         {{"auto", 2}, {"horizontal", 1}, {"3", 0}}},
        {[&] { return new AM_View_ValueDisplay(&host, bounds); },
         "Text Format",
         "text format",
         0,
         {{"Seconds", 1}, {"None", 0}, {"seconds", 0}}},
        {[&] { return new AM_View_TextInput(&host, bounds); },
         "text truncation",
         "input truncation",
         0,
         {{"left", 1}, {"none", 0}}},
        {[&] { return new AM_View_Header(&host, bounds); },
         "render style",
         "render style",
         0,
         {{"undeline", 1}, {"underline", 0}}},
        {[&] { return new AM_View_Header(&host, bounds); },
         "triangle position",
         "triangle position",
         0,
         {{"right", 2}, {"3", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " / " + c.property);
        // The control is deleted at the end of each pass, before the host it was built with, which
        // is declared outside the loop.
        std::unique_ptr<AM_ViewControl> control(c.make());
        std::vector<AM_View_PropertyInfo> records;
        const AM_View_PropertyInfo* record = optionRecordOf(*control, c.property, records);
        ASSERT_NE(record, nullptr);
        const AM_View_OptionLists::List* list = AM_View_OptionLists::find(c.list);
        // Compares addresses, so a control with its own array of the same texts would fail. A
        // change to the shared table then reaches each of these controls.
        EXPECT_EQ(record->itemNames, list->texts) << "the table's texts, not a copy";
        EXPECT_EQ(record->min, 0);
        EXPECT_EQ(record->max, list->length - 1) << "the empty end is no value";
        EXPECT_EQ(record->defaultValue, c.defaultValue);
        // optionStoredValue fills a vector of its own, so these writes leave the records checked
        // above untouched.
        for (const auto& [text, expected] : c.reads)
            EXPECT_EQ(optionStoredValue(*control, c.property, text), expected) << "'" << text << "'";
    }
}
