// Setup scripts read into controls, colours and connections by a view manager.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "AM_View/draw/AM_Colour.h"
#include "support/LogCapture.h"
#include "support/ViewManRig.h"

namespace {

// Compares the four numbers exactly, which works because the expected values are whole numbers.
// The control is dereferenced without a check, so callers assert that it exists first.
bool boundsAre(const AM_ViewControl* control, AM_Rect expected) {
    const AM_Rect& b = control->getBounds();
    return b.x == expected.x && b.y == expected.y && b.width == expected.width && b.height == expected.height;
}

} // namespace

TEST(ViewManRead, PropertyValuesReadAsTheTokenizerCutsThem) {
    struct Case {
        const char* line;
        // Compared as a C string, so a value that was cut short must still end in a terminator.
        const char* caption; // what the text property holds afterwards
    };
    // An equals sign or a tab inside the quotes is turned into a space, so 'a=b' reads as "a b".
    // Two slashes end the line even within quotes, so 'x//y' leaves "x". Of the 26 letters in the
    // last row the caption keeps 15, A to O.
    const Case cases[] = {
        {"PROPERTY control='k' name='caption' value='a=b'", "a b"},
        {"PROPERTY control='k' name='caption' value='a\tb'", "a b"},
        {"PROPERTY control='k' name='caption' value='x//y'", "x"},
        {"PROPERTY control='k' name='caption' value='ab' // comment", "ab"},
        // An empty quoted value yields no token: the next attribute name becomes the value.
        {"PROPERTY control='k' name='caption' value='' id='0'", "id"},
        {"PROPERTY control='k' name='caption' value='ABCDEFGHIJKLMNOPQRSTUVWXYZ'", "ABCDEFGHIJKLMNO"},
    };
    for (const Case& c : cases) {
        // A new rig for each row, so a caption set by an earlier row cannot satisfy a later one.
        ViewManRig rig;
        // The control has to be created on an earlier line than the property, which looks it up by
        // name.
        rig.read(std::string("CONTROL type='ScriptKnob' name='k' parent='editRootControl'\n") + c.line);
        auto* knob = dynamic_cast<ScriptControl*>(rig.control("k"));
        ASSERT_NE(knob, nullptr) << c.line;
        EXPECT_STREQ(knob->caption, c.caption) << c.line;
    }
}

TEST(ViewManRead, BoundsAreSnappedOutwardAndMissingOnesTakeTheDefaultSize) {
    struct Case {
        const char* bounds;
        AM_Rect expected;
        bool crazy;
    };
    // The edges are rounded, not the sizes: left and top go down, right and bottom go up. In the
    // second row x runs from 10.5 to 110.5, which becomes 10 to 111 and so a width of 101. In the
    // third, -0.5 goes down to -1 and the right edge 1.5 up to 2, giving 3; y runs from 1.25 to
    // 3.25, which becomes 1 to 4, also 3.
    const Case cases[] = {
        {" bounds='0 0 600 5'", {0, 0, 600, 5}, false},
        {" bounds='10.5 20 100 100'", {10, 20, 101, 100}, true},
        {" bounds='-0.5 1.25 2 2'", {-1, 1, 3, 3}, true},
        {"", {0, 0, 48, 48}, false},
    };
    for (const Case& c : cases) {
        ViewManRig rig;
        LogCapture log;
        // Each bounds text brings its own leading space, so the empty one leaves the attribute out
        // altogether.
        rig.read(std::string("CONTROL type='Knob' name='k' parent='editRootControl'") + c.bounds);
        ASSERT_NE(rig.control("k"), nullptr) << c.bounds;
        EXPECT_TRUE(boundsAre(rig.control("k"), c.expected)) << c.bounds;
        // The message is expected just for the rows with fractions; whole numbers and the default
        // size must stay silent.
        EXPECT_EQ(log.contains("Crazy Bounds - k"), c.crazy) << c.bounds;
    }
}

TEST(ViewManRead, LinesThatAreNoStatementsDoNothing) {
    ViewManRig rig;
    const int32_t childrenBefore = rig.viewMan->getRootControl()->getNumChildren();
    // In order: a comment mark, a digit and a dot before the keyword, a blank line, a keyword in
    // lower case, a control without a type, and a type in the wrong case. Keywords and type names
    // are therefore case-sensitive.
    const std::string script = "# CONTROL type='Knob' name='a'\n"
                               "1CONTROL type='Knob' name='b'\n"
                               ".CONTROL type='Knob' name='c'\n"
                               "   \n"
                               "control type='Knob' name='d'\n"
                               "CONTROL name='e'\n"
                               "CONTROL type='knob' name='f'\n";
    // The result counts the bytes consumed, not the statements carried out, so a script without
    // effect still returns its full size.
    EXPECT_EQ(rig.read(script), static_cast<int32_t>(script.size()));
    EXPECT_EQ(rig.viewMan->getRootControl()->getNumChildren(), childrenBefore);
    EXPECT_EQ(rig.read(""), 0);
}

