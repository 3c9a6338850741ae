/*
 * Holds the tree of graphics behind the editor's controls: names, use counts, sizes, setup text
 * and image adjustments that add up from parent to child. Walks such as reload and refresh recurse
 * into the first child and loop over siblings, so a graphic's next sibling matters as much as its
 * children. Bitmap graphics add loading in small batches and a pixel pass that applies the
 * adjustments, which derived classes run on their own copy of the pixels. Multi-frame graphics
 * keep their children sorted by name and turn a control's value into one frame or a blend of two
 * neighbours.
 */
#include "AM_View/graphics/AM_Graphic.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "AM_View/draw/AM_Colour.h"
#include "AM_View/graphics/AM_GraphicTables.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_STD.h"

namespace {

// Numbers the default names "Shape N" of all graphics of the process.
std::atomic<int32_t> graphicCounter{0};

// Null for a null node as well as for a node of another type, so the sibling loops below need no
// separate end test and stop at the first node that is no graphic.
AM_Graphic* asGraphic(AM_Tree* node) {
    return dynamic_cast<AM_Graphic*>(node);
}

// One record per image-adjustment property: name, range, default and step, in adjustment order. The
// defaults are what the setup writer compares with, even where they look unlike the quantity.
struct AdjustmentRecord {
    const char* name;
    float min;
    float max;
    float defaultValue;
    float step;
};
// getPropertyList pairs each record with the adjustments element at the same position, so
// reordering the rows would tie a name to another stored value.
constexpr AdjustmentRecord kAdjustmentRecords[] = {
    {"Exposure", 0, 360, 45, 5}, {"Offset", 0, 20, 3, 1},        {"Gamma", 0, 1, 0.5f, 0.01f},
    {"Hue", 0, 1, 0.8f, 0.01f},  {"Saturation", 0, 4, 0, 0.01f},
};

// Rounds to the nearest byte and clamps, so 0.5 gives 128 and a component slightly above 1 stays
// 255 instead of wrapping round.
uint8_t toByte(double component) {
    return static_cast<uint8_t>(std::clamp(static_cast<int32_t>(component * 255.0 + 0.5), 0, 255));
}

// Straight r, g, b (0..1) shifted in HSV, with the conversions of AM_Colour::rgbToHsv and hsvToRgb.
void shiftPixelHsv(double rgb[3], double deltaHue, double deltaSaturation, double deltaValue) {
    // Worked example: (1, 0.5, 0) has maximum 1 and delta 1, so hue 30 and saturation 1. A hue
    // shift of 120 gives hue 150, sector 2.5, i = 2 and f = 0.5, hence p = 0 and q = t = 0.5; row
    // 2 of the table yields (0, 1, 0.5).
    const double r = rgb[0], g = rgb[1], b = rgb[2];
    const double maximum = std::max({r, g, b});
    const double minimum = std::min({r, g, b});
    const double delta = maximum - minimum;
    double hue = 0;
    // Black has a maximum of 0 and would divide by zero; it counts as unsaturated.
    double saturation = maximum > 0 ? delta / maximum : 0;
    if (delta > 0) {
        if (maximum == r)
            hue = 60 * std::fmod((g - b) / delta, 6.0);
        else if (maximum == g)
            hue = 60 * ((b - r) / delta + 2);
        else
            hue = 60 * ((r - g) / delta + 4);
        // Red as the maximum with more blue than green gives a negative angle: (1, 0, 0.5) comes
        // out as -30 and becomes 330.
        if (hue < 0) hue += 360;
    }
    hue += deltaHue;
    if (hue > 360) hue -= 360;
    // Saturation and value shifts are in hundredths, so 20 adds 0.2, while the hue shift is in
    // degrees.
    saturation = std::clamp(saturation + deltaSaturation * 0.01, 0.0, 1.0);
    const double value = std::clamp(maximum + deltaValue * 0.01, 0.0, 1.0);
    // Without saturation all three channels equal the value, and the hue no longer matters.
    if (saturation <= 0) {
        rgb[0] = rgb[1] = rgb[2] = value;
        return;
    }
    // The test above lets exactly 360 through; it is the same hue as 0 and must start the first
    // sector.
    if (hue >= 360) hue = 0;
    const double sector = hue / 60;
    const int32_t i = static_cast<int32_t>(sector);
    const double f = sector - i;
    const double p = std::clamp(value * (1 - saturation), 0.0, 1.0);
    const double q = std::clamp(value * (1 - saturation * f), 0.0, 1.0);
    const double t = std::clamp(value * (1 - saturation * (1 - f)), 0.0, 1.0);
    // One row per 60-degree sector, each listing red, green and blue; f is the position within the
    // sector, along which q falls and t rises.
    const double table[6][3] = {{value, t, p}, {q, value, p}, {p, value, t},
                                {p, q, value}, {t, p, value}, {value, p, q}};
    std::copy(table[i % 6], table[i % 6] + 3, rgb);
}

} // namespace

