#pragma once

#include <string>

// The layouts of the in-editor message boxes: which buttons a box has, and the setup script that builds its
// controls below the blocker pane (every "*placeholder*" stands for the blocker). [any thread]
struct MessageBoxLayout {
    bool withAbortButton;
    bool withDisagreeButton;
    // A second middle button, between disagree and abort, for a question with four answers.
    bool withAlternativeButton;
    std::string script;
};

namespace AM_MessageBoxLayouts {
// A confirm button alone.
const MessageBoxLayout& ok();
// An abort button on the left, the confirm button on the right.
const MessageBoxLayout& cancel();
// Three buttons from left to right: confirm, disagree, abort (a question with three answers).
const MessageBoxLayout& threeOptions();
// Four buttons from left to right: confirm, disagree, alternative, abort (a question with four answers, such
// as "Replace", "Keep Both", "Skip", "Cancel").
const MessageBoxLayout& fourOptions();
} // namespace AM_MessageBoxLayouts
