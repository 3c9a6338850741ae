#pragma once

#include <array>
#include <cstdint>

class AM_View_Interface;

// The editor's side of MIDI learn: the parameters waiting for a controller, and the commands that tell the
// engine through its "PCore"/"MidiC" record (target id, mode). Without that record (or an engine) a command
// changes nothing here. [GUI thread]
class AM_ViewMidiLearn {
public:
    static constexpr int32_t kMaxTargets = 8;

    // `bridge` (may be null) outlives this.
    explicit AM_ViewMidiLearn(AM_View_Interface* bridge) : bridge(bridge) {}

    // `target` alone waits for a controller.
    void start(int32_t target);
    // `target` waits as well; a ninth target is not kept, but the engine is told all the same.
    void learnAdditional(int32_t target);
    // Assigns the controller learned to `target`; nothing waits any more.
    void send(int32_t target);
    // Clears every assignment of the engine; nothing waits any more.
    void clearAllAssigns();
    void cancel();
    // Only this side: nothing waits any more, or `target` alone waits; the engine is not told.
    void clearTargets() { setTargets(-1, 0); }
    void addTarget(int32_t target) { setTargets(target, 1); }
    bool isTarget(int32_t id) const;
    int32_t getNumTargets() const { return numTargets; }

private:
    bool writeCommand(int32_t target, int32_t mode);
    void setTargets(int32_t target, int32_t count);

    AM_View_Interface* bridge;
    std::array<int32_t, kMaxTargets> targets{-1, -1, -1, -1, -1, -1, -1, -1};
    int32_t numTargets = 0;
};
