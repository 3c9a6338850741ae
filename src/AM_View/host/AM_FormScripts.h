#pragma once

#include <string>

// The setup scripts of the editor's own forms, read below the form blocker (every "*placeholder*" stands
// for it): the save-preset form and the text dialogs of one and of several lines. Each form is a pane named
// "ModalFormPane" with a "FormOkButton" and a "FormCancelButton" and its text fields. [any thread]
namespace AM_FormScripts {

// Fields "PresetNameField", "AuthorField", "DescriptionField" and "UsageField".
const std::string& savePreset();
// Field "TextInputField", one line.
const std::string& textOneLine();
// Field "TextInputField", several lines.
const std::string& textSeveralLines();

} // namespace AM_FormScripts
