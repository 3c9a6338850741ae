// Reading and writing setup scripts: the lines that build controls, colours and graphics and wire them up.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "AM_View/Controls/panes/AM_RootView.h"
#include "AM_View/base/AM_PreferencesView.h"
#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AM_View/graphics/AM_Shape.h"
#include "AM_View/graphics/AM_View_StackGraphic.h"
#include "AM_View/man/AM_ViewMan.h"
#include "AM_View/man/AM_View_PlainGraphic.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_STD.h"
#include "AudioModulesFrame/base/AM_SetupLine.h"

namespace {

// Turns the text of a setup script into controls, colours and graphics, and writes them back as
// such a script. readSetup cuts the text into lines and readLine picks the reader by keyword. The
// readers share the last control and the current container, so the order of lines decides which of
// several controls with one name is meant. During reading, names are looked up in an index that
// has to be told of added controls and colour elements. writeSetup orders its lines so that what a
// line refers to comes before it.
constexpr int32_t kAuthorLimit = 127;
// The highest saved instance counter taken: far beyond any real skin, and far from overflowing as objects
// are numbered on from it.
constexpr int32_t kMaxObjectInstance = 1 << 30;
// The deepest a skin may nest its controls below the root: a real skin nests about a dozen deep, and the
// editor's walks over the tree recurse once per level (never once per sibling).
constexpr int32_t kMaxControlDepth = 64;
// The longest side of a control and the farthest its corner lies from the window's origin, in pixels: a real
// skin's window measures a few thousand pixels, while a control drawn millions of pixels wide takes seconds
// and overflows the integers that drawing converts its sizes to.
constexpr float kMaxControlSide = 16384;
// Comes to 65536 pixels in either direction.
constexpr float kMaxControlCorner = 4 * kMaxControlSide;

// Exact and case-sensitive; neither argument may be null.
bool is(const char* token, const char* keyword) {
    return std::strcmp(token, keyword) == 0;
}

const char* text(AM_SetupLine& line, const char* name) {
    return line.getAttribute(name, AM_SetupValue::Text);
}

// The first number of a numeric attribute; 0 when it is missing.
int32_t firstDecimal(AM_SetupLine& line, const char* name) {
    int32_t count = 0;
    line.getAttribute(name, AM_SetupValue::Decimal, &count);
    return count > 0 ? line.intValues[0] : 0;
}

// The bounds a CONTROL line gives, held to a sane size (NaN as 0); true when they had to be.
bool holdBounds(float* v) {
    bool held = false;
    for (int32_t i = 0; i < 4; ++i) {
        // The corner may be negative, but a side may not: the first two values are held to -65536
        // to 65536 and the last two to 0 to 16384. A width of 20000 thus becomes 16384, and one of
        // -5 becomes 0.
        const float low = i < 2 ? -kMaxControlCorner : 0;
        const float high = i < 2 ? kMaxControlCorner : kMaxControlSide;
        const float kept = std::isnan(v[i]) ? 0 : std::clamp(v[i], low, high);
        // NaN differs from everything, itself included, so a NaN that was replaced by 0 is
        // reported as held too.
        held = held || kept != v[i];
        v[i] = kept;
    }
    return held;
}

// Snaps a rectangle outward to whole pixels.
AM_Rect snapOutward(const float* v) {
    // The far edges are rounded up and the sizes taken from them, so the result covers the whole
    // rectangle. For 10.4, 5, 20.3, 8 the left edge becomes 10 and the right edge 30.7 becomes 31,
    // which gives x = 10, y = 5, width 21 and height 8.
    const float x = std::floor(v[0]);
    const float y = std::floor(v[1]);
    return {x, y, std::ceil(v[0] + v[2]) - x, std::ceil(v[1] + v[3]) - y};
}

// The number of controls from the root down to `control`, the root being 0.
int32_t setupControlDepth(const AM_ViewControl* control) {
    // Counts the parents, not the control itself, so a direct child of the root gives 1.
    int32_t depth = 0;
    for (const AM_ViewControl* up = control->getParentControl(); up != nullptr; up = up->getParentControl())
        ++depth;
    return depth;
}

// The section titles of a saved skin; each header is a block comment to the reader.
constexpr const char* kDefaultsTitle = "\n*\t\t\t\t\t   Default/Pref Properties           *";
constexpr const char* kColoursTitle = "\n*\t\t\t\t\t   Colours                           *";
constexpr const char* kGraphicsTitle = "\n*\t\t\t\t\t Graphics                            *";
constexpr const char* kControlsTitle = "\n*\t\t\t\t\t Controls                            *";
constexpr const char* kPropertiesTitle = "\n*\t\t\t\t\tProperties                           *";
// The record type of the values DEFAULT lines set.
constexpr int32_t kDefaultLineType = 2;

// The preferences that DEFAULT lines of the skin set, under their header, one line each.
void writeDefaultLines(std::FILE* file, const AM_PreferencesView* preferences) {
    if (preferences == nullptr) return;
    int32_t count = 0;
    for (const auto* list : {&preferences->getSetupList(), &preferences->getUserList()})
        for (const auto& entry : *list) {
            if (entry->type != kDefaultLineType) continue;
            // The header waits for the first entry that qualifies, so a skin without such
            // preferences gets no empty section.
            if (count++ == 0) AM_ViewMan::writeSectionHeader(file, kDefaultsTitle);
            char line[256];
            AM_STD::sprintf(line, "\n\nDEFAULT type='%s' property='%s' id='%d' value='%s'", entry->name,
                            entry->subName, entry->id, entry->value);
            std::fputs(line, file);
        }
    if (count > 0) AM_STD::debugPrintf("%d preferences written", count);
}

} // namespace

