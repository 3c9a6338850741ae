#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "AM_View/Controls/labels/AM_View_TextField.h"
#include "AM_View/host/AM_Linux_ViewMan.h"

class AM_ViewControl;
class AM_ViewMan;

// A form of the editor's own, drawn inside it: built from a setup script below a translucent blocker
// ("ModalFormBlockerPane", above the message boxes), centred, with text fields and an OK and a Cancel
// button. While it is open the editor's input is locked and comes here: clicks focus a field or press a
// button, Tab moves to the next field, Enter accepts (a field of several lines takes it as a new line),
// Escape cancels, characters and the editing keys go to the focused field. The answer is handed over by the
// view manager's tick (finish); the form's controls go with the session. [GUI thread]
class AM_FormSession : public AM_ModalSession {
public:
    static constexpr const char* kBlockerName = "ModalFormBlockerPane";
    static constexpr int32_t kBlockerZOrder = 41;

    AM_FormSession(AM_ViewMan& viewMan, AM_TextClipboard& clipboard);
    ~AM_FormSession() override;
    AM_FormSession(const AM_FormSession&) = delete;
    AM_FormSession& operator=(const AM_FormSession&) = delete;

    // Reads `script` and finds the buttons and the fields named in `fieldNames`, the first one focused;
    // false (one log line per missing control) when the form cannot be shown.
    bool build(const char* script, const std::vector<const char*>& fieldNames);
    // Moves the form so that its top left corner is at `point` (editor pixels), kept inside the blocker.
    void placeAt(AM_Point point);
    // Moves the form so that its first field lies over `area` (editor pixels): its left edge and its middle
    // at the area's, kept inside the blocker.
    void placeFieldOver(const AM_Rect& area);

    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    bool keyDown(int32_t key, uint32_t modifiers) override;
    bool typeText(const char* text) override;
    bool isDone() const override { return outcome != Outcome::open; }
    void finish() override;

    // Ends the form as the OK or the Cancel button does.
    void accept() { outcome = Outcome::accepted; }
    void cancel() { outcome = Outcome::cancelled; }
    AM_View_TextField* getField(std::size_t index) const;
    AM_View_TextField* getFocusedField() const { return focused; }

protected:
    virtual void accepted() = 0;
    virtual void cancelled() {}
    AM_ViewMan& getViewMan() const { return viewMan; }

private:
    enum class Outcome { open, accepted, cancelled };
    AM_ViewControl* find(const char* name, bool& complete) const;
    void focus(AM_View_TextField* field);
    void removeForm();

    AM_ViewMan& viewMan;
    AM_TextClipboard& clipboard;
    AM_ViewControl* blocker = nullptr;
    AM_ViewControl* form = nullptr;
    AM_ViewControl* okButton = nullptr;
    AM_ViewControl* cancelButton = nullptr;
    std::vector<AM_View_TextField*> fields;
    AM_View_TextField* focused = nullptr;
    Outcome outcome = Outcome::open;
};

// The text dialog of one or of several lines: the caller's buffer is shown and, on OK,
// receives the text, cut between whole characters to `length` − 1 bytes with its terminating zero, line
// breaks as line feeds. Either way `ended` is told whether it was cancelled. [GUI thread]
class AM_TextDialogSession : public AM_FormSession {
public:
    AM_TextDialogSession(AM_ViewMan& viewMan, AM_TextClipboard& clipboard, char* buffer, int32_t length,
                         std::function<void(bool cancelled)> ended);
    // Opens the form under `title`.
    bool open(bool severalLines, const char* title);

protected:
    void accepted() override;
    void cancelled() override { ended(true); }

private:
    char* buffer;
    int32_t length;
    std::function<void(bool)> ended;
};

// The save-preset form: the preset's name, its author, description and usage. On OK the author (control
// characters as blanks, "[no Author]" as nothing, trimmed) and the two texts go to the engine's "PCore"
// texts "MetaA", "MetaD" and "MetaH" (the usage text, which follows the description), the author becomes the
// default author, and a name that is not blank goes to the list's savePreset, cut between whole characters to
// the allowed size (the "Preset name too long" box then names the name used). [GUI thread]
class AM_SavePresetSession : public AM_FormSession {
public:
    AM_SavePresetSession(AM_ViewMan& viewMan, AM_TextClipboard& clipboard, std::string listName,
                         int32_t maxNameSize);
    bool open(const char* proposedName);

    // The author as stored: bytes below 32 as blanks, "[no Author]" as empty, blanks trimmed. [any thread]
    static std::string cleanAuthor(std::string author);

protected:
    void accepted() override;

private:
    void storeMetaText(const char* parameter, const std::string& text) const;

    std::string listName;
    int32_t maxNameSize;
};
