/*
 * Checks how far a client's notes are shifted, in semitones, by a tuning master, by tables for
 * single channels or by a table of the client's own. Each test first sets up the process-wide
 * link, with a library path or with injected entry points, then registers a client and asks for
 * the retuning of single notes. The fake master reads tables and counters at file level, which
 * fakeMaster puts back to equal temperament and zero, so a test changes entries only after calling
 * it.
 */
#include "ObjectLibrary/AM_MTSClient.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

// A tuning master injected through the link's test hook: plain functions over process-wide tables.
namespace {

// These live at file level because the entry points capture nothing and can reach only objects
// that exist for the whole run.
double masterTable[128];
double channelFiveTable[128];
bool masterPresent = true;
int registrations = 0;
int deregistrations = 0;

double equalTempered(int note) {
    // Note 69 gives 440 Hz and every 12 notes double it: note 81 gives 880 Hz, note 57 gives 220
    // Hz.
    return 440.0 * std::exp2((note - 69) / 12.0);
}

AM_MTSEntryPoints fakeMaster() {
    for (int note = 0; note < 128; ++note) {
        masterTable[note] = equalTempered(note);
        channelFiveTable[note] = equalTempered(note);
    }
    masterPresent = true;
    registrations = deregistrations = 0;
    AM_MTSEntryPoints entries;
    entries.registerClient = [] { ++registrations; };
    entries.deregisterClient = [] { ++deregistrations; };
    entries.hasMaster = [] { return masterPresent; };
    entries.getTuningTable = []() -> const double* { return masterTable; };
    entries.getMultiChannelTuningTable = [](char channel) -> const double* {
        // Only channel 5 has a table of its own; other channels get null, in step with
        // useMultiChannelTuning below.
        return channel == 5 ? channelFiveTable : nullptr;
    };
    entries.useMultiChannelTuning = [](char channel) { return channel == 5; };
    return entries;
}

} // namespace

TEST(MTSClient, WithoutATuningLibraryNothingIsRetuned) {
    mtsclientglobal& link = mtsclientglobal::instance();
    link.loadLibrary("/nonexistent/libMTS.so");
    EXPECT_FALSE(link.isOnline());
    AM_MTSClientHandle client = mtsRegisterClient();
    // A client is handed out even when no library could be loaded, so callers can go on asking and
    // get a shift of 0.
    ASSERT_NE(client, nullptr);
    EXPECT_STREQ(client->tuningName, "12-TET");
    EXPECT_FALSE(mtsHasMaster(client.get()));
    for (int note = 0; note < 128; ++note)
        ASSERT_EQ(mtsRetuningInSemitones(client.get(), note, -1), 0.0) << note;
    EXPECT_TRUE(client->requested);

    // A library that loads but is no tuning library: every entry point stays null.
    link.loadLibrary("libm.so.6");
    EXPECT_EQ(link.entryPoints().hasMaster, nullptr);
    EXPECT_FALSE(mtsHasMaster(client.get()));
    EXPECT_EQ(mtsRetuningInSemitones(client.get(), 69, 0), 0.0);
}

TEST(MTSClient, MasterRetunesNotesBySemitones) {
    // The entry points must be attached before the client registers, or the master would not be
    // told and the count would stay 0.
    mtsclientglobal::instance().attachEntryPoints(fakeMaster());
    AM_MTSClientHandle client = mtsRegisterClient();
    EXPECT_EQ(registrations, 1);
    ASSERT_TRUE(mtsHasMaster(client.get()));
    EXPECT_FALSE(mtsHasMaster(nullptr));
    for (int note = 0; note < 128; ++note)
        ASSERT_NEAR(mtsRetuningInSemitones(client.get(), note, -1), 0.0, 1e-9) << note;

    // The shift is 12 times the base-2 logarithm of table frequency over equal-tempered frequency:
    // 880 / 440 = 2 gives 12 semitones. Note 60 is lowered by half a semitone and gives -0.5.
    masterTable[69] = 880.0;
    masterTable[60] = equalTempered(60) * std::exp2(-0.5 / 12);
    EXPECT_NEAR(mtsRetuningInSemitones(client.get(), 69, -1), 12.0, 1e-9);
    EXPECT_NEAR(mtsRetuningInSemitones(client.get(), 60, -1), -0.5, 1e-9);
    EXPECT_NEAR(mtsRetuningInSemitones(client.get(), 69 + 128, -1), 12.0, 1e-9); // note modulo 128
    // 69 - 128 is -59, which must wrap to 69 as well. The % operator of C++ would leave -59
    // negative, and that is no index into the table.
    EXPECT_NEAR(mtsRetuningInSemitones(client.get(), 69 - 128, -1), 12.0, 1e-9);

    masterPresent = false; // the master went away: its table no longer applies
    EXPECT_FALSE(mtsHasMaster(client.get()));
    // The table still holds 880 for note 69, so a result of 0 shows that the master's presence is
    // asked anew for each query.
    EXPECT_EQ(mtsRetuningInSemitones(client.get(), 69, -1), 0.0);

    client.reset();
    // Dropping the handle is what signs the client off from the master.
    EXPECT_EQ(deregistrations, 1);
}