void AM_ViewMan::writeSectionHeader(std::FILE* file, const char* title) {
    std::fputs("\n\n/********************************************************", file);
    std::fputs("\n*                                                       *", file);
    // The title has to bring its own line break and leading star, as the title constants do. A
    // star followed by a slash inside it would end the comment early and leave the rest to be read
    // as lines.
    std::fputs(title, file);
    std::fputs("\n*                                                       *", file);
    std::fputs("\n********************************************************/", file);
}

int32_t AM_ViewMan::readSetup(const char* script, int32_t length, bool editable) {
    // Positions left from an earlier script could point at controls of another skin, so reading
    // starts afresh even when the script turns out to be empty.
    startReadingAtRoot();
    if (script == nullptr || length <= 0) return 0;
    // The names are looked up through the index while this script and those it includes are read.
    struct Reading {
        // Opens the index for the time of reading. The destructor closes it on every way out, an
        // exception included; after that findControl walks the tree again.
        explicit Reading(AM_SkinNameIndex& index) : index(index) { index.begin(); }
        ~Reading() { index.end(); }
        AM_SkinNameIndex& index;
    } reading(names);
    AM_SetupLine line;
    int32_t position = 0;
    // The loop relies on the line reader moving position forward. One line object serves the whole
    // script and is cleared first, so that nothing of the previous line remains.
    while (position < length) {
        line.clear();
        line.readLine(position, script, length);
        readLine(line, editable);
    }
    return length;
}

AM_SkinNameIndex::Trees AM_ViewMan::nameTrees() const {
    // Gathered anew at each call, because the members it takes may have changed since the last
    // line.
    return {objects, rootView, colours, graphics};
}

bool AM_ViewMan::admitLine(AM_SkinLineKind kind, AM_SetupLine& line) {
    // The limits are told which object a line belongs to. Property lines name it as control, the
    // other kinds as name; a GR_PROPERTY line has neither role filled by control and falls through
    // to graphic.
    const char* named = text(line, kind == AM_SkinLineKind::property ? "control" : "name");
    if (named == nullptr) named = text(line, "graphic");
    return skinLoader.getLimits().admitLine(kind, line.token(0), named);
}

