#pragma once

// The product's skin for tests that drive the built plug-in's editor through the X server, as a user and a
// host do: where each control lies and what it shows (the same skin opened headless over a fresh engine of
// the product in this process), the user's edits of the skin as XTest input, and the check that the host
// heard each edit as one gesture.

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/man/AM_AGG_ViewMan.h"
#include "AM_View/panels/AM_View_InfoDisplay.h"
#include "support/ControlRig.h"
#include "support/ProductHost.h"
#include "support/XvfbServer.h"

// Our skin opened from the checkout's data folder over a fresh engine of the product, laid out as the
// plug-in's editor lays it out at GUI scale 1: control bounds are the editor window's pixels.
struct SkinLayout {
    SkinLayout() : product(48000), bridge(product.engine), viewMan(&bridge) {
        bridge.connectViewMan(&viewMan);
        const std::filesystem::path data(WENDELGRAM_SOURCE_DATA_FOLDER);
        viewMan.setPath(AM_ViewMan::kPathScripts, data / "Scripts");
        viewMan.setPath(AM_ViewMan::kPathImages, data / "Images");
        viewMan.setPath(AM_ViewMan::kPathFonts, WENDELGRAM_TEST_FONTS);
        viewMan.initialize(AM_Rect{0, 0, 1200, 600});
        // What the editor's window announces when it opens: the name a preset list starts with.
        std::string presetName = "...";
        viewMan.sendAlongDisplayChain(AM_PresetListMessage::kCurrentPresetName, 0, presetName.data());
    }

    AM_Rect bounds(const char* control) {
        const auto* found =
            dynamic_cast<AM_ViewControl*>(AM_GuiObject::findByName(viewMan.getRootControl(), control));
        EXPECT_NE(found, nullptr) << control;
        return found != nullptr ? found->getBounds() : AM_Rect{};
    }
    // The window pixel at the middle of `control`.
    void centre(const char* control, int32_t& x, int32_t& y) {
        const AM_Rect b = bounds(control);
        x = static_cast<int32_t>(b.x + b.width / 2);
        y = static_cast<int32_t>(b.y + b.height / 2);
    }
    const ParamInfo& parameter(const char* module, const char* name) {
        return *product.engine.getParameterInfo(product.index(module, name), false);
    }
    // The index a host knows the parameter by: the VST3 id and the VST 2.4 index.
    int32_t hostIndex(const char* module, const char* name) { return parameter(module, name).publishedIndex; }

    // The whole skin painted at `scale` with the engine's current values, as 0xRRGGBB.
    std::vector<uint32_t> render(float scale, int32_t& width, int32_t& height) {
        viewMan.setGuiScale(scale);
        viewMan.applyWindowBounds();
        bridge.refreshAllControls();
        viewMan.redrawAll();
        viewMan.timerTick();
        const AM_AGG_Context* context = viewMan.getOffscreenContext();
        width = context->getBufferWidth();
        height = context->getBufferHeight();
        std::vector<uint32_t> out;
        const uint8_t* p = context->getPixels();
        for (int32_t i = 0; i < width * height; ++i, p += 4)
            out.push_back(static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0]);
        return out;
    }
    // The pixels of `area` of a render `width` pixels wide.
    static std::vector<uint32_t> crop(const std::vector<uint32_t>& pixels, int32_t width,
                                      const AM_Rect& area) {
        std::vector<uint32_t> out;
        for (auto y = static_cast<int32_t>(area.y); y < static_cast<int32_t>(area.y + area.height); ++y)
            for (auto x = static_cast<int32_t>(area.x); x < static_cast<int32_t>(area.x + area.width); ++x)
                out.push_back(pixels[static_cast<std::size_t>(y * width + x)]);
        return out;
    }

    ProductHost product;
    RecordingBridge bridge;
    AM_AGG_ViewMan viewMan;
};

// The largest difference of one colour channel between two images of the same size (255 for different
// sizes).
inline int32_t largestChannelDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    int32_t worst = a.size() == b.size() ? 0 : 255;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        for (int shift = 0; shift < 24; shift += 8)
            worst = std::max(worst, std::abs(static_cast<int32_t>((a[i] >> shift) & 0xFF) -
                                             static_cast<int32_t>((b[i] >> shift) & 0xFF)));
    return worst;
}

// The pixels of `area` of the host's window, as 0xRRGGBB.
inline std::vector<uint32_t> hostPixels(X11TestHost& host, const AM_Rect& area) {
    const std::vector<uint32_t> all = host.screenshot(static_cast<int32_t>(area.x + area.width),
                                                      static_cast<int32_t>(area.y + area.height));
    return SkinLayout::crop(all, static_cast<int32_t>(area.x + area.width), area);
}

// One kind of edit a user makes on our skin, the parameter it changes, and how the user makes it. `pump`
// runs the host's loop once (the editor's ticks and its X events).
struct SkinEdit {
    const char* kind;
    const char* module;
    const char* parameter;
    std::function<void(X11TestHost&, SkinLayout&, const std::function<void()>& pump)> make;
};

// Runs `pump` for about `milliseconds`.
inline void pumpFor(const std::function<void()>& pump, int32_t milliseconds) {
    for (int32_t elapsed = 0; elapsed < milliseconds; elapsed += 5) {
        pump();
        usleep(5000);
    }
}