TEST(ViewManRead, AnOverlongLineKeepsItsFirst1023Bytes) {
    ViewManRig rig;
    const std::string head = "CONTROL type='Knob' parent='editRootControl' name='";
    // The head is 51 bytes long, so 1949 letters follow and the closing quote never comes. Of the
    // first 1023 bytes 972 are letters, far more than a name can hold.
    std::string line = head + std::string(2000 - head.size(), 'n');
    rig.read(line);
    // The name is cut to 31 characters anyway; what matters is that the line was read, without overrun.
    EXPECT_NE(rig.control(std::string(31, 'n').c_str()), nullptr);
}

TEST(ViewManRead, ParentsAreFoundFromTheLastControlOrTheWholeTree) {
    ViewManRig rig;
    LogCapture log;
    // B names the control read just before it. When D is read the last control is C, which is not
    // below A, so A has to be found through the tree. E names a parent that does not exist.
    rig.read("CONTROL type='Pane' name='A' parent='editRootControl'\n"
             "CONTROL type='Knob' name='B' parent='A'\n"
             "CONTROL type='Pane' name='C' parent='editRootControl'\n"
             "CONTROL type='Knob' name='D' parent='A'\n"
             "CONTROL type='Knob' name='E' parent='nowhere'\n");
    EXPECT_EQ(rig.control("B")->getParentControl(), rig.control("A"));
    EXPECT_EQ(rig.control("D")->getParentControl(), rig.control("A"));
    // A control whose parent is unknown is not dropped: it lands under the root control and the
    // log says so.
    EXPECT_EQ(rig.control("E")->getParentControl(), rig.viewMan->getRootControl());
    EXPECT_TRUE(log.contains("CONSISTENCY ERROR: Control E wants parent nowhere, but couldn't find it"));
}

TEST(ViewManRead, AColourNamedTwiceKeepsTheFirstObjectWithTheLastValue) {
    ViewManRig rig;
    rig.read("COLOUR name='skin' rgba='ff0000ff'\n");
    AM_Colour* first = rig.viewMan->getColour("skin");
    ASSERT_NE(first, nullptr);
    // The second 'skin' changes the existing colour. An rgba of '0' and a missing rgba each create
    // no colour at all.
    rig.read("COLOUR name='skin' rgba='00ff00ff' location='0.5'\n"
             "COLOUR name='ignored' rgba='0'\n"
             "COLOUR name='alsoIgnored'\n");
    // The address must stay the same because controls refer to a colour by pointer; a replacement
    // object would leave them with the old one.
    EXPECT_EQ(rig.viewMan->getColour("skin"), first);
    EXPECT_EQ(first->getRGBA32(), 0x00FF00FFu);
    EXPECT_FLOAT_EQ(first->getLocation(), 0.5f);
    EXPECT_EQ(rig.viewMan->getColour("ignored"), nullptr);
    EXPECT_EQ(rig.viewMan->getColour("alsoIgnored"), nullptr);
}

TEST(ViewManRead, PropertiesParametersAndListenersReachTheirControls) {
    ViewManRig rig;
    LogCapture log;
    // Order matters here: the colour and both controls come before the lines that name them.
    rig.read("COLOUR name='skin' rgba='ff0000ff'\n"
             "CONTROL type='ScriptKnob' name='k' parent='editRootControl'\n"
             "CONTROL type='ScriptKnob' name='m' parent='editRootControl'\n"
             "PROPERTY control='k' name='colours' id='0' value='skin'\n"
             "PROPERTY control='k' name='level' id='0' value='0.75'\n"
             "PROPERTY control='k' name='mystery' id='3' value='x'\n"
             "PARAMETER control='k' port='Value' module='Knobs' parameter='Cont' valuestring='percent'\n"
             "PARAMETER control='k' port='Nope' module='Knobs' parameter='Cont'\n"
             "PARAMETER control='m' port='Value' module='Knobs' parameter='Missing'\n"
             "LISTENER control='m' port='Follow' listento='k' extport='Other'\n");
    auto* k = dynamic_cast<ScriptControl*>(rig.control("k"));
    auto* m = dynamic_cast<ScriptControl*>(rig.control("m"));
    ASSERT_NE(k, nullptr);
    ASSERT_NE(m, nullptr);
    // The value of a 'colours' property is a colour's name, resolved to the view manager's own
    // object rather than a copy.
    EXPECT_EQ(k->getColour(0), rig.viewMan->getColour("skin"));
    EXPECT_FLOAT_EQ(k->level, 0.75f);
    // The control is told of 'level' and also of 'mystery', a name it has no field for, in script
    // order. 'colours' does not show up in this list.
    EXPECT_EQ(k->changed, "level;mystery;");
    // Port 0 still holds 'Cont' after the line with the unknown port 'Nope', which is logged and
    // changes nothing.
    ASSERT_NE(k->getParamInfo(0), nullptr);
    EXPECT_STREQ(k->getParamInfo(0)->shortName, "Cont");
    EXPECT_STREQ(k->getPortRecord(0)->valueToString->getName(), "percent");
    EXPECT_TRUE(log.contains("AM_ViewControl::connectParameter wrong port!"));
    EXPECT_TRUE(log.contains("AM_ViewControl::connectParameter no target -> 'Knobs' 'Missing'!!!"));
    // The port exists but the parameter does not, so the port stays unconnected.
    EXPECT_EQ(m->getParamInfo(0), nullptr);
    // The listener slot holds the very port record of k, where 'Other' is index 1 and 'Value'
    // index 0.
    EXPECT_EQ(m->getListener(0), k->getPortRecord(1));
}