void AM_ViewMan::readLine(AM_SetupLine& line, bool editable) {
    const char* keyword = line.token(0);
    if (keyword == nullptr) return;
    if (keyword[0] == '.') {
        handleSetupDotLine(line, line.tokenCount + 1);
        return;
    }
    // Keywords begin with a letter, so a line starting with a digit, a star or a byte beyond ASCII
    // is dropped before the comparisons. The cast keeps high bytes from looking negative.
    if (static_cast<unsigned char>(keyword[0]) < 'A' || static_cast<unsigned char>(keyword[0]) >= 128) return;
    // Goes ahead of the limit checks below because readControl asks the limits itself.
    if (is(keyword, "CONTROL")) return readControl(line, editable);
    // The limits are asked before the reader runs, so a refused line has no effect at all. Lines
    // with an unknown keyword fall through to the end and are ignored.
    for (const char* property : {"PROPERTY", "GR_PROPERTY", "PARAMETER", "LISTENER"})
        if (is(keyword, property) && !admitLine(AM_SkinLineKind::property, line)) return;
    if ((is(keyword, "COLOUR") || is(keyword, "COL_ELEMENT")) && !admitLine(AM_SkinLineKind::colour, line))
        return;
    if (is(keyword, "GRAPHIC") && !admitLine(AM_SkinLineKind::graphic, line)) return;
    if (is(keyword, "PROPERTY")) return readProperty(line);
    if (is(keyword, "PARAMETER")) return readParameter(line);
    if (is(keyword, "LISTENER")) return readListener(line);
    if (is(keyword, "GRAPHIC")) return readGraphic(line, editable);
    if (is(keyword, "GR_PROPERTY")) return readGraphicProperty(line);
    if (is(keyword, "COLOUR")) return readColour(line, editable);
    if (is(keyword, "COL_ELEMENT")) return readColourElement(line, editable);
    if (is(keyword, "V_PROPERTY")) return readViewProperty(line);
    if (is(keyword, "INCLUDE")) return skinLoader.readInclude(line);
    if (is(keyword, "ALTERNATIVE")) return skinLoader.readAlternative(line);
    if (is(keyword, "THEME")) return skinLoader.readTheme(line);
}

void AM_ViewMan::handleSetupDotLine(const AM_SetupLine& line, int32_t count) {
    // The receiver gets a pointer to the line that readSetup clears and fills again, so it is good
    // during this call and must not be kept. The const is dropped just to fit the message's data
    // pointer.
    receiveMessage(nullptr, kMessageSetupDotLine, count, const_cast<AM_SetupLine*>(&line));
}

AM_ViewControl* AM_ViewMan::findControl(AM_ViewControl* start, const char* name) const {
    if (start == nullptr || name == nullptr) return nullptr;
    // The index answers while a script is being read, a walk over the tree at other times. The
    // casts turn an object of that name that is no control into nullptr.
    if (names.isActive()) return dynamic_cast<AM_ViewControl*>(names.findControl(nameTrees(), start, name));
    return dynamic_cast<AM_ViewControl*>(AM_GuiObject::findByName(start, name));
}

AM_ViewControl* AM_ViewMan::findParent(const char* name) const {
    // The last control and its parents come first, nearest first, and the whole tree after that.
    // With two panels called Panel, a line that follows a knob in the second one finds the second,
    // though a search from the root might meet the first.
    for (AM_ViewControl* c = positions.lastControl; c != nullptr; c = c->getParentControl())
        if (std::strcmp(c->getName(), name) == 0) return c;
    return findControl(rootView, name);
}

