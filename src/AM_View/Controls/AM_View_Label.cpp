/*
 * Shows a text set by its owner, a setup line or a connected text parameter, on one line,
 * shortened, or broken over several. A short text lives in `text`, and replacing it clears
 * elidedText and lines, the cached results that getDisplayText and breakTextIntoLines rebuild at
 * the next draw. A parameter whose maximum length exceeds kShortTextBytes fills longText instead.
 * Measuring sets the font size but not the font, so draw selects the font before either of them
 * runs. Mouse presses are offered to the parent control, which then also gets the drag and the
 * release.
 */
#include "AM_View/Controls/AM_View_Label.h"

#include <algorithm>
#include <cstring>

#include "AM_View/Controls/AM_View_OptionLists.h"
#include "AM_View/Controls/AM_View_SetupWords.h"
#include "AM_View/Controls/AM_View_Text.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AudioModulesFrame/base/AM_STD.h"
#include "AudioModulesFrame/core/AM_Types.h"
#include "AudioModulesFrame/engine/AM_AudioMan.h"

using AM_ViewSetupWords::is;

namespace {

constexpr int32_t kTextTypes[] = {kParamTypeComplexText};
constexpr int32_t kMenuTypes[] = {0x804};
const AM_ViewControl_PortDescription kLabelPorts[] = {{0, "Text", 1, kTextTypes}, {1, "Menu", 1, kMenuTypes}};
const AM_Name32 kLabelColourNames[] = {"LabelBackground", "Text"};
const AM_Name32 kLabelGraphicNames[] = {"LabelBackground"};
// The index of "Text" in kLabelColourNames; the two must change together.
constexpr int32_t kTextColourSlot = 1;
constexpr float kWidthShare = 0.9f;
constexpr float kClipHeightShare = 1.5f;
constexpr const char* kDots = "...";

// Exact and in lower case, as outputControl writes it; the boolean records of AM_View_Property
// take "YES" instead.
bool isYes(const char* value) {
    return std::strcmp(value, "yes") == 0;
}

// The pieces of `text` between runs of CR and LF: a leading break gives an empty first piece, a trailing
// one no empty last piece.
std::vector<std::string> splitAtLineBreaks(const std::string& text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        pieces.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        // A whole run of breaks is skipped at once, so "a\r\n\r\nb" gives "a" and "b" with no
        // blank line between them.
        start = text.find_first_not_of("\r\n", end);
        if (start == std::string::npos) break;
    }
    return pieces;
}

struct BreakPoint {
    std::size_t position;
    std::size_t skip; // 1: the character at `position` is dropped (a space)
};

// A line may end before a space, which is dropped, or after one of the listed punctuation marks,
// which stays. A piece with neither gives no points at all, and the caller keeps it whole.
std::vector<BreakPoint> breakPointsOf(const std::string& piece) {
    std::vector<BreakPoint> points;
    for (std::size_t i = 0; i < piece.size(); ++i) {
        if (piece[i] == ' ')
            points.push_back({i, 1});
        else if (std::strchr(",-.:;", piece[i]) != nullptr)
            points.push_back({i, 0});
    }
    // The end of the piece counts as a last break point unless one already lies on its final
    // character. "one two" gives {3, 1} and {7, 1}, and upTo turns the second into the full seven
    // characters.
    if (!points.empty() && points.back().position != piece.size() - 1) points.push_back({piece.size(), 1});
    return points;
}

// The text from `start` up to the break point, without the dropped character.
std::string upTo(const std::string& piece, std::size_t start, const BreakPoint& point) {
    // Compared as sums because the positions are unsigned: a negative length would wrap to a huge
    // one and substr would return the rest of the piece.
    if (point.position + 1 < start + point.skip) return {};
    return piece.substr(start, point.position + 1 - point.skip - start);
}

} // namespace

AM_View_Label::AM_View_Label(AM_ViewControlHost* host, const AM_Rect& bounds) : AM_FontControl(host, bounds) {
    setNumberedName("Label");
    // The label first shows its own numbered name, so setNumberedName has to run before this copy.
    AM_View_Text::copy(text, sizeof text, getName());
    setup(0, 2, kLabelPorts, 0, nullptr, 2, kLabelColourNames, 1, kLabelGraphicNames, false);
    if (getColour(kTextColourSlot) == nullptr && host != nullptr)
        setColour(host->getColour("black"), kTextColourSlot);
}

AM_ViewControl* AM_View_Label::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_Label(host, *bounds);
}

void AM_View_Label::setText(const char* newText) {
    // Both caches hold pieces of the old text; left in place, they would be drawn instead of the
    // new one.
    elidedText.clear();
    lines.clear();
    AM_View_Text::copy(text, kMaxTextBytes + 1, newText);
    redraw();
}

