#pragma once

class AM_ViewControl;
class AM_ViewMan;

// Writes what the user edited in the skin back to disk for one view manager: the editable skin to its
// script, a pane's controls to a file of their own and the default-skin file; and opens the script in the
// desktop's program for it. Every file is written beside its target and renamed over it once complete and
// on disk: a failed save leaves the old file whole. Each returns false (logged) when nothing was written.
// [GUI thread]
class AM_SkinSaver {
public:
    // `owner` holds this and outlives it.
    explicit AM_SkinSaver(AM_ViewMan& owner) : owner(owner) {}
    AM_SkinSaver(const AM_SkinSaver&) = delete;
    AM_SkinSaver& operator=(const AM_SkinSaver&) = delete;

    // The editable skin to the script it was read from; the undo history goes (saved edits stay).
    bool saveSetup();
    // The children of `control` to the setup script's path followed by the control's name and ".txt", with
    // parent='*placeholder*' for its direct children. A name holding a path separator is refused.
    bool saveControls(AM_ViewControl* control);
    // Writes the default-skin file naming the active theme or the main script, and the "DefaultSkin"
    // preference.
    bool makeDefaultSkin();
    // Opens the setup script in the desktop's program for it (the desktop opener, started with the path as
    // its one argument and not waited for); false, with a log line, when there is no script or the opener
    // could not be started.
    bool editSetupScript();

private:
    AM_ViewMan& owner;
};