void AM_ViewMan::readControl(AM_SetupLine& line, bool editable) {
    const char* type = text(line, "type");
    if (type == nullptr || rootView == nullptr) return;
    const char* name = text(line, "name");
    // Asked before anything is created; controlBuilt reports the control once it exists.
    if (!skinLoader.getLimits().admitControl(name)) return;
    const char* parentName = text(line, "parent");
    AM_ViewControl* parent = parentName != nullptr ? findParent(parentName) : nullptr;
    // A parent at depth 63 may still take a child, which then lies at 64; a parent at 64 may not.
    if (parent != nullptr && setupControlDepth(parent) >= kMaxControlDepth) {
        AM_STD::debugPrintf(
            "ERROR(AM_ViewMan::readControl): control %s nested deeper than %d controls, not built",
            name != nullptr ? name : "", kMaxControlDepth);
        return;
    }
    int32_t count = 0;
    line.getAttribute("bounds", AM_SetupValue::Float, &count);
    AM_Rect bounds{};
    // Has to happen before the rounding and the creation below, which work on the held values.
    if (count > 0 && holdBounds(line.floatValues))
        AM_STD::debugPrintf("ERROR(AM_ViewMan::readControl): bounds of %s held to %d pixels a side within %d "
                            "of the origin",
                            name != nullptr ? name : "", static_cast<int32_t>(kMaxControlSide),
                            static_cast<int32_t>(kMaxControlCorner));
    if (count > 0) {
        bounds = snapOutward(line.floatValues);
        const float moved = (bounds.x - line.floatValues[0]) + (bounds.y - line.floatValues[1]) +
                            (bounds.width - line.floatValues[2]) + (bounds.height - line.floatValues[3]);
        if (moved != 0) {
            AM_STD::debugPrintf("Crazy Bounds - %s", name != nullptr ? name : "");
            AM_STD::debugPrintf("%s: %f %f %f %f", "Bounds", static_cast<double>(bounds.x),
                                static_cast<double>(bounds.y), static_cast<double>(bounds.width),
                                static_cast<double>(bounds.height));
        }
    }
    // Without a bounds attribute the control is created with no rectangle instead of an empty one.
    AM_ViewControl* control = createControl(type, count > 0 ? &bounds : nullptr);
    if (control == nullptr) return;
    skinLoader.getLimits().controlBuilt();
    if (editable) {
        // Controls of an editable script are put into edit mode; the others have that flag removed
        // and their attributes set.
        control->setEditFlags(control->getEditFlags() | kEditMode);
    } else {
        control->setAttributes(false, true, false);
        control->setEditFlags(control->getEditFlags() & ~kEditMode);
    }
    if (name != nullptr) control->setName(name);
    int32_t maskCount = 0;
    line.getAttribute("layerMask", AM_SetupValue::Hex, &maskCount);
    // A line without a layer mask puts the control on all layers.
    const uint32_t layerMask = maskCount > 0 ? line.hexValues[0] : kAllLayers;

    if (parent != nullptr && parent->getViewMan() != this)
        AM_STD::debugPrint("NOT SAME VIEWMAN - newParent->getViewMan() != this");
    // An unknown or missing parent does not lose the control: it is hung below the root view and
    // the log tells of it.
    if (parent == nullptr) {
        AM_STD::debugPrintf("CONSISTENCY ERROR: Control %s wants parent %s, but couldn't find it",
                            control->getName(), parentName != nullptr ? parentName : "");
        parent = rootView;
    }
    // The index needs the state of the trees from before the control joined, so the stamp must be
    // taken ahead of addChildControl.
    const AM_SkinNameIndex::Stamp before = AM_SkinNameIndex::stampOf(nameTrees());
    parent->addChildControl(control, layerMask, true);
    if (names.isActive()) names.controlAdded(nameTrees(), before, control, 1);
    positions.lastControl = control;
    // readProperty looks in this container before it searches the whole tree.
    if (parent->isContainer()) positions.currentContainer = parent;
}

void AM_ViewMan::readProperty(AM_SetupLine& line) {
    const char* controlName = text(line, "control");
    if (controlName == nullptr) return;
    // Tries the last control, then the current container, then everything below the root. Several
    // properties in a row for one control are thus settled by the first comparison, and among
    // controls of the same name the nearer one wins.
    AM_ViewControl* target =
        positions.lastControl != nullptr && std::strcmp(positions.lastControl->getName(), controlName) == 0
            ? positions.lastControl
            : findControl(positions.currentContainer, controlName);
    if (target == nullptr) target = findControl(rootView, controlName);
    if (target == nullptr) return;
    positions.lastControl = target;
    // Climbs from the target, which may be a container itself, to the nearest container. If there
    // is none, the previous one stays current.
    AM_ViewControl* container = target;
    while (container != nullptr && !container->isContainer())
        container = container->getParentControl();
    if (container != nullptr) positions.currentContainer = container;

    const char* name = text(line, "name");
    const int32_t id = firstDecimal(line, "id");
    target->setProperty(name, id, text(line, "value"));
}

void AM_ViewMan::readParameter(AM_SetupLine& line) {
    const char* controlName = text(line, "control");
    if (controlName == nullptr) return;
    // Shares the shortcut over the last control with readProperty but leaves the positions as they
    // are, so a PARAMETER line does not change where later lines search.
    AM_ViewControl* target =
        positions.lastControl != nullptr && std::strcmp(positions.lastControl->getName(), controlName) == 0
            ? positions.lastControl
            : findControl(rootView, controlName);
    if (target == nullptr) return;
    target->connectParameter(text(line, "port"), text(line, "module"), text(line, "parameter"),
                             text(line, "valuestring"));
}

void AM_ViewMan::readListener(AM_SetupLine& line) {
    // A missing attribute gives a null name, for which findControl returns nullptr, so the check
    // below covers both cases.
    AM_ViewControl* listener = findControl(rootView, text(line, "control"));
    AM_ViewControl* provider = findControl(rootView, text(line, "listento"));
    if (listener == nullptr || provider == nullptr) return;
    const char* portName = text(line, "port");
    const char* providerPortName = text(line, "extport");
    const int32_t index = portName != nullptr ? listener->findListenerPort(portName) : -1;
    AM_ViewControl_Port* record =
        providerPortName != nullptr ? provider->getPortByName(providerPortName) : nullptr;
    // Both ends must exist: -1 stands for a listener port that is missing or not named, and a null
    // record for the same on the provider's side.
    if (index >= 0 && record != nullptr) listener->setListener(index, record);
}