void AM_View_Label::setWordWrap(bool on, float newLineHeight) {
    wordWrap = on;
    // The line height only spaces the lines out, but switching the mode drops them as well, so the
    // next draw breaks the text afresh. No redraw is requested here.
    lineHeight = newLineHeight;
    lines.clear();
}

void AM_View_Label::connectParameterPort(int32_t port, ParamInfo* info) {
    if (port == 0 && info != nullptr) {
        const auto length = static_cast<int32_t>(info->maxValue);
        // longText grows but never shrinks: going from a length of 5000 to 4000 keeps the 5000
        // bytes, and copyParameterText then limits itself to 4000. The length is stored before the
        // text is read below, because it decides which buffer receives it.
        if (length > longTextLength && length > kShortTextBytes)
            longText.assign(static_cast<std::size_t>(length), '\0');
        longTextLength = length;
    }
    AM_FontControl::connectParameterPort(port, info);
    // The bridge hands out no float for a text, so the label reads the parameter's current text itself.
    const AM_ViewControl_Port* record = getPortRecord(0);
    // Goes on only when the port record now holds this very parameter, so a connection the base
    // class did not make reads nothing.
    if (port != 0 || record == nullptr || record->parameter != info || info == nullptr) return;
    AM_ViewControlHost* host = getControlHost();
    AM_View_Interface* link = host != nullptr ? host->getViewInterface() : nullptr;
    AM_AudioMan* engine = link != nullptr ? link->getAudioMan() : nullptr;
    if (const void* data = engine != nullptr ? engine->getParameterValueComplex(info->ParamID) : nullptr)
        copyParameterText(static_cast<const char*>(data));
}

void AM_View_Label::setParameterValue(int32_t port, const float* value) {
    if (port != 0) return;
    AM_FontControl::setParameterValue(port, value);
    // For this port the float pointer really leads to zero-terminated characters. A null value
    // leaves the shown text as it is.
    if (value != nullptr) copyParameterText(reinterpret_cast<const char*>(value));
}

void AM_View_Label::copyParameterText(const char* value) {
    if (longTextLength > kShortTextBytes) {
        // When the source is the buffer itself, the fill below would wipe the text before it could
        // be copied.
        if (value == longText.data()) return;
        // A text is never longer than its parameter's maximum length, terminator included.
        const std::size_t room = std::min(longText.size(), static_cast<std::size_t>(longTextLength));
        const std::size_t length = AM_View_Text::cutLength(value, room - 1);
        // Zeroing the whole buffer also supplies the terminator, since at most room - 1 bytes are
        // copied over it.
        std::fill(longText.begin(), longText.end(), '\0');
        std::memcpy(longText.data(), value, length);
        return;
    }
    if (value == text) return;
    elidedText.clear();
    lines.clear();
    // At least 1, because a negative length would turn into a huge unsigned size. A maximum length
    // of 32 leaves room for 31 bytes and the terminator.
    const auto room = static_cast<std::size_t>(std::max(longTextLength, 1));
    AM_View_Text::copy(text, std::min(room, sizeof text), value);
}

bool AM_View_Label::mouseDown(AM_Point point, uint32_t modifiers) {
    AM_ViewControl* parent = getParentControl();
    // Remembers whether the parent took the press; mouseDrag and mouseUp pass their events on only
    // in that case, so the parent never sees a release without its press.
    parentClickThrough = parent != nullptr && parent->mouseDown(point, modifiers);
    return parentClickThrough;
}

void AM_View_Label::mouseDrag(int32_t kind, float dx, float dy, AM_Point point) {
    if (!parentClickThrough) return;
    if (AM_ViewControl* parent = getParentControl()) parent->mouseDrag(kind, dx, dy, point);
}

void AM_View_Label::mouseUp(AM_Point point) {
    if (parentClickThrough)
        if (AM_ViewControl* parent = getParentControl()) parent->mouseUp(point);
    parentClickThrough = false;
}

bool AM_View_Label::keyDown(int32_t character, uint32_t) {
    if (!isEditMode()) return false;
    if (character == '+') {
        fontSize += 1;
    } else if (character == '-') {
        // The test is made before the step, so whole sizes stop at 3.
        if (fontSize > 3) fontSize -= 1;
    } else {
        return false;
    }
    redraw();
    return true;
}

AM_ViewControl* AM_View_Label::getControlInPoint(AM_Point point, bool logRelative,
                                                 AM_ViewControl* candidate) {
    AM_ViewControl* answer = AM_FontControl::getControlInPoint(point, logRelative, candidate);
    // Only a hit on the label itself is given up; a hit on one of its children still counts. In
    // edit mode the label answers even with clickThrough on, so it can still be found under the
    // pointer.
    return answer == this && clickThrough && !isEditMode() ? nullptr : answer;
}