AM_Graphic::AM_Graphic(AM_ViewOwner* owner, int32_t imagePathIndex)
    : AM_GuiObject(owner), imagePathIndex(imagePathIndex) {
    flags |= kGuiGraphicBit;
    // fetch_add returns the count before the increment, so the numbers start at 0 and stay unique
    // when graphics are made on several threads.
    char text[32];
    AM_STD::sprintf(text, "Shape %d", graphicCounter.fetch_add(1));
    AM_GuiObject::setName(text);
}

// The one type check for children: a refused node is logged and left out of the tree, and the
// false result tells the caller so.
bool AM_Graphic::addGraphicChild(AM_Tree* node) {
    if (asGraphic(node) == nullptr) {
        AM_STD::debugPrint("TROUBLE in AM_Graphic::add! you can only add AM_Graphics as children of "
                           "AM_Graphic.. right? call will be ignored");
        return false;
    }
    AM_Tree::add(node);
    return true;
}

void AM_Graphic::add(AM_Tree* node) {
    addGraphicChild(node);
}

void AM_Graphic::receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) {
    // Setup messages carry the open file in data and end here, without reaching AM_GuiObject. A
    // graphic that is not mutable writes nothing for either of them.
    if (message == kMessageWriteSetup || message == kMessageWriteSetupLate) {
        if (!isMutable()) return;
        auto* file = static_cast<std::FILE*>(data);
        if (message == kMessageWriteSetup)
            outputGraphic(file);
        else
            outputLate(file);
        return;
    }
    AM_GuiObject::receiveMessage(sender, message, argument, data);
}

void AM_Graphic::use() {
    // Only the first use goes down to the children, so a child's count rises once per parent
    // however often that parent is used.
    if (useCount++ != 0) return;
    for (AM_Tree* child = getFirstChild(); child != nullptr; child = child->getNextSibling())
        if (AM_Graphic* graphic = asGraphic(child)) graphic->use();
}

// Siblings in a loop, children by recursion, here and in the walks below: the stack grows with the depth of
// the graphics' tree only, never with the number of graphics a skin lists.
AM_Graphic* AM_Graphic::find(const char* text, int32_t pathIndex) {
    // Searches depth first from this graphic through its later siblings; earlier siblings and the
    // parent are not looked at. Both the name and the path index must match, so equal names may
    // exist under different paths.
    if (text == nullptr) return nullptr;
    for (AM_Graphic* node = this; node != nullptr; node = asGraphic(node->getNextSibling())) {
        if (std::strcmp(node->getName(), text) == 0 && node->imagePathIndex == pathIndex) return node;
        if (AM_Graphic* child = asGraphic(node->getFirstChild()))
            if (AM_Graphic* found = child->find(text, pathIndex)) return found;
    }
    return nullptr;
}

bool AM_Graphic::reload(bool includeSiblings) {
    bool failed = false;
    // The child gets true so that its whole row is covered, while the siblings below get false
    // because this loop already visits them; passing true there would reload later siblings again
    // and again. The |= evaluates its right side every time, so one failure does not stop the rest
    // from reloading.
    if (AM_Graphic* child = asGraphic(getFirstChild())) failed |= child->reload(true);
    if (!includeSiblings) return failed;
    for (AM_Graphic* next = asGraphic(getNextSibling()); next != nullptr;
         next = asGraphic(next->getNextSibling()))
        failed |= next->reload(false);
    return failed;
}

// Reaches this graphic and its later siblings but no children; takeLevel decides what each one
// does with the value.
void AM_Graphic::setLevel(float value) {
    for (AM_Graphic* node = this; node != nullptr; node = asGraphic(node->getNextSibling()))
        node->takeLevel(value);
}

void AM_Graphic::takeLevel(float) {}

void AM_Graphic::drawPlain(AM_Context& context, const AM_Rect& rect, float value) {
    draw(context, rect, value, 0, 1, nullptr, nullptr);
}

