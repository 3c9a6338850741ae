#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "AM_View/man/AM_TimerClient.h"
#include "AM_View/man/AM_View_MessageBoxLayouts.h"

class AM_ViewControl;
class AM_ViewMan;

// A message box drawn inside the editor: a headline, a message and up to four buttons on a box pane,
// centred on a translucent blocker pane that covers the editor and swallows every click outside the box.
// Its controls come from its layout's setup script, read below the blocker each time the box comes up; the
// view manager queues boxes and shows one at a time. [GUI thread] for everything.
class AM_View_BaseModalMessageBox : public AM_View_IModalMessageBox {
public:
    static constexpr const char* kBlockerName = "ModalMessageBlockerPane";
    static constexpr int32_t kBlockerZOrder = 40;

    // Texts are copied; `viewMan` outlives the box (it owns it once queued).
    AM_View_BaseModalMessageBox(std::string headline, std::string message, std::string confirmText,
                                const MessageBoxLayout& layout, AM_ViewMan& viewMan);

    virtual std::string getHeadline() const { return headline; }
    virtual std::string getMessage() const { return message; }
    virtual std::string getConfirmText() const { return confirmText; }
    virtual std::string getAbortText() const { return "Cancel"; }
    virtual std::string getDisagreeText() const { return "No"; }
    virtual std::string getAlternativeText() const { return ""; }
    const char* getLayoutScript() const { return layout.script.c_str(); }

    // Builds the box below the blocker (created on first use) and finds its controls, giving the labels
    // their texts; false, with one log line per missing control, when the skin cannot hold the box.
    bool init() override;
    // Fits the box to its message (below), centres it in the blocker and shows the blocker with the box's
    // buttons and labels.
    void show() override;
    // Hides the blocker, and with it the box.
    void hide();
    // hide, then finished.
    void close() override;
    bool isFinished() const override { return finished; }
    void onAbortButtonClicked() override;

    // The blocker pane `name` of `viewMan`'s skin: found by name, else made over the main pane (hidden, of
    // z-order `zOrder`, "trans black"); null without a main pane.
    static AM_ViewControl* blockerPane(AM_ViewMan& viewMan, const char* name = kBlockerName,
                                       int32_t zOrder = kBlockerZOrder);

protected:
    void setFinished() { finished = true; }

private:
    AM_ViewControl* find(const char* name, bool& complete) const;
    void setLabelText(AM_ViewControl* label, const std::string& text) const;
    void removeEarlierBox() const;
    // The whole message shows: a message longer than the layout's place for it widens the box (up to
    // kMaxBoxWidth and the blocker's width), then makes it higher (up to the blocker's height), and only
    // then takes a smaller font (down to kMinMessageFontSize). The buttons stay below the message, centred.
    void fitToMessage();
    void growBox(float dw, float dh);
    static constexpr float kMaxBoxWidth = 620;
    static constexpr float kWidthStep = 40;
    static constexpr float kBlockerMargin = 16;
    static constexpr float kMinMessageFontSize = 8;

    const MessageBoxLayout& layout;
    std::string headline;
    std::string message;
    std::string confirmText;
    AM_ViewMan& viewMan;
    bool finished = false;
    AM_ViewControl* blocker = nullptr;
    AM_ViewControl* box = nullptr;
    AM_ViewControl* abortButton = nullptr;
    AM_ViewControl* confirmButton = nullptr;
    AM_ViewControl* disagreeButton = nullptr;
    AM_ViewControl* alternativeButton = nullptr;
    AM_ViewControl* alternativeLabel = nullptr;
    AM_ViewControl* abortLabel = nullptr;
    AM_ViewControl* confirmLabel = nullptr;
    AM_ViewControl* disagreeLabel = nullptr;
    AM_ViewControl* headlineLabel = nullptr;
    AM_ViewControl* messageLabel = nullptr;
};

// A notice with one "OK" button; both buttons log their name and finish it.
class AM_View_SimpleMessageBox : public AM_View_BaseModalMessageBox {
public:
    AM_View_SimpleMessageBox(AM_ViewMan& viewMan, std::string headline, std::string message);
    void onConfirmButtonClicked() override;
    void onAbortButtonClicked() override;
    void onDisagreeButtonClicked() override;
};

// The engine reset its base latency because the host's buffer sizes were irregular.
class AM_View_BaseLatencyEmergencyMessageBox : public AM_View_SimpleMessageBox {
public:
    static constexpr const char* kMessage =
        "'Base Latency' was reset to the default setting of '16 samples' due to your host sending irregular "
        "buffer sizes.\n\nFor more information refer to the manual section Configuration > Audio > Base "
        "Latency\n";
    explicit AM_View_BaseLatencyEmergencyMessageBox(AM_ViewMan& viewMan);
};

// A preset names a wavetable file that is in neither folder; the message names the file, cut (at a whole
// character) to 1,023 bytes.
class AM_View_WavetableFileMissingMessageBox : public AM_View_SimpleMessageBox {
public:
    static constexpr int32_t kMessageBytes = 1024;
    AM_View_WavetableFileMissingMessageBox(AM_ViewMan& viewMan, const char* fileName);
};

// A question with one to four answers whose buttons carry the caller's texts: one text is the confirm
// button, two are confirm and abort, three are confirm, disagree and abort from left to right, four put the
// alternative button between disagree and abort; texts beyond four are not offered. The index of the chosen
// text goes to `answer` as the box closes, on the tick that handled the click.
class AM_View_OptionsMessageBox : public AM_View_BaseModalMessageBox {
public:
    using Answer = std::function<void(int32_t index)>;
    static constexpr std::size_t kMaxOptions = 4;
    AM_View_OptionsMessageBox(AM_ViewMan& viewMan, std::string headline, std::string message,
                              std::vector<std::string> options, Answer answer);
    std::string getAbortText() const override { return options.back(); }
    std::string getDisagreeText() const override { return options.size() > 2 ? options[1] : ""; }
    std::string getAlternativeText() const override { return options.size() > 3 ? options[2] : ""; }
    void onConfirmButtonClicked() override { reply(0); }
    void onDisagreeButtonClicked() override { reply(1); }
    void onAlternativeButtonClicked() override { reply(2); }
    void onAbortButtonClicked() override { reply(static_cast<int32_t>(options.size()) - 1); }

private:
    static const MessageBoxLayout& layoutFor(std::size_t count);
    void reply(int32_t index);

    std::vector<std::string> options;
    Answer answer;
};
