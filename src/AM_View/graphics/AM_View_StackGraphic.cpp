/*
 * Composes a tree of folders and image layers into one picture, builds that tree from property
 * lines, and supplies two filter graphics that work on pixels already in their context. Reading is
 * a small state machine: a new id starts an element, its Parent line moves it into the tree, and
 * further lines with that id set its properties. Drawing first brings the folder buffers to the
 * wanted size and scale, then paints the root and copies its buffer to the caller. Both paths
 * share the root pointer, which stays null until a first folder arrives.
 */
#include "AM_View/graphics/AM_View_StackGraphic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "AM_View/draw/AM_Context.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_STD.h"

namespace {

constexpr int32_t kStackGroup = 8;

// Exact, case-sensitive comparison. Both pointers must be non-null, which create and setProperty
// check before any name gets here.
bool isStackName(const char* a, const char* b) {
    return std::strcmp(a, b) == 0;
}

// Calls `visit` for `element`, its subtree and its following siblings with theirs, depth first.
template <typename Visit> void visitAll(AM_View_StackElement* element, Visit&& visit) {
    // A null start makes an empty walk, so callers may pass the root of an empty stack. Recursion
    // goes only into children; siblings are handled by the loop.
    for (AM_View_StackElement* e = element; e != nullptr; e = e->nextElement()) {
        visit(e);
        visitAll(e->firstChildElement(), visit);
    }
}

// Counts the element itself, so the root has depth 1 and its direct children depth 2.
int32_t depthOf(const AM_View_StackElement* element) {
    int32_t depth = 0;
    for (const AM_View_StackElement* e = element; e != nullptr; e = e->parentElement())
        ++depth;
    return depth;
}

} // namespace

AM_View_StackGraphic::AM_View_StackGraphic(AM_ViewOwner* owner, int32_t imagePathIndex, GraphicLookup find)
    : AM_Graphic(owner, imagePathIndex), lookup(std::move(find)) {
    setKind(GraphicKind::stack);
    setPath(kStackGroup);
    char text[32];
    // Probes names until one is free: if "Stack 1" and "Stack 2" are found, the name is "Stack 3".
    // Without a lookup function the first name is taken. The test must use the member, because the
    // constructor's parameter has already been moved from.
    for (int32_t n = 1;; ++n) {
        AM_STD::sprintf(text, "Stack %d", n);
        if (!lookup || lookup(text) == nullptr) break;
    }
    setName(text);
}

AM_View_StackGraphic::~AM_View_StackGraphic() {
    // An element still waiting for its Parent line is not in the tree; its unique_ptr frees it.
    delete root;
}

AM_Graphic* AM_View_StackGraphic::create(AM_ViewOwner* owner, int32_t imagePathIndex, const char* typeName,
                                         GraphicLookup lookup) {
    if (typeName == nullptr) return nullptr;
    if (isStackName(typeName, "stack"))
        return new AM_View_StackGraphic(owner, imagePathIndex, std::move(lookup));
    if (isStackName(typeName, "blur")) return new AM_View_StackBlur(owner, imagePathIndex);
    if (isStackName(typeName, "hsv")) return new AM_View_StackHSV(owner, imagePathIndex);
    return nullptr;
}

