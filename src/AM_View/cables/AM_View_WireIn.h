#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/cables/AM_WireCache.h"
#include "AM_View/draw/AM_CurveGeometry.h"
#include "AudioModulesFrame/base/KeyValueStringMap.h"

struct AM_NamedValueList;

// The control of type "Wire In": the input socket of a patch cable. The cable is the value of the stepped
// parameter on port 0, whose value texts name the sources: value v draws a cable from the control named
// "Wire@" + (value text of v) to this input, 0 draws none. An input may borrow the cable of another input
// of the same value (its proxy: a chain). One input, the wire boss, has ports 1 and 2 bound to the text
// parameters "WireSequence" (the chains) and "WireColorMap" (the colours); it registers every input under
// a three-character identifier, writes both texts when a cable changes and re-applies them when they
// change from outside (preset, undo, host). Inputs talk with each other by messages (the numbers below).
//
// Every reference to another control is dropped when that control goes (message 38). [GUI thread] for
// everything.
class AM_View_WireIn : public AM_ViewControl {
public:
    static constexpr int32_t kPortWire = 0;
    static constexpr int32_t kPortSequence = 1;
    static constexpr int32_t kPortColours = 2;
    static constexpr int32_t kNumPorts = 3;
    static constexpr int32_t kMaxPathPoints = 256;
    // Colour slots.
    static constexpr int32_t kRingColour = 0;
    static constexpr int32_t kInnerColour = 1;
    static constexpr int32_t kWireColour = 3;
    // Menu tags and the indices of the weight and transparency items of the context menu.
    static constexpr int32_t kTagDisplay = 5;
    static constexpr int32_t kTagSource = 23;
    static constexpr int32_t kWeightItems = 50;
    static constexpr int32_t kTransparencyItems = 60;
    static constexpr int32_t kCloneSourcesItem = 1;
    // A release on the input this soon after its press recolours the cable.
    static constexpr std::chrono::milliseconds kClickTime{250};
    // A cable whose body passes this close to another's end is painted over that one.
    static constexpr float kCrossingReach = 20;
    // The overlays one round of re-listings may hold (the view manager lists at most 128).
    static constexpr std::size_t kMaxReinserted = 127;

    AM_View_WireIn(AM_ViewControlHost* host, const AM_Rect& bounds);
    // Leaves the overlays, drops this input's cache jobs (waiting for a running one) and, unless the whole
    // editor goes, lets the others forget it.
    ~AM_View_WireIn() override;
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);

    const char* getTypeName() const override { return "Wire In"; }
    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) override;
    void connectParameterPort(int32_t port, ParamInfo* info) override;
    // Port 0: the cable's value; ports 1 and 2 (the boss): the chain and colour texts.
    void setParameterValue(int32_t port, const float* value) override;
    // "WireUp!" (the name of a source) connects the cable to it; "WireColor" sets the colour index (mod 6),
    // without a value forgets the colour at the boss.
    void setProperty(const char* name, int32_t id, const char* text) override;
    void timer() override;
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;
    void collectPreferences(std::vector<const PreferenceGUIInfo*>& list) override;

    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    void mouseDrag(int32_t kind, float dx, float dy, AM_Point point) override;
    void mouseUp(AM_Point point) override;
    // Removes the cable (no undo record).
    void doubleClick(AM_Point point, uint32_t modifiers) override;
    bool performMenuCommand(int32_t context, int32_t itemIndex, int32_t command,
                            const AM_MenuEntry* entry) override;
    void buildEditMenu(AM_Point point, bool open) override;
    void draw(AM_Context* context) override;
    // The cable, above the tree: from the cache for the "natural" weight, else with the vector painter.
    void drawOverlay(AM_Context* context, const AM_Rect& area) override;
    // The cable's repaint rectangle, so that the overlay pass paints it wherever it runs.
    AM_Rect getDrawBounds() const override { return copyBounds(); }
    void boundsChanged() override { updatePath(true); }
    // Listed as an overlay: the first other cable whose body passes near this cable's ends is listed again,
    // so that it paints over this one (it lies on top of the plugs it crosses).
    void overlayListChanged(const std::vector<AM_ViewControl*>& overlays,
                            std::vector<const AM_ViewControl*>& reinserted, bool recheck) override;

    // ---- The model (the boss's operations do nothing on another input)
    void writeSequence(AM_View_WireIn* changed);
    void colourChanged(AM_View_WireIn* wire);
    void notifyBossAboutWireColourRemoval(AM_View_WireIn* wire);
    AM_View_WireIn* findWireById(const char* id) const;
    void reSequenceWires();
    void removeOrphanWires();
    void cycleColour();
    void setWireColour(AM_Colour* colour) { setColour(colour, kWireColour); }
    AM_Colour* getWireColour() const { return getColour(kWireColour); }

    // ---- The cable's path
    // Recomputes the path (when asked) and invalidates it as the cable's state says.
    void updatePath(bool recompute);
    void invalidatePath();
    const vec2* getPathPoints(int32_t& count) const {
        count = pathCount;
        return path.data();
    }
    // The path's bounds with 8 pixels around, or the control's bounds without a path.
    AM_Rect copyBounds() const;

    // ---- The cache of the "natural" weight
    void requestCacheUpdate();
    bool isCacheBusy() const;
    const std::shared_ptr<AM_WireCacheImage>& getCacheImage() const { return cacheImage; }
    // Paints the cable shaded into `context`, in the width of the current weight.
    void paintShaded(AM_Context* context);

    // ---- State, as the tests and the sources read it
    AM_ViewControl* getSource() const { return source; }
    AM_View_WireIn* getProxy() const { return proxy; }
    AM_View_WireIn* getBoss() const { return boss; }
    const char* getWireId() const { return wireId.c_str(); }
    int32_t getColourIndex() const { return colourIndex; }
    int32_t getWireValue() const { return value; }
    bool isRegistered() const { return registered; }
    bool isDragging() const { return dragging; }
    bool isSourcePending() const { return sourcePending; }
    int32_t getRegistryCount() const { return static_cast<int32_t>(registry.size()); }
    const std::vector<char>& getSequenceText() const { return sequenceText; }
    const std::vector<char>& getColourText() const { return colourText; }
    // The value texts a source's edit menu offers: those of the input whose source menu was built last,
    // when it has a cable parameter and no "ModulationMenu" list; null otherwise.
    const std::vector<AM_Name32>* getLastMenuValueNames() const {
        return wireParameter() != nullptr && !valueNames.empty() && modulationMenu == nullptr ? &valueNames
                                                                                              : nullptr;
    }
    // The context menu's source items: returns the index of the current value's item, -1 when none.
    int32_t buildSourceMenu(AM_ControlMenu& menu);