float AM_View_Label::widthLimit(AM_Context* context) const {
    // In device pixels, like the measured widths: a label 200 wide at scale 2 gives a limit of
    // 360.
    return kWidthShare * getBounds().width * context->getScale();
}

void AM_View_Label::breakTextIntoLines(AM_Context* context) {
    // Lines already there are reused, so any change that should break the text differently has to
    // clear them first.
    if (!wordWrap || !lines.empty() || context == nullptr) return;
    context->setFontSize(fontSize);
    // Widths are measured in device pixels, so the label's width is taken at the context's scale.
    const float width = getBounds().width * context->getScale();
    for (const std::string& piece : splitAtLineBreaks(text)) {
        if (context->getTextWidth(piece.c_str()) < width) {
            lines.push_back(piece);
            continue;
        }
        const std::vector<BreakPoint> points = breakPointsOf(piece);
        if (points.empty()) {
            lines.push_back(piece);
            continue;
        }
        std::size_t start = 0;
        std::size_t previous = 0;
        std::string candidate;
        for (const BreakPoint& point : points) {
            // Greedy filling: the candidate is the longest run that still fitted, and it becomes a
            // line once the text up to the next break point is too wide. A single word wider than
            // the label has no candidate before it and stays whole on its line.
            if (context->getTextWidth(upTo(piece, start, point).c_str()) > width && !candidate.empty()) {
                lines.push_back(candidate);
                // Continues behind the last accepted break point, past its space or punctuation
                // mark. If "one two three" fits only as far as "one two", the next line starts at
                // 7 + 1 = 8 with "three".
                start = previous + 1;
            }
            candidate = upTo(piece, start, point);
            previous = point.position;
        }
        // The loop stores a line only when a later part overflows, so the last one is still
        // pending here.
        lines.push_back(candidate);
    }
}

std::string AM_View_Label::getDisplayText(AM_Context* context) {
    context->setFontSize(fontSize);
    const float limit = widthLimit(context);
    // Computed once and kept until the text changes; an empty result counts as not computed, and
    // the full text is shown.
    if (truncationMode != 0 && elidedText.empty()) elidedText = context->elideText(text, limit);
    std::string shown = elidedText.empty() ? std::string(text) : elidedText;
    const AM_ViewControl_Port* port = getPortRecord(0);
    // Only a label connected to a parameter is shortened further, and only when its full text
    // exceeds the limit.
    if (port == nullptr || port->parameter == nullptr || context->getTextWidth(text) <= limit) return shown;
    // The last three characters become "...", then one more character before them goes at a time.
    std::size_t keep = shown.size();
    int32_t dropped = 0;
    for (; dropped < 3 && keep > 0; ++dropped)
        keep = AM_View_Text::previousCharacter(shown, keep);
    // A text of fewer than three characters is shown as it is, however wide.
    if (dropped < 3) return shown;
    std::string shortened = shown.substr(0, keep) + kDots;
    // "Cutoff" starts as "Cut..." and goes on to "Cu..." and "C..." until it fits. At keep 0 the
    // loop ends with the dots alone, even if they are too wide.
    while (keep > 0 && context->getTextWidth(shortened.c_str()) > limit) {
        keep = AM_View_Text::previousCharacter(shown, keep);
        shortened = shown.substr(0, keep) + kDots;
    }
    return shortened;
}

void AM_View_Label::drawLines(AM_Context* context, AM_Rect rect, const AM_Rect& clip) {
    context->pushClip();
    // Keeps lines that run on below the label from covering what lies there; popClip must follow
    // on every path, or later drawing would stay clipped.
    context->intersectClipRect(&clip);
    for (const std::string& line : lines) {
        context->drawText(line.c_str(), &rect, fontAlignment, fontVAlignment == 1);
        rect.y += lineHeight;
    }
    context->popClip();
}

