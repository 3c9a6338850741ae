#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "AM_View/Controls/labels/AM_FontControl.h"
#include "AM_View/graphs/AM_GraphRecords.h"

class AM_AGG_Context;

// The control of type "DataGraph": engine data as a picture, by the port its record is connected to:
// named horizontal paths with level lines and a play range (port 0), an oscilloscope of 512 byte samples
// (port 1), a spectrum analyser of 1024 bins with peak hold and frequency and level scales (port 3) or a
// cloud of points (port 6). The paths are computed into a fixed point buffer and drawn into an offscreen
// image whose earlier frames decay by the style preference "Graph Mode" (AM_GraphStyles; the decaying
// palettes need an "Oscilloscope" parameter, without one every style fades evenly). Up to four
// scope-source selectors are filled by dropped modulation sources and parameters; the wheel steps "Wheel".
//
// Each tick copies the engine's record once and reads the copy through AM_GraphRecords' checks: a record
// whose counts or offsets do not fit draws nothing that frame. [GUI thread] for everything.
class AM_View_DataGraph : public AM_FontControl {
public:
    enum GraphType : int32_t {
        GraphType_NoGraph = 0,
        GraphType_HorizontalPath = 1,
        GraphType_ScopeMinMax = 2,
        GraphType_AnalyserSpectrum2048 = 3,
        GraphType_PointCloud = 4,
    };
    static constexpr int32_t kPathPort = 0;
    static constexpr int32_t kScopePort = 1;
    static constexpr int32_t kDoUpdatePort = 2;
    static constexpr int32_t kSpectrumPort = 3;
    static constexpr int32_t kBlurPort = 4;
    static constexpr int32_t kPlayOnPort = 5;
    static constexpr int32_t kPointsPort = 6;
    static constexpr int32_t kPlayOffPort = 7;
    static constexpr int32_t kFirstSourcePort = 8;
    static constexpr int32_t kSourcePorts = 4;
    static constexpr int32_t kWheelPort = 12;
    static constexpr int32_t kMaxGraphs = AM_GraphRecords::kMaxPathGraphs;
    static constexpr int32_t kMaxLabels = AM_GraphRecords::kMaxColumns / 23 + 1;
    // Colour slots.
    static constexpr int32_t kBackgroundColour = 0;
    static constexpr int32_t kBorderColour = 1;
    static constexpr int32_t kValueColour = 2;
    static constexpr int32_t kValue2Colour = 3;
    static constexpr int32_t kMarksColour = 4;
    static constexpr int32_t kGridColour = 5;
    // The style menu's commands: (kFirstStyleItem + style) << 16 | kStyleMenuTag.
    static constexpr int32_t kStyleMenuTag = 5;
    static constexpr int32_t kFirstStyleItem = 50;
    // The drops the control takes: kind 0 a modulation source (its index, or its name in the bridge's
    // modulator list), kind 4 a parameter whose flags carry kDropParameterFlag.
    static constexpr int32_t kDropSource = 0;
    static constexpr int32_t kDropParameter = 4;
    static constexpr uint32_t kDropParameterFlag = 0x10000;
    struct Drop {
        int32_t kind = kDropSource;
        const char* text = nullptr;
        int32_t sourceIndex = -1;
        const ParamInfo* parameter = nullptr;
    };

    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);
    ~AM_View_DataGraph() override;

    const char* getTypeName() const override { return "DataGraph"; }
    // A data port picks the graph type; a spectrum whose size is not 8200 bytes is refused with a log line.
    void connectParameterPort(int32_t port, ParamInfo* info) override;
    float* getValuePointer(int32_t) override { return &ownValue; }
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    void mouseWheel(int32_t kind, float delta) override;
    void timer() override;
    bool performMenuCommand(int32_t a, int32_t tag, int32_t c, const AM_MenuEntry* entry) override;
    void draw(AM_Context* context) override;
    void boundsChanged() override;
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;

    // The shared "Graph Mode" description (group "DataGraph"), kept until the process ends.
    void collectPreferences(std::vector<const PreferenceGUIInfo*>& list) override;
    void notifyPreferenceChanged(const char* key, const char* value) override;
    bool isListeningTo(const char*) override { return true; }

    // The drops of scope sources, called by the drag that carries them.
    bool canAcceptScopeDrop(const Drop& drop);
    void assignScopeDrop(const Drop& drop);
    // Gives the source `index` to the first connected scope-source port holding 0, else to the next port
    // in turn after the one used last.
    void assignScopeSource(int32_t index);

    // Recomputes the paths from a fresh copy of the record, decays the image and draws them.
    void renderGraph(bool redrawFlag);
    // Computes the point paths of the graph type from the current record copy.
    void calculatePath();

    // The style of every data graph in the process (0 .. 9; initially "glow").
    static int32_t getStyle();
    static void setStyle(int32_t style);

    // What the last computation left, for tests and the drawing.
    GraphType getGraphType() const { return graphType; }
    int32_t getDrawMode() const { return drawMode; }
    int32_t getPointCount(int32_t graph) const { return graphs[static_cast<size_t>(graph)].count; }
    int32_t getFirstPoint(int32_t graph) const { return graphs[static_cast<size_t>(graph)].first; }
    float getLevelLine(int32_t graph) const { return graphs[static_cast<size_t>(graph)].levelY; }
    const AM_Point* getPoints() const { return points.data(); }
    float getHighestFrequency() const { return highestFrequency; }
    int32_t getLabelCount() const { return labelCount; }
    int32_t getLabelX(int32_t i) const { return labelX[static_cast<size_t>(i)]; }
    float getLabelFrequency(int32_t i) const { return labelFrequency[static_cast<size_t>(i)]; }
    int32_t getRenderCount() const { return renderCount; }
    int32_t getRecordReads() const { return recordReads; }
    int32_t getMaskBuilds() const { return maskBuilds; }
    bool isDirty() const { return dirty; }
    const AM_Context* getImage() const;
    // The texts of the level scale and of a label frequency, as drawLabels writes them ("" for none).
    static void levelText(float value, char out[16]);
    static void frequencyText(float frequency, char out[16]);

