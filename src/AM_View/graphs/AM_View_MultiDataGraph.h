#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "AM_View/Controls/labels/AM_FontControl.h"
#include "AM_View/graphs/AM_GraphRecords.h"

class AM_AGG_Context;

// The control of type "MultiDataGraph": the graphs of a plot record (AM_Plot.h) that an audio object
// publishes as a data parameter, each in its colour slot and draw style, over shared axes (linear or
// logarithmic). Each rendered frame lands in an offscreen image that keeps the earlier ones, which decay
// by the style preference "Graph Mode" ("eco", "fast", "glow", "fire", "wind"; AM_GraphStyles), the
// decaying styles through the "Blur" colour. A background layer shows the "Background" colour and the
// "DataGraphBackground" graphic, blurred by the "Blur" port.
//
// A picture at rest is not rendered or repainted again: once a frame of the same record content (its graphs'
// points, colours and styles, the axes, the style) left the image as it was, the graph rests until the
// content changes, so that a scope over silence, whose writer stamps a new version on every copy of the
// same levels, costs its editor nothing.
//
// Ports: 0 "RenderData" (the plot record), 1 "RenderConfig" (24-byte axes, optional), 2 "DoUpdate" (a
// meter: non-zero renders on every tick), 3 "Blur" (float: times 0.1 the background's blur radius).
// Colours: "Graph Colour 0" .. "Graph Colour 9", "Background", "Border", "Marks", "Grid", "Blur".
// Graphics: "DataGraphBackground", "DataGraphAlphaMask". [GUI thread] for everything.
class AM_View_MultiDataGraph : public AM_FontControl {
public:
    static constexpr int32_t kRenderDataPort = 0;
    static constexpr int32_t kRenderConfigPort = 1;
    static constexpr int32_t kDoUpdatePort = 2;
    static constexpr int32_t kBlurPort = 3;
    static constexpr int32_t kBackgroundColour = 10;
    static constexpr int32_t kBorderColour = 11;
    static constexpr int32_t kBlurColour = 14;
    // The style menu's commands: (kFirstStyleItem + style) << 16 | kStyleMenuTag.
    static constexpr int32_t kStyleMenuTag = 5;
    static constexpr int32_t kFirstStyleItem = 50;

    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);
    ~AM_View_MultiDataGraph() override;

    const char* getTypeName() const override { return "MultiDataGraph"; }
    // A data port takes a copy buffer of its parameter's size (a size above AM_GraphRecordCopy::kMaxBytes
    // is refused with a log line and leaves the port unconnected).
    void connectParameterPort(int32_t port, ParamInfo* info) override;
    // The right button opens the style menu; any click redraws and is not taken.
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    void mouseWheel(int32_t, float) override {}
    // Renders on its cadence: with "DoUpdate" on every tick its value is non-zero, without it every second
    // tick ("eco": every third); a plain repaint every third tick.
    void timer() override;
    // Quiet once its writer vouches for versions: the plain repaint cadence then has nothing to do.
    bool isTimerQuiet() const override { return lastVersionValid; }
    bool performMenuCommand(int32_t a, int32_t tag, int32_t c, const AM_MenuEntry* entry) override;
    void draw(AM_Context* context) override;
    void boundsChanged() override;
    // The font properties, "Line Width Normal" and "Line Width Thick".
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;

    // The shared "Graph Mode" description (group "MultiDataGraph"); it lives until the process ends.
    void collectPreferences(std::vector<const PreferenceGUIInfo*>& list) override;
    void notifyPreferenceChanged(const char* key, const char* value) override;
    bool isListeningTo(const char*) override { return true; }

    // Maps the points of `graph` in the record `bytes` into control coordinates, into `out` (count + 1
    // entries); returns the point count. x: 2 .. width - 2 over the x axis; y: int(height - 2) down to 2.
    int32_t mapPoints(const uint8_t* bytes, const AM_GraphRecords::PlotGraph& graph,
                      std::vector<AM_Point>& out);
    // Copies the record and renders a frame into the offscreen image; false when the image did not change.
    bool renderGraphs();
    // As renderGraphs, but nothing is rendered while the picture rests on the record's content.
    bool refreshGraphs();
    // Whether the picture rests: frames of the content last drawn leave it as it is.
    bool isAtRest() const { return atRest; }
    // A frame of the same content that leaves a decaying picture still moving is followed by another, at
    // most this many; then the picture rests whatever is left of the decay.
    static constexpr int32_t kMaxSettleFrames = 64;

    // The style of every multi data graph in the process (0 .. 9; initially "fast").
    static int32_t getStyle();
    static void setStyle(int32_t style);
    // Frames rendered into the image so far, and the image (null before the first).
    int32_t getRenderCount() const { return renderCount; }
    const AM_Context* getImage() const;
    // The axes the last mapping used.
    const AM_GraphRecords::PlotAxes& getAxes() const { return axes; }

private:
    AM_View_MultiDataGraph(AM_ViewControlHost* host, const AM_Rect& bounds);

    void openStyleMenu(AM_Point point);
    void readGraphModePreference();
    // Copies the engine's plot and axes records; false when there are none or the plot's version is the
    // one drawn last.
    bool copyRecords();
    // Renders the copied record; `evenAtRest` false: nothing while the picture rests on its content.
    bool renderCopy(bool evenAtRest);
    // What decides the picture besides its earlier frames: the copied record's graphs, `header`'s axes
    // as chosen, the style, the line width and the graphs' colours.
    uint64_t contentSignature(const AM_GraphRecords::PlotHeader& header) const;
    // After a frame of content `signature` that `changed` the image or not: whether it is to be shown;
    // the picture rests once a frame of the same content left the image as it was.
    bool noteFrame(uint64_t signature, bool changed);
    // Decays the image and draws the copied record's graphs; true when the image changed.
    bool drawFrame(const AM_GraphRecords::PlotHeader& header);
    void chooseAxes(const AM_GraphRecords::PlotHeader& header);
    bool ensureImage();
    void resizeLayers();
    bool decayImage();
    bool drawGraphs(AM_Context& target, const AM_GraphRecords::PlotHeader& header);
    void drawGraph(AM_Context& target, const AM_GraphRecords::PlotGraph& graph, int32_t count);
    void applyMask();
    void renderBackgroundLayer(AM_Context* screen);
    bool rebuildGraphicLayer();

    int32_t repaintCountdown = 0;
    int32_t divider = 0;
    float lineWidthNormal = 1;
    float lineWidthThick = 1;
    float guiScale = 1;
    int32_t renderCount = 0;
    int32_t lastVersion = 0;
    bool lastVersionValid = false;
    bool imageBlank = true;
    // The content of the last frame, the frames of it since it changed, and the image it left.
    std::optional<uint64_t> drawnSignature;
    int32_t settleFrames = 0;
    bool atRest = false;
    std::vector<uint8_t> lastFrame;
    AM_GraphRecordCopy record;
    AM_GraphRecordCopy config;
    AM_GraphRecords::PlotAxes axes;
    std::vector<AM_Point> mapped;
    std::unique_ptr<AM_AGG_Context> image;
    std::unique_ptr<AM_AGG_Context> mask;
    const void* maskGraphic = nullptr;
    std::unique_ptr<AM_AGG_Context> backgroundLayer;
    std::unique_ptr<AM_AGG_Context> graphicLayer;
    const void* layerGraphic = nullptr;
    float layerBlur = -1;
};
