#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "AM_View/AM_GuiObject.h"
#include "AM_View/draw/AM_Rect.h"
#include "AM_View/draw/Pixel32.h"
#include "AM_View/graphics/AM_GraphicMessage.h"

class AM_Colour;
class AM_Context;

// The graphic kinds getKind reports.
enum class GraphicKind : int32_t { plain = 0, bitmap = 1, shape = 2, stack = 3 };

// The image adjustments, in the order of a graphic's adjustment values. The first five are properties.
enum class Adjustment : int32_t { exposure = 0, offset = 1, gamma = 2, hue = 3, saturation = 4, value = 5 };
constexpr int32_t kAdjustmentCount = 6;

// Base of every named picture of a skin: bitmaps, frame sets, vector shapes, layer stacks. Graphics form
// a tree of their own (frames of a frame set, layers): a graphic's children are graphics again, and the
// adjustments of its ancestors add to its own. The view manager owns, registers and finds them by name and
// image set (0 the skin's own images, 1, 2, ... the themes' folders).
// [GUI thread] for every operation.
class AM_Graphic : public AM_GuiObject {
public:
    // Named "Shape N" from a process-wide counter; sets the graphic bit of the flags word.
    AM_Graphic(AM_ViewOwner* owner, int32_t imagePathIndex);

    // Accepts only graphics, appended as the last child; anything else is refused and logged.
    void add(AM_Tree* node) override;
    // Messages 39 and 40 write the setup lines when the graphic is mutable (the data is the open file).
    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) override;

    virtual bool hasAlpha() const { return alphaPresent; }
    // One more user; the first use also uses every child.
    virtual void use();
    int32_t getUseCount() const { return useCount; }
    virtual void setPath(int32_t group) { path = group; }
    virtual int32_t getPath() const { return path; }
    int32_t getImagePathIndex() const { return imagePathIndex; }

    // This graphic when name and image set match; else the first match in its first child's subtree and
    // following siblings, else in its own following siblings; null when none.
    virtual AM_Graphic* find(const char* text, int32_t pathIndex);
    virtual const char* getTypeName() const { return "no type"; }
    virtual GraphicKind getKind() const { return kind; }

    // Size in pixels (256 x 256 until set).
    virtual float getWidth() { return width; }
    virtual float getHeight() { return height; }
    virtual void setWidth(float value) { width = value; }
    virtual void setHeight(float value) { height = value; }
    virtual bool isScalable() const { return scalable; }
    virtual void setScalable(bool value) { scalable = value; }

    // Reloads the pixels of the bitmaps in the first child's subtree and, with `includeSiblings`, in the
    // following siblings; true when any reload failed.
    virtual bool reload(bool includeSiblings);
    // Hands the LED level to this graphic and its next siblings; LED frame sets store it.
    void setLevel(float value);
    // Stores the level a walk along the sibling chain hands on; only LED frame sets keep it.
    virtual void takeLevel(float value);

    // Paints the graphic through `context` into `rect` (the context's user units) for a control's `value`
    // (0..1), turned by `rotation` degrees about the rectangle's centre and faded by `alpha` (0..1). `fill`
    // and `frame` are used by vector shapes only and may be null.
    virtual void draw(AM_Context& context, const AM_Rect& rect, float value, float rotation, float alpha,
                      const AM_Colour* fill, const AM_Colour* frame) = 0;
    // draw with no rotation and full alpha.
    void drawPlain(AM_Context& context, const AM_Rect& rect, float value);

    // The GRAPHIC line and the GR_PROPERTY lines of size, scalability and the properties that differ from
    // their defaults; nothing for a null file.
    virtual void outputGraphic(std::FILE* file);
    // The second pass, used by graphics that refer to others (stacks).
    virtual void outputLate(std::FILE*) {}
    // Applies one GR_PROPERTY line: "width" and "height" (above 0 only), "scalable" ("yes"), then the
    // property of that name.
    virtual void setProperty(const char* name, int32_t id, const char* text);

    // Exposure, Offset, Gamma, Hue, Saturation.
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;

    float getAdjustment(Adjustment which) const { return adjustments[static_cast<int32_t>(which)]; }
    void setAdjustment(Adjustment which, float value) { adjustments[static_cast<int32_t>(which)] = value; }
    // The graphic's own adjustment plus its ancestors' accumulated ones.
    float getAccumulatedAdjustment(Adjustment which) const;
    // Whether this graphic or one of its ancestors has a non-zero accumulated adjustment; with `log`, each
    // one is written to the debug log on the way ("<name> Adjustment <index> = <value>"). Drawing asks
    // without the log, the skin editor's menus with it.
    bool hasAdjustments(bool log = false) const;
    // The adjustments changed: the images of this graphic's subtree (and, with `includeSiblings`, of the
    // following siblings' subtrees) apply them again at their next draw, and the controls are told that
    // each of those graphics changed (message 54).
    virtual void refresh(bool includeSiblings);

