#pragma once

#include <cstdint>

#include "platform/vst3/Vst3Base.h"

// The editor's side of the VST3 interface on Linux: the view a controller hands the host, the frame the host
// gives it, the view rectangle, the content scale, the key codes and modifier flags of onKeyDown. Binary
// facts only (identifiers, layouts, vtable order).
namespace vst3 {

inline constexpr Uid kIEventHandlerIid = makeUid(0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983);

struct ViewRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t getWidth() const { return right - left; }
    int32_t getHeight() const { return bottom - top; }
};
static_assert(sizeof(ViewRect) == 16);

// The platform type texts of isPlatformTypeSupported and attached.
inline constexpr const char* kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";
inline constexpr const char* kPlatformTypeHWND = "HWND";

class IPlugFrame;

class IPlugView : public FUnknown {
public:
    virtual tresult isPlatformTypeSupported(FIDString type) = 0;
    // `parent`: on Linux the X11 window id of the host's window.
    virtual tresult attached(void* parent, FIDString type) = 0;
    virtual tresult removed() = 0;
    virtual tresult onWheel(float distance) = 0;
    virtual tresult onKeyDown(char16 key, int16_t keyCode, int16_t modifiers) = 0;
    virtual tresult onKeyUp(char16 key, int16_t keyCode, int16_t modifiers) = 0;
    virtual tresult getSize(ViewRect* size) = 0;
    virtual tresult onSize(ViewRect* newSize) = 0;
    virtual tresult onFocus(TBool state) = 0;
    virtual tresult setFrame(IPlugFrame* frame) = 0;
    virtual tresult canResize() = 0;
    virtual tresult checkSizeConstraint(ViewRect* rect) = 0;

protected:
    ~IPlugView() = default;
};
inline constexpr Uid kIPlugViewIid = makeUid(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);

class IPlugFrame : public FUnknown {
public:
    virtual tresult resizeView(IPlugView* view, ViewRect* newSize) = 0;

protected:
    ~IPlugFrame() = default;
};
inline constexpr Uid kIPlugFrameIid = makeUid(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);

class IPlugViewContentScaleSupport : public FUnknown {
public:
    virtual tresult setContentScaleFactor(float factor) = 0;

protected:
    ~IPlugViewContentScaleSupport() = default;
};
inline constexpr Uid kIPlugViewContentScaleSupportIid =
    makeUid(0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F);

// Virtual key codes of onKeyDown (keyCode); codes from kFirstAsciiKey on stand for ASCII keys.
enum VirtualKeyCode : int16_t {
    KEY_BACK = 1,
    KEY_TAB = 2,
    KEY_RETURN = 4,
    KEY_ESCAPE = 6,
    KEY_SPACE = 7,
    KEY_LEFT = 11,
    KEY_UP = 12,
    KEY_RIGHT = 13,
    KEY_DOWN = 14,
    KEY_DELETE = 22,
    KEY_F1 = 40,
    KEY_F2 = 41,
    KEY_F3 = 42,
    KEY_F4 = 43,
    KEY_F5 = 44,
    KEY_F6 = 45,
};
constexpr int32_t kFirstAsciiKey = 128;

// Modifier flags of onKeyDown.
constexpr int16_t kShiftKey = 1 << 0;
constexpr int16_t kAlternateKey = 1 << 1;
constexpr int16_t kCommandKey = 1 << 2; // Ctrl on Linux and Windows
constexpr int16_t kControlKey = 1 << 3; // the Mac's Ctrl

} // namespace vst3
