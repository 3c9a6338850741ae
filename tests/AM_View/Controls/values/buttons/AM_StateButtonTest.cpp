// The state button created by the registry and driven by code: its progress bar split by pixels, the state
// beyond the list, the icon square and the text moved beside it, and a pointer that only its delegates
// handle (the context hook first).
#include "AM_View/Controls/values/buttons/AM_StateButton.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "support/ControlFamiliesRig.h"

namespace {

class StateButtonProgress : public AM_View_ProgressDelegate {
public:
    float getProgress(const AM_StateButton::Control&) override { return progress; }
    float progress = 0;
};

// Records what reaches it; `handles` is its answer to a press.
class StateButtonMouse : public AM_View_MouseDelegate {
public:
    void doubleClick(AM_StateButton::Control&, AM_Point, uint32_t) override { calls.push_back("double"); }
    bool mouseDown(AM_StateButton::Control&, AM_Point, uint32_t modifiers) override {
        calls.push_back("down " + std::to_string(modifiers));
        return handles;
    }
    void mouseDrag(AM_StateButton::Control&, AM_Point) override { calls.push_back("drag"); }
    void mouseUp(AM_StateButton::Control&, AM_Point) override { calls.push_back("up"); }
    bool handles = true;
    std::vector<std::string> calls;
};

class StateButtonHook : public AM_View_MenuDelegate {
public:
    Answer showMenu(AM_ViewControl&, AM_Point, uint32_t) override {
        ++asked;
        return {consumes, false};
    }
    bool consumes = true;
    int32_t asked = 0;
};

// A graphic that records where it was drawn.
class StateButtonIcon : public AM_Graphic {
public:
    StateButtonIcon() : AM_Graphic(nullptr, 0) {}
    void draw(AM_Context&, const AM_Rect& rect, float, float, float, const AM_Colour*,
              const AM_Colour*) override {
        rects.push_back(rect);
    }
    std::vector<AM_Rect> rects;
};

// A context that records the rectangles texts are drawn in.
class StateButtonTextProbe : public AM_AGG_Context {
public:
    StateButtonTextProbe() : AM_AGG_Context(100, 20) {}
    void drawText(const char* text, const AM_Rect* rect, int32_t alignment, bool centre) override {
        rects.push_back(*rect);
        AM_AGG_Context::drawText(text, rect, alignment, centre);
    }
    std::vector<AM_Rect> rects;
};

AM_StateButton::Control* stateButtonOf(FamilyRig& rig) {
    return dynamic_cast<AM_StateButton::Control*>(rig.control);
}

// The columns of row 6 painted pure red and pure blue.
std::pair<int32_t, int32_t> stateButtonRedAndBlue(const AM_Context& context) {
    int32_t red = 0;
    int32_t blue = 0;
    for (int32_t x = 0; x < context.getWidth(); ++x) {
        const Pixel32 p = context.getPixel32()[6 * context.getWidth() + x];
        red += p.red == 255 && p.blue == 0;
        blue += p.blue == 255 && p.red == 0;
    }
    return {red, blue};
}

} // namespace

TEST(StateButton, TheProgressSplitsTheWidthAndIsLimitedToZeroToOne) {
    FamilyRig rig("StateButton", "0 0 100 12");
    AM_StateButton::Control* button = stateButtonOf(rig);
    ASSERT_NE(button, nullptr);
    EXPECT_STREQ(button->getTypeName(), "StateButton");
    AM_Colour fill{nullptr, "fill", 0x0000FFFFu};
    AM_Colour bar{nullptr, "bar", 0xFF0000FFu};
    button->getState(0).fill = &fill;
    button->getState(0).progress = &bar;
    StateButtonProgress source;
    button->setProgressDelegate(&source);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float progress;
        int32_t red;
        int32_t blue;
    } cases[] = {{0.25f, 25, 75}, {0, 0, 100}, {1, 100, 0}, {1.5f, 100, 0}, {-2, 0, 100}, {nan, 0, 100}};
    for (const auto& c : cases) {
        source.progress = c.progress;
        AM_AGG_Context context(100, 12);
        button->draw(&context);
        EXPECT_EQ(stateButtonRedAndBlue(context), std::make_pair(c.red, c.blue)) << c.progress;
        EXPECT_FLOAT_EQ(button->getDrawnProgressWidth(), static_cast<float>(c.red)) << c.progress;
    }

    // Without a progress source the fill colour fills it all; a state beyond the list draws the last one.
    button->setProgressDelegate(nullptr);
    button->setNumStates(2);
    AM_Colour other{nullptr, "other", 0xFF0000FFu};
    button->getState(1).fill = &other;
    button->setCurrentState(7);
    AM_AGG_Context context(100, 12);
    button->draw(&context);
    EXPECT_EQ(stateButtonRedAndBlue(context), std::make_pair(100, 0));
    button->setNumStates(0);
    EXPECT_EQ(button->getNumStates(), 1) << "at least one state";
}