// Every kind of edit on our skin, each on a parameter the host knows. The knob the double click and the
// Ctrl-click reset must be away from its default first: the test's host sets "Mix" to 0.9 before those.
inline std::vector<SkinEdit> everySkinEdit() {
    const auto at = [](SkinLayout& skin, const char* control) {
        int32_t x = 0, y = 0;
        skin.centre(control, x, y);
        return std::pair{x, y};
    };
    return {
        {"drag", "Delay", "Regen",
         [at](X11TestHost& host, SkinLayout& skin, const std::function<void()>& pump) {
             const auto [x, y] = at(skin, "Delay_Regen_Knob");
             host.moveTo(x, y);
             host.button(1, true);
             for (int32_t step = 1; step <= 4; ++step) {
                 pump();
                 host.moveTo(x, y - 5 * step);
             }
             host.button(1, false);
         }},
        {"wheel", "Delay", "Width",
         [at](X11TestHost& host, SkinLayout& skin, const std::function<void()>& pump) {
             const auto [x, y] = at(skin, "Delay_Width_Knob");
             // Towards the other end of the range than the knob's default value.
             const ParamInfo& width = skin.parameter("Delay", "Width");
             const bool up = width.defaultValue < (width.minValue + width.maxValue) / 2;
             host.click(x, y, up ? 4 : 5);
             pump();
             host.click(x, y, up ? 4 : 5);
         }},
        {"double click", "Delay", "Mix",
         [at](X11TestHost& host, SkinLayout& skin, const std::function<void()>&) {
             const auto [x, y] = at(skin, "Delay_Mix_Knob");
             host.click(x, y);
             host.click(x, y);
         }},
        {"reset with Ctrl", "Delay", "Mix",
         [at](X11TestHost& host, SkinLayout& skin, const std::function<void()>&) {
             const auto [x, y] = at(skin, "Delay_Mix_Knob");
             host.key(XK_Control_L, true);
             host.click(x, y);
             host.key(XK_Control_L, false);
         }},
        {"selector click", "Delay", "RoutFB",
         [at](X11TestHost& host, SkinLayout& skin, const std::function<void()>&) {
             const auto [x, y] = at(skin, "Delay_RoutFB_1");
             host.click(x, y);
         }},
        {"menu pick", "Delay", "TimeB",
         [at](X11TestHost& host, SkinLayout& skin, const std::function<void()>& pump) {
             const auto [x, y] = at(skin, "Delay_DlyRate_Knob");
             host.click(x, y, 3);
             pumpFor(pump, 300); // the menu opens and takes the keyboard
             // The entry after the current one (the first when the current one is the last).
             const ParamInfo& base = skin.parameter("Delay", "TimeB");
             const auto current = static_cast<int32_t>(
                 skin.product.engine.getParameterValue(base.ParamID, false) - base.minValue);
             const int32_t entries = static_cast<int32_t>(base.maxValue - base.minValue) + 1;
             const int32_t target = (current + 1) % entries;
             for (int32_t i = 0; i <= target; ++i)
                 host.tap(XK_Down);
             host.tap(XK_Return);
         }},
        {"typed value", "Delay", "Regen",
         [at](X11TestHost& host, SkinLayout& skin, const std::function<void()>& pump) {
             const auto [x, y] = at(skin, "Delay_Regen_Knob");
             host.click(x, y);
             pump();
             for (unsigned long key : {XK_3, XK_3, XK_Return})
                 host.tap(key);
         }},
    };
}

// Whether `journal` ("begin N", "perform N", "end N" entries) holds exactly one gesture on host index
// `index`: its begin, one or more values, its end, and nothing else.
inline ::testing::AssertionResult isOneGesture(const std::vector<std::string>& journal, int32_t index) {
    const std::string id = std::to_string(index);
    std::string all;
    for (const std::string& line : journal)
        all += line + "; ";
    bool ok = journal.size() >= 3 && journal.front() == "begin " + id && journal.back() == "end " + id;
    for (std::size_t i = 1; ok && i + 1 < journal.size(); ++i)
        ok = journal[i] == "perform " + id;
    if (ok) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "one gesture on " << id << " expected, the host heard: " << all;
}

// Makes each edit of everySkinEdit in the editor whose host loop `pump` runs, and checks that `journal` (the
// host's record) shows it as one gesture. `hostSetsMix` sets "Delay" "Mix" to 0.9 as the host does.
inline void expectEveryEditIsOneGesture(X11TestHost& host, SkinLayout& skin,
                                        std::vector<std::string>& journal, const std::function<void()>& pump,
                                        const std::function<void(int32_t, double)>& hostSets) {
    for (const SkinEdit& edit : everySkinEdit()) {
        SCOPED_TRACE(edit.kind);
        hostSets(skin.hostIndex("Delay", "Mix"), 0.9);
        // Apart by more than the double-click time, so that no press pairs with one of the edit before.
        pumpFor(pump, 600);
        journal.clear();
        edit.make(host, skin, pump);
        const std::string end = "end " + std::to_string(skin.hostIndex(edit.module, edit.parameter));
        pumpUntil(
            [&] {
                pump();
                usleep(3000);
            },
            [&] { return !journal.empty() && journal.back() == end; });
        pumpFor(pump, 100); // anything the host would hear after the end
        EXPECT_TRUE(isOneGesture(journal, skin.hostIndex(edit.module, edit.parameter)));
    }
}