TEST(MTSClient, TuningValuesThatAreNoFrequencyAreIgnored) {
    mtsclientglobal::instance().attachEntryPoints(fakeMaster());
    AM_MTSClientHandle client = mtsRegisterClient();
    // Zero, negative and non-finite values have no usable logarithm; the result would be an
    // infinity or NaN and would spoil any pitch it is added to. Such an entry counts as a shift of
    // 0.
    const double bad[] = {0.0, -440.0, std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (double value : bad) {
        masterTable[64] = value;
        const double retuning = mtsRetuningInSemitones(client.get(), 64, -1);
        EXPECT_EQ(retuning, 0.0) << value;
    }
    mtsRetuningInSemitones(nullptr, 64, -1); // no client: nothing to retune, nothing touched
    EXPECT_EQ(mtsRetuningInSemitones(nullptr, 64, -1), 0.0);
}

TEST(MTSClient, ChannelTablesApplyOnlyWhenTheClientEnablesThem) {
    mtsclientglobal::instance().attachEntryPoints(fakeMaster());
    AM_MTSClientHandle client = mtsRegisterClient();
    // The two tables shift the same note by different amounts, 3 and 1 semitones, so each result
    // tells which table was read.
    channelFiveTable[69] = 440.0 * std::exp2(3.0 / 12);
    masterTable[69] = 440.0 * std::exp2(1.0 / 12);

    // Without perChannelEnabled the common table answers even for channel 5, but the client notes
    // that a channel was asked for.
    EXPECT_NEAR(mtsRetuningInSemitones(client.get(), 69, 5), 1.0, 1e-9);
    EXPECT_TRUE(client->channelRequested);
    client->perChannelEnabled = true;
    EXPECT_NEAR(mtsRetuningInSemitones(client.get(), 69, 5), 3.0, 1e-9);
    EXPECT_NEAR(mtsRetuningInSemitones(client.get(), 69, 4), 1.0, 1e-9);  // master does not use channel 4
    EXPECT_NEAR(mtsRetuningInSemitones(client.get(), 69, -1), 1.0, 1e-9); // all channels: the common table
    EXPECT_FALSE(client->channelRequested);
    // Channels are not wrapped as notes are: 21 modulo 16 would be 5 and give 3 semitones, but the
    // common table answers with 1.
    EXPECT_NEAR(mtsRetuningInSemitones(client.get(), 69, 21), 1.0, 1e-9); // not a channel 0 ... 15
}

TEST(MTSClient, LocalTableAppliesOnlyWithoutAMasterAndWhenEnabled) {
    // Default entry points offer no master, which leaves room for the client's own table.
    mtsclientglobal::instance().attachEntryPoints(AM_MTSEntryPoints{});
    AM_MTSClientHandle client = mtsRegisterClient();
    client->localTable[62] = 440.0 * std::exp2((62 - 69 + 0.25) / 12);
    // Filling the table has no effect until localTableEnabled is set.
    EXPECT_EQ(mtsRetuningInSemitones(client.get(), 62, -1), 0.0);
    client->localTableEnabled = true;
    EXPECT_NEAR(mtsRetuningInSemitones(client.get(), 62, -1), 0.25, 1e-9);
    // The neighbouring entry was not touched and gives 0, so a new client's table starts out in
    // equal temperament.
    EXPECT_NEAR(mtsRetuningInSemitones(client.get(), 61, -1), 0.0, 1e-9);
}
