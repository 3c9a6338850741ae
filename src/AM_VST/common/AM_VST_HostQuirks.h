#pragma once

#include <cstdint>

// What the VST 2.4 effect does differently for a host it knows by name: one row per fact about one host,
// keyed by the product string the host reports (audioMasterGetProductString; the executable's name for a
// host that reports none). Every rule of the effect that names a host lives in this table, so that a host's
// special treatment is found in one place and every other host gets the interface's ordinary behaviour.
enum class AM_VST_HostQuirk : uint32_t {
    // The maker's own stand-alone host: the engine runs as its stand-alone instance.
    StandAlone = 1u << 0,
    // Cannot show the byte 0xAB in a program name: it becomes "_".
    NoByteABInProgramNames = 1u << 1,
    // Opens projects slowly: the time since the effect's creation tells nothing of whether a chunk comes
    // from the project being opened.
    SlowProjectLoad = 1u << 2,
    // Crashes when the editor begins an edit (audioMasterBeginEdit, a touch) while it records automation in
    // Touch or Latch mode with the transport rolling (Ardour 7.3, whose VST 2.4 editor thread has no tempo
    // map): the editor reports its edits as audioMasterAutomate alone, as an effect without touch does.
    NoEditGestures = 1u << 3,
};

// The quirks of one host, looked up once when the effect learns the host's name. [any thread]
class AM_VST_HostQuirks {
public:
    AM_VST_HostQuirks() = default;
    // The quirks of every row whose product string matches `productString` (UTF-8, zero-terminated; null
    // matches nothing).
    static AM_VST_HostQuirks of(const char* productString);

    bool has(AM_VST_HostQuirk quirk) const { return (bits & static_cast<uint32_t>(quirk)) != 0; }

private:
    uint32_t bits = 0;
};
