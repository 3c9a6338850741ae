// The data graph's pixels: the offscreen image that keeps the earlier frames and lets them decay by the
// style, the paths drawn into it as single pixels, strokes (with the play range) or filled polygons, the
// alpha mask, and the composition on the screen with the analyser's scales, the graph names and the
// edit-mode outline.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>

#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/draw/AM_CurveGeometry.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AM_View/graphs/AM_GraphStyles.h"
#include "AM_View/graphs/AM_View_DataGraph.h"
#include "AudioModulesFrame/base/AM_Debug.h"

namespace {

// Indices for getGraphic: the background is painted beneath the labels in draw, the mask is used
// by applyMask.
constexpr int32_t kDataGraphBackgroundGraphic = 0;
constexpr int32_t kDataGraphMaskGraphic = 1;
// Indexed by graph number without a check, so a graph number has to stay below 4.
constexpr int32_t kDataGraphValueColours[] = {2, 3, 6, 7}; // "Value" .. "Value4", by graph
constexpr Pixel32 kDataGraphCloudPixel{0x64, 0xff, 0x64, 0xff};
constexpr uint32_t kDataGraphHexagonColour = 0xcc00ccaau;
// Nine rows give eight equal steps of rangeDb / 8, from +rangeDb / 2 down to -rangeDb / 2.
constexpr int32_t kDataGraphLevelRows = 9;

} // namespace

// The control keeps ownership of the image. The result is null until renderGraph has had its first
// points to draw.
const AM_Context* AM_View_DataGraph::getImage() const {
    return image.get();
}

// Creates the image on first need, so a control that never gets points holds no pixel memory.
// False means there is no pixel buffer, and renderGraph then gives up on the frame.
bool AM_View_DataGraph::ensureImage() {
    if (image == nullptr) {
        image = std::make_unique<AM_AGG_Context>(1, 1);
        // The 1 x 1 size is only a start. The real size has to be set before clear, so that the
        // whole image starts empty for the first decay.
        resizeImage();
        image->clear();
    }
    return image->getPixels() != nullptr;
}

void AM_View_DataGraph::resizeImage() {
    if (image == nullptr) return;
    const AM_Rect& b = getBounds();
    // Partial pixels are dropped and each side is at least 1: a width of 100.5 at scale 1.5 gives
    // 150.75 and so 150 pixels.
    image->setScale(guiScale, std::max(1.0f, std::floor(b.width * guiScale)),
                    std::max(1.0f, std::floor(b.height * guiScale)));
}

void AM_View_DataGraph::renderGraph(bool redrawFlag) {
    if (!redrawFlag) return;
    calculatePath();
    // Without points the function leaves before decayImage, so the last picture stays as it is
    // instead of fading, and dirty stays set.
    if (std::none_of(graphs.begin(), graphs.end(), [](const GraphSlot& slot) { return slot.count > 0; })) {
        dirty = true;
        return;
    }
    dirty = false;
    if (!ensureImage()) return;
    ++renderCount;
    const AM_Rect& b = getBounds();
    const AM_Rect clip{0, 0, b.width, b.height};
    // Clip and origin are relative to the control, because the image covers just its bounds. The
    // position on the screen comes in when draw composes the image.
    image->setClipRect(&clip);
    readGraphModePreference();
    // The old frames decay before the new path is drawn, so the new path appears at full strength.
    decayImage();
    image->setOrigin(0, 0);
    // drawPlayRange counts on this colour: when the played part starts at index 0 it strokes
    // without choosing one itself.
    if (const AM_Colour* value = getColour(kDataGraphValueColours[0])) image->setPaintColour(value);
    // drawMode was set by the path calculation just above: 1 for strokes, 2 for filled outlines, 0
    // for the point cloud.
    if (drawMode == 1)
        drawStrokes(*image);
    else if (drawMode == 2)
        drawPolygons(*image);
    else
        drawPixels();
    // The mask comes last because it has to cut the new path as well as what is left of the
    // earlier frames.
    applyMask();
}

void AM_View_DataGraph::decayImage() {
    const int32_t style = getStyle();
    // Styles below kGlow keep no history: the image is emptied and shows the newest path alone.
    if (style < AM_GraphStyles::kGlow) {
        image->clear();
        return;
    }
    // Controls without a scope port get one fixed fade and blur. Only those with the port use the
    // palette and decay of their style.
    if (getParamInfo(kScopePort) == nullptr) {
        image->fade(0.75f);
        image->directionalBlur(0.5f, 0.5f, 0.5f, 0.5f);
        return;
    }
    AM_GraphStyles::Palette palette;
    AM_GraphStyles::dataGraphPalette(style, palette);
    AM_GraphStyles::decay(*image, style, palette);
}

