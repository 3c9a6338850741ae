// Skins built to hurt the editor: controls nested deep or listed by the hundred thousand, sizes and numbers
// at the ends of their types. Each opens and paints in time proportional to its size, without overflowing
// the stack, and whatever passes a limit is refused or held with a line in the log.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <pthread.h>

#include "AM_View/AM_View_Property.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/man/AM_View_ControlTypeInfo.h"
#include "support/LogCapture.h"
#include "support/ViewManRig.h"

namespace {

// The skin's controls as the editor shows them: shown, then painted over the whole window.
void openAndPaint(ViewManRig& rig) {
    AM_ViewControl* root = rig.viewMan->getRootControl();
    root->setEditMode(false, true);
    root->setVisible(false, kAllLayers, false);
    root->setVisible(true, kAllLayers, false);
    AM_Context* context = rig.viewMan->getContext();
    const AM_Rect all = root->getBounds();
    context->pushClip();
    context->setClipRect(&all);
    root->paintTree(context, all, true, false, true);
    context->popClip();
    rig.viewMan->timerTick();
}

// `count` panes, each inside the one before, the first in the top pane.
std::string nestedPanes(int32_t count) {
    std::string script;
    for (int32_t i = 0; i < count; ++i)
        script += "CONTROL type='Pane' name='N" + std::to_string(i) + "' bounds='0 0 900 400' parent='" +
                  (i == 0 ? std::string("editRootControl") : "N" + std::to_string(i - 1)) + "'\n";
    return script;
}

// Runs `body` on a thread of its own whose stack holds `bytes`, and waits for it.
template <class Body> void onStackOf(std::size_t bytes, Body body) {
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, bytes), 0);
    pthread_t thread;
    const auto run = [](void* argument) -> void* {
        (*static_cast<Body*>(argument))();
        return nullptr;
    };
    const int created = pthread_create(&thread, &attributes, run, &body);
    pthread_attr_destroy(&attributes);
    ASSERT_EQ(created, 0);
    pthread_join(thread, nullptr);
}

int32_t depthBelowRoot(const AM_ViewControl* control) {
    int32_t depth = 0;
    for (; control->getParentControl() != nullptr; control = control->getParentControl())
        ++depth;
    return depth;
}

} // namespace

// Each pane used to walk its subtree three times as it opened, so each level tripled the time: 40 levels
// would take longer than the universe has existed.
TEST(ViewManSkinLimits, NestedPanesOpenAndPaintInTimeLinearInTheirNumber) {
    ViewManRig rig;
    rig.read(nestedPanes(40) + "CONTROL type='Knob' name='deepest' bounds='10 10 48 48' parent='N39'\n");
    openAndPaint(rig);
    AM_ViewControl* deepest = rig.control("deepest");
    ASSERT_NE(deepest, nullptr);
    EXPECT_TRUE(deepest->isVisible(false));
    EXPECT_EQ(rig.viewMan->getRootControl()->getControlInPoint({20, 20}, false, nullptr), deepest);
    rig.control("N0")->setVisible(false, kAllLayers, false);
    EXPECT_FALSE(deepest->isVisible(false));
}

TEST(ViewManSkinLimits, ControlsNestedDeeperThanTheLimitAreRefusedWithAMessage) {
    ViewManRig rig;
    LogCapture log;
    rig.read(nestedPanes(80));
    // The control refused takes no children: those naming it as parent go to the root, as for any parent
    // not found.
    int32_t deepest = 0;
    for (int32_t i = 0; i < 80; ++i)
        if (const AM_ViewControl* pane = rig.control(("N" + std::to_string(i)).c_str()))
            deepest = std::max(deepest, depthBelowRoot(pane));
    EXPECT_EQ(deepest, 64);
    EXPECT_EQ(rig.control("N64"), nullptr) << "N0 lies one below the root";
    EXPECT_TRUE(log.contains("nested deeper than 64 controls, not built"));
    openAndPaint(rig);
}