void AM_ViewMan::readGraphic(AM_SetupLine& line, bool editable) {
    const char* type = text(line, "type");
    if (type == nullptr) return;
    const char* name = text(line, "name");
    const int32_t path = firstDecimal(line, "path");
    // A graphic that is already known is kept along with its path, and just its attributes are set
    // again.
    AM_Graphic* graphic = getGraphic(name);
    if (graphic == nullptr) {
        // Bitmaps exist only when the image scan found their files; the shape and stack types are made here.
        const char* creatable = AM_View_PlainGraphic::findCreatableType(type);
        if (creatable == nullptr) return;
        // The shapes are tried first, then the stack, and the plain graphic takes whatever type is
        // left. The stack gets a function to look up its layers by name.
        graphic = AM_Shape::create(this, 0, creatable);
        if (graphic == nullptr)
            graphic = AM_View_StackGraphic::create(this, 0, creatable,
                                                   [this](const char* n) { return getGraphic(n); });
        if (graphic == nullptr) graphic = new AM_View_PlainGraphic(this, 0, creatable);
        if (name != nullptr) graphic->setName(name);
        addGraphic(graphic);
        graphic->setPath(path);
    }
    // Editable and fixed graphics get opposite values for the first two attributes; writeSetup
    // later writes just those that answer isMutable.
    graphic->setAttributes(editable, !editable, false);
}

void AM_ViewMan::readGraphicProperty(AM_SetupLine& line) {
    AM_Graphic* graphic = getGraphic(text(line, "graphic"));
    if (graphic == nullptr) return;
    const char* name = text(line, "name");
    const int32_t id = firstDecimal(line, "id");
    graphic->setProperty(name, id, text(line, "value"));
}

void AM_ViewMan::readColour(AM_SetupLine& line, bool editable) {
    const char* name = text(line, "name");
    int32_t count = 0;
    line.getAttribute("rgba", AM_SetupValue::Hex, &count);
    const uint32_t rgba = count > 0 ? line.hexValues[0] : 0;
    // A value of 0 cannot be told from a missing one here, so a colour given as 0 is ignored as
    // well.
    if (name == nullptr || rgba == 0) return;
    AM_Colour* colour = getColour(name);
    if (colour != nullptr) {
        // Changes the existing object instead of replacing it, so pointers to the colour stay
        // good.
        colour->setRGBA32(rgba);
    } else {
        colour = new AM_Colour(this, name, rgba);
        addColour(colour);
        if (!editable) colour->setAttributes(true, true, false);
    }
    line.getAttribute("location", AM_SetupValue::Float, &count);
    // The location is optional, and a line without it leaves the colour's location unchanged.
    if (count > 0) colour->setLocation(line.floatValues[0]);
}

void AM_ViewMan::readColourElement(AM_SetupLine& line, bool editable) {
    AM_Colour* parent = getColour(text(line, "parent"));
    // An element whose parent has not been read yet is dropped, so the COLOUR line must come first
    // in the script.
    if (parent == nullptr) return;
    const char* name = text(line, "name");
    int32_t count = 0;
    line.getAttribute("rgba", AM_SetupValue::Hex, &count);
    const uint32_t rgba = count > 0 ? line.hexValues[0] : 0;
    if (name == nullptr || rgba == 0) return;
    AM_Colour* element = getColour(name);
    if (element != nullptr) {
        element->setRGBA32(rgba);
    } else {
        element = new AM_Colour(this, name, rgba);
        // Taken before the element joins its parent, as the index compares against the earlier
        // state.
        const AM_SkinNameIndex::Stamp before = AM_SkinNameIndex::stampOf(nameTrees());
        parent->add(element);
        if (names.isActive())
            names.colourAdded(nameTrees(), before, element, parent->getHost() != nullptr ? 1 : 0);
        if (!editable) element->setAttributes(true, true, false);
    }
    // Also set for a colour that existed before; that one is recoloured but not moved to the
    // parent named here.
    element->setIsElement(true);
    line.getAttribute("location", AM_SetupValue::Float, &count);
    if (count > 0) element->setLocation(line.floatValues[0]);
}

void AM_ViewMan::readViewProperty(AM_SetupLine& line) {
    const char* name = text(line, "name");
    const int32_t id = firstDecimal(line, "id");
    setViewProperty(name, id, text(line, "value"));
}