TEST(ViewManRead, FixedControlsAreNeitherEditableNorWrittenBack) {
    ViewManRig rig;
    // The last argument decides whether the controls of this read can be edited; it holds for that
    // read alone, as the next line shows.
    rig.read("CONTROL type='Knob' name='fixed' parent='editRootControl'\n", false);
    rig.read("CONTROL type='Knob' name='mine' parent='editRootControl'\n", true);
    EXPECT_FALSE(rig.control("fixed")->isMutable());
    EXPECT_FALSE(rig.control("fixed")->isEditMode());
    EXPECT_TRUE(rig.control("mine")->isEditMode());
    const std::string written = rig.write();
    EXPECT_EQ(written.find("fixed"), std::string::npos);
    EXPECT_NE(written.find("name='mine'"), std::string::npos);
}

TEST(ViewManRead, ViewPropertiesSetTheInstanceCounterAndTheAuthor) {
    ViewManRig rig;
    rig.read("V_PROPERTY name='ObjectInstance' id='0' value='5000'\n"
             "V_PROPERTY name='Author' id='0' value='" +
             std::string(200, 'a') + "'\n");
    // The counter is raised before it is returned, so a stored 5000 yields 5001 first.
    EXPECT_EQ(rig.viewMan->nextUniqueId(), 5001);
    // Of the 200 letters 127 are kept.
    EXPECT_EQ(std::strlen(rig.viewMan->getAuthor()), 127u);
}

TEST(ViewManRead, AnInstanceCounterOutOfRangeIsRefused) {
    // The first value is the largest 32-bit signed integer, from which the next id would overflow;
    // the second is negative.
    for (const char* value : {"2147483647", "-5"}) {
        ViewManRig rig;
        const int32_t before = rig.viewMan->nextUniqueId();
        rig.read(std::string("V_PROPERTY name='ObjectInstance' id='0' value='") + value + "'\n");
        // Asking for an id advances the counter itself, so a refused value shows as exactly one
        // step on.
        EXPECT_EQ(rig.viewMan->nextUniqueId(), before + 1) << value;
    }
}

TEST(ViewManRead, InputsTheFuzzerFoundReadWithoutFault) {
    const std::filesystem::path folder =
        std::filesystem::path(WENDELGRAM_TEST_FIXTURES) / "fuzz" / "SetupScriptFuzz";
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // Binary mode keeps line ends as they are, so the size compared below is that of the
        // file's bytes.
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string script{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ViewManRig rig;
        EXPECT_EQ(rig.read(script), static_cast<int32_t>(script.size())) << entry.path();
        rig.viewMan->draw();
        ViewManRig again;
        const std::string written = rig.write();
        again.read(written);
        // The text written is compared with a second writing, not with the script, since lines
        // without effect are not written back. Reading and writing once more must change nothing.
        EXPECT_EQ(again.write(), written) << entry.path();
    }
}

TEST(ViewManRead, TwoEditorsReadWithoutDisturbingEachOther) {
    ViewManRig first;
    AM_ViewMan second(nullptr);
    second.initialize({0, 0, 100, 100});
    first.read("CONTROL type='Pane' name='A' parent='editRootControl'\n");
    const std::string other = "CONTROL type='Pane' name='Z' parent='editRootControl'\n";
    // Placed between two reads of the first editor: a last control shared by both would now be Z.
    second.readSetup(other.c_str(), static_cast<int32_t>(other.size()), true);
    // The first editor's last control is still A: a child naming A is placed without a tree search.
    first.read("PROPERTY control='A' name='x' value='1'\nCONTROL type='Knob' name='B' parent='A'\n");
    EXPECT_EQ(first.control("B")->getParentControl(), first.control("A"));
    EXPECT_EQ(AM_GuiObject::findByName(second.getRootControl(), "A"), nullptr);
}

