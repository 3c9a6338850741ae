#pragma once

#include <cstdint>
#include <filesystem>

class AM_ViewControlHost;

// What the controls of this folder ask of the editor beyond the control host: running one of the view
// manager's four-character commands and the skin's fonts folder. A view manager offers it by deriving from
// it as well; controls find it on their host, and without it a command goes nowhere and no fonts are
// listed. [GUI thread]
class AM_View_ControlServices {
public:
    // Runs command `code` with `argument` (may be null), as the command dispatcher does; its result.
    virtual int32_t runCommand(uint32_t code, const char* argument) = 0;
    // The folder below which the skin's TrueType fonts lie; empty when none is known.
    virtual std::filesystem::path getFontFolder() const { return {}; }

    // The services of `host`, or null when it offers none.
    static AM_View_ControlServices* of(AM_ViewControlHost* host);

protected:
    ~AM_View_ControlServices() = default;
};
