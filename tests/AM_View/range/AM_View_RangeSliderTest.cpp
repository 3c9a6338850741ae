// The range slider over a real engine with test clients: drags by handle and bar (limits, the glue
// distance, ties, fine mode) in both orientations, the wheel, zoom and scroll, the parameters of ports 0
// and 1, the full-range toggle, the animated slide, client slots and reports, either side destroyed, an
// axis too short for values, and the clients menu and setup lines.
#include "AM_View/range/AM_View_RangeSlider.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/ControlFamiliesRig.h"
#include "support/LogCapture.h"
#include "support/RangeClients.h"
#include "support/WrittenText.h"

namespace {

using RangePair = std::pair<float, float>;

// The slider at 20, 20, 24 x 112 (vertical) or 112 x 24: with triangles of 6 the axis is 100 pixels
// long, so that over a full range of 100 a pixel is one value.
struct RangeRig {
    explicit RangeRig(bool vertical = true) : rig("RangeSlider", vertical ? "20 20 24 112" : "20 20 112 24") {
        slider = dynamic_cast<AM_View_RangeSlider*>(rig.control);
        if (!vertical) slider->setProperty("Vertical", 0, "NO");
    }
    RangeTestClient* client(const char* name, float maximum = 100, float minimum = 0) {
        RangeTestClient* c = RangeTestClient::add(rig.viewMan->getRootControl(), name, maximum, minimum);
        slider->connectClient(c, true);
        return c;
    }
    // The window point of `value` along the axis, across the middle of the slider.
    AM_Point at(float value) const {
        return slider->isVertical() ? AM_Point{32, 126 - value} : AM_Point{26 + value, 32};
    }
    RangePair range() const { return {slider->getStoredLow(), slider->getStoredHigh()}; }

    FamilyRig rig;
    AM_View_RangeSlider* slider = nullptr;
};

void expectRange(const RangePair& actual, const RangePair& expected, const std::string& label) {
    EXPECT_NEAR(actual.first, expected.first, 1e-3) << label;
    EXPECT_NEAR(actual.second, expected.second, 1e-3) << label;
}

} // namespace

TEST(RangeSlider, DragsMoveTheNearerHandleOrTheBarWithinTheLimits) {
    // Range [20, 40] of 100 with a minimum span of 10: a pixel moves a handle by (100 - 10) / 100. In
    // vertical mode the low handle's centre lies 3 pixels below its value, the high handle's 3 above;
    // horizontally 3 left and 3 right.
    const struct {
        const char* label;
        bool vertical;
        bool dragMiddle;
        float press; // value position, plus the handle offset in pixels below
        float offset;
        float move; // pixels towards larger values
        uint32_t modifiers;
        int32_t part;
        RangePair expected;
    } cases[] = {
        {"low past high stops at high - minimumSpan", true, false, 20, -3, 50, 0, 1, {30, 40}},
        {"high past low stops at low + minimumSpan", true, false, 40, 3, -50, 0, 2, {20, 30}},
        {"low below the bottom stops at 0", true, false, 20, -3, -50, 0, 1, {0, 40}},
        {"high above the top stops at 100", true, false, 40, 3, 80, 0, 2, {20, 100}},
        {"Shift is 100 times finer", true, false, 20, -3, 10, 1, 1, {20.09f, 40}},
        {"the bar moves both, up to the top", true, true, 30, 0, 70, 0, 0, {80, 100}},
        {"the bar moves both, down to the bottom", true, true, 30, 0, -70, 0, 0, {0, 20}},
        {"beyond the glue distance nothing moves", true, false, 70, 0, 20, 0, 3, {20, 40}},
        {"horizontal: low past high", false, false, 20, -3, 50, 0, 1, {30, 40}},
        {"horizontal: high to the left", false, false, 40, 3, -5, 0, 2, {20, 35.5f}},
        {"horizontal: the bar", false, true, 30, 0, -12, 0, 0, {9.2f, 29.2f}},
    };
    for (const auto& c : cases) {
        RangeRig r(c.vertical);
        RangeTestClient* client = r.client("Curve", 100, 10);
        if (c.dragMiddle) r.slider->setProperty("Drag Middle", 0, "YES");
        r.slider->setRange(20, 40, nullptr);
        AM_Point from = r.at(c.press);
        (c.vertical ? from.y : from.x) += c.vertical ? -c.offset : c.offset;
        AM_Point to = from;
        (c.vertical ? to.y : to.x) += c.vertical ? -c.move : c.move;
        r.rig.press(from, c.modifiers);
        EXPECT_EQ(r.slider->getDragPart(), c.part) << c.label;
        r.rig.drag(to);
        r.rig.release(to);
        expectRange(r.range(), c.expected, c.label);
        if (c.part != 3) expectRange(client->shown.back(), c.expected, std::string(c.label) + " (client)");
    }
}