TEST(StateButton, IconModeDrawsASquareAtTwoPixelsAndMovesTheTextOneHeightRight) {
    FamilyRig rig("StateButton", "0 0 100 20");
    AM_StateButton::Control* button = stateButtonOf(rig);
    StateButtonIcon icon;
    button->getState(0).graphic = &icon;
    button->setText("Tag");
    button->setGraphicMode(AM_StateButton::Control::kGraphicIcon);
    StateButtonTextProbe context;
    button->draw(&context);
    ASSERT_EQ(icon.rects.size(), 1u);
    EXPECT_EQ(icon.rects[0], (AM_Rect{2, 2, 16, 16}));
    ASSERT_EQ(context.rects.size(), 1u);
    EXPECT_FLOAT_EQ(context.rects[0].x, 20);

    // Mode 0: the graphic fills the button and the text starts at its left edge; other modes: no graphic.
    button->setGraphicMode(AM_StateButton::Control::kGraphicFills);
    button->setTextMargins(3, 1);
    button->draw(&context);
    EXPECT_EQ(icon.rects.back(), (AM_Rect{0, 0, 100, 20}));
    EXPECT_FLOAT_EQ(context.rects.back().x, 3);
    button->setGraphicMode(2);
    button->draw(&context);
    EXPECT_EQ(icon.rects.size(), 2u);
    button->getState(0).graphic = nullptr;
}

TEST(StateButton, ThePointerGoesOnlyToTheDelegatesAndTheHookDecidesContextClicksFirst) {
    FamilyRig rig("StateButton", "0 0 60 12");
    AM_StateButton::Control* button = stateButtonOf(rig);
    EXPECT_FALSE(button->mouseDown({10, 6}, 0)) << "no delegate: not taken";

    StateButtonMouse mouse;
    StateButtonHook hook;
    button->setMouseDelegate(&mouse);
    button->setMenuDelegate(&hook);
    rig.press({10, 6});
    rig.drag({14, 6});
    rig.release({14, 6});
    EXPECT_EQ(mouse.calls, (std::vector<std::string>{"down 0", "drag", "up"}));
    EXPECT_EQ(hook.asked, 0) << "a plain press does not ask the hook";

    // A consuming hook keeps the click from the delegate and gives the answer.
    mouse.calls.clear();
    EXPECT_FALSE(button->mouseDown({10, 6}, AM_ViewInput::kSecondary));
    EXPECT_EQ(hook.asked, 1);
    EXPECT_TRUE(mouse.calls.empty());
    // A hook that declines leaves the click to the delegate.
    hook.consumes = false;
    EXPECT_TRUE(button->mouseDown({10, 6}, AM_ViewInput::kSecondary));
    EXPECT_EQ(mouse.calls, (std::vector<std::string>{"down 2"}));
    button->doubleClick({10, 6}, 0);
    EXPECT_EQ(mouse.calls.back(), "double");

    // User data rides along for the delegates.
    button->setUserData("tag", std::string("Ambient"));
    EXPECT_EQ(button->getString("tag"), "Ambient");
    button->setMouseDelegate(nullptr);
    button->setMenuDelegate(nullptr);
}

// The browser's database indicator switches its text and state and is then repainted in part (a dirty
// rectangle that cuts it): the part must hold the same pixels as a whole paint, or the earlier text stays
// beside a shifted copy.
TEST(StateButton, APartialRepaintAfterAStateChangeMatchesAWholePaint) {
    FamilyRig rig("StateButton", "0 0 100 20");
    AM_StateButton::Control* button = stateButtonOf(rig);
    AM_Colour fill[2] = {{nullptr, "busy", 0x203040FFu}, {nullptr, "idle", 0x303030FFu}};
    AM_Colour frame{nullptr, "frame", 0x808080FFu};
    AM_Colour ink{nullptr, "ink", 0xFFFFFFFFu};
    AM_Colour bar{nullptr, "bar", 0x4060A0FFu};
    button->setNumStates(2);
    for (int32_t state = 0; state < 2; ++state) {
        AM_StateButton::State& look = button->getState(state);
        look.fill = &fill[state];
        look.frame = &frame;
        look.text = &ink;
        look.progress = &bar;
    }
    StateButtonProgress source;
    source.progress = 0.5f;
    button->setProgressDelegate(&source);
    button->setTextMargins(2, 1);
    const auto pixelsOf = [](const AM_Context& context) {
        const Pixel32* p = context.getPixel32();
        std::vector<uint32_t> out;
        for (int32_t i = 0; i < context.getWidth() * context.getHeight(); ++i)
            out.push_back(uint32_t(p[i].red) << 16 | uint32_t(p[i].green) << 8 | p[i].blue);
        return out;
    };

    button->setText("ready");
    button->setCurrentState(1);
    AM_AGG_Context clean(100, 20);
    button->draw(&clean);
    const std::vector<uint32_t> cleanPixels = pixelsOf(clean);
    ASSERT_GT(std::count(cleanPixels.begin(), cleanPixels.end(), 0xFFFFFFu), 5) << "the text is drawn";

    // Painted whole while busy, then in parts after the switch, as dirty rectangles that cut it come in.
    const AM_Rect parts[] = {{0, 8, 60, 12}, {40, 0, 60, 9}, {0, 0, 100, 5}, {3, 3, 94, 14}, {0, 0, 100, 20}};
    for (const AM_Rect& part : parts) {
        button->setText("updating");
        button->setCurrentState(0);
        AM_AGG_Context context(100, 20);
        button->draw(&context);
        button->setText("ready");
        button->setCurrentState(1);
        button->draw(&context);
        context.pushClip();
        context.intersectClipRect(&part);
        button->draw(&context);
        context.popClip();
        const std::vector<uint32_t> repainted = pixelsOf(context);
        const auto differing = std::inner_product(repainted.begin(), repainted.end(), cleanPixels.begin(), 0,
                                                  std::plus<>(), std::not_equal_to<>());
        EXPECT_EQ(differing, 0) << "pixels off after repainting " << part.x << " " << part.y << " "
                                << part.width << " x " << part.height;
        EXPECT_FLOAT_EQ(button->getDrawnProgressWidth(), 50) << "the bar's width is the button's share";
    }
    button->setProgressDelegate(nullptr);
}
