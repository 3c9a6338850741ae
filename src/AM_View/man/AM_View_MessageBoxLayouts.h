#pragma once

#include <string>

// The layouts of the in-editor message boxes: which buttons a box has, and the setup script that builds its
// controls below the blocker pane (every "*placeholder*" stands for the blocker). [any thread]
struct MessageBoxLayout {
    bool withAbortButton;
    bool withDisagreeButton;
    std::string script;
};

namespace AM_MessageBoxLayouts {
// A confirm button alone.
const MessageBoxLayout& ok();
// An abort button on the left, the confirm button on the right.
const MessageBoxLayout& cancel();
// Three buttons from left to right: confirm, disagree, abort (a question with three answers).
const MessageBoxLayout& threeOptions();
} // namespace AM_MessageBoxLayouts
