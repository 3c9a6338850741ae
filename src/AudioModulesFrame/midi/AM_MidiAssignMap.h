#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "AudioModulesFrame/core/AM_RenderContext.h"

class AM_IParameterProvider;

// Step modes of an assignment: how a controller movement changes the parameter. Only the first eight
// come from a file or a message; the page modes are made by learning.
enum AM_MidiStepMode : uint8_t {
    kStepNone = 0,
    kStepNormal = 1,
    kStepInteger = 2,
    kStepFine = 3,
    kStepOctaves = 4,
    kStepSemitone = 5,
    kStepSelected = 6,     // acts on the parameter last moved through an assignment
    kStepFineSelected = 7, // the same, in fine steps
    kStepPage = 8,
    kStepPageUpDown = 9,
    kStepPageLeftRight = 10,
    kStepPageLeft = 11,
    kStepPageRight = 12,
    kStepPageUp = 13,
    kStepPageDown = 14,
};
constexpr int32_t kNumStepModes = 15;
constexpr int32_t kNumFileStepModes = 8;

// How the controller's data is read.
enum AM_MidiControllerType : uint8_t {
    kControllerEncoder127 = 0,   // relative, two's complement (1 up, 127 down)
    kControllerEncoder64 = 1,    // relative around 64 (65 up, 63 down)
    kControllerContinuous7 = 2,  // absolute 7 bit
    kControllerContinuous14 = 3, // absolute 14 bit: coarse `controller`, fine `controller` + 32
};
constexpr int32_t kNumControllerTypes = 4;

// One MIDI assignment: a controller on a channel moves a parameter.
struct AM_MidiAssign {
    uint8_t channel = 0;    // 1-16; 0: any channel
    uint8_t controller = 0; // 0-127
    int32_t parameter = -1; // ParamID; -1: none
    uint8_t stepMode = kStepNone;
    uint8_t page = 0;             // 0: none
    int32_t encoderRemainder = 0; // relative steps not yet turned into a whole unit; not saved
    uint8_t controllerType = kControllerEncoder127;
    uint8_t loaded = 0; // the two flag bytes, 1 for every record read from a file or a message
    uint8_t loadedToo = 0;
    uint8_t pageOnly = 0; // 1: acts only while its page is selected; 0: moving it selects its page
};

// One assignment page and its neighbours for the page step modes.
struct AM_MidiAssignPage {
    static constexpr std::size_t kNameSize = 24;
    char name[kNameSize] = {};
    uint8_t id = 0;
    uint8_t left = 0;
    uint8_t right = 0;
    uint8_t up = 0;
    uint8_t down = 0;
};

// The MIDI assignments of a product and its assignment pages, and their file
// "com.<maker>.<product>.midiassign.txt" in the Support folder:
//   // Global MidiCC Map                  (then two empty lines)
//   Page<id>:<name>, <left>, <right>, <up>, <down>
//   <channel>:<controller>=<module>:<parameter>, <step mode>, <page>, <type>, <Yes|No> //<module>:<name>
//   <channel>:<controller>=none, <step mode>, <page>, <type>, <Yes|No> //no parameter
// At most 1023 assignments and 127 pages; further lines are logged and dropped.
//
// Threads: every operation on the records takes the map's lock; the editor and the engine share the map.
// The audio thread only tries the lock (tryLock) and skips its work when the lock is taken. Reading and
// writing the file take a process-wide file lock as well, so that two instances never interleave lines;
// the file is replaced through a temporary file and a rename. After every write a process-wide change
// counter goes up, which the editor compares to notice a new file.
class MidiAssignMap {
public:
    static constexpr int32_t kMaxAssigns = 1023;
    static constexpr int32_t kMaxPages = 127;
    static constexpr int32_t kLineLength = 127;

    std::mutex& lock() { return mutex; }

    // Record access; the caller holds lock().
    int32_t getCount() const { return count; }
    AM_MidiAssign& at(int32_t i) { return assigns[static_cast<std::size_t>(i)]; }
    int32_t getPageCount() const { return pageCount; }
    AM_MidiAssignPage& pageAt(int32_t i) { return pages[static_cast<std::size_t>(i)]; }
    // Appends one record; false (logged) when the map is full. The caller holds lock().
    bool append(const AM_MidiAssign& assign);
    // Appends one page; false when the table is full. The caller holds lock().
    bool appendPage(const AM_MidiAssignPage& page);
    // The page record with id `id`, or null. The caller holds lock().
    AM_MidiAssignPage* findPage(int32_t id);

    // These take the lock themselves.
    void clear();
    // Removes every record of `parameter`, keeping the order of the rest.
    void removeAssignsOfParameter(int32_t parameter);
    // Removes the record at `index`; an index outside the map changes nothing.
    void removeAssign(int32_t index);

    // Replaces the records with those of `text` (`length` bytes; a zero byte ends it). Page lines
    // overwrite the page table from its start.
    void parseText(const char* text, std::size_t length, AM_IParameterProvider* provider);
    // The file's text.
    std::string printText(AM_IParameterProvider* provider);

    // The file of the description's product in its Support folder; nothing without one.
    static std::optional<std::filesystem::path> getMidiAssignPath(const ProcessDescription& identity);
    // Reads the file into `map`; false when it is missing or empty ("No midiassign-file").
    static bool readMidiAssignFile(const std::filesystem::path& path, MidiAssignMap& map,
                                   AM_IParameterProvider* provider);
    // Replaces the file with the map's records; false when it cannot be written (the old file stays).
    static bool writeMidiAssignFile(const std::filesystem::path& path, MidiAssignMap& map,
                                    AM_IParameterProvider* provider);
    // The change counter: raised after every write. [any thread]
    static int32_t changeCounter();

    // One assignment line as the file holds it (no line end).
    static std::string printLine(const AM_MidiAssign& assign, AM_IParameterProvider* provider);
    // One assignment line into `assign`; false for a line that is not one, or names a parameter that does
    // not exist (logged unless empty or a comment).
    static bool parseLine(const char* line, AM_MidiAssign& assign, AM_IParameterProvider* provider);

    static const char* stepModeName(int32_t mode);
    static const char* controllerTypeName(int32_t type);

private:
    void parseLineLocked(const char* line, AM_IParameterProvider* provider);

    std::mutex mutex;
    std::array<AM_MidiAssign, kMaxAssigns + 1> assigns{};
    int32_t count = 0;
    std::array<AM_MidiAssignPage, kMaxPages + 1> pages{};
    int32_t pageCount = 0;
};