// A name several controls share is found as the walk of the tree finds it: from the root the first in the
// tree's order (which a control added later into an earlier pane takes over), from the pane the reader is
// in that pane's own first, and a control renamed by the editor between two reads under its new name.
TEST(ViewManRead, ANameSeveralControlsShareFindsTheFirstFromWhereTheReaderIs) {
    ViewManRig rig;
    // The 'z' line brings the reader back to the root, from where A's k comes before B's and gets
    // 'fromRoot'. The property for m moves it into B, so the next k is B's own and 'onlyB' gives
    // way to 'fromB'.
    rig.read("CONTROL type='Pane' name='A' parent='editRootControl'\n"
             "CONTROL type='Pane' name='B' parent='editRootControl'\n"
             "CONTROL type='ScriptKnob' name='k' parent='B'\n"
             "CONTROL type='ScriptKnob' name='m' parent='B'\n"
             "PROPERTY control='k' name='caption' value='onlyB'\n"
             "CONTROL type='ScriptKnob' name='k' parent='A'\n"
             "CONTROL type='ScriptKnob' name='z' parent='editRootControl'\n"
             "PROPERTY control='k' name='caption' value='fromRoot'\n"
             "PROPERTY control='m' name='caption' value='m'\n"
             "PROPERTY control='k' name='caption' value='fromB'\n"
             "CONTROL type='ScriptKnob' name='n' parent='k'\n");
    auto* inA = dynamic_cast<ScriptControl*>(rig.control("A")->getFirstChildControl());
    auto* inB = dynamic_cast<ScriptControl*>(rig.control("B")->getFirstChildControl());
    ASSERT_NE(inA, nullptr);
    ASSERT_NE(inB, nullptr);
    EXPECT_STREQ(inA->caption, "fromRoot");
    EXPECT_STREQ(inB->caption, "fromB");
    EXPECT_EQ(rig.control("n")->getParentControl(), inB) << "the parent last reached, walking up";

    inA->setName("renamed");
    // The old name must no longer lead to A's control, so from the root k is now found in B.
    rig.read("PROPERTY control='renamed' name='caption' value='again'\n"
             "CONTROL type='ScriptKnob' name='z' parent='editRootControl'\n"
             "PROPERTY control='k' name='caption' value='B now'\n");
    EXPECT_STREQ(inA->caption, "again");
    EXPECT_STREQ(inB->caption, "B now");
}

// Colours, their elements and graphics named again keep their first object, wherever it lies in its chain.
TEST(ViewManRead, ColoursElementsAndGraphicsNamedAgainKeepTheirFirstObject) {
    ViewManRig rig;
    rig.read("COLOUR name='a' rgba='ff0000ff'\n"
             "COLOUR name='b' rgba='00ff00ff'\n"
             "COL_ELEMENT parent='a' name='a1' rgba='0000ffff'\n"
             "COLOUR name='c' rgba='ffffffff'\n"
             "GRAPHIC type='blur' name='g'\n"
             "GRAPHIC type='hsv' name='h'\n");
    AM_Colour* a1 = rig.viewMan->getColour("a1");
    AM_Graphic* g = rig.viewMan->getGraphic("g");
    ASSERT_NE(a1, nullptr);
    ASSERT_NE(g, nullptr);
    // a1 lies below 'a', yet naming it under 'c' or as a plain colour reaches the same object, and
    // the last value, abcdefff, stands. Graphic g was a blur and keeps its object although hsv is
    // asked for.
    rig.read("COL_ELEMENT parent='c' name='a1' rgba='123456ff'\n"
             "COLOUR name='a1' rgba='abcdefff'\n"
             "GRAPHIC type='hsv' name='g'\n"
             "COLOUR name='d' rgba='0f0f0fff'\n");
    EXPECT_EQ(rig.viewMan->getColour("a1"), a1);
    EXPECT_EQ(a1->getRGBA32(), 0xABCDEFFFu);
    EXPECT_EQ(rig.viewMan->getGraphic("g"), g);
    EXPECT_NE(rig.viewMan->getColour("d"), nullptr);
    const std::string written = rig.write();
    EXPECT_LT(written.find("name='c'"), written.find("name='d'")) << "appended at the end of the chain";
}