private:
    struct RegistryEntry {
        std::string id;
        AM_View_WireIn* wire = nullptr;
    };

    bool isBoss() const { return const_cast<AM_View_WireIn*>(this)->getParamInfo(kPortSequence) != nullptr; }
    bool hasUsableWirePort() const;
    const ParamInfo* wireParameter() const;
    AM_ViewControl* root() const;
    AM_ViewControl* findControl(const char* name) const;
    AM_ViewControl* lookUpSource() const;
    void setupWire();
    void registerWith(AM_View_WireIn* newBoss, std::vector<RegistryEntry>* table);
    void countInputs(AM_Object* sender, int32_t argument, void* data);
    void answerBossSearch(void* data);
    void searchBoss();
    // Boss: registers an input that found it after set-up.
    void registerNewcomer(AM_View_WireIn* wire);
    // The most a written text may hold, its zero included.
    std::size_t textCapacity() const;
    void readPreferences(bool& transparencyFound);
    void forget(const AM_ViewControl* going);
    void rechain(AM_View_WireIn* from, AM_View_WireIn* replacement);
    void sourceMoved(AM_ViewControl* from, const char* name);
    void applyWireValue(float newValue);
    void applySequenceText(const char* text);
    void applyColourText(const char* text);
    void setColourIndex(const char* text);
    void applyColourIndex(int32_t index);
    AM_Colour* skinColour(int32_t index) const;
    // Port 0 set to `x` by the user, with an undo record when `undo`.
    void setWireFromUser(float x, bool undo);
    void removeCable(bool undo);
    void setColourProperty(int32_t index);
    void sendText(int32_t port, const std::string& text);
    std::string buildColourText(const KeyValueStringMap& map) const;
    bool wouldLoop(AM_View_WireIn* input, AM_View_WireIn* newProxy) const;
    void chainFromText(const std::string& inputId, const std::string& proxyId);
    void pruneProxyChain(const std::string& key, KeyValueStringMap& map) const;
    void computePath(vec2 start, vec2 end);
    // The first other connected cable among `overlays` whose body passes near one of this cable's ends.
    AM_View_WireIn* cableOverEnds(const std::vector<AM_ViewControl*>& overlays) const;
    void showCachedImages();
    bool drawFromCache(AM_Context* context, const AM_Rect& area);
    void mouseUpWithSource(AM_Point point);
    void mouseUpNewWire(AM_Point point);
    void performDisplayCommand(int32_t index);
    void performSourceCommand(int32_t index);
    void cloneSources();

    AM_ViewControl_PortDescription portDescriptions[kNumPorts]{};
    std::vector<AM_Name32> valueNames;
    const AM_NamedValueList* modulationMenu = nullptr;
    int32_t minValue = 0;
    int32_t maxValue = 0;
    int32_t defaultValue = 0;
    int32_t value = 0;
    AM_ViewControl* source = nullptr;
    AM_View_WireIn* proxy = nullptr;
    AM_View_WireIn* boss = nullptr;
    vec2 startPoint{};
    vec2 endPoint{};
    std::vector<vec2> path = std::vector<vec2>(kMaxPathPoints);
    int32_t pathCount = 0;
    std::string wireId;
    bool sourcePending = false;
    bool dragFromSource = false;
    bool dragging = false;
    std::vector<RegistryEntry> registry;
    std::vector<char> sequenceText;
    std::vector<char> colourText;
    int32_t textLength = 0;
    std::unique_ptr<KeyValueStringMap> colourMap;
    bool resequencePending = false;
    int32_t colourIndex = 0;
    bool registered = false;
    std::optional<std::chrono::steady_clock::time_point> mouseDownTime;
    std::shared_ptr<AM_WireCacheImage> cacheImage = std::make_shared<AM_WireCacheImage>();
    // The scale of the context the cable was last copied into: renderings are made at it.
    float cacheScale = 1;
};
