#pragma once

#include <cstdint>
#include <functional>

#include "AM_View/Controls/labels/AM_View_TextField.h"
#include "AM_View/host/AM_Linux_ViewMan.h"

class AM_ViewControl;
class AM_ViewMan;

// The in-place edit: a text field laid over the edited control (its bounds one pixel lower and three
// shorter), in the control's first colour or white, its text all selected. Enter, or a click anywhere else,
// stores the text into the caller's buffer (cut between whole characters to `length` − 1 bytes with its
// terminating zero); Escape leaves the buffer untouched. Either way `ended` is told whether it was
// cancelled when the view manager's tick hands the answer over. [GUI thread]
class AM_InPlaceEditSession : public AM_ModalSession {
public:
    static constexpr int32_t kZOrder = 42;
    static constexpr float kFontSize = 15;

    AM_InPlaceEditSession(AM_ViewMan& viewMan, AM_TextClipboard& clipboard, AM_ViewControl& control,
                          char* buffer, int32_t length, std::function<void(bool cancelled)> ended);
    ~AM_InPlaceEditSession() override;
    AM_InPlaceEditSession(const AM_InPlaceEditSession&) = delete;
    AM_InPlaceEditSession& operator=(const AM_InPlaceEditSession&) = delete;

    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    bool keyDown(int32_t key, uint32_t modifiers) override;
    bool typeText(const char* text) override;
    bool isDone() const override { return outcome != Outcome::open; }
    void finish() override;

    void accept() { outcome = Outcome::accepted; }
    void cancel() { outcome = Outcome::cancelled; }
    AM_View_TextField* getField() const { return field; }

private:
    enum class Outcome { open, accepted, cancelled };
    void removeField();

    AM_ViewMan& viewMan;
    AM_TextClipboard& clipboard;
    AM_View_TextField* field = nullptr;
    char* buffer;
    int32_t length;
    std::function<void(bool)> ended;
    Outcome outcome = Outcome::open;
};
