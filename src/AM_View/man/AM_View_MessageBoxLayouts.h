#pragma once

// The layouts of the in-editor message boxes: which buttons a box has, and the setup script that builds its
// controls below the blocker pane (every "*placeholder*" stands for the blocker). [any thread]
struct MessageBoxLayout {
    bool withAbortButton;
    bool withDisagreeButton;
    const char* script;
};

namespace AM_MessageBoxLayouts {
// A confirm button alone.
extern const MessageBoxLayout kOk;
// An abort button on the left, the confirm button on the right.
extern const MessageBoxLayout kCancel;
// Three buttons from left to right: confirm, disagree, abort (a question with three answers).
extern const MessageBoxLayout kThreeOptions;
} // namespace AM_MessageBoxLayouts
