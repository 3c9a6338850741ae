#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/keys/AM_View_KeyControl.h"
#include "AM_View/man/AM_ViewMan.h"
#include "support/ViewManRig.h"

// The editor's bridge of the rig, journalling every value a control writes: the engine passes on only
// values that change, and the tests must see a note's second write as well.
class KeysBridge : public RecordingBridge {
public:
    using RecordingBridge::RecordingBridge;
    void view_setParameter(int32_t index, const float* value) override {
        const ParamInfo* info = getParameterInfo(index, false);
        if (info != nullptr && value != nullptr)
            writes.push_back(std::string(info->shortName) + " " +
                             std::to_string(static_cast<int32_t>(*value)));
        RecordingBridge::view_setParameter(index, value);
    }
    std::vector<std::string> writes;
};

// A real engine whose test module "Keys" has the ports of the keyboards and the segment selector: the
// meters "KeyMeter" and "VelMeter", the stepped "NoteKey" and "NoteVel" (0..127), the held-key block
// "Pressed" (16 bytes unless told), the scale mask "Scale" (0..4095) and the selector's rows "Select0" ...
// "Select3" (0..255); a view manager, and one control of `type` named "Under" at 0, 0 read from a script with
// its ports connected, out of edit mode. The journal of writes reads as "NoteKey 60" lines.
struct KeysRig {
    static constexpr int32_t kKeyMeter = 0;
    static constexpr int32_t kVelMeter = 1;
    static constexpr int32_t kKeyPressed = 4;
    // The module's parameters, in order (short names stay within the engine's name matching).
    static inline const char* const kNames[] = {"KeyMeter", "VelMeter", "NoteKey", "NoteVel", "Pressed",
                                                "Scale",    "Select0",  "Select1", "Select2", "Select3"};

    // `lines`: PARAMETER and PROPERTY lines of the script after the control's own line (naming it "Under").
    // `images`: a folder whose PNG files become the skin's graphics before the script is read.
    // `pressedBytes`: the size of the held-key block.
    KeysRig(const std::string& type, float width, float height, const std::string& lines,
            const std::filesystem::path& images = {}, int32_t pressedBytes = 16)
        : bridge(engine) {
        module = new RecordingModule(&engine, "Keys: Keys");
        module->declare(ParamInfo("KeyMeter", "KeyMeter", ParamKind::Display, 0, 127, 60));
        module->declare(ParamInfo("VelMeter", "VelMeter", ParamKind::Display, 0, 127, 64));
        module->declare(ParamInfo("NoteKey", "NoteKey", ParamKind::Integer, 0, 127, 0), 0x4);
        module->declare(ParamInfo("NoteVel", "NoteVel", ParamKind::Integer, 0, 127, 0), 0x4);
        module->declare(ParamInfo("Pressed", "Pressed", 0x104, 0, static_cast<float>(pressedBytes), 0));
        module->declare(ParamInfo("Scale", "Scale", ParamKind::Integer, 0, 4095, 0), 0x4);
        for (int32_t row = 0; row < 4; ++row)
            module->declare(ParamInfo(kNames[6 + row], kNames[6 + row], ParamKind::Integer, 0, 255, 0), 0x4);
        setMeter(kKeyMeter, 60);
        setMeter(kVelMeter, 64);
        engine.engageWith({module});
        viewMan = std::make_unique<AM_AGG_ViewMan>(&bridge);
        bridge.connectViewMan(viewMan.get());
        initializeForScripts(*viewMan);
        if (!images.empty()) viewMan->scanImageFolder(images, 0);
        const std::string script = "CONTROL type='" + type + "' name='Under' bounds='0 0 " +
                                   std::to_string(width) + " " + std::to_string(height) +
                                   "' parent='editRootControl'\n" + lines;
        viewMan->readSetup(script.c_str(), static_cast<int32_t>(script.size()), true);
        viewMan->getRootControl()->setEditMode(false, false);
        control = dynamic_cast<AM_ViewControl*>(AM_GuiObject::findByName(viewMan->getRootControl(), "Under"));
        tick();
        bridge.writes.clear();
    }
    ~KeysRig() { viewMan.reset(); }

