#pragma once

#include <array>
#include <cstdint>
#include <cstdio>

#include "AM_View/base/AM_ViewControl.h"

class AM_Colour;
class AM_View_Multipoint;

// The control of type "MultiOrder": a strip of 16 tiles, one per wave of the multi-point editor it is
// attached to (its client, AM_View_Multipoint), each showing a 20-value preview of its wave. A click makes
// a wave current, a Ctrl-drag moves a wave to another place, an Alt-drag morphs the waves between two
// tiles, Ctrl+Alt copies the current wave onto a tile, and the right button on another tile offers "Morph",
// "Duplicate" and "Exchange". Tiles glide to their places; the highlight trails a new selection tile by
// tile. The strip's ports are only bound; all wave data comes through the client, one preview per tick.
//
// Threads: [GUI thread] for everything.
class AM_View_MultiOrder : public AM_ViewControl {
public:
    static constexpr int32_t kTiles = 16;
    static constexpr int32_t kPreviewValues = 20;
    static constexpr int32_t kMenuTag = 5;
    static constexpr int32_t kAttachTag = 16;
    // Where the tiles start when the strip is shown, so that they fly out from the middle.
    static constexpr float kFlyOutStart = 8.0f / 17.0f;

    enum MenuCommand : int32_t { kMorph = 1, kDuplicate = 2, kExchange = 3 };
    enum DragMode : int32_t { kDragNone = 0, kDragMove = 1, kDragMorph = 2 };

    AM_View_MultiOrder(AM_ViewControlHost* host, const AM_Rect& bounds);
    ~AM_View_MultiOrder() override;
    // The registered creator.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);

    const char* getTypeName() const override { return "MultiOrder"; }
    // Message 45 from the client sets the selected wave; message 38 from it detaches it.
    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) override;
    // The ports are bound like any, but their values are not used.
    void setParameterValue(int32_t, const float*) override {}
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    void mouseDrag(int32_t kind, float dx, float dy, AM_Point point) override;
    void mouseUp(AM_Point point) override;
    void mouseWheel(int32_t, float) override {}
    // Moves the tiles, walks the highlight and fetches one stale preview; redraws only on a change.
    void timer() override;
    bool performMenuCommand(int32_t a, int32_t context, int32_t c, const AM_MenuEntry* entry) override;
    // The base edit menu and "Attach MultiPoint" with every multi-point editor of the tree.
    void buildEditMenu(AM_Point point, bool open) override;
    void draw(AM_Context* context) override;
    // The tiles fly out again and every preview is fetched anew.
    void setVisible(bool on, uint32_t layerMask, bool withSiblings) override;
    void boundsChanged() override;
    void outputProperties(std::FILE* file) override;
    // "clientmultipoint": the editor of that name becomes the client.
    void setProperty(const char* name, int32_t id, const char* text) override;

    virtual void layoutItem(int32_t i);
    // The preview of wave i is stale.
    virtual void invalidateWave(int32_t i);
    // Shows wave i as the selected one.
    virtual void selectWave(int32_t i);

    // Detaches the old client and attaches `editor` (null: none), all previews stale.
    void attachClient(AM_View_Multipoint* editor);
    AM_View_Multipoint* getClient() const { return client; }
    int32_t getSelectedWave() const { return selectedWave; }
    int32_t getShownWave() const { return shownWave; }
    int32_t getDragMode() const { return dragMode; }
    int32_t getDropIndex() const { return dropIndex; }
    int32_t getPendingPreviews() const { return pendingPreviews; }
    const float* getPreview(int32_t i) const { return preview[static_cast<std::size_t>(i)].data(); }
    const AM_Rect& getItemRect(int32_t i) const { return itemRect[static_cast<std::size_t>(i)]; }
    float getItemPosition(int32_t i) const { return itemPos[static_cast<std::size_t>(i)]; }
    // The tile under `point`, -1 for none; while dragging only x counts.
    int32_t tileAt(AM_Point point, bool dragging) const;

private:
    friend class AM_View_Multipoint;
    // The editor let go of this strip (without telling it back).
    void clientDetached(AM_View_Multipoint* editor);
    void resetTiles();
    void invalidateAll();
    void invalidateBetween(int32_t a, int32_t b);
    void dragTile(AM_Point point);
    void dropTile();
    void exchange(int32_t a, int32_t b);
    bool moveTiles();
    void walkHighlight();
    bool fetchPreview();
    void drawTile(AM_Context* context, int32_t i, const AM_Colour* fill);

    std::array<float, kTiles> itemPos{};
    std::array<float, kTiles> itemTarget{};
    std::array<AM_Rect, kTiles> itemRect{};
    std::array<std::array<float, kPreviewValues>, kTiles> preview{};
    std::array<int32_t, kTiles> previewDirty{};
    int32_t pendingPreviews = 0;
    int32_t selectedWave = 0;
    int32_t shownWave = 0;
    int32_t menuWave = -1;
    int32_t dropIndex = 0;
    int32_t dragMode = kDragNone;
    int32_t countdown = 0;
    AM_Point lastPoint{};
    AM_View_Multipoint* client = nullptr;
};
