#pragma once

#include <cstdint>

// The messages the engine's objects send one another through their object host (AM_Object::receiveMessage,
// sendMessage): one row per message, by number, with who sends it and what its argument and data carry. A
// message has one name; a number means one message, here and in the editor's table
// (AM_View/base/AM_ViewMessage.h), since a broadcast reaches every object whose mask it shares whichever side
// defined it. Stored states and hosted peers know these numbers: a number never changes. The editor's unit
// test of its message table holds these rows as well and checks both tables together for a shared number.

// The host is going away: forget it. Every object understands it.
constexpr int32_t kMessageHostClosing = 0;
// The InterCom object's delivery; data: the InterCom object as AM_Object*.
constexpr int32_t kMessageInterCom = 8;
// Sent by the engine at engage, each to every audio object: the module information (data: ModuleInfo
// table), the modulation sources and rows to reserve (data: int32_t* counter), the sources' names (data:
// ModSourceName table), the modules to count (data: int32_t* counter) and their table (data:
// AM_AudioObject* table).
constexpr int32_t kMessageModuleInfo = 10;
constexpr int32_t kMessageReserveModSources = 11;
constexpr int32_t kMessageReserveModRows = 12;
constexpr int32_t kMessageModSourceNames = 13;
constexpr int32_t kMessageNumberModules = 14;
constexpr int32_t kMessageModuleTable = 15;
// A module's parameter was set; argument: the module index, data: the module's data area.
constexpr int32_t kMessageParameterSet = 16;
constexpr int32_t kMessageComText = 17; // data: const char*
constexpr int32_t kMessageRowMap = 18;  // data: int32_t[32]
// An object answers the module-information query (the roll call's answer number).
constexpr int32_t kMessageModuleInfoAnswer = 25;
// The circuits count themselves (data: int32_t* counter) and write their module indices (data: int32_t*
// table).
constexpr int32_t kMessageNumberCircuits = 26;
constexpr int32_t kMessageCircuitIndices = 27;
// An audio object writes its data diagnostics; no data.
constexpr int32_t kMessageDataDiagnostics = 32;
// A roll call: every receiver answers the sender with the message number given as argument. Every object
// understands it.
constexpr int32_t kMessageReportTo = 33;
constexpr int32_t kMessageText = 48; // data: const char*
// The host adapter loaded a state chunk; argument: seconds since the effect was created.
constexpr int32_t kMessageChunkLoaded = 79;
// Swing restarts from the current position.
constexpr int32_t kMessageSwingRestart = 82;
// The parameter manager writes a state text (argument: 0 before, 1 after) or reads one (argument: 0
// before, the revision after).
constexpr int32_t kMessageWritingState = 88;
constexpr int32_t kMessageReadingState = 89;
// The editor loaded a preset.
constexpr int32_t kMessagePresetChangedViaGui = 90;
// The parameter manager read a module's preset; argument: the module index; data: the zero-terminated
// module text.
constexpr int32_t kMessageModulePreset = 91;
// The parameter manager's patch version changed; argument: the new patch version.
constexpr int32_t kMessagePatchVersion = 98;
// The engine's render mode changed; argument: the render mode.
constexpr int32_t kMessageRenderModeChanged = 110;
// The engine's message to its objects and the editor's panes that the MIDI assignments changed (a learn, a
// removal, the preferences read again).
constexpr int32_t kMessageAssignmentsChanged = 191;
// The editor's init state; data: its init-state text.
constexpr int32_t kMessagePluginInitState = 197;
