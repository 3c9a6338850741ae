/*
 * Exercises NKS files on a real file system, from a normal save and load to saves that are cut off
 * midway. A data set is written through a RIFF::File whose chunks were prepared first, and read
 * back through a RiffImage; an NKS_File ties either one to an NKS_Data. Written files are also
 * checked by rifftree and by a Python script, so a mistake shared by writer and reader still
 * shows. Fixtures cover damaged files and files of another writer. The last tests make writes fail
 * or kill the saving process, and then check that the old preset is whole and which temporary
 * files remain.
 */
#include "presets/nks/NKS_File.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include <RIFF.h>
#include <gtest/gtest.h>

#include "AudioModulesFrame/params/AM_ParaMan.h"
#include "platform/posix/TimerService.h"
#include "presets/nks/AM_ControllerLayout.h"
#include "product/Wendelgram_AudioMan.h"
#include "support/KilledAtStep.h"
#include "support/NksPagesJson.h"
#include "support/RunProgram.h"
#include "support/TempFolder.h"
#include "support/WriteFaults.h"

namespace {

using Sound = SoundInfoChunkProperty;

const std::filesystem::path kFixtures = std::filesystem::path(WENDELGRAM_TEST_FIXTURES) / "nks";
// Goes into saved data and into the data prepared for a load, so both sides name the same plug-in.
constexpr int32_t kFixtureMagic = 0x516D766B;

// Gives chunks a form in which they can be compared: two chunks count as equal here when they pack
// to the same bytes.
std::string packedBytes(MsgPackChunk& chunk) {
    MsgPackStream stream;
    chunk.pack(stream);
    return stream.bytes;
}

// Builds the text from pointer and size, so a state with zero bytes, or an empty one, is compared
// in full.
std::string stateOf(const NKS_Data& data) {
    return std::string(reinterpret_cast<const char*>(data.getPluginState()), data.getPluginStateSize());
}

// A valid data set with the given plug-in state.
void fillMinimal(NKS_Data& data, const std::string& state) {
    data.setSoundInfoString(&Sound::name, "Echo");
    data.setSoundInfoString(&Sound::vendor, "zivo");
    data.setSoundInfoString(&Sound::deviceType, "FX");
    data.addBankChainEntry("Wendelgram");
    AM_ControllerLayoutPage page("Main", 8);
    page.addSection(AM_ControllerLayoutPageSection("Main"));
    data.controllerAssignments = ControllerAssignmentChunk({page});
    data.pluginInfo.setIntProperty(&PluginInfoChunkProperty::vstMagic, kFixtureMagic);
    // The size leaves out the string's terminator, so an empty state is stored as zero bytes.
    data.setPluginState(reinterpret_cast<const uint8_t*>(state.data()), state.size());
}

// Writes `data` as a new NKS file, the way the preset library saves one.
void saveNks(NKS_Data& data, const std::filesystem::path& path) {
    RIFF::File file(riffId("NIKS"));
    // Must come before the save: a new RIFF file has no chunks, and saving into it throws the
    // "missing NISI chunk" error.
    NKS_File::prepareChunks(&file);
    NKS_File nks(&file, &data);
    nks.save(path);
}

// Reads an NKS file for a plug-in with the fixtures' id; returns the NKS_File's versions.
std::vector<uint32_t> loadNks(const std::filesystem::path& path, NKS_Data& data) {
    // The image and the data are handed over by address, so both must outlive the NKS_File.
    // Reading the image, constructing the NKS_File and loading can each throw, and the broken-file
    // test covers all three through this one call.
    const RiffImage image = RiffImage::readFile(path);
    // The id is set before the load, so the plug-in chunk already holds it when the file's own
    // PLID chunk is read.
    data.pluginInfo.setIntProperty(&PluginInfoChunkProperty::vstMagic, kFixtureMagic);
    NKS_File nks(&image, &data);
    nks.load();
    // Read after the load, in the fixed order NISI, NICA, PLID, PCHK, whatever order the chunks
    // have in the file.
    return {nks.getVersion(NKS_File::NISI), nks.getVersion(NKS_File::NICA), nks.getVersion(NKS_File::PLID),
            nks.getVersion(NKS_File::PCHK)};
}

// Checks a RIFF file's structure independently of our reader and prints every chunk: its id, body size,
// version word and the message-pack body decoded to JSON (the state as text).
const char* const kChecker = R"(
import json, struct, sys
import msgpack
data = open(sys.argv[1], "rb").read()
assert data[:4] == b"RIFF", "no RIFF header"
assert struct.unpack("<I", data[4:8])[0] == len(data) - 8, "RIFF size is not the file size - 8"
assert data[8:12] == b"NIKS", "form type"
at = 12
while at < len(data):
    cid, size = data[at:at + 4].decode(), struct.unpack("<I", data[at + 4:at + 8])[0]
    body = data[at + 8:at + 8 + size]
    assert len(body) == size, "chunk past the end"
    if size % 2:
        assert data[at + 8 + size:at + 9 + size] == b"\0", "missing pad byte"
    version = struct.unpack("<I", body[:4])[0]
    content = body[4:].decode() if cid == "PCHK" else msgpack.unpackb(body[4:], raw=False)
    print(cid, size, version, json.dumps(content))
    at += 8 + size + size % 2
)";