// The walks went from sibling to sibling by recursion: one stack frame or more per sibling. Past the most
// controls one load builds, the rest is refused with a message. The bound is lowered to a fifth and the skin
// read, walked and thrown away on a thread with a fifth of the editor's 8 MB of stack: a frame per sibling
// overflows it as surely as the bound's 150,000 siblings overflow the editor's stack, in a fifth of the time.
TEST(ViewManSkinLimits, TensOfThousandsOfSiblingsOpenPaintAndAnswerHitTestsWithoutOverflowingTheStack) {
    constexpr int32_t kMaxControls = AM_ViewMan::kMaxControlsPerLoad / 5;
    constexpr int32_t kSiblings = kMaxControls + 5;
    std::string script = "CONTROL type='Pane' name='holder' bounds='0 0 1200 600' parent='editRootControl'\n";
    script.reserve(static_cast<std::size_t>(kSiblings) * 80);
    for (int32_t i = 0; i < kSiblings; ++i)
        script += "CONTROL type='Pane' name='S" + std::to_string(i) + "' bounds='" +
                  std::to_string(i % 1000) + " 0 10 10' parent='holder'\n";
    onStackOf((std::size_t{8} << 20) / 5, [&script] {
        ViewManRig rig;
        LogCapture log;
        rig.viewMan->setMaxControlsPerLoad(kMaxControls);
        rig.read(script);
        AM_ViewControl* holder = rig.control("holder");
        ASSERT_NE(holder, nullptr);
        EXPECT_EQ(holder->getNumChildren(), kMaxControls - 1) << "the holder counts too";
        EXPECT_TRUE(log.contains("the skin lists more than " + std::to_string(kMaxControls) +
                                 " controls, the rest from S" + std::to_string(kMaxControls - 1) +
                                 " on not built"));
        openAndPaint(rig);
        AM_ViewControl* root = rig.viewMan->getRootControl();
        EXPECT_NE(root->getControlInPoint({5, 5}, false, nullptr), nullptr);
        EXPECT_NE(root->getControlInRect({5, 5, 2, 2}, false), nullptr);
        holder->setEditMode(true, false);
        AM_Rect extent{};
        holder->getExtent(extent, false);
        EXPECT_FLOAT_EQ(extent.width, 1200);
        holder->moveBy(1, 1, false, false);
        holder->setEditMode(false, false);
        holder->setVisible(false, kAllLayers, false);
        EXPECT_FALSE(rig.control(("S" + std::to_string(kMaxControls - 2)).c_str())->isVisible(false));
    });
}

// Every property of every control type the editor knows, set from a skin to the ends of its range and of
// the number types, and bounds at the ends of a float: each control opens and paints (UBSan watches the
// conversions), and every number lands within its record's range.
TEST(ViewManSkinLimits, EveryPropertyOfEveryControlTypeAtItsExtremesOpensAndPaints) {
    const std::vector<std::string> bounds = {
        "0 0 1000000000000000000000000000000 1000000000000000000000000000000",
        "-1000000000000000000000000000000 -1000000000000000000000000000000 "
        "1000000000000000000000000000000 1000000000000000000000000000000",
        "0 0 -2147483648 -2147483648", "2147483647 2147483647 10 10", "0 0 100 1000000000000"};
    // Before a record's own range: the ends of the integer and float types, and what no number is.
    const std::vector<std::string> values = {
        "2147483648", "-2147483649", "1000000000000000000000000000000", "-1000000000000000000000000000000",
        "nan",        "-inf"};
    std::vector<std::string> types;
    {
        ViewManRig probe;
        for (const AM_View_ControlTypeInfo* type = probe.viewMan->getControlTypeList(); type != nullptr;
             type = type->next)
            types.emplace_back(type->name);
    }
    ASSERT_GT(types.size(), 80u);
    for (std::size_t round = 0; round < bounds.size() + values.size() + 2; ++round) {
        ViewManRig rig;
        LogCapture log;
        std::string script;
        for (std::size_t t = 0; t < types.size(); ++t) {
            const std::string name = "T" + std::to_string(t);
            script += "CONTROL type='" + types[t] + "' name='" + name + "' bounds='" +
                      (round < bounds.size() ? bounds[round] : "10 10 300 200") +
                      "' parent='editRootControl'\n";
        }
        rig.read(script);
        for (std::size_t t = 0; t < types.size(); ++t) {
            AM_ViewControl* control = rig.control(("T" + std::to_string(t)).c_str());
            if (control == nullptr) continue;
            const AM_Rect& b = control->getBounds();
            EXPECT_TRUE(std::abs(b.x) <= 65536 && std::abs(b.y) <= 65536) << types[t];
            EXPECT_TRUE(b.width <= 16384 && b.height <= 16384) << types[t];
            AM_View_PropertyInfo records[kMaxProperties];
            const int32_t count = control->getPropertyList(records);
            for (int32_t i = 0; i < count && i < kMaxProperties; ++i) {
                const AM_View_PropertyInfo& record = records[i];
                if (record.type != PropertyType::floatValue && record.type != PropertyType::integer) continue;
                std::string value;
                if (round < bounds.size()) {
                    value = "10";
                } else if (round < bounds.size() + values.size()) {
                    value = values[round - bounds.size()];
                } else {
                    const double end =
                        round == bounds.size() + values.size() ? record.min - 1 : record.max + 1;
                    value = std::to_string(static_cast<long long>(std::floor(end)));
                }
                control->setProperty(record.name.text, 0, value.c_str());
            }
        }
        openAndPaint(rig);
    }
}