// The first graph's points as single device pixels, at every scale.
void AM_View_DataGraph::drawPixels() {
    Pixel32* pixels = image->getPixel32();
    const int32_t w = image->getWidth();
    const int32_t h = image->getHeight();
    const GraphSlot& slot = graphs[0];
    for (int32_t i = slot.first; i < slot.first + slot.count; ++i) {
        const AM_Point p = points[static_cast<size_t>(i)];
        // Floor comes before the range test, so -0.3 becomes -1 and is rejected. A plain cast
        // would turn it into column 0.
        const float x = std::floor(p.x * guiScale);
        const float y = std::floor(p.y * guiScale);
        // Written as a negated test so that a NaN coordinate fails it too and never reaches the
        // index below.
        if (!(x >= 0 && y >= 0 && x < static_cast<float>(w) && y < static_cast<float>(h))) continue;
        // Rows are stepped by the stride and not by the width, since a row in memory may be longer
        // than the visible one.
        pixels[static_cast<ptrdiff_t>(y) * image->getStride() + static_cast<ptrdiff_t>(x)] =
            kDataGraphCloudPixel;
    }
}

// False means the graph has no colour. The callers then skip that graph instead of drawing it in
// the colour of the one before.
bool AM_View_DataGraph::setGraphColour(AM_Context& target, int32_t graph) {
    const AM_Colour* colour = getColour(kDataGraphValueColours[graph]);
    if (colour == nullptr) return false;
    target.setPaintColour(colour);
    return true;
}

void AM_View_DataGraph::drawLevelLine(AM_Context& target, int32_t graph) {
    const float y = graphs[static_cast<size_t>(graph)].levelY;
    // calculateHorizontalPath stores -1 for a graph without a level, and this test leaves such a
    // line out.
    if (!(y >= 0)) return;
    const AM_Point line[] = {{0, y}, {getBounds().width, y}};
    target.strokePolyline(line, 2, 0.5f, false);
}

void AM_View_DataGraph::drawStrokes(AM_Context& target) {
    if (drawPlayRange(target)) return;
    // Counting down draws graph 0 last, so it lies on top of the others.
    for (int32_t g = numGraphs - 1; g >= 0; --g) {
        const GraphSlot& slot = graphs[static_cast<size_t>(g)];
        // A single point makes no line. Skipping here also leaves out the level line of a graph
        // without a path.
        if (slot.count <= 1 || !setGraphColour(target, g)) continue;
        drawLevelLine(target, g);
        target.strokePolyline(&points[static_cast<size_t>(slot.first)], slot.count, lineWidthGraph, false);
    }
}

// The played part of the first graph in "Value" with "Line Width Graph", the rest thin in "Value2". False
// when the control has no play range to show.
bool AM_View_DataGraph::drawPlayRange(AM_Context& target) {
    const AM_Colour* rest = getColour(kDataGraphValueColours[1]);
    const AM_Colour* played = getColour(kDataGraphValueColours[0]);
    // False hands the work back to drawStrokes, which then draws the graphs in the ordinary way.
    if (rest == nullptr || getParamInfo(kPlayOnPort) == nullptr) return false;
    const GraphSlot& slot = graphs[0];
    const AM_Point* path = &points[static_cast<size_t>(slot.first)];
    // The played part runs from off to on, so off is the lower index. With 100 points, off 20 and
    // on 80, the thin start has points 0 to 20, the played part 20 to 79 and the thin end 79 to
    // 99.
    int32_t on = std::max(playOnIndex, 0);
    int32_t off = std::max(playOffIndex, 0);
    off = std::min(off, on);
    on = std::min(on, slot.count - 1);
    // An empty range draws nothing and still counts as handled. An empty slot ends here too,
    // because on is then -1.
    if (off >= on) return true;
    if (off > 0) {
        target.setPaintColour(rest);
        // One point more than off, so that the thin part ends on the point where the played part
        // begins.
        target.strokePolyline(path, off + 1, 1, false);
        if (played != nullptr) target.setPaintColour(played);
        target.strokePolyline(path + off, on - off, lineWidthGraph, false);
    } else {
        target.strokePolyline(path, on, lineWidthGraph, false);
    }
    if (on < slot.count - 2) {
        target.setPaintColour(rest);
        // Starts at the last played point, on - 1, so that the two strokes meet without a gap.
        target.strokePolyline(path + on - 1, slot.count - on + 1, 1, false);
    }
    return true;
}

void AM_View_DataGraph::drawPolygons(AM_Context& target) {
    for (int32_t g = numGraphs - 1; g >= 0; --g) {
        GraphSlot& slot = graphs[static_cast<size_t>(g)];
        if (slot.count <= 1 || !setGraphColour(target, g)) continue;
        drawLevelLine(target, g);
        // The path is thinned in place, so the points after the kept ones are no longer part of
        // the outline. slot.count keeps the old number, which drawGraphNames only uses to see that
        // there is a path.
        const int32_t kept = optimizePath(&points[static_cast<size_t>(slot.first)], slot.count, 0.3f, 0.005f);
        target.fillPolygon(&points[static_cast<size_t>(slot.first)], kept, nullptr);
        dirty = false;
    }
}

