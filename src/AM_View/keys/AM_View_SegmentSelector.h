#pragma once

#include <array>
#include <cstdint>

#include "AM_View/base/AM_ViewControl.h"

// The control of type "SegmentSelector": four rows ("A" to "D") of eight on/off cells. Each row is an
// 8-bit mask in a stepped parameter ("Select A" ... "Select D", bit k = cell k), and a meter per row
// ("Meter A" ... "Meter D") names its running step, which is lit and, with "soft fade", fades back over
// the following ticks. A press on a cell sets the paint value to the opposite of that cell, and every cell
// the drag passes takes it. The rows lie as four rows ("rows") or two pairs with interleaved cells
// ("2x2"); the cells are squares or circles in the row's colour or graphic.
//
// Listener ports "Row 1" ... "Row 4" follow row buttons: a row switched on becomes the only row edited
// (any row under the pointer edits it), the selected row switched off makes all rows editable again; the
// buttons are then told which rows are on.
//
// Values that are not finite change nothing. [GUI thread] for everything.
class AM_View_SegmentSelector : public AM_ViewControl {
public:
    static constexpr int32_t kRows = 4;
    static constexpr int32_t kSteps = 8;
    static constexpr int32_t kMeterPort = kRows;
    static constexpr int32_t kNumColours = 7;
    static constexpr int32_t kNumGraphics = 5;
    static constexpr int32_t kLayoutRows = 0;
    static constexpr int32_t kLayout2x2 = 1;
    static constexpr int32_t kShapeSquare = 0;
    static constexpr int32_t kShapeCircle = 1;

    struct Cell {
        int32_t column = -1;
        int32_t row = -1;
        bool operator==(const Cell&) const = default;
    };

    AM_View_SegmentSelector(AM_ViewControlHost* host, const AM_Rect& bounds);
    // The registered creator.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);

    const char* getTypeName() const override { return "SegmentSelector"; }
    float* getValuePointer(int32_t) override { return nullptr; }
    // "Select" ports: the row's cells from the mask (rounded, 8 bits); then the base.
    void setParameterValue(int32_t port, const float* value) override;
    void listenerValueChanged(int32_t index, const float* value) override;
    // On a cell: the paint value becomes the opposite of the cell; the press then paints like a drag.
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    void mouseDrag(int32_t kind, float dx, float dy, AM_Point point) override;
    void mouseUp(AM_Point point) override { paintAt(point); }
    void mouseWheel(int32_t, float) override {}
    bool hoverEnter(AM_Point previous, AM_Point point) override;
    void hoverMove(AM_Point, AM_Point point) override { hoverAt(point); }
    void hoverLeave() override;
    // Running steps from the meters, and the levels' fade.
    void timer() override;
    void draw(AM_Context* context) override;
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;

    // The cell's rectangle in the window; `withHandle` applies the handle's size, offsets and pinch.
    AM_Rect cellRect(int32_t column, int32_t row, bool withHandle) const;
    // The cell under `point` (its row the selected one while a row is selected); -1, -1 for none.
    Cell hitCell(AM_Point point) const;
    bool isSet(int32_t column, int32_t row) const { return cells[index(column, row)]; }
    float getLevel(int32_t column, int32_t row) const { return levels[index(column, row)]; }
    int32_t getRunningStep(int32_t row) const { return runningStep[static_cast<std::size_t>(row)]; }
    int32_t getSelectedRow() const { return selectedRow; }
    bool isAllRows() const { return allRows; }
    Cell getHoveredCell() const { return hovered; }

private:
    static std::size_t index(int32_t column, int32_t row) {
        return static_cast<std::size_t>(row * kSteps + column);
    }
    void paintAt(AM_Point point);
    void hoverAt(AM_Point point);
    void sendRow(int32_t row);
    void validateRowSelect();
    bool pollMeters();
    bool fadeLevels();
    float targetLevel(int32_t column, int32_t row) const;
    void drawCell(AM_Context* context, int32_t column, int32_t row);

    std::array<bool, kRows * kSteps> cells{};
    std::array<float, kRows * kSteps> levels{};
    std::array<int32_t, kRows> runningStep{-1, 0, 0, 0};
    bool allRows = true;
    int32_t selectedRow = 0;
    Cell hovered;
    bool paintValue = false;
    bool validatingRows = false;
    // Properties.
    int32_t layout = kLayout2x2;
    int32_t handleShape = kShapeSquare;
    float handleWidth = 100;
    float handleHeight = 100;
    float handleXOff = 0;
    float handleYOff = 0;
    float pinchX = 0;
    float pinchY = 0;
    float mouseOverInset = 0.5f;
    float valueHigh = 0.7f;
    float valueLow = 0.1f;
    float softFade = 0.1f;
};
