#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "AM_View/Controls/AM_View_PaletteClient.h"
#include "AM_View/Controls/AM_View_RangeSliderClient.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/splines/AM_SplineWaveEditor.h"
#include "AM_View/splines/AM_UnorderedSplineEditor.h"
#include "support/ViewManRig.h"

// The spline editors read from a setup script into a window's view manager, out of edit mode:
//   "Wave" (SplineWave) at 20, 20, 276 x 124: its plot is 30, 30, 256 x 84, 64 pixels per knot step of the
//          four-hump curve (length 4), the bottom line at y = 114;
//   "Uno" (UnoSplineWave) at 20, 160, 276 x 120: its plot is 30, 170, 256 x 100 over the extent 1.
constexpr float kWavePlotX = 30;
constexpr float kWavePlotY = 30;
constexpr float kWavePlotW = 256;
constexpr float kWavePlotH = 84;
constexpr float kUnoPlotX = 30;
constexpr float kUnoPlotY = 170;
constexpr float kUnoPlotW = 256;
constexpr float kUnoPlotH = 100;

struct SplineEditorsRig : BasicViewManRig<> {
    SplineEditorsRig() {
        read("CONTROL type='SplineWave' name='Wave' bounds='20 20 276 124' parent='editRootControl'\n"
             "CONTROL type='UnoSplineWave' name='Uno' bounds='20 160 276 120' parent='editRootControl'\n");
        viewMan->getRootControl()->setEditMode(false, false);
        wave = dynamic_cast<AM_SplineWaveEditor*>(control("Wave"));
        uno = dynamic_cast<AM_UnorderedSplineEditor*>(control("Uno"));
    }

    // A point of the wave editor's curve (x 0 .. 4, y 0 .. 1) on the screen.
    static AM_Point waveAt(float x, float y) {
        return {kWavePlotX + x / 4 * kWavePlotW, kWavePlotY + (1 - y) * kWavePlotH};
    }
    // A point of the unordered editor's curve (extent 1) on the screen, over the full view.
    static AM_Point unoAt(float x, float y) {
        return {kUnoPlotX + x * kUnoPlotW, kUnoPlotY + (1 - y) * kUnoPlotH};
    }

    void press(AM_Point p, uint32_t modifiers = 0) { viewMan->handleMouseDown(p, modifiers); }
    void drag(AM_Point p) { viewMan->handleMouseDrag(p); }
    void release(AM_Point p) { viewMan->handleMouseUp(p); }
    void click(AM_Point p, uint32_t modifiers = 0) {
        press(p, modifiers);
        release(p);
    }
    void dragFromTo(AM_Point from, AM_Point to, uint32_t modifiers = 0) {
        press(from, modifiers);
        drag(to);
        release(to);
    }
    void wheel(AM_Point at, int32_t step) { viewMan->handleMouseWheel(at, 0, step); }
    // The texts of the menu last opened (separators left out).
    std::vector<std::string> menuTexts() {
        std::vector<std::string> texts;
        const AM_MenuTable& table = viewMan->getMenuTable();
        for (int32_t i = 1; i <= table.getItemCount(); ++i)
            if (const AM_MenuEntry* entry = table.getEntry(i);
                entry != nullptr && entry->text != nullptr && std::string(entry->text) != "-")
                texts.emplace_back(entry->text);
        return texts;
    }
    // Opens the secondary-button menu of `target` at `at` and chooses `text`; false when it is not there.
    bool chooseFromMenu(AM_ViewControl* target, AM_Point at, const char* text) {
        press(at, AM_ViewInput::kSecondary);
        release(at);
        const AM_MenuTable& table = viewMan->getMenuTable();
        for (int32_t i = 1; i <= table.getItemCount(); ++i)
            if (const AM_MenuEntry* entry = table.getEntry(i);
                entry != nullptr && entry->text != nullptr && std::string(entry->text) == text)
                return viewMan->handleMenuCommand(target, 0, 0, 0, entry);
        return false;
    }

    AM_SplineWaveEditor* wave = nullptr;
    AM_UnorderedSplineEditor* uno = nullptr;
};

// A palette as its client sees it: the items it read, its refreshes and whether its client detached it.
class FakePalette : public iPalette {
public:
    void refreshPalette() override { ++refreshes; }
    void detachPaletteClient(iPaletteClient* client) override { detached.push_back(client); }
    // The ticked items of `client`, by label.
    static std::vector<std::string> ticked(iPaletteClient& client) {
        std::vector<std::string> labels;
        for (const PaletteItem* item = client.getPaletteItems(); item->code != 0; ++item)
            if (item->ticked != 0) labels.emplace_back(item->label);
        return labels;
    }
    // A click on the item labelled `label`: its negated tick, as a palette passes it.
    static void click(iPaletteClient& client, const std::string& label) {
        for (const PaletteItem* item = client.getPaletteItems(); item->code != 0; ++item)
            if (label == item->label) return client.paletteItemSelected(item->code, item->ticked == 0);
    }

    int32_t refreshes = 0;
    std::vector<iPaletteClient*> detached;
};

// A range slider as its client sees it: the ranges the client reported and whether it detached it.
class FakeRangeSlider : public iRangeSlider {
public:
    void rangeChangedByClient(iRangeSliderClient*, float minimum, float maximum) override {
        ranges.emplace_back(minimum, maximum);
    }
    void detachRangeClient(iRangeSliderClient* client) override { detached.push_back(client); }

    std::vector<std::pair<float, float>> ranges;
    std::vector<iRangeSliderClient*> detached;
};