void AM_View_DataGraph::applyMask() {
    AM_Graphic* graphic = getGraphic(kDataGraphMaskGraphic);
    if (graphic == nullptr) return;
    // Drawing the mask is kept to the times when the graphic or the image size has changed. The
    // sizes have to agree because the mask is applied to the image pixel by pixel.
    if (mask == nullptr || maskGraphic != graphic || mask->getWidth() != image->getWidth() ||
        mask->getHeight() != image->getHeight()) {
        AM_STD::debugPrint("setting up alphaMask");
        mask = std::make_unique<AM_AGG_Context>(image->getWidth(), image->getHeight());
        // With the scale set, the graphic can be drawn in the control's own unscaled size below.
        mask->setScale(guiScale, 0, 0);
        const AM_Rect& b = getBounds();
        graphic->drawPlain(*mask, {0, 0, b.width, b.height}, 1);
        maskGraphic = graphic;
        ++maskBuilds;
    }
    image->maskWith(mask.get(), 1, false);
}

// ---- Labels

void AM_View_DataGraph::levelText(float value, char out[16]) {
    // The limit comes before the cast, as a float outside the integer range has no defined result,
    // and it keeps the text within 16 characters. The cast cuts towards zero: 4.5 gives "+4" and 0
    // gives "0".
    const auto v = static_cast<int32_t>(std::clamp(value, -1.0e6f, 1.0e6f));
    std::snprintf(out, 16, value > 0 ? "+%d" : "%d", v);
}

void AM_View_DataGraph::frequencyText(float frequency, char out[16]) {
    out[0] = '\0';
    // The text stays empty for zero, negative, NaN and 20000 or more. drawFrequencyLabels leaves
    // out a label with empty text.
    if (!(frequency > 0) || frequency >= 20000) return;
    if (frequency < 1000) {
        std::snprintf(out, 16, "%d", static_cast<int32_t>(frequency));
        return;
    }
    const auto whole = static_cast<int32_t>(frequency / 1000);
    // One decimal, cut and not rounded: 12340 has whole 12, then 123400 - 120000 = 3400, and 3400
    // / 1000 gives 3, so "12.3k".
    const auto tenth =
        static_cast<int32_t>(static_cast<int32_t>(frequency * 10 - static_cast<float>(whole) * 10000) / 1000);
    std::snprintf(out, 16, "%d.%dk", whole, tenth);
}

void AM_View_DataGraph::drawLabels(AM_Context* screen) {
    screen->setFontSize(fontSize);
    // The two scale functions use the marks colour without testing it for null, so this condition
    // has to stay in front of them.
    if (getColour(kMarksColour) != nullptr && getParamInfo(kSpectrumPort) != nullptr) {
        drawFrequencyLabels(screen);
        drawLevelLabels(screen);
    }
    if (getParamInfo(kPathPort) != nullptr) drawGraphNames(screen);
}

void AM_View_DataGraph::drawFrequencyLabels(AM_Context* screen) {
    const AM_Rect& b = getBounds();
    const float scale = screen->getScale() > 0 ? screen->getScale() : 1;
    const AM_Colour* grid = getColour(kGridColour);
    // With b.y 0, height 100 and font size 10 this is 95 - 10 + 2 = 87, so the text box reaches
    // from 87 to 97.
    const float top = b.y + (b.height - std::trunc(fontSize / 2)) - fontSize + 2;
    for (int32_t i = 0; i < labelCount; ++i) {
        char text[16];
        frequencyText(labelFrequency[static_cast<size_t>(i)], text);
        if (text[0] == '\0') continue;
        // The measured width is divided by the scale to bring it into the units of the box.
        const float width = screen->getTextWidth(text) / scale;
        const float centre = static_cast<float>(labelX[static_cast<size_t>(i)]) + b.x;
        const AM_Rect box{centre - width / 2, top, width, fontSize};
        screen->setPaintColour(getColour(kMarksColour));
        screen->drawText(text, &box, 0, false);
        if (grid == nullptr) continue;
        // Moves the line to the middle of a pixel, so that a width of 1 fills one column at scale
        // 1: 37.4 becomes 37.5.
        const float x = std::floor(centre + 0.5f) + 0.5f;
        // The grid line is drawn in two pieces that leave the height of the text free.
        const AM_Point above[] = {{x, b.y}, {x, top}};
        const AM_Point below[] = {{x, top + fontSize}, {x, b.y + b.height}};
        screen->setPaintColour(grid);
        screen->strokePolyline(above, 2, 1, false);
        screen->strokePolyline(below, 2, 1, false);
    }
}