void AM_View_Label::draw(AM_Context* context) {
    context->setFont(font);
    context->setFontSize(fontSize);
    const AM_Rect& bounds = getBounds();
    if (AM_Graphic* graphic = getGraphic(0)) graphic->drawPlain(*context, bounds, 1.0f);
    if (AM_Colour* background = getColour(0)) {
        context->setPaintColour(background);
        context->fillRect(&bounds);
    }
    if (AM_Colour* colour = getColour(kTextColourSlot))
        context->setPaintColour(colour);
    else
        context->setPaintColourRGBA(0x000000FFu);
    AM_Rect rect = bounds;
    // Half a height more than the label, so a height of 20 shows text down to 30. The vertical
    // font offset moves the text but not this area.
    const AM_Rect clip{bounds.x, bounds.y, bounds.width, kClipHeightShare * bounds.height};
    rect.y += fontVOffset;
    if (wordWrap) {
        breakTextIntoLines(context);
        // Each line is placed within a rectangle one line high; with the label's full height,
        // vertical centring would push every line down.
        rect.height = lineHeight;
        drawLines(context, rect, clip);
        return;
    }
    const std::string shown = getDisplayText(context);
    // Cut to whole units: a font size of 13 gives 19.5 and so 19.
    const auto wrappedLineHeight = static_cast<float>(static_cast<int32_t>(fontSize * 1.5f));
    context->pushClip();
    context->intersectClipRect(&clip);
    // Both wrapped forms record textHeight with 10 added; the single-line form leaves it
    // unchanged.
    if (longTextLength > kShortTextBytes)
        textHeight = context->drawTextWrapped(longText.data(), &rect, fontAlignment, wrappedLineHeight) + 10;
    else if (fitTextToRect)
        textHeight = context->drawTextWrapped(shown.c_str(), &rect, fontAlignment, wrappedLineHeight) + 10;
    else
        context->drawText(shown.c_str(), &rect, fontAlignment, fontVAlignment == 1);
    context->popClip();
}

int32_t AM_View_Label::getPropertyList(AM_View_PropertyInfo* list) {
    const int32_t count = AM_FontControl::getPropertyList(list);
    // The label's records follow those of the base class, so the returned count has to include
    // both. They point at this object's members and are valid only while it lives.
    AM_View_PropertyInfo* own = list + count;
    own[0] = {PropertyType::boolean, "clickThrough", nullptr, &clickThrough, 0, 1, 0, 1, 0};
    own[1] = {PropertyType::integer,
              "text truncation",
              AM_View_OptionLists::texts("label truncation"),
              &truncationMode,
              0,
              1,
              0,
              1,
              0};
    own[2] = {PropertyType::boolean, "user edit", nullptr, &userEdit, 0, 1, 1, 1, 0};
    return count + 3;
}

void AM_View_Label::outputControl(std::FILE* file) {
    AM_FontControl::outputControl(file);
    if (file == nullptr) return;
    const AM_ViewControl_Port* port = getPortRecord(0);
    // A connected label gets its text from the parameter, so only a fixed text is written out.
    if (port == nullptr || port->parameter == nullptr)
        std::fprintf(file, "\nPROPERTY control='%s' name='labeltext' id='0' value='%s'", getName(), text);
    const struct {
        const char* name;
        bool on;
    } switches[] = {{"parentLabel", parentLabel},
                    {"metaDisplay", metaDisplay},
                    {"hasShadow", hasShadow},
                    {"clickThrough", clickThrough},
                    {"fitTextToRect", fitTextToRect}};
    for (const auto& entry : switches)
        if (entry.on)
            std::fprintf(file, "\nPROPERTY control='%s' name='%s' id='0' value='yes'", getName(), entry.name);
}

void AM_View_Label::setProperty(const char* name, int32_t id, const char* value) {
    AM_FontControl::setProperty(name, id, value);
    if (name == nullptr || value == nullptr) return;
    // An alignment line is used up here and goes no further.
    if (readTextLine(name, value, "labelTextAlignment", "labelTextVAlignment")) return;
    if (is(name, "labeltext")) {
        // With textFromOwner set, a setup line cannot replace the text the owner gave.
        if (!textFromOwner) setText(value);
    } else if (isYes(value)) {
        if (is(name, "fitTextToRect")) fitTextToRect = true;
        if (is(name, "parentLabel")) parentLabel = true;
        if (is(name, "metaDisplay")) metaDisplay = true;
        if (is(name, "hasShadow")) hasShadow = true;
        if (is(name, "clickThrough")) clickThrough = true;
    }
}

AM_View_Label* attachLabel(AM_ViewControl& control, uint32_t flags) {
    auto* label = new AM_View_Label(control.getControlHost(), control.getBounds());
    // Takes a copy of the name, so renaming the control later does not change the label.
    label->setText(control.getName());
    label->setParentLabel(true);
    control.addChildControl(label, 0xFFFFFFFFu, true);
    // The upper bits of flags travel as their own number: 0x300 passes 3, and the low eight bits
    // are not used here.
    label->setBounds(control.getBounds(), static_cast<int32_t>(flags >> 8), false);
    label->setEditMode(true, false);
    label->setVisible(true, 0xFFFFFFFFu, true);
    label->redraw();
    return label;
}