// The script moves from chunk to chunk by 8 + size + size % 2, so a body of 15 bytes takes 24
// bytes in the file. A failed assertion gives a non-zero status and leaves its message in err. The
// temporary folder only has to last until the program has ended, so it can be local.
ProgramRun checkWithPython(const std::filesystem::path& path) {
    TempFolder folder("nks-check");
    return runProgram("/usr/bin/python3", {folder.write("check.py", kChecker).string(), path.string()});
}

// A product engine as a host adapter sets it up.
struct Product {
    Product() : engine(Wendelgram_AudioMan::kPluginID) {
        platform::TimerService::instance().setMode(platform::TimerService::Mode::Driven);
        engine.setHostName("Test Host");
        engine.setPluginAPI("VST3");
        engine.engage();
    }
    Wendelgram_AudioMan engine;
};

} // namespace

TEST(NksFile, AFileWrittenForTheProductsStateReadsBackEqualAndDecodesIndependently) {
    Product product;
    NKS_Data data;
    data.setSoundInfoString(&Sound::name, "Tape Echo");
    data.setSoundInfoString(&Sound::author, "Tester");
    data.setSoundInfoString(&Sound::vendor, "zivo");
    data.setSoundInfoString(&Sound::deviceType, "FX");
    data.setSoundInfoString(&Sound::uuid, "5f0e8a1c-2b7d-4c3e-9a61-0d2f4b8c7e15");
    data.addBankChainEntry("Wendelgram");
    data.addBankChainEntry("Factory");
    data.addType("Delay", "Tape");
    data.addMode("Warm");
    std::vector<AM_ControllerLayoutPage> pages;
    // The filled pages are used twice: they become the controller chunk, and later they give the
    // JSON that the independent decoder must print.
    product.engine.createControllerLayout(0, 8, pages);
    data.controllerAssignments = ControllerAssignmentChunk(pages);
    data.pluginInfo.setIntProperty(&PluginInfoChunkProperty::vstMagic,
                                   static_cast<int32_t>(Wendelgram_AudioMan::kPluginID));
    int32_t size = 0;
    const char* text = product.engine.getParameterManager()->getStateInfo(&size, 0, "#pgm=Tape Echo");
    // Checked before the cast below, where a negative size would turn into a huge unsigned length.
    ASSERT_GT(size, 0);
    const std::string state(text, static_cast<std::size_t>(size));
    // Searching backwards from position 0 can only match at the start, so this is a test for a
    // prefix: the program name given above must be the state's first line.
    ASSERT_EQ(state.rfind("#pgm=Tape Echo\n", 0), 0u);
    data.setPluginState(reinterpret_cast<const uint8_t*>(state.data()), state.size());

    TempFolder folder("nks");
    const auto path = folder / "Tape Echo.nksf";
    saveNks(data, path);

    NKS_Data back;
    EXPECT_EQ(loadNks(path, back), (std::vector<uint32_t>{1, 1, 1, 1}));
    EXPECT_EQ(packedBytes(back.soundInfo), packedBytes(data.soundInfo));
    EXPECT_EQ(packedBytes(back.controllerAssignments), packedBytes(data.controllerAssignments));
    EXPECT_EQ(packedBytes(back.pluginInfo), packedBytes(data.pluginInfo));
    EXPECT_EQ(stateOf(back), state);

    const ProgramRun tree = runProgram("/usr/bin/rifftree", {path.string()});
    EXPECT_EQ(tree.status, 0) << tree.err;
    EXPECT_NE(tree.out.find("RIFF(NIKS)->"), std::string::npos) << tree.out;
    // The ids are gathered in the order of the list and not of the file, so this shows only that
    // all four are present. The order in the file is checked by the script's output lines below.
    std::string ids;
    for (const char* id : {"NISI;", "NICA;", "PLID;", "PCHK;"})
        if (tree.out.find(id) != std::string::npos) ids += id;
    EXPECT_EQ(ids, "NISI;NICA;PLID;PCHK;") << tree.out;

    const ProgramRun check = checkWithPython(path);
    ASSERT_EQ(check.status, 0) << check.err;
    std::vector<std::string> lines;
    // Splitting at line ends gives one line per chunk, although the state has line breaks of its
    // own, because json.dumps prints those as \n.
    for (std::size_t at = 0, end; (end = check.out.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(check.out.substr(at, end - at));
    ASSERT_EQ(lines.size(), 4u) << check.out;
    // Skips the id, the size and the version, so the comparison starts at the JSON text. The keys
    // are expected in the order they were packed.
    EXPECT_EQ(
        lines[0].substr(lines[0].find(" 1 ") + 3),
        "{\"author\": \"Tester\", \"name\": \"Tape Echo\", \"vendor\": \"zivo\", \"deviceType\": \"FX\", "
        "\"uuid\": \"5f0e8a1c-2b7d-4c3e-9a61-0d2f4b8c7e15\", \"bankchain\": [\"Wendelgram\", \"Factory\"], "
        "\"types\": [[\"Delay\", \"Tape\"]], \"modes\": [\"Warm\"]}");
    EXPECT_EQ(lines[0].substr(0, 5), "NISI ");
    EXPECT_EQ(lines[1].substr(0, 5), "NICA ");
    EXPECT_EQ(lines[1].substr(lines[1].find(" 1 ") + 3), pagesJson(pages));
    // The 20 bytes are four for the version word, one for the map header, one for the string
    // header, nine for "VST.magic" and five for an integer in its 32-bit form.
    EXPECT_EQ(lines[2], "PLID 20 1 {\"VST.magic\": " + std::to_string(Wendelgram_AudioMan::kPluginID) + "}");
    EXPECT_EQ(lines[3].substr(0, 5), "PCHK ");
    // The recorded size counts the four-byte version word in front of the state.
    EXPECT_EQ(lines[3].substr(5, lines[3].find(' ', 5) - 5), std::to_string(state.size() + 4));
}

TEST(NksFile, OddChunkBodiesArePaddedAndTheSizesRecordTheRealLength) {
    // The body is the state plus the four-byte version word: 11 bytes of state give a body of 15,
    // which needs a pad byte, while 10 give 14 and an empty state gives 4.
    const struct {
        std::size_t stateSize;
        uint32_t bodySize;
        bool padded;
    } cases[] = {{10, 14, false}, {11, 15, true}, {0, 4, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stateSize);
        NKS_Data data;
        fillMinimal(data, std::string(c.stateSize, 's'));
        TempFolder folder("nks");
        saveNks(data, folder / "odd.nksf");
        const std::string file = readFileBytes(folder / "odd.nksf");
        // The first match is the chunk header itself, since the state consists only of the letter
        // s and can't contain the id.
        const std::size_t pchk = file.find("PCHK");
        ASSERT_NE(pchk, std::string::npos);
        EXPECT_EQ(readLittleEndian32(file.data() + pchk + 4), c.bodySize);
        // Eight bytes of id and size come before the body. With 11 bytes of state the file ends at
        // pchk + 8 + 15 + 1, so the pad byte is in the file but not in the recorded size.
        EXPECT_EQ(file.size(), pchk + 8 + c.bodySize + (c.padded ? 1 : 0)) << "PCHK is the last chunk";
        if (c.padded) {
            EXPECT_EQ(file.back(), '\0');
        }
        // The outer size leaves out its own eight header bytes but includes the pad byte of the
        // last chunk.
        EXPECT_EQ(readLittleEndian32(file.data() + 4), file.size() - 8);
        EXPECT_EQ(checkWithPython(folder / "odd.nksf").status, 0);
        NKS_Data back;
        loadNks(folder / "odd.nksf", back);
        // The pad byte must not come back as part of the state.
        EXPECT_EQ(stateOf(back), std::string(c.stateSize, 's'));
    }
}

TEST(NksFile, PrepareChunksAddsWhatIsMissingInItsOrder) {
    const auto ids = [](RIFF::File& file) {
        std::string text;
        // The file keeps the position between these two calls, so the walk has to start with
        // GetFirstSubChunk and ends at the null pointer.
        for (RIFF::Chunk* chunk = file.GetFirstSubChunk(); chunk != nullptr; chunk = file.GetNextSubChunk())
            text += chunk->GetChunkIDString() + " ";
        return text;
    };
    RIFF::File fresh(riffId("NIKS"));
    NKS_File::prepareChunks(&fresh);
    EXPECT_EQ(ids(fresh), "NISI NICA PLID PCHK ");
    NKS_File::prepareChunks(&fresh);
    EXPECT_EQ(ids(fresh), "NISI NICA PLID PCHK ") << "a file that holds all four gets nothing";

    RIFF::File partial(riffId("NIKS"));
    partial.AddSubChunk(riffId("PLID"), 4);
    NKS_File::prepareChunks(&partial);
    // A chunk that exists keeps its place, and the missing ones are appended behind it in their
    // usual order.
    EXPECT_EQ(ids(partial), "PLID NISI NICA PCHK ");
}

TEST(NksFile, MissingObjectsAndOtherFormsAreRefused) {
    NKS_Data data;
    RIFF::File wave(riffId("WAVE"));
    const RiffImage waveImage(readFileBytes(kFixtures / "wave-form.nksf"));
    const struct {
        const char* what;
        // The calls capture the WAVE file, the image and the data by reference, so those are
        // declared before the table and live as long as it does. Most cases only construct an
        // NKS_File, which shows that form and pointers are checked before any save or load.
        std::function<void()> call;
        std::string message;
    } cases[] = {
        {"prepare without file", [] { NKS_File::prepareChunks(nullptr); },
         "NULL pointer reference to RIFF::File object"},
        {"prepare a WAVE file", [&] { NKS_File::prepareChunks(&wave); }, "Not a NKS file"},
        {"save into a WAVE file", [&] { NKS_File file(&wave, &data); }, "Not a NKS file"},
        {"load from a WAVE file", [&] { NKS_File file(&waveImage, &data); }, "Not a NKS file"},
        {"no data",
         [] {
             RIFF::File nks(riffId("NIKS"));
             NKS_File file(&nks, nullptr);
         },
         "NULL pointer reference to NKS_Data object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.call();
            ADD_FAILURE() << "no exception";
        } catch (const AM_Exception& error) {
            EXPECT_EQ(error.what(), c.message);
        }
    }
}

TEST(NksFile, BrokenFilesFailWithTheirOwnTexts) {
    // The exact text is compared because it tells the causes apart. A file that ends too early and
    // a chunk whose size reaches too far share one message, while a missing vendor is reported by
    // the validation of the decoded chunk and not by the RIFF reader.
    const struct {
        const char* file;
        std::string message;
    } cases[] = {
        {"not-riff.nksf", "Not a RIFF file"},
        {"wave-form.nksf", "Not a NKS file"},
        {"missing-nisi.nksf", "Broken NKS file (missing NISI chunk)"},
        {"missing-nica.nksf", "Broken NKS file (missing NICA chunk)"},
        {"missing-plid.nksf", "Broken NKS file (missing PLID chunk)"},
        {"missing-pchk.nksf", "Broken NKS file (missing PCHK chunk)"},
        {"nisi-without-vendor.nksf", "Error! doValidateState missing required property \"vendor\"\n\n"},
        {"short-nisi.nksf", "Broken NKS file (NISI chunk too short)"},
        {"cut-inside-nica.nksf", "Broken NKS file (\"NICA\" chunk runs past the end of the file)"},
        {"chunk-past-end.nksf", "Broken NKS file (\"NICA\" chunk runs past the end of the file)"},
        {"riff-size-4gib.nksf", "Broken NKS file (missing NISI chunk)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        NKS_Data data;
        try {
            loadNks(kFixtures / c.file, data);
            ADD_FAILURE() << "no exception";
        } catch (const AM_Exception& error) {
            EXPECT_EQ(error.what(), c.message);
        }
    }
}

TEST(NksFile, FilesOfAnotherWriterLoadWithTheirVersionsInAnyChunkOrder) {
    for (const char* name : {"valid.nksf", "reordered-with-junk.nksf", "version-2.nksf"}) {
        SCOPED_TRACE(name);
        NKS_Data data;
        const std::vector<uint32_t> versions = loadNks(kFixtures / name, data);
        // Only the sound info chunk of that fixture has another version. The number is reported by
        // getVersion, and the content loads as usual.
        const uint32_t soundVersion = std::string(name) == "version-2.nksf" ? 2 : 1;
        EXPECT_EQ(versions, (std::vector<uint32_t>{soundVersion, 1, 1, 1}));
        EXPECT_EQ(data.soundInfo.findValue(&Sound::name)->stringValue, "Echo");
        EXPECT_EQ(data.soundInfo.bankChain, (std::vector<std::string>{"Wendelgram", "Factory"}));
        EXPECT_EQ(data.soundInfo.types, (std::vector<std::vector<std::string>>{{"Delay", "Tape"}}));
        // Has to stop the test on failure, because the lookup below goes into the first page.
        ASSERT_EQ(data.controllerAssignments.pages.size(), 1u);
        EXPECT_EQ(data.controllerAssignments.getParameterAssignment(0, 0)
                      ->findValue(&ParameterAssignmetChunkProperty::id)
                      ->intValue,
                  3);
        EXPECT_EQ(stateOf(data), "#pgm=Echo\nstate");
    }
}

// python3-msgpack, like every current message-pack writer, packs strings of 32 to 255 bytes with the
// one-byte length header 0xD9.
TEST(NksFile, StringsOfAnotherWriterInTheOneByteLengthFormAreRead) {
    NKS_Data data;
    loadNks(kFixtures / "long-strings.nksf", data);
    // At 46 and 41 characters, this name and the second type string are both past the 31 that fit
    // the one-byte string header, so they reach the reader in the longer form.
    EXPECT_EQ(data.soundInfo.findValue(&Sound::name)->stringValue,
              "Echo of a long corridor at dusk, slowly fading");
    EXPECT_EQ(data.soundInfo.types, (std::vector<std::vector<std::string>>{
                                        {"Delay", "Tape delay with a long modulated feedback"}}));
    EXPECT_EQ(stateOf(data), "#pgm=Echo\nstate");
}

TEST(NksFile, EveryCutOfAValidFileFailsCleanlyAndCutsAtChunkBoundariesNameTheMissingChunk) {
    const std::string valid = readFileBytes(kFixtures / "valid.nksf");
    // With an empty fixture the loop below would run no case and the test would pass without
    // checking anything.
    ASSERT_FALSE(valid.empty());
    // The chunk boundaries of the file, and the chunk that a cut there leaves missing.
    std::vector<std::pair<std::size_t, std::string>> boundaries;
    const char* const order[] = {"NISI", "NICA", "PLID", "PCHK"};
    // The first chunk starts at 12, behind "RIFF", the size and the form type. Each step adds the
    // eight-byte header, the body and a pad byte if the size is odd. The walk assumes that the
    // fixture holds the four chunks in this order.
    for (std::size_t at = 12, i = 0; i < 4; ++i) {
        boundaries.emplace_back(at, order[i]);
        const uint32_t size = readLittleEndian32(valid.data() + at + 4);
        at += 8 + size + size % 2;
    }
    // Tries each length from 0 up to one byte short of the whole file.
    for (std::size_t length = 0; length < valid.size(); ++length) {
        SCOPED_TRACE(length);
        NKS_Data data;
        data.pluginInfo.setIntProperty(&PluginInfoChunkProperty::vstMagic, kFixtureMagic);
        try {
            const RiffImage image(valid.substr(0, length));
            NKS_File file(&image, &data);
            file.load();
            // Only the last chunk's pad byte may be cut off.
            EXPECT_EQ(length, valid.size() - 1);
        } catch (const AM_Exception& error) {
            // Cuts within a chunk may fail with any text of this exception type. Only a cut
            // exactly on a boundary has to name the next chunk: a file of 12 bytes lacks NISI.
            for (const auto& [at, missing] : boundaries) {
                if (at == length) {
                    EXPECT_EQ(error.what(), "Broken NKS file (missing " + missing + " chunk)");
                }
            }
        } catch (const std::exception& error) {
            // Any other exception type, such as one from the message-pack library, means that
            // shortened data got past the size checks and reached a decoder.
            ADD_FAILURE() << "the RIFF reader lets a cut payload through: " << error.what();
        }
    }
}

TEST(NksFile, AFailedSaveLeavesTheOldFileAndNoTemporaryFile) {
    TempFolder folder("nks");
    const auto path = folder.write("Echo.nksf", "the old preset");
    NKS_Data invalid;
    fillMinimal(invalid, "state");
    // Takes away the one thing that makes the data valid, so the save fails on content and not on
    // the file system.
    invalid.soundInfo.bankChain.clear();
    EXPECT_THROW(saveNks(invalid, path), ValueNotSetException);
    EXPECT_EQ(readFileBytes(path), "the old preset");
    // The listing would also show a temporary file that was left beside the preset.
    EXPECT_EQ(folder.listing(), std::vector<std::string>{"Echo.nksf"});

    NKS_Data valid;
    fillMinimal(valid, "state");
    saveNks(valid, path);
    EXPECT_EQ(folder.listing(), std::vector<std::string>{"Echo.nksf"});
    NKS_Data back;
    loadNks(path, back);
    EXPECT_EQ(stateOf(back), "state");

    RIFF::File unprepared(riffId("NIKS"));
    // Constructing succeeds because the form type is right; the missing chunks are noticed only by
    // save(), which must then leave no file behind.
    NKS_File file(&unprepared, &valid);
    try {
        file.save(folder / "other.nksf");
        ADD_FAILURE() << "no exception";
    } catch (const FormatException& error) {
        EXPECT_STREQ(error.what(), "Broken NKS file (missing NISI chunk)");
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "other.nksf"));
}

// A write that fails at any offset of the file (as a full disk fails it) ends the save with the system's
// error naming the file; the old preset stays whole under its name and no temporary file remains.
TEST(NksFile, AWriteFailingAtAnyOffsetThrowsItsCauseAndKeepsTheOldPresetWhole) {
    TempFolder folder("nks");
    NKS_Data data;
    fillMinimal(data, std::string(1500, 's'));
    // Saved once without a limit to learn the size of the finished file, which is the upper end of
    // the loop, and then removed so that it doesn't appear in the listings.
    saveNks(data, folder / "whole.nksf");
    const auto size = static_cast<rlim_t>(std::filesystem::file_size(folder / "whole.nksf"));
    std::filesystem::remove(folder / "whole.nksf");
    const auto path = folder.write("Echo.nksf", "the old preset");
    // Stops below the full size, because a limit equal to it would let every byte through and the
    // save would succeed.
    for (rlim_t limit = 0; limit < size; ++limit) {
        try {
            // Lives only inside the try block, so it's destroyed before the handlers and the file
            // checks below run.
            const FileSizeCeiling fails(limit);
            saveNks(data, path);
            ADD_FAILURE() << "saved with writes failing past byte " << limit;
        } catch (const std::system_error& error) {
            EXPECT_EQ(error.code(), std::errc::file_too_large) << limit;
            // The error has to name the preset the user saves. The temporary file's name wouldn't
            // match, because it has a dot in front of "Echo.nksf".
            EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos) << error.what();
        } catch (const std::exception& error) {
            ADD_FAILURE() << "past byte " << limit << ": " << error.what();
        }
        ASSERT_EQ(readFileBytes(path), "the old preset") << "writes failing past byte " << limit;
        ASSERT_EQ(folder.listing(), std::vector<std::string>{"Echo.nksf"}) << limit;
    }
    // The same data saves normally once no limit is in force, so the failures above came from the
    // limit and not from the data.
    saveNks(data, path);
    EXPECT_EQ(checkWithPython(path).status, 0);
}

TEST(NksFile, ASaveOnAFullDiskFailsWithNoSpaceAndKeepsTheOldPresetWhole) {
    TempFolder folder("nks");
    const FullDisk disk(folder / "disk");
    if (!disk.mounted) GTEST_SKIP() << "no tmpfs can be mounted here; the file-size limit test stands in";
    const auto path = disk.folder / "Echo.nksf";
    // The stream is a temporary and closes at the end of this statement, so the old preset is
    // written out before the disk is filled.
    std::ofstream(path, std::ios::binary) << "the old preset";
    disk.fill();
    NKS_Data data;
    fillMinimal(data, std::string(64 * 1024, 's'));
    try {
        saveNks(data, path);
        ADD_FAILURE() << "saved on a full disk";
    } catch (const std::system_error& error) {
        // A full disk must be told apart from other write failures, so the system's own error code
        // has to arrive here unchanged.
        EXPECT_EQ(error.code(), std::errc::no_space_on_device) << error.what();
    }
    EXPECT_EQ(readFileBytes(path), "the old preset");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(disk.folder))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted before they are compared.
    // The .filler entry is what filling the disk left; a third name would be a leftover temporary
    // file.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".filler", "Echo.nksf"}));
}

