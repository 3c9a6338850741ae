#pragma once

#include <array>
#include <memory>

#include "platform/posix/SharedLibrary.h"

// The client side of the MTS-ESP tuning protocol. A tuning master, when one runs, retunes all clients at
// once through the shared library "libMTS.so", which is not part of this program; when the library is
// installed (/usr/local/lib) it is loaded once when this library loads, otherwise there is simply no
// master. Each delay object owns one client and asks it how far its key note is retuned.
//
// A tuning value from the master that is not a finite frequency above 0 Hz is ignored: that note counts as
// not retuned, so nothing but a finite retuning reaches the audio path.

// The entry points of the tuning library, each null when missing (a call through a missing one is
// skipped and the result is the one without a master). Their types are the library's binary interface.
struct AM_MTSEntryPoints {
    void (*registerClient)() = nullptr;
    void (*deregisterClient)() = nullptr;
    bool (*hasMaster)() = nullptr;
    bool (*shouldFilterNote)(char note, char channel) = nullptr;
    bool (*shouldFilterNoteMultiChannel)(char note, char channel) = nullptr;
    const double* (*getTuningTable)() = nullptr;                         // 128 frequencies in Hz
    const double* (*getMultiChannelTuningTable)(char channel) = nullptr; // 128 frequencies in Hz
    bool (*useMultiChannelTuning)(char channel) = nullptr;
    const char* (*getScaleName)() = nullptr;
};

// The process-wide link to the tuning library. Built when this library loads and released at process exit;
// clients only read it. The table pointers are those obtained when it was built: a master that starts later
// is seen through hasMaster, but its tables are read through the pointers fetched at load.
class mtsclientglobal {
public:
    static constexpr const char* kLibraryPath = "/usr/local/lib/libMTS.so";

    static mtsclientglobal& instance();

    // [any thread] True when the master's tuning table is known and the library reports a master.
    bool isOnline() const;

    // [set-up thread] Rebinds the link to the library at `path`: resolves the nine entry points by name (a
    // missing library or entry point leaves them null) and fetches the master's table and the 16
    // per-channel tables.
    void loadLibrary(const char* path);

    // [test set-up only] Binds the link to the given entry points instead of a library's, and fetches the
    // tables through them as loadLibrary does. Not thread-safe: no client may be in use meanwhile.
    void attachEntryPoints(const AM_MTSEntryPoints& entryPoints);

    const AM_MTSEntryPoints& entryPoints() const { return entries; }
    const double* masterTable() const { return master; }
    const double* channelTable(int channel) const { return channels[static_cast<unsigned>(channel) & 15u]; }
    // 1 / (440 * 2^((note - 69) / 12)) for note 0 ... 127.
    double inverseFrequency(int note) const { return inverse[static_cast<unsigned>(note) & 127u]; }

    mtsclientglobal(const mtsclientglobal&) = delete;
    mtsclientglobal& operator=(const mtsclientglobal&) = delete;

private:
    mtsclientglobal();
    void fetchTables();

    platform::SharedLibrary library;
    AM_MTSEntryPoints entries;
    std::array<double, 128> inverse{};
    const double* master = nullptr;
    std::array<const double*, 16> channels{};
};

// One client of the link. The two enables are never set by this program, so per-channel tables and the
// local table stay unused unless a caller sets them.
struct AM_MTSClient {
    std::array<double, 128> localTable{}; // 440 * 2^((n - 69) / 12) Hz
    char tuningName[16] = "12-TET";
    bool perChannelEnabled = false; // per-channel tables are used only when set
    bool channelRequested = false;  // the last request named a channel 0 ... 15
    bool requested = false;         // set by every request
    bool localTableEnabled = false; // the local table is used only when set and no master is online
};

// Deregisters the client from the tuning library (when it has that entry point) and deletes it.
struct AM_MTSClientRelease {
    void operator()(AM_MTSClient* client) const;
};

using AM_MTSClientHandle = std::unique_ptr<AM_MTSClient, AM_MTSClientRelease>;

// [set-up thread] A new client (local table, name "12-TET", flags false), registered with the tuning
// library when it has that entry point.
AM_MTSClientHandle mtsRegisterClient();

// [any thread] True when the client exists and the link is online.
bool mtsHasMaster(const AM_MTSClient* client);

// [audio thread] How far the master (or, per the client's enables, a channel table or the local table)
// retunes `note` (taken modulo 128) in semitones: 12 * log2(table frequency / equal-tempered frequency).
// `channel` 0 ... 15 asks for that channel's table, anything else for the common table. 0 without a
// master, for a null client and for a table value that is not a finite frequency above 0. Sets the
// client's request flags.
double mtsRetuningInSemitones(AM_MTSClient* client, int note, int channel);