void AM_View_StackGraphic::draw(AM_Context& context, const AM_Rect& rect, float value, float, float,
                                const AM_Colour*, const AM_Colour*) {
    if (root == nullptr) {
        AM_STD::debugPrint("trying to paint an empty paintWorkbench");
        return;
    }
    // readElementLine refuses only a stack that names itself directly. Two stacks that name each
    // other pass that test, and this flag ends the recursion when the first one is reached again.
    if (drawing) {
        AM_STD::debugPrintf("ALERT! Stack %s shows itself", getName());
        return;
    }
    // The layers compose at the scale of the context they are shown in, so that a scaled editor shows
    // them sharp; the buffers follow the graphic's size and that scale.
    const float scale = context.getScale() > 0 ? context.getScale() : 1;
    const AM_Context* buffer = root->getBuffer();
    // Rounded up so that a fractional size keeps its last partial pixel: 100.5 at scale 1.5 is
    // 150.75 and gives 151. The lower limit of 1 avoids an empty buffer.
    const float w = std::max(1.0f, std::ceil(getWidth() * scale));
    const float h = std::max(1.0f, std::ceil(getHeight() * scale));
    // Tested before any buffer is prepared. A width of 2100 at scale 2 needs 4200 pixels and is
    // refused, while exactly 4096 passes.
    if (!(w <= kMaxBufferSide && h <= kMaxBufferSide)) {
        AM_STD::debugPrintf("ALERT! Stack %s is too large to compose: %.0f x %.0f", getName(),
                            static_cast<double>(w), static_cast<double>(h));
        return;
    }
    // Only the root's buffer is compared, since setBounds prepares all folders together with the
    // same scale and bounds. An unchanged size and scale skips that work.
    if (buffer == nullptr || scale != bufferScale || static_cast<float>(buffer->getWidth()) != w ||
        static_cast<float>(buffer->getHeight()) != h)
        setBounds({0, 0, getWidth(), getHeight()}, scale);
    drawing = true;
    root->paint(nullptr, value);
    drawing = false;
    ++composeCount;
    // The composed picture goes where it is asked for: at the rectangle's corner, at its size.
    AM_Context* composed = root->getBuffer();
    // The root's buffer was fetched again just above because the pointer read earlier may have
    // been null before setBounds ran.
    const AM_Rect place{rect.x, rect.y, rect.width, rect.height};
    composed->drawContext(&context, &place, composed->getBlendMode());
}

// The position of `rect` is dropped. A scale that is not positive becomes 1, the same fallback
// draw uses, so the stored scale matches draw's value on the next comparison.
void AM_View_StackGraphic::setBounds(const AM_Rect& rect, float scale) {
    stackBounds = {0, 0, rect.width, rect.height};
    bufferScale = scale > 0 ? scale : 1;
    visitAll(root, [&](AM_View_StackElement* e) {
        if (auto* folder = dynamic_cast<AM_View_StackFolder*>(e))
            folder->prepareBuffers(bufferScale, stackBounds);
    });
}

// Walks the whole tree, root included. `found` holds the last enabled element seen, so it means
// something only when the count is exactly 1.
AM_View_StackElement* AM_View_StackGraphic::getEnabledElement() {
    AM_View_StackElement* found = nullptr;
    int32_t count = 0;
    visitAll(root, [&](AM_View_StackElement* e) {
        if (!e->isEnabled()) return;
        found = e;
        ++count;
    });
    return count == 1 ? found : nullptr;
}

void AM_View_StackGraphic::insertElement(AM_View_StackElement* element) {
    if (element == nullptr) return;
    if (root == nullptr) {
        auto* folder = dynamic_cast<AM_View_StackFolder*>(element);
        if (folder == nullptr) {
            AM_STD::debugPrint("ALERT! a stack's first element must be a folder");
            // The caller has already handed the element over, so a refused one must be freed here.
            delete element;
            return;
        }
        root = folder;
        return;
    }
    // An enabled root has no parent to insert into, so that case falls back to the root's first
    // child, just as when no single element is enabled.
    AM_View_StackElement* enabled = getEnabledElement();
    AM_View_StackElement* above =
        enabled != nullptr && enabled->getParent() != nullptr ? enabled : root->firstChildElement();
    if (above == nullptr) {
        root->add(element);
        return;
    }
    // The first child is the topmost layer, so placing the element before `above` puts it one
    // layer higher. It joins the same parent first, which makes the two siblings.
    above->getParent()->add(element);
    element->moveBefore(above);
}

void AM_View_StackGraphic::setNumFrames() {
    AM_STD::debugPrint("AM_View_StackGraphic::setNumFrames()");
}

void AM_View_StackGraphic::bake() {
    AM_STD::debugPrint("AM_View_StackGraphic::bake()");
}

void AM_View_StackGraphic::outputLate(std::FILE* file) {
    if (file == nullptr) return;
    int32_t lineId = 0;
    // Ids are numbered afresh in visiting order, whatever ids the elements were read with. A
    // folder is visited before its children, so on reading the ids rise and each parent is already
    // in the tree when a child names it.
    visitAll(root, [&](AM_View_StackElement* e) { e->outputProperties(file, getName(), ++lineId); });
}