TEST(RangeSlider, TheNearerHandleWinsAndATieGoesToTheLowOne) {
    RangeRig r;
    r.slider->setRange(50, 50, nullptr);
    // Both handles' centres lie 3 pixels from the value's position: a press there is a tie.
    r.rig.press(r.at(50));
    EXPECT_EQ(r.slider->getDragPart(), AM_View_RangeSlider::kPartLow);
    r.rig.release(r.at(50));
    r.rig.press(r.at(52));
    EXPECT_EQ(r.slider->getDragPart(), AM_View_RangeSlider::kPartHigh);
    r.rig.release(r.at(52));
}

TEST(RangeSlider, TheWheelMovesTheRangeAndIsMovedBackAtTheEnds) {
    const struct {
        RangePair from;
        int32_t steps;
        uint32_t modifiers;
        RangePair expected;
    } cases[] = {
        {{90, 100}, 10, 0, {90, 100}}, // asks for [100, 110]
        {{20, 40}, 10, 0, {30, 50}},
        {{5, 25}, -10, 0, {0, 20}},
        {{20, 40}, -10, 1, {19.9f, 39.9f}},
    };
    for (const auto& c : cases) {
        RangeRig r;
        RangeTestClient* client = r.client("Curve");
        r.slider->setRange(c.from.first, c.from.second, nullptr);
        client->shown.clear();
        r.rig.wheel(r.at(50), c.steps, c.modifiers);
        expectRange(r.range(), c.expected, std::to_string(c.steps));
        ASSERT_EQ(client->shown.size(), 1u);
        expectRange(client->shown.back(), c.expected, "told");
    }
}

TEST(RangeSlider, ZoomAndScrollArePublishedOnlyForANonEmptyRange) {
    const struct {
        RangePair range;
        float zoom;
        float scroll;
    } cases[] = {
        {{0, 100}, 0, 0},
        {{0, 25}, 2, 0},
        {{75, 100}, 2, 1},
        {{37.5f, 62.5f}, 2, 0.5f},
        {{50, 50.000001f}, 13.29f, 0.5f}, // the span counts as 0.0001 of the range
    };
    for (const auto& c : cases) {
        RangeRig r;
        r.client("Curve");
        r.rig.connect(AM_View_RangeSlider::kPortZoom, "Mid");
        r.rig.connect(AM_View_RangeSlider::kPortScroll, "Unit");
        r.slider->setRange(c.range.first, c.range.second, nullptr);
        r.slider->publishZoomAndScroll();
        EXPECT_NEAR(r.rig.value("Mid"), c.zoom, 0.01) << c.range.first << " " << c.range.second;
        EXPECT_NEAR(r.rig.value("Unit"), c.scroll, 0.01) << c.range.first << " " << c.range.second;
    }
    // A client whose extent is empty: nothing is published (no logarithm of 0, no division by it).
    for (const float maximum : {0.0f, -5.0f}) {
        RangeRig r;
        r.client("Empty", maximum);
        r.rig.connect(AM_View_RangeSlider::kPortZoom, "Mid");
        r.rig.connect(AM_View_RangeSlider::kPortScroll, "Unit");
        r.rig.set("Mid", 77);
        r.rig.wheel(r.at(50), 3);
        r.slider->publishZoomAndScroll();
        EXPECT_FLOAT_EQ(r.rig.value("Mid"), 77);
        EXPECT_FLOAT_EQ(r.rig.value("Unit"), 0.5f);
        EXPECT_FLOAT_EQ(r.slider->getLowNormalised(), 0);
        EXPECT_FLOAT_EQ(r.slider->getHighNormalised(), 0);
    }
}

TEST(RangeSlider, WithParametersOnPortsZeroAndOneARequestOutsideTheirLimitsIsIgnored) {
    RangeRig r;
    RangeTestClient* client = r.client("Curve", 150);
    r.rig.connect(AM_View_RangeSlider::kPortLow, "Hundred"); // 0..100
    r.rig.connect(AM_View_RangeSlider::kPortHigh, "Mid");    // 0..150
    r.slider->setRange(10, 120, nullptr);
    EXPECT_FLOAT_EQ(r.rig.value("Hundred"), 10);
    EXPECT_FLOAT_EQ(r.rig.value("Mid"), 120);
    EXPECT_FLOAT_EQ(r.slider->getLow(), 10);
    EXPECT_NEAR(r.slider->getHighNormalised(), 0.8f, 1e-5);
    client->shown.clear();
    for (const RangePair& outside : {RangePair{-5, 50}, RangePair{10, 160}}) {
        r.slider->setRange(outside.first, outside.second, nullptr);
        EXPECT_FLOAT_EQ(r.rig.value("Hundred"), 10);
        EXPECT_FLOAT_EQ(r.rig.value("Mid"), 120);
    }
    EXPECT_TRUE(client->shown.empty());
    // A drag goes to the ports as well.
    // The handles sit where the parameters' values lie within their own limits: low at 0.1, its centre at
    // y 119; 20 pixels up move it by 20 % of the full range of 150.
    r.rig.press({32, 119});
    EXPECT_EQ(r.slider->getDragPart(), AM_View_RangeSlider::kPartLow);
    r.rig.drag({32, 99});
    r.rig.release({32, 99});
    EXPECT_NEAR(r.rig.value("Hundred"), 40, 0.01);
}

