/*
 * Implements the layers of a graphic stack: selection, moving, painting and property output.
 * Painting starts at a first sibling and recurses to the last, so the lowest layer reaches the
 * target first. A folder paints its children into its own buffer, then draws that buffer into the
 * target it was given, so prepareBuffers has to run before a folder can paint. Enabling, hiding,
 * moving and resizing end in changed(), which passes the element to the listener set for it.
 */
#include "AM_View/graphics/AM_View_StackElement.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AM_View/graphics/AM_GraphicTables.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_STD.h"

namespace {

std::atomic<int32_t> elementCounter{0};

// UTF-8 continuation bytes have the top bits 10, so 0xA9 matches while a lead byte such as 0xC3
// does not.
bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

void copyNameAtCharacter(char* out, int32_t size, const char* text) {
    if (size <= 0) return;
    out[0] = 0;
    if (text == nullptr) return;
    auto length = static_cast<int32_t>(std::strlen(text));
    if (length > size - 1) {
        length = size - 1;
        // text[length] is the first byte left out; while it is a continuation byte the cut lies
        // inside a character. "abéd" with size 4 starts at length 3, finds the second byte of é
        // there and steps back to 2, giving "ab".
        while (length > 0 && isContinuationByte(text[length]))
            --length;
    }
    std::memcpy(out, text, static_cast<size_t>(length));
    out[length] = 0;
}

// ---- Element

AM_View_StackElement::AM_View_StackElement() {
    AM_STD::sprintf(name, "Element %d", ++elementCounter);
}

void AM_View_StackElement::setName(const char* text) {
    copyNameAtCharacter(name, kNameBytes, text);
}

void AM_View_StackElement::setEnabled(bool on, bool multiSelection) {
    // The clearing calls below pass on = false and so skip this block, which keeps them from
    // recursing up the tree again. The listener hears of the cleared elements before the newly
    // enabled one; siblings keep their flags.
    if (on && !multiSelection) {
        for (AM_View_StackElement* up = parentElement(); up != nullptr; up = up->parentElement())
            if (up->enabled) up->setEnabled(false);
        if (AM_View_StackElement* child = firstChildElement()) child->disableSubtree();
    }
    enabled = on;
    changed();
}

void AM_View_StackElement::disableSubtree() {
    for (AM_View_StackElement* e = this; e != nullptr; e = e->nextElement()) {
        if (e->enabled) e->setEnabled(false);
        if (AM_View_StackElement* child = e->firstChildElement()) child->disableSubtree();
    }
}

void AM_View_StackElement::deselectAll() {
    if (enabled) setEnabled(false);
    // Starting at the first child covers all children, since disableSubtree follows siblings;
    // calling it on this element would also clear the layers beside it.
    if (AM_View_StackElement* child = firstChildElement()) child->disableSubtree();
}

void AM_View_StackElement::setOwnerOfSubtree(iView_StackController* controller) {
    listener = controller;
    for (AM_View_StackElement* child = firstChildElement(); child != nullptr; child = child->nextElement())
        child->setOwnerOfSubtree(controller);
}

void AM_View_StackElement::setHidden(bool on) {
    hidden = on;
    changed();
}

void AM_View_StackElement::changed() {
    if (listener != nullptr) listener->stackElementChanged(this);
}

void AM_View_StackElement::moveBy(float dx, float dy) {
    bounds.x += dx;
    bounds.y += dy;
    changed();
}

void AM_View_StackElement::resizeBy(float dw, float dh) {
    // A width of 5 changed by -10 becomes 1, not -5; the position stays.
    bounds.width = std::max(1.0f, bounds.width + dw);
    bounds.height = std::max(1.0f, bounds.height + dh);
    changed();
}

void AM_View_StackElement::paint(AM_Context* target, float value) {
    // The siblings below come before the hidden test, so a hidden layer drops only itself and, for
    // a folder, its contents.
    if (AM_View_StackElement* below = nextElement()) below->paint(target, value);
    if (hidden) return;
    paintSelf(target, value);
}

int32_t AM_View_StackElement::getPropertyList(AM_View_PropertyInfo* list) {
    // The entries point at this element's own members, so the list is valid only as long as the
    // element lives.
    list[0] = {PropertyType::floatValue, "Opacity", nullptr, &opacity, 0, 100, 100, 1, 0};
    list[1] = {PropertyType::integer, "Blendmode", kBlendModeNames, &blendMode, 1, 12, 1, 1, 0};
    list[2] = {PropertyType::text, "Name", nullptr, name, 0, 0, 0, 0, kNameBytes};
    return 3;
}

void AM_View_StackElement::outputProperties(std::FILE* file, const char* stackName, int32_t lineId) {
    if (file == nullptr) return;
    std::fprintf(file, "\n%s %s='%s' name='%s' id='%d' value='%s'", "GR_PROPERTY", "graphic", stackName,
                 kindText(), lineId, getName());
    // A root layer has no parent and writes no Parent line.
    if (const AM_View_StackElement* parent = parentElement())
        std::fprintf(file, "\nGR_PROPERTY graphic='%s' name='Parent' id='%d' value='%s'", stackName, lineId,
                     parent->getName());
    std::fprintf(file, "\nGR_PROPERTY graphic='%s' name='Bounds' id='%d' value='%.2f %.2f %.2f %.2f'",
                 stackName, lineId, static_cast<double>(bounds.x), static_cast<double>(bounds.y),
                 static_cast<double>(bounds.width), static_cast<double>(bounds.height));
    AM_View_Property::outputGraphicProperties(file, this, stackName, lineId);
}

// ---- Folder

AM_View_StackFolder::AM_View_StackFolder() = default;
AM_View_StackFolder::~AM_View_StackFolder() = default;

// The folder's own bounds stay as they are and it reports nothing itself; the layers inside
// report, so moving an empty folder is silent.
void AM_View_StackFolder::moveBy(float dx, float dy) {
    for (AM_View_StackElement* child = firstChildElement(); child != nullptr; child = child->nextElement())
        child->moveBy(dx, dy);
}

void AM_View_StackFolder::resizeBy(float dw, float dh) {
    for (AM_View_StackElement* child = firstChildElement(); child != nullptr; child = child->nextElement())
        child->resizeBy(dw, dh);
}

void AM_View_StackFolder::prepareBuffers(float scale, const AM_Rect& rect) {
    const float s = scale > 0 ? scale : 1;
    // Sizes are rounded up to whole pixels: a width of 100.5 at scale 1.5 is 150.75 and becomes
    // 151. An empty rectangle still gets one pixel, and a scale of 0 or less counts as 1.
    const float w = std::max(1.0f, std::ceil(rect.width * s));
    const float h = std::max(1.0f, std::ceil(rect.height * s));
    for (auto& buffer : buffers) {
        if (buffer == nullptr) buffer = std::make_unique<AM_AGG_Context>(1, 1);
        buffer->setScale(s, 0, 0);
        buffer->setBufferRect(0, 0, w, h);
        buffer->clear();
    }
    // The bounds stay unscaled, unlike the buffer size above.
    bounds = {0, 0, rect.width, rect.height};
}

AM_Context* AM_View_StackFolder::getBuffer() const {
    return buffers[0].get();
}

void AM_View_StackFolder::paintSelf(AM_Context* target, float value) {
    AM_AGG_Context* buffer = buffers[0].get();
    if (buffer == nullptr) return;
    // Clearing on each paint keeps the previous composition, and the fade applied to it, from
    // building up.
    buffer->clear();
    if (getParent() != nullptr) {
        AM_STD::debugPrintf("AM_View_StackFolder %s red %d %d", getName(), buffer->getWidth(),
                            buffer->getHeight());
        const vec2 offset = buffer->getDeviceOffset();
        const vec2 origin = buffer->getOrigin();
        AM_STD::debugPrintf("paintScreen offsetToNativeX %f %f", static_cast<double>(offset.x),
                            static_cast<double>(offset.y));
        AM_STD::debugPrintf("paintScreen originX %f %f", static_cast<double>(origin.x),
                            static_cast<double>(origin.y));
    }
    if (AM_View_StackElement* child = firstChildElement()) child->paint(buffer, value);
    // Without a target the children are still composed, and the result can be fetched with
    // getBuffer.
    if (target == nullptr) return;
    AM_STD::debugPrintf("AM_View_StackFolder %s paints", getName());
    // The fade works on the finished composition, so overlapping children fade as one picture
    // instead of showing through each other.
    if (opacity != 100) buffer->fade(opacity / 100);
    buffer->drawContext(target, &bounds, blendMode);
}

// ---- Image layer

void AM_View_StackImage::setGraphic(AM_Graphic* newGraphic, const AM_Rect* rect) {
    graphic = newGraphic;
    if (graphic != nullptr && rect != nullptr) {
        bounds.width = graphic->getWidth();
        bounds.height = graphic->getHeight();
        // Centring uses only the size of rect, not its position: a graphic 50 wide in a rect 200
        // wide gets x = 100 - 25 = 75. Without rect the old bounds stay.
        bounds.x = rect->width / 2 - bounds.width / 2;
        bounds.y = rect->height / 2 - bounds.height / 2;
    }
    setName(graphic != nullptr ? graphic->getName() : "Image");
}

int32_t AM_View_StackImage::getPropertyList(AM_View_PropertyInfo* list) {
    const int32_t count = AM_View_StackElement::getPropertyList(list);
    if (graphic == nullptr) return count;
    // The graphic fills its list from index 0, so it gets a separate array and its entries are
    // appended after the element's own. Those that would pass kMaxProperties in total are dropped.
    AM_View_PropertyInfo own[kMaxProperties];
    const int32_t more = std::min(graphic->getPropertyList(own), kMaxProperties - count);
    std::copy(own, own + more, list + count);
    return count + more;
}

void AM_View_StackImage::paintSelf(AM_Context* target, float value) {
    if (graphic == nullptr || target == nullptr) return;
    // The target is shared by the layers of a folder, so the mode is set before each draw. Opacity
    // runs from 0 to 100 and is passed as alpha, 50 becoming 0.5.
    target->setBlendMode(blendMode);
    graphic->draw(*target, bounds, value, 0, opacity / 100, nullptr, nullptr);
}