void AM_Graphic::outputGraphic(std::FILE* file) {
    if (file == nullptr) return;
    const char* name = getName();
    std::fprintf(file, "\n\nGRAPHIC name='%s' path='%d' type='%s'", name, path, getTypeName());
    // The size comes from the virtual getWidth and getHeight, so writing the setup can load an
    // image that is still pending. The width, height and scalable lines use the names that
    // setProperty reads back.
    std::fprintf(file, "\nGR_PROPERTY graphic='%s' name='width' id='0' value='%.2f'", name, getWidth());
    std::fprintf(file, "\nGR_PROPERTY graphic='%s' name='height' id='0' value='%.2f'", name, getHeight());
    std::fprintf(file, "\nGR_PROPERTY graphic='%s' name='scalable' id='0' value='%s'", name,
                 isScalable() ? "yes" : "no");
    AM_View_Property::outputGraphicProperties(file, this, name, 0);
}

void AM_Graphic::setProperty(const char* name, int32_t, const char* text) {
    if (name == nullptr || text == nullptr) return;
    const bool isWidth = std::strcmp(name, "width") == 0;
    if (isWidth || std::strcmp(name, "height") == 0) {
        float value = 0;
        // Text that is no number, or a size of zero or less, leaves the stored size as it was, yet
        // the property still counts as handled.
        if (std::sscanf(text, "%f", &value) == 1 && value > 0) {
            if (isWidth)
                setWidth(value);
            else
                setHeight(value);
        }
        return;
    }
    if (std::strcmp(name, "scalable") == 0) {
        // Only the exact text "yes" switches scaling on; any other text switches it off.
        setScalable(std::strcmp(text, "yes") == 0);
        return;
    }
    AM_View_Property::Property_string(this, name, text);
}

// The caller's list must have room for one entry per adjustment record; the return value is the
// number filled in.
int32_t AM_Graphic::getPropertyList(AM_View_PropertyInfo* list) {
    int32_t count = 0;
    for (const AdjustmentRecord& record : kAdjustmentRecords) {
        AM_View_PropertyInfo& info = list[count];
        info = AM_View_PropertyInfo{};
        info.type = PropertyType::floatValue;
        AM_STD::sprintf(info.name.text, "%s", record.name);
        // Points into this graphic, so an entry must not be used after the graphic is gone, and a
        // write through it changes the adjustment directly, without clearing pixels that were
        // already adjusted.
        info.value = &adjustments[count];
        info.min = record.min;
        info.max = record.max;
        info.defaultValue = record.defaultValue;
        info.step = record.step;
        ++count;
    }
    return count;
}

// Sums up the parent chain until a parent is no graphic: 5 here under a parent with 10 gives 15.
float AM_Graphic::getAccumulatedAdjustment(Adjustment which) const {
    const float own = getAdjustment(which);
    const AM_Graphic* parent = dynamic_cast<const AM_Graphic*>(getParent());
    return parent != nullptr ? own + parent->getAccumulatedAdjustment(which) : own;
}

bool AM_Graphic::hasAdjustments(bool log) const {
    // Each ancestor's own sum is tested too, so the answer is true even when this graphic's value
    // cancels its parent's, as -3 under a parent with 3. The walk ends at the first graphic with a
    // nonzero sum, and with log set only that one is printed.
    for (const AM_Graphic* g = this; g != nullptr; g = dynamic_cast<const AM_Graphic*>(g->getParent())) {
        bool any = false;
        for (int32_t i = 0; i < kAdjustmentCount; ++i) {
            const float accumulated = g->getAccumulatedAdjustment(static_cast<Adjustment>(i));
            if (accumulated == 0) continue;
            any = true;
            if (log)
                AM_STD::debugPrintf("%s Adjustment %d = %f", g->getName(), i,
                                    static_cast<double>(accumulated));
        }
        if (any) return true;
    }
    return false;
}

void AM_Graphic::refresh(bool includeSiblings) {
    // Tells the controls about this graphic first, then walks the tree in the same pattern as
    // reload, so each graphic is announced once.
    sendMessage(kGuiControlBit, kMessageGraphicChanged, 0, this);
    if (AM_Graphic* child = asGraphic(getFirstChild())) child->refresh(true);
    if (!includeSiblings) return;
    for (AM_Graphic* next = asGraphic(getNextSibling()); next != nullptr;
         next = asGraphic(next->getNextSibling()))
        next->refresh(false);
}

