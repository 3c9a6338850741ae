#pragma once

// The setup scripts of the editor's own forms, read below the form blocker (every "*placeholder*" stands
// for it): the save-preset form and the text dialogs of one and of several lines. Each form is a pane named
// "ModalFormPane" with a "FormOkButton" and a "FormCancelButton" and its text fields. [any thread]
namespace AM_FormScripts {

// Fields "PresetNameField", "AuthorField", "DescriptionField" and "UsageField".
extern const char* const kSavePreset;
// Field "TextInputField", one line.
extern const char* const kTextOneLine;
// Field "TextInputField", several lines.
extern const char* const kTextSeveralLines;

} // namespace AM_FormScripts
