/*
 * Answers how many semitones a note is retuned, by comparing a tuning table's frequency with the
 * equal-tempered one. One process-wide link resolves the library's entry points and then fetches
 * the table pointers through them; clients hold only their own switches, request flags and a local
 * table. A request picks a channel table, the master table or the local table in that order, and
 * yields 0 when none applies.
 */
#include "ObjectLibrary/AM_MTSClient.h"

#include <cmath>

namespace {

// 12 * log2(x) = 12 / ln 2 * ln(x)
constexpr double kSemitonesPerNaturalLog = 17.312340490667562;

// Dividing by 12.0 keeps the fraction of an octave; note 57 gives 440 * 2^-1 = 220 Hz.
double equalTemperedFrequency(int note) {
    return 440.0 * std::exp2((note - 69) / 12.0);
}

template <class Function>
void resolve(const platform::SharedLibrary& library, const char* name, Function& entry) {
    entry = reinterpret_cast<Function>(library.symbol(name));
}

// The retuning of a table frequency against the equal-tempered one; a value that is not a finite frequency
// above 0 counts as no retuning.
double semitones(double frequency, double inverseFrequency) {
    if (!std::isfinite(frequency) || !(frequency > 0.0)) return 0.0;
    // A table value of 880 Hz for note 69 gives 12 * log2(880 / 440) = 12 semitones.
    const double retuning = kSemitonesPerNaturalLog * std::log(frequency * inverseFrequency);
    // A tiny positive frequency can underflow to 0 in the product, and its logarithm is then minus
    // infinity.
    return std::isfinite(retuning) ? retuning : 0.0;
}

// Builds the link while the library loads, never on first use from the audio thread.
[[maybe_unused]] const mtsclientglobal& linkAtLoad = mtsclientglobal::instance();

} // namespace

mtsclientglobal& mtsclientglobal::instance() {
    static mtsclientglobal link;
    return link;
}

mtsclientglobal::mtsclientglobal() {
    // Computed once here so that a request needs a multiplication instead of a power and a
    // division.
    for (int note = 0; note < static_cast<int>(inverse.size()); ++note)
        inverse[note] = 1.0 / equalTemperedFrequency(note);
    loadLibrary(kLibraryPath);
}

bool mtsclientglobal::isOnline() const {
    // The test of the table pointer lets callers index masterTable() once this returns true. The
    // library is asked on every call, so a master that comes or goes is noticed.
    return master != nullptr && entries.hasMaster && entries.hasMaster();
}

void mtsclientglobal::loadLibrary(const char* path) {
    library = platform::SharedLibrary(path);
    entries = AM_MTSEntryPoints{};
    resolve(library, "MTS_RegisterClient", entries.registerClient);
    resolve(library, "MTS_DeregisterClient", entries.deregisterClient);
    resolve(library, "MTS_HasMaster", entries.hasMaster);
    resolve(library, "MTS_ShouldFilterNote", entries.shouldFilterNote);
    resolve(library, "MTS_ShouldFilterNoteMultiChannel", entries.shouldFilterNoteMultiChannel);
    resolve(library, "MTS_GetTuningTable", entries.getTuningTable);
    resolve(library, "MTS_GetMultiChannelTuningTable", entries.getMultiChannelTuningTable);
    resolve(library, "MTS_UseMultiChannelTuning", entries.useMultiChannelTuning);
    resolve(library, "MTS_GetScaleName", entries.getScaleName);
    // Must come last, because the tables are obtained through the entry points resolved above.
    fetchTables();
}

void mtsclientglobal::attachEntryPoints(const AM_MTSEntryPoints& entryPoints) {
    entries = entryPoints;
    fetchTables();
}

void mtsclientglobal::fetchTables() {
    // Only the pointers are kept, so each request reads the values the tables hold at that moment.
    master = entries.getTuningTable ? entries.getTuningTable() : nullptr;
    for (int channel = 0; channel < static_cast<int>(channels.size()); ++channel) {
        channels[channel] = entries.getMultiChannelTuningTable
                                ? entries.getMultiChannelTuningTable(static_cast<char>(channel))
                                : nullptr;
    }
}

void AM_MTSClientRelease::operator()(AM_MTSClient* client) const {
    const AM_MTSEntryPoints& entries = mtsclientglobal::instance().entryPoints();
    if (entries.deregisterClient) entries.deregisterClient();
    delete client;
}

AM_MTSClientHandle mtsRegisterClient() {
    AM_MTSClientHandle client(new AM_MTSClient);
    for (int note = 0; note < static_cast<int>(client->localTable.size()); ++note)
        client->localTable[note] = equalTemperedFrequency(note);
    const AM_MTSEntryPoints& entries = mtsclientglobal::instance().entryPoints();
    if (entries.registerClient) entries.registerClient();
    return client;
}

bool mtsHasMaster(const AM_MTSClient* client) {
    return client != nullptr && mtsclientglobal::instance().isOnline();
}

double mtsRetuningInSemitones(AM_MTSClient* client, int note, int channel) {
    if (client == nullptr) return 0.0;
    const mtsclientglobal& link = mtsclientglobal::instance();
    // The mask maps 128 to 0 and -1 to 127, which keeps the table index in range.
    const int n = note & 127; // note modulo 128, also for negative notes
    client->requested = true;
    // Any bit above the low four, as in 16 or -1, means no particular channel.
    client->channelRequested = (channel & ~15) == 0;
    const double inverse = link.inverseFrequency(n);
    if (link.isOnline()) {
        const AM_MTSEntryPoints& entries = link.entryPoints();
        // This lookup masks the channel, so -1 would yield the table of channel 15; the
        // channelRequested test below keeps such a request on the master table.
        const double* channelTable = link.channelTable(channel);
        if (client->perChannelEnabled && client->channelRequested && entries.useMultiChannelTuning &&
            entries.useMultiChannelTuning(static_cast<char>(channel)) && channelTable != nullptr)
            return semitones(channelTable[n], inverse);
        return semitones(link.masterTable()[n], inverse);
    }
    if (client->localTableEnabled) return semitones(client->localTable[n], inverse);
    return 0.0;
}