// ---------------------------------------------------------------------------------------------------------

AM_PngGraphic::AM_PngGraphic(AM_ViewOwner* owner, int32_t imagePathIndex)
    : AM_Graphic(owner, imagePathIndex) {
    setKind(GraphicKind::bitmap);
}

void AM_PngGraphic::receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) {
    // Bitmaps with a use count of 0 stay out of the written setup.
    if (message == kMessageWriteSetup && getUseCount() == 0) return;
    if (message == kMessageLoadPending && data != nullptr) {
        auto* counter = static_cast<int32_t*>(data);
        // The counter behind data is shared by all receivers of one message, so at most ten images
        // load per round. It goes up before the load, so a file that fails uses up a place as
        // well.
        if (getUseCount() > 0 && !isLoaded() && *counter < 10) {
            ++*counter;
            load();
        }
    }
    AM_Graphic::receiveMessage(sender, message, argument, data);
}

void AM_PngGraphic::setFileName(const char* text) {
    AM_STD::sprintf(fileName, "%s", text != nullptr ? text : "");
}

// Looks at this graphic and its later siblings only and gives up at the first one that is no
// bitmap, so bitmaps listed behind another kind are not found.
AM_PngGraphic* AM_PngGraphic::findByFileName(const char* text) {
    for (AM_Tree* node = this; node != nullptr; node = node->getNextSibling()) {
        auto* graphic = dynamic_cast<AM_PngGraphic*>(node);
        if (graphic == nullptr) return nullptr;
        if (text != nullptr && std::strcmp(graphic->fileName, text) == 0) return graphic;
    }
    return nullptr;
}

// Takes and returns premultiplied pixels and works in place. The order is fixed: back to straight
// colour, levels through a table, HSV shift, then premultiplied again.
void AM_PngGraphic::processPixels(Pixel32* pixels, int32_t count, float gamma) {
    const bool transparent =
        std::any_of(pixels, pixels + count, [](const Pixel32& p) { return p.alpha != 255; });
    // The alpha flag is set from the pixels even when the next line finds nothing to adjust.
    setHasAlpha(transparent);
    if (std::fabs(gamma - 1) <= 0.001f && !hasAdjustments()) return;

    // The curve below is not linear, so on premultiplied values the resulting colour would depend
    // on the alpha. In an opaque image both forms are equal and the step is left out.
    if (transparent)
        for (Pixel32* p = pixels; p != pixels + count; ++p) {
            p->blue = unpremultiply(p->blue, p->alpha);
            p->green = unpremultiply(p->green, p->alpha);
            p->red = unpremultiply(p->red, p->alpha);
        }

    // Three exposure units double the level. With exposure 3, offset 10 and an exponent of 1,
    // level 100 becomes 210 and level 200 would be 410, clamped to 255.
    const double multiplier = std::pow(2.0, getAccumulatedAdjustment(Adjustment::exposure) / 3.0);
    const double offset = getAccumulatedAdjustment(Adjustment::offset);
    // The gamma adjustment adds to the argument, so 0 with gamma 1 leaves the curve straight. The
    // lower bound prevents a division by zero and a negative exponent.
    const double exponent =
        1.0 / std::max(0.001, static_cast<double>(getAccumulatedAdjustment(Adjustment::gamma)) + gamma);
    // The curve is computed once for the 256 possible levels instead of calling pow three times
    // per pixel.
    uint8_t table[256];
    for (int32_t i = 0; i < 256; ++i) {
        // A negative offset (set from a script) must not reach pow with a negative base.
        const double level =
            std::pow(std::max(0.0, (i * multiplier + offset) / 255.0), exponent) * 255.0 + 0.5;
        table[i] = static_cast<uint8_t>(std::clamp(level, 0.0, 255.0));
    }
    for (Pixel32* p = pixels; p != pixels + count; ++p) {
        p->blue = table[p->blue];
        p->green = table[p->green];
        p->red = table[p->red];
    }

    const double hue = getAccumulatedAdjustment(Adjustment::hue);
    const double saturation = getAccumulatedAdjustment(Adjustment::saturation);
    const double value = getAccumulatedAdjustment(Adjustment::value);
    // Skipping the pass when all three shifts are 0 saves a conversion to HSV and back for each
    // pixel.
    if (hue != 0 || saturation != 0 || value != 0)
        for (Pixel32* p = pixels; p != pixels + count; ++p) {
            double rgb[3] = {p->red / 255.0, p->green / 255.0, p->blue / 255.0};
            shiftPixelHsv(rgb, hue, saturation, value);
            p->red = toByte(rgb[0]);
            p->green = toByte(rgb[1]);
            p->blue = toByte(rgb[2]);
        }

    // Restores the premultiplied form the caller handed in; AM_AGG_Graphic::drawingPixels divides
    // the alpha out again afterwards.
    if (transparent)
        for (Pixel32* p = pixels; p != pixels + count; ++p) {
            p->blue = static_cast<uint8_t>((p->blue * p->alpha + 127) >> 8);
            p->green = static_cast<uint8_t>((p->green * p->alpha + 127) >> 8);
            p->red = static_cast<uint8_t>((p->red * p->alpha + 127) >> 8);
        }
}