protected:
    // The graphic-only part of add: the type check and the link; returns false when refused.
    bool addGraphicChild(AM_Tree* node);
    void setKind(GraphicKind value) { kind = value; }
    void setHasAlpha(bool value) { alphaPresent = value; }

private:
    // Set by a bitmap's load, which may run on the image-loader thread.
    std::atomic<bool> alphaPresent{false};
    int32_t path = 0;
    GraphicKind kind = GraphicKind::plain;
    float height = 256;
    float width = 256;
    bool scalable = true;
    int32_t imagePathIndex;
    int32_t useCount = 0;
    float adjustments[kAdjustmentCount] = {};
};

// A bitmap image read from a file; AM_AGG_Graphic loads and draws it. Graphics not yet used are neither
// loaded nor written to setup scripts.
class AM_PngGraphic : public AM_Graphic {
public:
    AM_PngGraphic(AM_ViewOwner* owner, int32_t imagePathIndex);

    // Message 39 is ignored while nobody uses the graphic; message 127 loads it when it is used, not yet
    // loaded and the counter (the data, an int32_t) is below 10, counting the load.
    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) override;
    const char* getTypeName() const override { return "png"; }

    // The file name with its extension (at most 255 characters).
    const char* getFileName() const { return fileName; }
    void setFileName(const char* text);
    // This graphic when its file name equals `text`, else the next sibling's answer; null at the end.
    virtual AM_PngGraphic* findByFileName(const char* text);

    virtual bool isLoaded() const = 0;
    // Loads unless loaded and not failed; returns true when the image is (still) not available.
    virtual bool ensureLoaded() = 0;
    // Loads unless loaded; returns true on failure.
    virtual bool load() = 0;

    // The image-adjustment pass over `count` premultiplied BGRA pixels: updates hasAlpha, then applies the
    // accumulated exposure, offset and gamma (with the extra `gamma`) through a table and the hue,
    // saturation and value shifts per pixel, working on straight colours and premultiplying again.
    virtual void processPixels(Pixel32* pixels, int32_t count, float gamma);

private:
    char fileName[256] = {};
};

// A set of frames (its children, in byte order of their names) that a control's value chooses from: the
// nearest frame, or for a set named "..._rot<degrees>..." two neighbouring frames turned to meet the exact
// angle and cross-faded, or for an "..._LED..." set the frames chosen by the editor's LED level with the
// value as brightness.
class AM_MultiFrameGraphic : public AM_Graphic {
public:
    AM_MultiFrameGraphic(AM_ViewOwner* owner, int32_t imagePathIndex);

    // The first frame through the graphic type check, later ones in name order; counts every call.
    void add(AM_Tree* node) override;
    // Also reads "_rot<degrees>" and "_LED" (searched from the "_rot" onward) from the name.
    void setName(const char* text) override;
    // Message 39 is ignored while nobody uses the set.
    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) override;
    const char* getTypeName() const override { return "multi"; }
    // As a graphic's use, then takes the first frame's size.
    void use() override;
    // The size of the first loaded bitmap frame, else the stored size.
    float getWidth() override;
    float getHeight() override;
    // An LED set tells the controls and stores the level.
    void takeLevel(float value) override;
    // Each chosen frame draws through `context`.
    void draw(AM_Context& context, const AM_Rect& rect, float value, float rotation, float alpha,
              const AM_Colour* fill, const AM_Colour* frame) override;

    // Links `frame` before the first frame whose name compares higher (equal names keep insertion order).
    void insertFrameSorted(AM_Graphic* frame);
    AM_Graphic* findFrame(const char* name);
    // The frame's index in order, or -1.
    int32_t getFrameIndex(const char* name);
    // The name of frame `index` (clamped to the last) into `out` (32 bytes); empty without frames.
    void getFrameName(int32_t index, char* out);

    int32_t getFrameCount() const { return frameCount; }
    float getRotation() const { return rotation; }
    bool isLedSet() const { return isLED; }
    float getLedLevel() const { return ledLevel; }

private:
    AM_Graphic* frameAt(int32_t index);
    // The first frame loaded as a bitmap, or null.
    AM_Graphic* firstLoadedFrame();

    int32_t frameCount = 0;
    float rotation = 0;
    float ledLevel = 0;
    bool isLED = false;
};