TEST(RangeSlider, DoubleClicksInsideTheBarToggleBetweenTheFullAndThePreviousRange) {
    RangeRig r;
    RangeTestClient* client = r.client("Curve");
    r.slider->setRange(20, 40, nullptr);
    AM_Point first = r.at(30);
    r.rig.viewMan->handleDoubleClick(first, 0);
    expectRange(r.range(), {0, 100}, "full");
    expectRange(client->shown.back(), {0, 100}, "full, told");
    AM_Point again = r.at(30);
    r.rig.viewMan->handleDoubleClick(again, 0);
    expectRange(r.range(), {20, 40}, "back");
}

TEST(RangeSlider, TheWheelAndAClickOutsideTheBarForgetTheRangeToGoBackTo) {
    for (const bool byWheel : {true, false}) {
        RangeRig r;
        r.client("Curve");
        r.slider->setRange(20, 40, nullptr);
        AM_Point inside = r.at(30);
        r.rig.viewMan->handleDoubleClick(inside, 0);
        expectRange(r.range(), {0, 100}, "full");
        if (byWheel) {
            r.rig.wheel(r.at(50), 1);
            r.slider->setRange(50, 60, nullptr);
        } else {
            r.slider->setRange(50, 60, nullptr);
            r.rig.press(r.at(10));
            r.rig.release(r.at(10));
        }
        AM_Point bar = r.at(55);
        r.rig.viewMan->handleDoubleClick(bar, 0);
        expectRange(r.range(), {0, 100}, byWheel ? "forgotten by the wheel" : "forgotten by the click");
    }
}

TEST(RangeSlider, AClickBesideASlidableRangeSlidesItInTicksAndLandsExactly) {
    const struct {
        RangePair from;
        float click;
        RangePair target;
        int32_t ticks;
    } cases[] = {
        {{20, 40}, 80, {40, 60}, 7},  // above: +20 in steps of 3.2
        {{20, 40}, 2, {0, 20}, 7},    // below: -20
        {{70, 90}, 98, {80, 100}, 4}, // the target stops at the top
    };
    for (const auto& c : cases) {
        RangeRig r;
        RangeTestClient* client = r.client("Curve");
        r.slider->setProperty("Slidable", 0, "YES");
        r.slider->setProperty("Glue Distance", 0, "3");
        r.slider->setRange(c.from.first, c.from.second, nullptr);
        r.rig.press(r.at(c.click));
        r.rig.release(r.at(c.click));
        EXPECT_TRUE(r.slider->isSliding());
        r.rig.tick();
        const float direction = c.target.second > c.from.second ? 1.0f : -1.0f;
        expectRange(r.range(), {c.from.first + direction * 3.2f, c.from.second + direction * 3.2f},
                    "first tick");
        r.rig.tick(c.ticks - 2);
        EXPECT_TRUE(r.slider->isSliding()) << c.click;
        r.rig.tick();
        EXPECT_FALSE(r.slider->isSliding()) << c.click;
        EXPECT_EQ(r.range(), c.target) << c.click;
        EXPECT_EQ(client->shown.back(), c.target);
        r.rig.tick(3);
        EXPECT_EQ(r.range(), c.target);
    }
    // A double click while it slides centres the range on the point.
    RangeRig r;
    r.client("Curve");
    r.slider->setProperty("Slidable", 0, "YES");
    r.slider->setRange(20, 40, nullptr);
    r.rig.press(r.at(80));
    r.rig.release(r.at(80));
    AM_Point point = r.at(80);
    r.rig.viewMan->handleDoubleClick(point, 0);
    EXPECT_FALSE(r.slider->isSliding());
    expectRange(r.range(), {70, 90}, "centred");
}