void AM_ViewMan::setViewProperty(const char* name, int32_t, const char* value) {
    if (name == nullptr || value == nullptr) return;
    if (is(name, "ObjectInstance")) {
        int32_t number = 0;
        // Text that is not a number counts as 0.
        if (SScanf(value, "%d", &number) != 1) number = 0;
        // A counter out of range leaves the current one in place: 2000000000 is refused because
        // the limit is 1073741824. The lower bound keeps out negative numbers.
        if (number < 0 || number > kMaxObjectInstance) {
            AM_STD::debugPrintf("ObjectInstance %d out of range, kept %d", number, uniqueId);
            return;
        }
        uniqueId = number;
        return;
    }
    if (is(name, "Author")) {
        // strncpy sets no ending zero when the value has 127 characters or more, so the next line
        // puts one at index 127. The author buffer must therefore hold at least 128.
        std::strncpy(author, value, kAuthorLimit);
        author[kAuthorLimit] = '\0';
    }
}

void AM_ViewMan::writeSetup(std::FILE* file, bool sections) {
    if (file == nullptr) return;
    // Without sections neither the headers nor the DEFAULT lines are written; the rest stays the
    // same.
    const auto header = [file, sections](const char* title) {
        if (sections) writeSectionHeader(file, title);
    };
    if (sections) writeDefaultLines(file, preferences.getView());
    bool first = true;
    for (AM_Tree* node = colours; node != nullptr; node = node->getNextSibling()) {
        auto* colour = dynamic_cast<AM_Colour*>(node);
        if (colour == nullptr || !colour->isMutable()) continue;
        // The exchange makes the header appear once, ahead of the first colour that qualifies, and
        // not at all when there is none.
        if (std::exchange(first, false)) header(kColoursTitle);
        colour->outputColour(file);
        // Elements follow their colour directly, because readColourElement needs the parent to
        // exist. Those of a fixed colour are passed over together with it.
        for (int32_t i = 1; i < colour->getNumElements(); ++i)
            if (AM_Colour* element = colour->getElement(i); element != nullptr && element->isMutable())
                element->outputColour(file);
    }
    first = true;
    for (AM_Tree* node = graphics; node != nullptr; node = node->getNextSibling())
        if (auto* graphic = dynamic_cast<AM_Graphic*>(node); graphic != nullptr && graphic->isMutable()) {
            if (std::exchange(first, false)) header(kGraphicsTitle);
            graphic->outputGraphic(file);
        }
    // The second pass after every GRAPHIC line, so that a stack's layers may name any graphic of the file.
    for (AM_Tree* node = graphics; node != nullptr; node = node->getNextSibling())
        if (auto* graphic = dynamic_cast<AM_Graphic*>(node); graphic != nullptr && graphic->isMutable())
            graphic->outputLate(file);
    // The skin's top controls: the top pane's children, the fixed pane "root" standing for its own.
    std::vector<AM_ViewControl*> tops;
    for (AM_ViewControl* c = rootView != nullptr ? rootView->getFirstChildControl() : nullptr; c != nullptr;
         c = c->getNextSiblingControl()) {
        // The main pane is not written itself; its children take its place among the tops. Its
        // mutable siblings are written as they are.
        if (c != mainPane) {
            if (c->isMutable()) tops.push_back(c);
            continue;
        }
        for (AM_ViewControl* skin = c->getFirstChildControl(); skin != nullptr;
             skin = skin->getNextSiblingControl())
            if (skin->isMutable()) tops.push_back(skin);
    }
    if (!tops.empty()) {
        header(kControlsTitle);
        // All controls are written before the first property, since readProperty drops a line
        // whose control does not exist yet. Both loops take the tops in the same order.
        for (AM_ViewControl* top : tops) {
            top->outputControl(file);
            if (AM_ViewControl* child = top->getFirstChildControl()) child->outputControlTree(file);
        }
        header(kPropertiesTitle);
        for (AM_ViewControl* top : tops) {
            top->outputProperties(file);
            if (AM_ViewControl* child = top->getFirstChildControl()) child->outputPropertiesTree(file);
        }
    }
    // The fixed text has 50 characters, a 32-bit number at most 11 with its sign, and the ending
    // zero makes 62, which fits into 64.
    char piece[64];
    AM_STD::sprintf(piece, "\n\nV_PROPERTY name='ObjectInstance' id='0' value='%d'", uniqueId);
    std::fputs(piece, file);
}