// ---- Reading

void AM_View_StackGraphic::skipReading(const char* why) {
    AM_STD::debugPrintf("ALERT! Stack %s: %s", getName(), why);
    // Remembering the id lets setProperty drop the element's remaining lines silently, so a
    // refused layer is not logged again for each of them. `reading` is cleared along with
    // `unplaced` because it may point to the object being freed.
    skippedId = readingId;
    reading = nullptr;
    unplaced.reset();
}

void AM_View_StackGraphic::setProperty(const char* name, int32_t id, const char* text) {
    if (name == nullptr || text == nullptr) return;
    if (id == 0) {
        AM_Graphic::setProperty(name, id, text);
        return;
    }
    // Has to come before the id tests below, since this call is what moves readingId on to a new
    // element.
    if (readElementLine(name, id, text)) return;
    if (id == skippedId) return;
    if (reading == nullptr) {
        AM_STD::debugPrint("ALERT, starting properties without object created");
        return;
    }
    // Lines of one element must stay together: once a later id has started, a line for an earlier
    // one is logged and ignored.
    if (id != readingId) {
        AM_STD::debugPrintf("creating->createID %d != inID %d", readingId, id);
        return;
    }
    if (isStackName(name, "Parent")) {
        readParent(text);
        return;
    }
    if (isStackName(name, "Bounds")) {
        float v[4] = {};
        // All four numbers must parse and be finite, otherwise the element keeps its previous
        // bounds; a partial result is never stored.
        if (std::sscanf(text, "%f %f %f %f", &v[0], &v[1], &v[2], &v[3]) != 4) return;
        for (const float f : v)
            if (!std::isfinite(f)) return;
        reading->bounds = {v[0], v[1], v[2], v[3]};
        AM_STD::debugPrintf("%s: %f %f %f %f", text, static_cast<double>(v[0]), static_cast<double>(v[1]),
                            static_cast<double>(v[2]), static_cast<double>(v[3]));
        return;
    }
    AM_View_Property::Property_string(reading, name, text);
}

// A "Folder" or "Image" line with a new id starts the next element; false for every other line.
bool AM_View_StackGraphic::readElementLine(const char* name, int32_t id, const char* text) {
    const bool isFolder = isStackName(name, "Folder");
    // A "Folder" or "Image" line that repeats the current id is not a new element. It returns
    // false and setProperty treats it as an ordinary property.
    if ((!isFolder && !isStackName(name, "Image")) || id == readingId) return false;
    // The previous element never got a usable Parent line, so it is dropped here. The root never
    // waits in `unplaced` and is not affected.
    if (unplaced != nullptr) {
        AM_STD::debugPrintf("ALERT! Stack Element %s has no Parent", unplaced->getName());
        unplaced.reset();
    }
    reading = nullptr;
    // readingId keeps the higher value: after id 5, a line with id 3 is refused, the other lines
    // of 3 are skipped, and the next element still needs an id above 5.
    if (id < readingId) {
        AM_STD::debugPrintf("ALERT! Stack %s: element id %d after %d", getName(), id, readingId);
        skippedId = id;
        return true;
    }
    // Must be set before the checks below, because skipReading copies it into skippedId.
    readingId = id;
    // Counts every element created, the root included. One dropped later for want of a parent
    // still uses up its place.
    if (elementCount >= kMaxElements) {
        skipReading("too many elements");
        return true;
    }
    if (root == nullptr && !isFolder) {
        skipReading("the first element is not a folder");
        return true;
    }
    std::unique_ptr<AM_View_StackElement> element;
    if (isFolder) {
        element = std::make_unique<AM_View_StackFolder>();
        element->setName(text);
    } else {
        // The name is resolved at once, so the graphic must already be registered when this line
        // is read.
        AM_Graphic* graphic = lookup ? lookup(text) : nullptr;
        if (graphic == nullptr || graphic == this) {
            skipReading("an image layer names no usable graphic");
            return true;
        }
        auto image = std::make_unique<AM_View_StackImage>();
        image->setGraphic(graphic, nullptr);
        element = std::move(image);
    }
    element->id = id;
    ++elementCount;
    reading = element.get();
    // The cast holds because a first element that is not a folder was refused above. The root
    // needs no Parent line, and `reading` still points to it for its other properties.
    if (root == nullptr) {
        root = static_cast<AM_View_StackFolder*>(element.release());
        return true;
    }
    unplaced = std::move(element);
    return true;
}