// ---------------------------------------------------------------------------------------------------------

AM_MultiFrameGraphic::AM_MultiFrameGraphic(AM_ViewOwner* owner, int32_t imagePathIndex)
    : AM_Graphic(owner, imagePathIndex) {}

void AM_MultiFrameGraphic::add(AM_Tree* node) {
    ++frameCount;
    if (getFirstChild() == nullptr) {
        addGraphicChild(node);
        return;
    }
    // Later frames get the same type check, so a refused object never joins the frames.
    if (AM_Graphic* frame = asGraphic(node))
        insertFrameSorted(frame);
    else
        addGraphicChild(node);
}

// Keeps the frames in strcmp order, since draw takes a frame's position as its place in the value
// range. Numbers in names compare as text: "f10" comes before "f2" unless padded to "f02".
void AM_MultiFrameGraphic::insertFrameSorted(AM_Graphic* frame) {
    AM_Tree* stop = getFirstChild();
    if (stop == nullptr) {
        AM_Tree::add(frame);
        return;
    }
    // Stops at the first frame whose name is not smaller, or at the last frame, which may still be
    // smaller; the comparison after it tells these cases apart.
    while (stop->getNextSibling() != nullptr && std::strcmp(stop->getName(), frame->getName()) < 0)
        stop = stop->getNextSibling();
    // Must be worked out before the add, which changes the sibling links. Null means that the
    // frame belongs at the end; a frame with an equal name goes behind the one found.
    AM_Tree* before = std::strcmp(stop->getName(), frame->getName()) > 0 ? stop : stop->getNextSibling();
    AM_Tree::add(frame);
    if (before != nullptr) frame->moveBefore(before);
}

// The name carries the drawing mode: "knob_rot270" sets a rotation of 270 degrees over the whole
// set, and "_LED" makes it an LED set. If "_rot" is present, "_LED" counts only behind it. A name
// without these marks leaves earlier settings alone.
void AM_MultiFrameGraphic::setName(const char* text) {
    AM_Graphic::setName(text);
    const char* name = getName();
    const char* searchFrom = name;
    if (const char* rot = std::strstr(name, "_rot")) {
        int32_t degrees = 0;
        if (std::sscanf(rot, "_rot%d", &degrees) == 1 && degrees != 0) rotation = static_cast<float>(degrees);
        searchFrom = rot;
    }
    if (std::strstr(searchFrom, "_LED") != nullptr) isLED = true;
}

void AM_MultiFrameGraphic::receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) {
    if (message == kMessageWriteSetup && getUseCount() == 0) return;
    AM_Graphic::receiveMessage(sender, message, argument, data);
}

void AM_MultiFrameGraphic::use() {
    AM_Graphic::use();
    // Stores the first frame's size, which getWidth and getHeight answer with while no frame is
    // loaded. Asking a bitmap for its size may load its file.
    if (AM_Graphic* first = asGraphic(getFirstChild())) {
        setWidth(first->getWidth());
        setHeight(first->getHeight());
    }
}

// Tests isLoaded first so that a size query on the set does not make its frames load.
AM_Graphic* AM_MultiFrameGraphic::firstLoadedFrame() {
    for (AM_Tree* node = getFirstChild(); node != nullptr; node = node->getNextSibling()) {
        auto* bitmap = dynamic_cast<AM_PngGraphic*>(node);
        if (bitmap != nullptr && bitmap->isLoaded()) return bitmap;
    }
    return nullptr;
}