    // The PARAMETER line connecting `port` to the module's parameter `name`.
    static std::string connect(const std::string& port, const std::string& name) {
        return "PARAMETER control='Under' port='" + port + "' module='Keys' parameter='" + name + "'\n";
    }
    // Ticks past the scale's re-application: values handed over are shown and the dirty areas painted.
    void tick() {
        for (int32_t i = 0; i <= AM_ViewMan::kScaleReapplyTicks; ++i)
            viewMan->timerTick();
    }
    // The engine writes its meters and masks itself; the test writes the module's cells as its audio code
    // would.
    void setMeter(int32_t local, float value) {
        std::memcpy(module->cells[local].data(), &value, sizeof value);
    }
    // Notes past the end of the module's held-key block are left out.
    void setHeld(std::initializer_list<int32_t> notes) {
        auto* bytes = static_cast<uint8_t*>(
            engine.getParameterValueComplex(engine.findParameter("Keys", "Pressed")->ParamID));
        const auto size = static_cast<int32_t>(module->cells[kKeyPressed].size());
        std::fill(bytes, bytes + size, 0);
        for (int32_t n : notes)
            if (n / 8 < size) bytes[n / 8] = static_cast<uint8_t>(bytes[n / 8] | 1 << (n % 8));
    }
    // The writes of the controls since the last call, as "name value" lines.
    std::vector<std::string> writes() {
        std::vector<std::string> lines;
        lines.swap(bridge.writes);
        return lines;
    }
    void press(AM_Point p, uint32_t modifiers = 0) { viewMan->handleMouseDown(p, modifiers); }
    void drag(AM_Point p) { viewMan->handleMouseDrag(p); }
    void release(AM_Point p) { viewMan->handleMouseUp(p); }
    void click(AM_Point p) {
        press(p);
        release(p);
    }

    TestAudioMan engine;
    KeysBridge bridge;
    RecordingModule* module = nullptr;
    std::unique_ptr<AM_AGG_ViewMan> viewMan;
    AM_ViewControl* control = nullptr;
};

// The connections of the keyboards' ports to the module's parameters of the same names.
inline std::string keyboardConnections(bool withScale) {
    std::string lines;
    const char* const ports[] = {"KeyMeter",    "VelMeter",   "InternalKey",
                                 "InternalVel", "KeyPressed", "QuantizeBits"};
    for (int32_t i = 0; i < (withScale ? 6 : 5); ++i)
        lines += KeysRig::connect(ports[i], KeysRig::kNames[i]);
    return lines;
}

// The key images of the tests (tests/fixtures/keys/make-images.py), for KeysRig's `images`.
inline std::filesystem::path keyImagesFolder() {
    return std::filesystem::path(WENDELGRAM_TEST_FIXTURES) / "keys" / "Images";
}

// PROPERTY lines giving the control "Under" each keyboard graphic by its name; the key images have no
// "KeyboardValue" or "KeyboardHandle", whose slots stay empty.
inline std::string keyImageLines() {
    std::string lines;
    for (int32_t slot = 0; slot < AM_View_KeyControl::kNumGraphics; ++slot)
        lines += "PROPERTY control='Under' name='graphics' id='" + std::to_string(slot) + "' value='" +
                 AM_View_KeyControl::kGraphicNames[slot].text + "'\n";
    return lines;
}

// Whether every pixel of `context` is the colour of its first.
inline bool isOneColour(const AM_AGG_Context& context) {
    const Pixel32* pixels = context.getPixel32();
    for (int32_t y = 0; y < context.getHeight(); ++y)
        for (int32_t x = 0; x < context.getWidth(); ++x)
            if (std::memcmp(&pixels[y * context.getStride() + x], pixels, sizeof(Pixel32)) != 0) return false;
    return true;
}