void AM_View_StackGraphic::readParent(const char* text) {
    if (root == nullptr) {
        AM_STD::debugPrintf("ALERT! Stack Element %s Parent %s without Stack", reading->getName(), text);
        return;
    }
    // True for the root and for an element that already has its place, so a second Parent line
    // cannot move an element.
    if (unplaced == nullptr) {
        AM_STD::debugPrintf("ALERT! Stack Element %s has Parent %s but isn't ready", reading->getName(),
                            text);
        return;
    }
    // A missing name and a name that belongs to an image both give null here. The waiting element
    // is not in the tree yet, so it cannot be found as its own parent.
    auto* parent = dynamic_cast<AM_View_StackFolder*>(root->findByName(text));
    if (parent == nullptr) {
        visitAll(root, [](AM_View_StackElement* e) { AM_STD::debugPrintf("%s", e->getName()); });
        AM_STD::debugPrintf("ALERT! Stack Element %s Parent %s without Stack", reading->getName(), text);
        skipReading("the parent is missing or not a folder");
        return;
    }
    // The new child would sit one level below `parent`: a parent at depth 15 may take a child at
    // 16, one at 16 may not.
    if (depthOf(parent) >= kMaxDepth) {
        skipReading("folders nested too deep");
        return;
    }
    // Ownership passes to the tree, but `reading` keeps pointing to the element so that later
    // lines with this id still reach it.
    parent->add(unplaced.release());
}

// ---- Filter graphics

AM_View_StackBlur::AM_View_StackBlur(AM_ViewOwner* owner, int32_t imagePathIndex)
    : AM_Graphic(owner, imagePathIndex) {}

void AM_View_StackBlur::draw(AM_Context& context, const AM_Rect&, float, float, float, const AM_Colour*,
                             const AM_Colour*) {
    // Works on what the context already holds and ignores the rectangle. A Blur of 25 gives 0.25
    // in all four directions.
    const float amount = blur / 100;
    context.directionalBlur(amount, amount, amount, amount);
}

int32_t AM_View_StackBlur::getPropertyList(AM_View_PropertyInfo* list) {
    // The base class fills the first entries and this one is appended, so `list` needs room for
    // both. The entry points at the member itself and is valid only while this graphic lives.
    const int32_t count = AM_Graphic::getPropertyList(list);
    list[count] = {PropertyType::floatValue, "Blur", nullptr, &blur, 0, 100, 0, 1, 0};
    return count + 1;
}

AM_View_StackHSV::AM_View_StackHSV(AM_ViewOwner* owner, int32_t imagePathIndex)
    : AM_Graphic(owner, imagePathIndex) {}

void AM_View_StackHSV::draw(AM_Context& context, const AM_Rect&, float, float, float, const AM_Colour*,
                            const AM_Colour*) {
    // `value` is the member, as the float parameters are unnamed. Hue is passed in degrees, while
    // a Saturation of -50 becomes -0.5.
    context.adjustHSV(hue, saturation / 100, value / 100);
}

int32_t AM_View_StackHSV::getPropertyList(AM_View_PropertyInfo* list) {
    const int32_t count = AM_Graphic::getPropertyList(list);
    list[count] = {PropertyType::floatValue, "Hue", nullptr, &hue, -180, 180, 0, 1, 0};
    list[count + 1] = {PropertyType::floatValue, "Saturation", nullptr, &saturation, -100, 100, 0, 1, 0};
    list[count + 2] = {PropertyType::floatValue, "Value", nullptr, &value, -100, 100, 0, 1, 0};
    // Must equal the base count plus the entries written above; change both together.
    return count + 3;
}