// A save killed before its rename leaves its temporary file; the next save into the folder removes it, and
// keeps the temporary files of writers that still run.
TEST(NksFile, TheNextSaveRemovesTheTemporaryFilesOfKilledSavesOnly) {
    TempFolder folder("nks");
    NKS_Data data;
    fillMinimal(data, "state");
    // The save is killed once the temporary file is written but not yet renamed, so that file is
    // all that remains and Pad.nksfx doesn't exist.
    ASSERT_TRUE(
        killedAfterStep(platform::ReplacementStep::written, [&] { saveNks(data, folder / "Pad.nksfx"); }));
    const std::vector<std::string> leftover = folder.listing();
    ASSERT_EQ(leftover.size(), 1u);
    ASSERT_TRUE(leftover[0].starts_with(".Pad.nksfx.wendelgram-")) << leftover[0];

    // The child only waits, which gives a process id that is certain to belong to a running
    // process other than this one.
    const pid_t running = ::fork();
    ASSERT_GE(running, 0);
    if (running == 0) {
        ::pause();
        ::_exit(0);
    }
    // Follows the pattern of the leftover name: a dot, the preset's name, the writer's process id,
    // a suffix and .tmp. The process id is the part that tells a running writer from a dead one.
    const std::string live = ".Pad.nksfx.wendelgram-" + std::to_string(running) + "-abcdef.tmp";
    const std::string own = ".Lead.nksfx.wendelgram-" + std::to_string(::getpid()) + "-abcdef.tmp";
    folder.write(live, "a save in another process");
    folder.write(own, "a save in this process");

    // Saves under another name than the killed save did, so the clean-up has to cover the folder
    // and not just leftovers of the same preset.
    saveNks(data, folder / "Lead.nksfx");
    // The leftover of the killed process is gone, and both files with a running process id stay.
    // This is an EXPECT because a fatal check would return here and leave the paused child
    // running.
    EXPECT_EQ(folder.listing(), (std::vector<std::string>{own, live, "Lead.nksfx"}));
    ::kill(running, SIGKILL);
    ::waitpid(running, nullptr, 0);
}
