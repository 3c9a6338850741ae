#include "AM_View/host/AM_FormScripts.h"

#include "AM_View/man/AM_SetupScriptText.h"

// The forms are drawn by the editor in every host alike; the scripts are kept apart from the code that runs
// them so that a skin maker can compare them with the skin's own panes.
namespace AM_FormScripts {
namespace {

using AM_SetupScriptText::bounds;
using AM_SetupScriptText::control;
using AM_SetupScriptText::property;

constexpr const char* kFormPane = "ModalFormPane";
constexpr int kMargin = 12;
constexpr int kButtonWidth = 90;

// A pane with rounded corners in the given colour.
std::string roundedPane(const std::string& name, const std::string& box, const std::string& parent,
                        const std::string& colour) {
    return control("Pane", name, box, parent) + property(name, "colours", 0, colour) +
           property(name, "Radius", 0, "10");
}

// White text on no background.
std::string label(const std::string& name, const std::string& box, const std::string& parent, int fontSize,
                  const std::string& alignment, const std::string& text) {
    return control("Label", name, box, parent) + property(name, "colours", 0, "none") +
           property(name, "colours", 1, "white") + property(name, "FontSize", 0, std::to_string(fontSize)) +
           property(name, "FontAlignment", 0, alignment) + property(name, "labeltext", 0, text);
}

std::string textField(const std::string& name, const std::string& box, int capacity, bool severalLines) {
    std::string script =
        control("TextField", name, box, kFormPane) + property(name, "capacity", 0, std::to_string(capacity));
    if (severalLines) script += property(name, "multiLine", 0, "YES");
    return script;
}

// The form pane, its title band and the title across the band.
std::string formFrame(int width, int height, const std::string& title) {
    return roundedPane(kFormPane, bounds(0, 0, width, height), "*placeholder*", "grey40") +
           roundedPane("ModalFormTitleBand", bounds(0, 0, width, 30), kFormPane, "orange") +
           label("ModalFormTitle", bounds(kMargin, 4, width - 2 * kMargin, 22), kFormPane, 15, "left", title);
}

// A push button whose label passes clicks through to it.
std::string pushButton(const std::string& role, int left, int top, const std::string& colour,
                       const std::string& text) {
    const std::string button = "Form" + role + "Button";
    const std::string caption = "Form" + role + "Label";
    return control("Button On-Off", button, bounds(left, top, kButtonWidth, 26), kFormPane) +
           property(button, "colours", 0, colour) + property(button, "PushOnly", 1, "Yes") +
           label(caption, bounds(0, 4, kButtonWidth, 18), button, 13, "center", text) +
           property(caption, "parentLabel", 0, "yes") + property(caption, "clickThrough", 0, "yes");
}

// Cancel and OK side by side at the right edge of a form of the given width.
std::string cancelAndOk(int formWidth, int top) {
    const int okLeft = formWidth - kMargin - kButtonWidth;
    return pushButton("Cancel", okLeft - 8 - kButtonWidth, top, "grey60", "Cancel") +
           pushButton("Ok", okLeft, top, "greyA0", "OK");
}

// The caption above a text field of the save form.
std::string fieldCaption(const std::string& name, int top, int fontSize, const std::string& text) {
    return label(name, bounds(kMargin, top, 316, 16), kFormPane, fontSize, "left", text);
}

std::string textDialog(const std::string& title, int height, int fieldHeight, bool severalLines) {
    return formFrame(300, height, title) +
           textField("TextInputField", bounds(kMargin, 40, 276, fieldHeight), 1024, severalLines) +
           cancelAndOk(300, height - 34);
}

} // namespace

const std::string& savePreset() {
    static const std::string script =
        formFrame(340, 404, "Save Preset") + fieldCaption("FormNameLabel", 38, 12, "Enter Presetname") +
        textField("PresetNameField", bounds(kMargin, 56, 316, 22), 1024, false) +
        fieldCaption("FormAuthorLabel", 86, 12, "Author") +
        textField("AuthorField", bounds(kMargin, 104, 316, 22), 127, false) +
        fieldCaption("FormDescriptionLabel", 134, 11, "Description - What is it? What does it sound like?") +
        textField("DescriptionField", bounds(kMargin, 152, 316, 78), 255, true) +
        fieldCaption("FormUsageLabel", 238, 11, "Usage - How to use and/or play it. What does MIDI do?") +
        textField("UsageField", bounds(kMargin, 256, 316, 78), 255, true) + cancelAndOk(340, 366);
    return script;
}

std::string textInput(const std::string& title, bool severalLines) {
    return severalLines ? textDialog(title, 172, 88, true) : textDialog(title, 104, 22, false);
}

} // namespace AM_FormScripts