TEST(RangeSlider, AClientsReportReachesTheOtherClientsAndANinthStaysUnconnected) {
    RangeRig r;
    RangeTestClient* first = r.client("First");
    RangeTestClient* second = r.client("Second");
    first->shown.clear();
    second->shown.clear();
    // The reporting client's extent is read again first.
    first->maximum = 200;
    first->report(10, 130);
    EXPECT_FLOAT_EQ(r.slider->getHighestHigh(), 200);
    expectRange(r.range(), {10, 130}, "report");
    EXPECT_TRUE(first->shown.empty());
    ASSERT_EQ(second->shown.size(), 1u);
    expectRange(second->shown.back(), {10, 130}, "the other client");

    std::vector<RangeTestClient*> more;
    for (int32_t i = 0; i < 7; ++i)
        more.push_back(r.client(("More" + std::to_string(i)).c_str()));
    EXPECT_EQ(more[5]->getRangeSlider(), r.slider);
    EXPECT_EQ(more[6]->getRangeSlider(), nullptr);
    EXPECT_FALSE(r.slider->isConnected(more[6]));

    // A client connected to a second slider leaves the first.
    r.rig.read("CONTROL type='RangeSlider' name='Other' bounds='60 20 24 112' parent='editRootControl'\n");
    auto* other = dynamic_cast<AM_View_RangeSlider*>(
        AM_GuiObject::findByName(r.rig.viewMan->getRootControl(), "Other"));
    ASSERT_NE(other, nullptr);
    other->connectClient(second, true);
    EXPECT_EQ(second->getRangeSlider(), other);
    EXPECT_FALSE(r.slider->isConnected(second));
    r.slider->connectClient(more[6], true);
    EXPECT_TRUE(r.slider->isConnected(more[6]));
}

TEST(RangeSlider, DestroyingEitherSideLeavesTheOtherWithoutAReference) {
    {
        RangeRig r;
        RangeTestClient* client = r.client("Curve");
        client->detach();
        delete client;
        EXPECT_EQ(r.slider->getClient(0), nullptr);
        r.slider->setRange(10, 20, nullptr); // would tell the freed client
        r.rig.wheel(r.at(15), 2);
    }
    RangeRig r;
    RangeTestClient* client = r.client("Curve");
    r.slider->detach();
    delete r.slider;
    EXPECT_EQ(client->getRangeSlider(), nullptr);
    client->report(1, 2); // would reach the freed slider
}

TEST(RangeSlider, AnAxisShorterThanItsTrianglesGivesNoValues) {
    FamilyRig rig("RangeSlider", "20 20 24 10");
    auto* slider = dynamic_cast<AM_View_RangeSlider*>(rig.control);
    slider->setProperty("Slidable", 0, "YES");
    slider->setProperty("Drag Middle", 0, "YES");
    EXPECT_FALSE(slider->valueAt({30, 25}).has_value());
    rig.press({30, 25});
    rig.drag({30, 0});
    rig.release({30, 0});
    AM_Point point{30, 25};
    rig.viewMan->handleDoubleClick(point, 0);
    rig.tick(10);
    EXPECT_TRUE(std::isfinite(slider->getStoredLow()));
    EXPECT_TRUE(std::isfinite(slider->getStoredHigh()));
}

TEST(RangeSlider, ClientsAreListedInTheEditMenuAndTheirLinesReadBack) {
    RangeRig r;
    RangeTestClient* first = RangeTestClient::add(r.rig.viewMan->getRootControl(), "ClientA");
    RangeTestClient::add(r.rig.viewMan->getRootControl(), "ClientB");
    LogCapture log;
    r.slider->buildEditMenu({30, 30}, true);
    const std::vector<std::string> titles = r.rig.menuTitles();
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Range Slider Clients"), titles.end());
    EXPECT_TRUE(log.contains("found 2 sliders")) << log.text();
    ASSERT_TRUE(r.rig.choose("ClientA", AM_ViewControl::kEditMenuTag));
    EXPECT_EQ(first->getRangeSlider(), r.slider);

    const std::string lines = linesOf(*r.slider);
    EXPECT_NE(lines.find("PROPERTY control='Ctl' name='client' id='0' value='ClientA'"), std::string::npos)
        << lines;
    r.slider->connectClient(first, false);
    EXPECT_EQ(first->getRangeSlider(), nullptr);
    r.rig.read("PROPERTY control='Ctl' name='client' id='0' value='ClientA'\n"
               "PROPERTY control='Ctl' name='client' id='1' value='ClientB'\n");
    EXPECT_EQ(first->getRangeSlider(), r.slider);
    ASSERT_NE(r.slider->getClient(1), nullptr);
    EXPECT_EQ(linesOf(*r.slider).find("value='ClientB'") != std::string::npos, true);
    // Choosing a connected client again disconnects it; a line naming another kind of control is logged.
    r.slider->buildEditMenu({30, 30}, true);
    ASSERT_TRUE(r.rig.choose("ClientA", AM_ViewControl::kEditMenuTag));
    EXPECT_EQ(first->getRangeSlider(), nullptr);
    r.rig.read("PROPERTY control='Ctl' name='client' id='0' value='Ctl'\n");
    EXPECT_TRUE(log.contains("NULL -> iRangeSliderClient* client")) << log.text();
}