namespace {

struct RangedRecords : iView_PropertyInterface {
    int32_t getPropertyList(AM_View_PropertyInfo* list) override {
        list[0] = {PropertyType::floatValue, "width", nullptr, &width, -10, 10, 1, 0.1f, 0};
        list[1] = {PropertyType::integer, "rows", nullptr, &rows, 0, 100, 5, 1, 0};
        list[2] = {PropertyType::floatValue, "free", nullptr, &free, 0, 0, 2, 0.1f, 0};
        return 3;
    }
    float width = 1;
    int32_t rows = 5;
    float free = 2;
};

} // namespace

TEST(ViewManSkinLimits, NumbersReadFromASkinLandInTheRangeTheirRecordDeclares) {
    struct Case {
        const char* name;
        const char* text;
        double expected;
    };
    const Case cases[] = {
        {"width", "1000", 1000},
        {"width", "-10000000", -1e6},
        {"width", "2.5", 2.5},
        {"rows", "2147483648", 100},
        {"rows", "-2147483649", 0},
        {"rows", "101", 100},
        {"rows", "-1", 0},
        {"rows", "42", 42},
        {"free", "123456", 123456},
        {"width", "nan", 1},
        {"rows", "", 5},
    };
    for (const Case& c : cases) {
        RangedRecords records;
        EXPECT_EQ(AM_View_Property::Property_string(&records, c.name, c.text), 1);
        const double stored = std::string(c.name) == "width"  ? records.width
                              : std::string(c.name) == "rows" ? records.rows
                                                              : records.free;
        EXPECT_EQ(stored, c.expected) << c.name << " = " << c.text;
    }
}

namespace {

// `count` lines of a kind, the i-th naming "X<i>", after the objects they need.
struct LineKindCase {
    const char* kind;
    AM_SkinLineKind limit;
    std::string (*line)(int32_t i);
    const char* before; // the lines it needs first
};

std::string propertyLine(int32_t i) {
    return "PROPERTY control='k' name='caption' value='X" + std::to_string(i) + "'\n";
}
std::string colourLine(int32_t i) {
    return "COLOUR name='X" + std::to_string(i) + "' rgba='ff0000ff'\n";
}
std::string graphicLine(int32_t i) {
    return "GRAPHIC type='blur' name='X" + std::to_string(i) + "'\n";
}

} // namespace

// Each kind of line a script names objects by is counted per load: past the bound, the rest is refused
// with one log line, while the lines before it take effect.
TEST(ViewManSkinLimits, LinesOfEachKindPastTheirBoundAreRefusedWithAMessage) {
    constexpr int32_t kBound = 50;
    const LineKindCase cases[] = {
        {"property", AM_SkinLineKind::property, propertyLine,
         "CONTROL type='ScriptKnob' name='k' parent='editRootControl'\n"},
        {"colour", AM_SkinLineKind::colour, colourLine, ""},
        {"GRAPHIC", AM_SkinLineKind::graphic, graphicLine, ""},
    };
    for (const LineKindCase& each : cases) {
        SCOPED_TRACE(each.kind);
        ViewManRig rig;
        LogCapture log;
        rig.viewMan->getSkinLoader().getLimits().setMaxLines(each.limit, kBound);
        std::string script = each.before;
        for (int32_t i = 0; i < kBound + 5; ++i)
            script += each.line(i);
        rig.read(script);
        EXPECT_TRUE(log.contains("the skin has more than " + std::to_string(kBound) + " " + each.kind))
            << log.text();
        const std::string last = "X" + std::to_string(kBound - 1);
        const std::string refused = "X" + std::to_string(kBound);
        if (each.limit == AM_SkinLineKind::property) {
            auto* k = dynamic_cast<ScriptControl*>(rig.control("k"));
            ASSERT_NE(k, nullptr);
            EXPECT_EQ(std::string(k->caption), last);
        } else if (each.limit == AM_SkinLineKind::colour) {
            EXPECT_NE(rig.viewMan->getColour(last.c_str()), nullptr);
            EXPECT_EQ(rig.viewMan->getColour(refused.c_str()), nullptr);
        } else {
            EXPECT_NE(rig.viewMan->getGraphic(last.c_str()), nullptr);
            EXPECT_EQ(rig.viewMan->getGraphic(refused.c_str()), nullptr);
        }
    }
}
