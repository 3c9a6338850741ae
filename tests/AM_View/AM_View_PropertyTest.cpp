/*
 * Property records are looked up by name, set from text, cached per object and written out as
 * setup lines; these tests check the values that end up in the object's own fields. Knob hands out
 * records that point straight at its members, so a text sent through Property_string can be
 * checked on the member itself, and its request counter shows whether the cache asked again. The
 * Node tests then check the base object: name length, attributes passed through the tree, search
 * and dump.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AM_View/AM_GuiObject.h"
#include "AM_View/AM_View_Property.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

// findItemIndex gets this table without a length. The empty last entry is not an option: looking
// up an empty text gives -1, not 2.
const AM_Name32 kOffOn[] = {"Off", "On", ""};

// A GUI object with one property of each kind.
class Knob : public AM_GuiObject {
public:
    Knob() : AM_GuiObject(nullptr) {}
    // Fills the caller's array and returns the number of records written. The records hold
    // addresses of this object's members, so they are valid only while the object lives.
    int32_t getPropertyList(AM_View_PropertyInfo* list) override {
        ++listRequests;
        // After the target come minimum, maximum, default and step. With both limits 0 a float is
        // not limited: setting gain to 0.25 below stores 0.25.
        list[0] = {PropertyType::floatValue, "gain", nullptr, &gain, 0, 0, 0.5f, 0.01f};
        list[1] = {PropertyType::floatValue, "fine", nullptr, &fine, 0, 0, 0, 0.001f};
        list[2] = {PropertyType::integer, "mode", kOffOn, &mode, 0, 1, 0, 1};
        list[3] = {PropertyType::integer, "count", nullptr, &count, 0, 100, 3, 1};
        // The last value is the size of the target buffer. With 8 bytes, seven characters and the
        // terminating zero fit.
        list[4] = {PropertyType::text, "caption", nullptr, caption, 0, 0, 0, 0, sizeof(caption)};
        list[5] = {PropertyType::boolean, "shown", nullptr, &shown, 0, 1, 1, 1};
        return 6;
    }

    float gain = 0.5f;
    float fine = 0;
    int32_t mode = 0;
    int32_t count = 3;
    char caption[8] = "";
    bool shown = true;
    // Stays at 1 as long as the cached records are used, and goes up with each new fetch.
    int listRequests = 0;
};

TEST(AM_View_Property, SetsEachKindFromText) {
    Knob knob;
    struct Case {
        const char* property;
        const char* text;
        std::function<bool()> check;
    };
    // The cases run in this order on one Knob. Values alternate so that a set which does nothing
    // is noticed: mode goes 1, 0, 1, 0 and shown goes false, then true. The last case relies on
    // the 0.25 and 42 stored earlier.
    const Case cases[] = {
        {"gain", "0.25", [&] { return knob.gain == 0.25f; }},
        {"mode", "1", [&] { return knob.mode == 1; }},
        {"mode", "7", [&] { return knob.mode == 0; }}, // above max: the default
        {"mode", "On", [&] { return knob.mode == 1; }},
        {"mode", "huh", [&] { return knob.mode == 0; }}, // -1 is below min: the default
        {"count", "42", [&] { return knob.count == 42; }},
        {"shown", "yes", [&] { return !knob.shown; }},
        {"shown", "YES", [&] { return knob.shown; }},
        {"nosuch", "1", [&] { return knob.gain == 0.25f && knob.count == 42; }},
    };
    for (const Case& c : cases) {
        AM_View_Property::Property_string(&knob, c.property, c.text);
        EXPECT_TRUE(c.check()) << c.property << " = " << c.text;
    }
    EXPECT_EQ(knob.listRequests, 1) << "the records of one object are fetched once";
}

TEST(AM_View_Property, TextIsCutToItsBufferAndLogged) {
    Knob knob;
    LogCapture log;
    AM_View_Property::Property_string(&knob, "caption", "a caption far longer than eight bytes");
    EXPECT_STREQ(knob.caption, "a capti");
    // The logged text reaches "a caption", two characters more than the buffer kept, so it is
    // taken from the incoming text and not from the cut copy.
    EXPECT_TRUE(log.contains("AM_View_Property::Property_string caption - a caption"));
}

TEST(AM_View_Property, ADestroyedObjectIsForgottenByTheCache) {
    // A new object may be allocated where the last one lived; it must get its own records, never the old
    // ones that point into freed memory.
    auto first = std::make_unique<Knob>();
    AM_View_Property::Property_string(first.get(), "gain", "0.1");
    first.reset();
    // Whether the allocator gives out the same address again is not certain, so the attempt is
    // repeated.
    for (int i = 0; i < 20; ++i) {
        auto next = std::make_unique<Knob>();
        AM_View_Property::Property_string(next.get(), "count", "9");
        ASSERT_EQ(next->count, 9);
        // A count of 0 would mean that records of an earlier object were used for this one.
        ASSERT_EQ(next->listRequests, 1);
    }
}

// A name match wins; otherwise the whole text must be an integer that fits 32 bits. The number is
// not checked against the table, so 5 and -2 come back unchanged although there are two names.
// Range checks are left to the caller, as the mode "7" case above shows. Without a table only
// numbers are understood.
TEST(AM_View_Property, FindItemIndexTakesNamesThenWholeNumbers) {
    EXPECT_EQ(AM_View_Property::findItemIndex(kOffOn, "On"), 1);
    EXPECT_EQ(AM_View_Property::findItemIndex(kOffOn, "5"), 5);
    EXPECT_EQ(AM_View_Property::findItemIndex(kOffOn, "-2"), -2);
    EXPECT_EQ(AM_View_Property::findItemIndex(kOffOn, "5x"), -1);
    EXPECT_EQ(AM_View_Property::findItemIndex(kOffOn, ""), -1);
    EXPECT_EQ(AM_View_Property::findItemIndex(kOffOn, "99999999999"), -1);
    EXPECT_EQ(AM_View_Property::findItemIndex(nullptr, "3"), 3);
}

TEST(AM_View_Property, GraphicPropertiesWriteOnlyChangedValues) {
    TempFolder folder;
    const auto path = folder / "setup.txt";
    Knob knob;
    // These three members now differ from the defaults in their records, while gain, count and
    // shown still equal theirs and must be left out of the file.
    knob.fine = 0.125f;
    knob.mode = 1;
    std::strcpy(knob.caption, "Hi");
    LogCapture log;
    std::FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    AM_View_Property::outputGraphicProperties(file, &knob, "Dial", 4);
    std::fclose(file);
    std::string text(1024, '\0');
    file = std::fopen(path.c_str(), "r");
    text.resize(std::fread(text.data(), 1, text.size(), file));
    std::fclose(file);
    // Each entry begins with a line feed instead of ending with one. An option is written by its
    // name, "On" and not 1, which is a form Property_string reads back.
    EXPECT_EQ(text, "\nGR_PROPERTY graphic='Dial' name='fine' id='4' value='0.12500'"
                    "\nGR_PROPERTY graphic='Dial' name='mode' id='4' value='On'"
                    "\nGR_PROPERTY graphic='Dial' name='caption' id='4' value='Hi'");
    EXPECT_TRUE(log.contains("0 Dial Property gain"));
    // Without a file the call has to return quietly; reaching the end of the test is the check.
    AM_View_Property::outputGraphicProperties(nullptr, &knob, "Dial", 4);
}

TEST(AM_View_Property, AppendToTextBufferKeeps4094Characters) {
    std::vector<char> buffer(kTextBufferSize, '\0');
    // The vector was filled with zeros, so the 4090 characters are already terminated.
    std::memset(buffer.data(), 'x', 4090);
    // The result is the new total length, not the number of characters added: 4090 + 4 = 4094,
    // with the other six digits dropped. A full buffer then stays at 4094.
    EXPECT_EQ(appendToTextBuffer(buffer.data(), "0123456789"), 4094);
    EXPECT_EQ(std::string(buffer.data() + 4090), "0123");
    EXPECT_EQ(appendToTextBuffer(buffer.data(), "more"), 4094);
    std::vector<char> small(kTextBufferSize, '\0');
    EXPECT_EQ(appendToTextBuffer(small.data(), "ab"), 2);
    EXPECT_EQ(appendToTextBuffer(small.data(), "c"), 3);
    EXPECT_STREQ(small.data(), "abc");
}

// --- AM_GuiObject

class Node : public AM_GuiObject {
public:
    explicit Node(const char* text) : AM_GuiObject(nullptr) { setName(text); }
};

TEST(AM_GuiObject, NamesAreCutAt31Characters) {
    // Of the 40 characters 31 stay, so the name ends with the "0" that starts the fourth group of
    // ten.
    Node node("0123456789012345678901234567890123456789");
    EXPECT_STREQ(node.getName(), "0123456789012345678901234567890");
    EXPECT_EQ(node.getFlags(), 0x100400);
    EXPECT_EQ(node.getInstanceNumber(), 0);
}

TEST(AM_GuiObject, AttributesReachTheSubtreeAndSiblingsOnlyWhenAsked) {
    Node root("root");
    auto* control = new Node("control");
    auto* child = new Node("child");
    auto* grandChild = new Node("grandChild");
    auto* childSibling = new Node("childSibling");
    auto* sibling = new Node("sibling");
    // The tree: root holds control and sibling, control holds child and childSibling, and child
    // holds grandChild.
    root.add(control);
    control->add(child);
    child->add(grandChild);
    control->add(childSibling);
    root.add(sibling);

    // The first argument sets isListed, a true second one takes away both isMutable and
    // isEditable, and the third extends the call to the siblings.
    control->setAttributes(true, true, false);
    for (Node* n : {control, child, grandChild, childSibling})
        EXPECT_TRUE(n->isListed() && !n->isMutable() && !n->isEditable()) << n->getName();
    EXPECT_TRUE(sibling->isMutable());

    control->setAttributes(false, false, true);
    EXPECT_FALSE(sibling->isListed());
    EXPECT_TRUE(sibling->isMutable());
    EXPECT_EQ(AM_GuiObject::findByName(&root, "grandChild"), grandChild);
    EXPECT_EQ(AM_GuiObject::findByName(&root, "nobody"), nullptr);

    LogCapture log;
    // The dump goes down to grandChild and also along to the siblings of the node it starts from.
    control->dumpTree();
    EXPECT_TRUE(log.contains("control @ ") && log.contains("grandChild @ ") && log.contains("sibling @ "));
}

} // namespace