private:
    struct GraphSlot {
        int32_t count = 0;
        int32_t first = 0;
        float levelY = -1;
        char name[AM_GraphRecords::kPathNameBytes] = {};
    };

    AM_View_DataGraph(AM_ViewControlHost* host, const AM_Rect& bounds);

    // AM_View_DataGraph_Paths.cpp
    bool copyRecord();
    void calculateScopePath();
    void calculateSpectrumPath();
    void spectrumLabels(int32_t columns);
    bool spectrumPowers(std::array<float, AM_GraphRecords::kSpectrumBins>& power);
    void spectrumColumns(int32_t columns, float startBin, float ratio, float binWidth,
                         const std::array<float, AM_GraphRecords::kSpectrumBins>& power);
    void holdPeak(int32_t column, float level);
    void calculateHorizontalPath();
    bool addPlainPath(const AM_GraphRecords::PathHeader& header, int32_t g);
    bool addBandPath(const AM_GraphRecords::PathHeader& header, int32_t g);
    bool addEnvelopePath(const AM_GraphRecords::PathHeader& header, int32_t g);
    bool addPoint(AM_Point p);
    float pathY(float v) const;
    void calculatePointCloud();
    void rebuildLevelTable();

    // AM_View_DataGraph_Draw.cpp
    bool ensureImage();
    void resizeImage();
    void decayImage();
    void drawPixels();
    void drawStrokes(AM_Context& target);
    bool drawPlayRange(AM_Context& target);
    void drawPolygons(AM_Context& target);
    bool setGraphColour(AM_Context& target, int32_t graph);
    void drawLevelLine(AM_Context& target, int32_t graph);
    void drawLabels(AM_Context* screen);
    void drawFrequencyLabels(AM_Context* screen);
    void drawLevelLabels(AM_Context* screen);
    void drawGraphNames(AM_Context* screen);
    void drawHexagon(AM_Context* screen);
    void applyMask();

    // AM_View_DataGraph.cpp
    void openStyleMenu(AM_Point point);
    void readGraphModePreference();
    float meterValue(int32_t port);
    bool updatePlayRange(int32_t port, float& stored);
    void updateGraphType();

    GraphType graphType = GraphType_NoGraph;
    int32_t drawMode = 1;
    float ownValue = 0;
    // Properties.
    float minDb = -24;
    float rangeDb = 48;
    float lineWidthGraph = 1;
    float lineWidthNormal = 1;
    float lineWidthThick = 1;
    int32_t redrawsBeforeStandby = 5;
    int32_t polygonLine = 0;
    float polyXoff = 0;
    float polyYoff = 1.2f;
    float averageFactor = 7;
    float xResolution = 0.1f;
    int32_t labelPosition = 0;
    float hexagonClip = 0;
    // Analyser.
    float lowestFrequency = 50;
    float highestFrequency = 21000;
    int32_t currentFft = 2048;
    float currentRate = 44100;
    int32_t labelCount = 0;
    std::array<int32_t, kMaxLabels + 1> labelX{};
    std::array<float, kMaxLabels + 1> labelFrequency{};
    std::array<float, 256> levelTable{};
    std::array<float, AM_GraphRecords::kMaxColumns> columnLevel{};
    std::array<float, AM_GraphRecords::kMaxColumns> columnPeak{};
    std::array<int32_t, AM_GraphRecords::kMaxColumns> peakCounter{};
    // Paths.
    std::vector<AM_Point> points; // kMaxPoints, sized once
    int32_t pointTotal = 0;
    std::array<GraphSlot, kMaxGraphs> graphs{};
    int32_t numGraphs = 1;
    // Refresh.
    int32_t divider = 0;
    float lastDoUpdate = 0.111f;
    int32_t pendingRedraws = 0;
    bool active = false;
    int32_t forcedRedraw = 0;
    bool dirty = true;
    float playOn = 0;
    float playOff = 0;
    int32_t playOnIndex = 0;
    int32_t playOffIndex = 0;
    int32_t renderCount = 0;
    int32_t recordReads = 0;
    int32_t maskBuilds = 0;
    float guiScale = 1;
    // Scope sources.
    int32_t sourceCounter = 0;
    std::vector<AM_Name32> sourceTexts;
    // Records and images.
    std::array<AM_GraphRecordCopy, kPointsPort + 1> records;
    std::unique_ptr<AM_AGG_Context> image;
    std::unique_ptr<AM_AGG_Context> mask;
    const void* maskGraphic = nullptr;
    std::vector<AM_Point> hexagon;
};
