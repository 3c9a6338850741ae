#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/range/AM_View_Palette.h"
#include "AM_View/range/AM_View_RangeSlider.h"
#include "AM_View/splines/AM_SplineWaveEditor.h"
#include "AM_View/splines/AM_UnorderedSplineEditor.h"
#include "support/ViewManRig.h"

// The spline editors read from a setup script into a window's view manager, out of edit mode:
//   "Wave" (SplineWave) at 20, 20, 276 x 124: its plot is 30, 30, 256 x 84, 64 pixels per knot step of the
//          four-hump curve (length 4), the bottom line at y = 114;
//   "Uno" (UnoSplineWave) at 20, 160, 276 x 120: its plot is 30, 170, 256 x 100 over the extent 1;
//   "Zoom" (RangeSlider) at 310, 160, 24 x 120 and "Tools" (Palette) at 340, 160, 24 x 120, cells of 24
//          downwards, both connected to "Uno" by their "client" lines.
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
        // A second each press: quick presses at one spot would otherwise make a double click.
        viewMan->setClock([this] { return clockMilliseconds += 1000; });
        read("CONTROL type='SplineWave' name='Wave' bounds='20 20 276 124' parent='editRootControl'\n"
             "CONTROL type='UnoSplineWave' name='Uno' bounds='20 160 276 120' parent='editRootControl'\n"
             "CONTROL type='RangeSlider' name='Zoom' bounds='310 160 24 120' parent='editRootControl'\n"
             "CONTROL type='Palette' name='Tools' bounds='340 160 24 120' parent='editRootControl'\n"
             "PROPERTY control='Zoom' name='client' id='0' value='Uno'\n"
             "PROPERTY control='Tools' name='client' id='0' value='Uno'\n");
        viewMan->getRootControl()->setEditMode(false, false);
        wave = dynamic_cast<AM_SplineWaveEditor*>(control("Wave"));
        uno = dynamic_cast<AM_UnorderedSplineEditor*>(control("Uno"));
        slider = dynamic_cast<AM_View_RangeSlider*>(control("Zoom"));
        palette = dynamic_cast<AM_View_Palette*>(control("Tools"));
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

    // The palette's cells as it lays them out from its client's items now.
    const std::vector<AM_View_Palette::Cell>& paletteCells() {
        palette->layoutCells();
        return palette->getCells();
    }
    // The texts of the palette's cells that are on.
    std::vector<std::string> paletteOn() {
        std::vector<std::string> texts;
        for (const AM_View_Palette::Cell& cell : paletteCells())
            if (cell.item.on != 0) texts.emplace_back(cell.item.text);
        return texts;
    }
    // A click on the middle of the palette cell showing `text`; false when there is none.
    bool clickPalette(const std::string& text) {
        for (const AM_View_Palette::Cell& cell : paletteCells()) {
            if (text != cell.item.text) continue;
            click({cell.rect.x + cell.rect.width / 2, cell.rect.y + cell.rect.height / 2});
            return true;
        }
        return false;
    }

    AM_SplineWaveEditor* wave = nullptr;
    AM_UnorderedSplineEditor* uno = nullptr;
    AM_View_RangeSlider* slider = nullptr;
    AM_View_Palette* palette = nullptr;
    uint64_t clockMilliseconds = 0;
};
