/*
 * Keeps one process-wide chain of fonts and the text settings each control draws with. The
 * constructor and destructor count the living controls: the step from zero scans the host's fonts
 * folder into the chain, the step back to zero deletes it. Controls hold plain pointers into that
 * chain, looked up by name when a "font" line arrives. Size, offset and alignments are ordinary
 * fields, set through property records or the older text lines.
 */
#include "AM_View/Controls/labels/AM_FontControl.h"

#include <cstring>
#include <system_error>

#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/draw/AM_Font.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_STD.h"

namespace {

// Fonts are listed up to this many folder levels below the fonts folder.
constexpr int32_t kMaxFolderDepth = 8;

// Returned by reference, so callers both read the head and replace it.
AM_Font*& fontListHead() {
    static AM_Font* head = nullptr;
    return head;
}

int32_t& textControlCount() {
    static int32_t count = 0;
    return count;
}

// The font is named after the file without its extension: "Sans.ttf" in whatever subfolder is
// found as "Sans".
void addFont(const std::filesystem::path& file) {
    auto* font = new AM_Font(nullptr, file.stem().string().c_str(), file);
    if (fontListHead() == nullptr)
        fontListHead() = font;
    else
        fontListHead()->addSibling(font);
}

// An unreadable folder ends its own scan silently; the rest of the list stays.
void scanFolder(const std::filesystem::path& folder, int32_t depth) {
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::filesystem::directory_entry& entry = *entries;
        // Kept apart from `error`, which ends the loop: an entry whose kind can't be read is
        // skipped and the scan goes on.
        std::error_code kindError;
        if (entry.is_directory(kindError)) {
            // The fonts folder itself is depth 0, so files at depth 8 are still listed, but
            // folders inside that level are not entered.
            if (depth < kMaxFolderDepth) scanFolder(entry.path(), depth + 1);
        } else if (entry.is_regular_file(kindError) && entry.path().extension() == ".ttf") {
            addFont(entry.path());
        }
    }
}

void buildFontList(AM_ViewControlHost* host) {
    const AM_View_ControlServices* services = AM_View_ControlServices::of(host);
    const std::filesystem::path folder =
        services != nullptr ? services->getFontFolder() : std::filesystem::path();
    // The count rises all the same, so no new attempt is made until all text controls are gone and
    // another is created.
    if (folder.empty()) {
        AM_STD::debugPrint(
            "ERROR(AM_FontControl::AM_FontControl): Could not create font list, no font path set.");
        return;
    }
    fontListHead() = nullptr;
    scanFolder(folder, 0);
}

const AM_Name32 kAlignmentNames[] = {"left", "center", "right", ""};
const AM_Name32 kVAlignmentNames[] = {"top", "center", "bottom", ""};

} // namespace

AM_Font* AM_FontList::head() {
    return fontListHead();
}

AM_Font* AM_FontList::find(const char* name) {
    return dynamic_cast<AM_Font*>(AM_GuiObject::findByName(fontListHead(), name));
}

int32_t AM_FontList::liveTextControls() {
    return textControlCount();
}

AM_FontControl::AM_FontControl(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_ViewControl(host, bounds) {
    // Must come before the increment, since a count of zero is what marks the first control.
    if (textControlCount() == 0) buildFontList(host);
    ++textControlCount();
}

AM_FontControl::~AM_FontControl() {
    if (--textControlCount() == 0) {
        delete fontListHead();
        fontListHead() = nullptr;
    }
}

int32_t AM_FontControl::getPropertyList(AM_View_PropertyInfo* list) {
    const int32_t count = AM_ViewControl::getPropertyList(list);
    AM_View_PropertyInfo* own = list + count;
    // The third number of each record repeats the field's initial value in the header; change both
    // together.
    own[0] = {PropertyType::floatValue, "FontSize", nullptr, &fontSize, 7, 100, 9, 1, 0};
    own[1] = {PropertyType::floatValue, "FontVOffset", nullptr, &fontVOffset, -20, 20, -2, 1, 0};
    own[2] = {PropertyType::integer, "FontAlignment", kAlignmentNames, &fontAlignment, 0, 2, 1, 1, 0};
    own[3] = {PropertyType::integer, "FontVAlignment", kVAlignmentNames, &fontVAlignment, 0, 2, 1, 1, 0};
    return count + 4;
}

void AM_FontControl::outputProperties(std::FILE* file) {
    if (file == nullptr) return;
    if (font != nullptr)
        std::fprintf(file, "\nPROPERTY control='%s' name='font' id='0' value='%s'", getName(),
                     font->getName());
    AM_ViewControl::outputProperties(file);
}

void AM_FontControl::setProperty(const char* name, int32_t id, const char* text) {
    if (name != nullptr && text != nullptr && std::strcmp(name, "font") == 0) {
        // An unknown name leaves the control without a font; the previous one is not kept.
        setFont(AM_FontList::find(text));
        if (font == nullptr) AM_STD::debugPrintf("%s - Font unavailable: %s", getName(), text);
    }
    AM_ViewControl::setProperty(name, id, text);
}

// `name` must not be null. True means only that the name matched, not that the value could be
// read. The fields are written directly, past the virtual setters and without the limits of the
// property records.
bool AM_FontControl::readTextLine(const char* name, const char* value, const char* alignmentName,
                                  const char* vAlignmentName) {
    const auto is = [name](const char* key) { return std::strcmp(name, key) == 0; };
    if (is(alignmentName))
        SScanf(value, "%d", &fontAlignment);
    else if (is(vAlignmentName))
        SScanf(value, "%d", &fontVAlignment);
    else if (is("displayTextSize"))
        SScanf(value, "%f", &fontSize);
    else if (is("displayTextVOffset"))
        SScanf(value, "%f", &fontVOffset);
    else
        return false;
    return true;
}
