#pragma once

#include <string>
#include <vector>

class AM_ViewControlHost;

// The overlay panes a full-window panel hides while it shows ("PresetBrowserOVL", "TagPane",
// "GeneralLinkOVL"): hiding remembers which of them were visible, showing brings back exactly those.
// Panes are remembered by name, so one deleted meanwhile is simply not found. [GUI thread]
class OverlayHideState {
public:
    static constexpr const char* kOverlayPaneNames[] = {"PresetBrowserOVL", "TagPane", "GeneralLinkOVL"};

    void setOverlaysHidden(AM_ViewControlHost* host, bool hide);
    const std::vector<std::string>& getHiddenPanes() const { return hidden; }

private:
    std::vector<std::string> hidden;
};
