#pragma once

#include <string>

// The setup scripts of the editor's own forms, read below the form blocker (every "*placeholder*" stands
// for it): the save-preset form and the text dialogs of one and of several lines. Each form is a pane named
// "ModalFormPane" with a "FormOkButton" and a "FormCancelButton" and its text fields. [any thread]
namespace AM_FormScripts {

// Fields "PresetNameField", "AuthorField", "DescriptionField" and "UsageField".
const std::string& savePreset();
// Field "TextInputField", of one line or of several, under `title`.
std::string textInput(const std::string& title, bool severalLines);

} // namespace AM_FormScripts