void AM_View_DataGraph::drawLevelLabels(AM_Context* screen) {
    const AM_Rect& b = getBounds();
    const float scale = screen->getScale() > 0 ? screen->getScale() : 1;
    const AM_Colour* grid = getColour(kGridColour);
    char texts[kDataGraphLevelRows][16];
    float widest = 0;
    // The texts are made first because the boxes share the width of the widest one.
    for (int32_t k = 0; k < kDataGraphLevelRows; ++k) {
        // A range of 48 gives +24, +18 and so on in steps of 6 down to -24.
        levelText(rangeDb / 2 - static_cast<float>(k) * rangeDb / 8, texts[k]);
        widest = std::max(widest, screen->getTextWidth(texts[k]) / scale);
    }
    const float rowHeight = std::trunc((b.height - std::trunc(fontSize / 2)) / kDataGraphLevelRows);
    const float right = b.x + b.width - 2;
    float previousBottom = -1.0e9f;
    for (int32_t k = 0; k < kDataGraphLevelRows; ++k) {
        const float y = b.y + std::trunc(fontSize * 0.75f) + static_cast<float>(k) * rowHeight;
        if (grid != nullptr && k < kDataGraphLevelRows - 1) {
            const AM_Point line[] = {{b.x + 2, y}, {right, y}};
            screen->setPaintColour(grid);
            screen->strokePolyline(line, 2, 1, false);
        }
        // A label is left out when its line is not below the previous text, while its grid line
        // stays. With font size 10 and rows 4 apart, row 0 fills 2 to 12, row 1 at 11 is dropped
        // and row 2 at 15 is written.
        if (!(y > previousBottom)) continue;
        const AM_Rect box{right - widest, y - fontSize / 2, widest, fontSize};
        screen->setPaintColour(getColour(kMarksColour));
        screen->drawText(texts[k], &box, 2, false);
        previousBottom = box.y + box.height;
    }
}

void AM_View_DataGraph::drawGraphNames(AM_Context* screen) {
    const AM_Rect& b = getBounds();
    for (int32_t g = numGraphs - 1; g >= 0; --g) {
        const GraphSlot& slot = graphs[static_cast<size_t>(g)];
        // Uses the same conditions as the path drawing, so a name does not appear for a graph that
        // was not drawn.
        if (slot.count <= 1 || slot.name[0] == '\0' || !setGraphColour(*screen, g)) continue;
        const AM_Rect box{b.x + 20, b.y + slot.levelY - 16, b.width - 40, 12};
        screen->setFontSize(fontSize);
        screen->drawText(slot.name, &box, labelPosition, false);
    }
}

// ---- Composition

void AM_View_DataGraph::drawHexagon(AM_Context* screen) {
    if (!isEditMode() || !(hexagonClip > 0)) return;
    // The point list is a member that is emptied and filled again, which lets it reuse its memory
    // between draws.
    hexagon.clear();
    if (hexaRectPolygon(hexagon, getBounds(), hexagonClip) <= 0) return;
    screen->setPaintColourRGBA(kDataGraphHexagonColour);
    screen->strokePolyline(hexagon.data(), static_cast<int32_t>(hexagon.size()), 2, true);
}

void AM_View_DataGraph::draw(AM_Context* context) {
    if (context == nullptr) return;
    context->setFont(font);
    context->setFontSize(fontSize);
    // The image holds device pixels, so a new scale needs a new size and a new rendering. guiScale
    // is set first because resizeImage and renderGraph both read it.
    if (context->getScale() > 0 && context->getScale() != guiScale) {
        guiScale = context->getScale();
        resizeImage();
        if (image != nullptr) renderGraph(true);
    }
    const AM_Rect& b = getBounds();
    if (const AM_Colour* background = getColour(kBackgroundColour)) {
        context->setPaintColour(background);
        context->fillRect(&b);
    }
    if (AM_Graphic* graphic = getGraphic(kDataGraphBackgroundGraphic)) graphic->drawPlain(*context, b, 1);
    // Scales and names are painted before the image, so the graph lies over them. Border and edit
    // outline follow and stay on top.
    drawLabels(context);
    if (image != nullptr) image->drawContext(context, &b, 0);
    if (const AM_Colour* border = getColour(kBorderColour)) {
        // The half pixel inset keeps the stroke of width 1 inside the bounds.
        const AM_Rect frame{b.x + 0.5f, b.y + 0.5f, b.width - 1, b.height - 1};
        context->setPaintColour(border);
        context->frameRect(&frame, 1);
    }
    drawHexagon(context);
}

void AM_View_DataGraph::boundsChanged() {
    // The table comes first because renderGraph may run calculateScopePath, which reads its
    // heights.
    rebuildLevelTable();
    dirty = true;
    resizeImage();
    if (image != nullptr) renderGraph(true);
    redraw();
}