float AM_MultiFrameGraphic::getWidth() {
    AM_Graphic* frame = firstLoadedFrame();
    return frame != nullptr ? frame->getWidth() : AM_Graphic::getWidth();
}

float AM_MultiFrameGraphic::getHeight() {
    AM_Graphic* frame = firstLoadedFrame();
    return frame != nullptr ? frame->getHeight() : AM_Graphic::getHeight();
}

void AM_MultiFrameGraphic::takeLevel(float value) {
    if (!isLED) return;
    sendMessage(kGuiControlBit, kMessageGraphicChanged, 0, this);
    ledLevel = value;
}

// Clamps instead of failing: an index past the end gives the last frame and a negative one the
// first. Null comes back for a set without children.
AM_Graphic* AM_MultiFrameGraphic::frameAt(int32_t index) {
    AM_Tree* node = getFirstChild();
    for (int32_t i = 0; node != nullptr && node->getNextSibling() != nullptr && i < index; ++i)
        node = node->getNextSibling();
    return asGraphic(node);
}

AM_Graphic* AM_MultiFrameGraphic::findFrame(const char* name) {
    for (AM_Tree* node = getFirstChild(); node != nullptr; node = node->getNextSibling())
        if (name != nullptr && std::strcmp(node->getName(), name) == 0) return asGraphic(node);
    return nullptr;
}

int32_t AM_MultiFrameGraphic::getFrameIndex(const char* name) {
    int32_t index = 0;
    for (AM_Tree* node = getFirstChild(); node != nullptr; node = node->getNextSibling(), ++index)
        if (name != nullptr && std::strcmp(node->getName(), name) == 0) return index;
    return -1;
}

// The buffer must hold 32 characters; a longer name is cut to 31, and a set without frames gives
// an empty text.
void AM_MultiFrameGraphic::getFrameName(int32_t index, char* out) {
    const AM_Graphic* frame = frameAt(std::max(index, 0));
    std::snprintf(out, 32, "%s", frame != nullptr ? frame->getName() : "");
}

// Chooses and blends frames: an LED set by the stored level (the value is the brightness), a rotating set
// between two frames turned to meet the exact angle, any other set (and a rotating one at 0 and 1) the
// nearest frame.
void AM_MultiFrameGraphic::draw(AM_Context& context, const AM_Rect& rect, float value, float, float,
                                const AM_Colour*, const AM_Colour*) {
    const int32_t last = std::max(frameCount, 1) - 1;
    if (isLED) {
        // With 5 frames and a stored level of 0.6, e is 2.4: frame 2 is drawn at the full
        // brightness and frame 3 over it at 0.4 of that.
        const float e = static_cast<float>(last) * ledLevel;
        const int32_t k = static_cast<int32_t>(std::floor(e));
        AM_Graphic* frame = frameAt(k);
        if (frame == nullptr) return;
        frame->draw(context, rect, 1, 0, value, nullptr, nullptr);
        if (AM_Graphic* next = asGraphic(frame->getNextSibling()))
            next->draw(context, rect, 1, 0, (e - static_cast<float>(k)) * value, nullptr, nullptr);
        return;
    }
    // Needing two frames also keeps the division by last below away from zero.
    if (frameCount >= 2 && rotation != 0 && value != 0 && value != 1) {
        const float e = static_cast<float>(last) * value;
        const int32_t k = static_cast<int32_t>(std::floor(e));
        const float f = e - static_cast<float>(k);
        const float step = rotation / static_cast<float>(last);
        AM_Graphic* frame = frameAt(k);
        if (frame == nullptr) return;
        // With 11 frames over 270 degrees a step is 27. At value 0.25, e is 2.5, so frame 2 is
        // turned by -13.5 at full opacity and frame 3 by 13.5 is laid over it at half.
        frame->draw(context, rect, value, -step * f, 1, nullptr, nullptr);
        if (AM_Graphic* next = asGraphic(frame->getNextSibling()))
            next->draw(context, rect, value, step * (1 - f), f, nullptr, nullptr);
        return;
    }
    // Adding 0.5 before the cut rounds to the nearest frame: 5 frames at 0.6 give 2.9 and so frame
    // 2. drawPlain passes no turn or fade, which lets a bitmap use its scaled copies.
    const int32_t nearest =
        static_cast<int32_t>(static_cast<float>(std::max(frameCount - 1, 0)) * value + 0.5f);
    if (AM_Graphic* frame = frameAt(nearest)) frame->drawPlain(context, rect, value);
}
