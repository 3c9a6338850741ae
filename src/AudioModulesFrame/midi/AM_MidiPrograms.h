#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct ProcessDescription;

// The largest preset the engine reads: far beyond any state text, and a bound before a file is read whole.
constexpr std::size_t kMaxPresetFileBytes = std::size_t{16} << 20;

// One MIDI program: a preset file of the "MIDI Programs" folder with the binary state it gave when it was
// loaded, so that a program change applies it without reading the file. Never changed after creation.
struct AM_MidiProgram {
    static constexpr std::size_t kNameSize = 64;

    std::filesystem::path path;
    char name[kNameSize] = {}; // "bank:program file name", at most 63 characters
    int32_t bank = 0;
    int32_t program = 0;
    std::vector<uint8_t> binaryState;
};

using AM_MidiProgramList = std::vector<AM_MidiProgram>;

// Hands a program list from the thread that builds it to the threads that switch programs (the audio
// thread among them) without a lock and without a reader ever freeing memory. A reader announces itself in
// a counter, then takes the current list; a new list replaces the current one at once, and the replaced
// lists are freed by a later publish or clear, on the publishing thread, once no reader is inside. A reader
// that started after the replacement sees the new list, so a count of zero seen after it means that no one
// still holds an old one.
class AM_MidiProgramShelf {
public:
    // A reader's look at the current list; null when none was published. Keep it only for the few steps of
    // one program change. [any thread] The audio thread included: neither locks nor frees.
    class Reader {
    public:
        explicit Reader(const AM_MidiProgramShelf& shelf);
        ~Reader();
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;
        const AM_MidiProgramList* get() const { return list; }

    private:
        const AM_MidiProgramShelf& shelf;
        const AM_MidiProgramList* list;
    };

    AM_MidiProgramShelf() = default;
    ~AM_MidiProgramShelf();
    AM_MidiProgramShelf(const AM_MidiProgramShelf&) = delete;
    AM_MidiProgramShelf& operator=(const AM_MidiProgramShelf&) = delete;

    // Makes `list` the current list; the one it replaces is freed as soon as no reader is inside.
    // [not the audio thread]
    void publish(std::unique_ptr<const AM_MidiProgramList> list);
    // Drops the current list (publishes none). [not the audio thread]
    void clear() { publish(nullptr); }
    // Lists replaced but not freed yet, because a reader was inside when it was last tried.
    std::size_t retiredCount();

private:
    void freeRetired();

    std::atomic<const AM_MidiProgramList*> current{nullptr};
    mutable std::atomic<int32_t> readers{0};
    std::mutex retireMutex; // publishers only
    std::vector<std::unique_ptr<const AM_MidiProgramList>> retired;
};

// What the engine needs of the file readers above the framework to load preset files and to find the
// program files; the product installs an implementation (AM_AudioMan::setPresetFiles). Every function
// reads the disk. [not the audio thread]
class AM_IPresetFiles {
public:
    // The whole file. Throws AM_Exception with the reason when it is missing, too large or unreadable.
    virtual std::string readFile(const std::filesystem::path& path) const = 0;
    // The plug-in state held in the "PCHK" chunk of an NKS file, read for plug-in id `pluginID`. Throws
    // AM_Exception ("Not a NKS file", "Broken NKS file (...)", ...) when it cannot be read.
    virtual std::string readNksState(const std::filesystem::path& path, uint32_t pluginID) const = 0;
    // The "MIDI Programs" folder of the instance, created when missing; none when it cannot be found.
    virtual std::optional<std::filesystem::path>
    findMidiProgramsFolder(const ProcessDescription& description) const = 0;
    // The entries of `folder` as full paths in natural order, hidden ones left out; empty for a missing
    // folder.
    virtual std::vector<std::filesystem::path> listFolder(const std::filesystem::path& folder) const = 0;

protected:
    ~AM_IPresetFiles() = default;
};
