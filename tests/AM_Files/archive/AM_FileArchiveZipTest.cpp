#include "AM_Files/archive/AM_FileArchiveZip.h"

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_Files/archive/AM_FileArchiveDirReader.h"
#include "AM_Files/archive/AM_FileArchiveKinds.h"
#include "support/FifoTrap.h"
#include "support/LogCapture.h"
#include "support/RunProgram.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using AM_FileArchive::Entry;

// Runs a Python script with arguments; fails the test when it does not exit with 0.
std::string python(const std::string& script, const std::vector<std::string>& args) {
    TempFolder folder("py");
    std::vector<std::string> words{folder.write("script.py", script).string()};
    words.insert(words.end(), args.begin(), args.end());
    const ProgramRun run = runProgram("/usr/bin/python3", words);
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
}

ProgramRun tool(const std::string& program, const std::vector<std::string>& args) {
    return runProgram(program, args);
}

// Every member as Python's zipfile sees it: "name crc flag_bits size", one line each.
const char* const kListMembers = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    for i in z.infolist():
        print(i.filename, i.CRC, i.flag_bits, i.file_size)
)";

// A sound set made by Python, with a member stored under a backslashed name.
const char* const kBackslashArchive = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("config.json", '{"type": "ziv-soundset", "title": "Set"}')
    z.writestr("Presets\\a.h2p", "preset a")
    z.writestr("Presets/b/", "")
    z.writestr("empty.txt", "")
)";

// Members whose names leave the folder they are unpacked into, beside harmless ones.
const char* const kHostileArchive = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for name in ["../escape.txt", "/absolute.txt", "C:/drive.txt", "Presets/../../up.txt", "..\\back.txt",
                 "link/through.txt", "Presets/ok.txt"]:
        z.writestr(zipfile.ZipInfo(name), "hostile " + name)
)";

// A stored member whose headers claim a size other than its content's (argv[2]: the claimed size) beside
// a good member; with argv[3] = "many", five members that each claim 4 GiB from a hundredth as many
// stored bytes, within the expansion limit.
const char* const kLyingArchive = R"(
import struct, sys, zipfile
path, claimed = sys.argv[1], int(sys.argv[2])
many = len(sys.argv) > 3
with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
    for i in range(5 if many else 1):
        z.writestr("lie%d.bin" % i, b"0123456789")
    z.writestr("good.txt", b"good")
data = bytearray(open(path, "rb").read())
at = 0
while True:
    at = data.find(b"PK\x01\x02", at)
    if at < 0: break
    name_length = struct.unpack_from("<H", data, at + 28)[0]
    if data[at + 46:at + 46 + name_length].startswith(b"lie"):
        struct.pack_into("<I", data, at + 24, claimed)
        local = struct.unpack_from("<I", data, at + 42)[0]
        struct.pack_into("<I", data, local + 22, claimed)
        if many:
            struct.pack_into("<I", data, at + 20, claimed // 100)
            struct.pack_into("<I", data, local + 18, claimed // 100)
    at += 4
open(path, "wb").write(data)
)";

std::map<std::string, Entry> byName(const std::vector<Entry>& entries) {
    std::map<std::string, Entry> map;
    for (const Entry& entry : entries)
        map[entry.name] = entry;
    return map;
}

std::string text(const AM_FileArchive::Reader::Loaded& loaded) {
    if (!loaded || !*loaded) return "<nothing>";
    return std::string(reinterpret_cast<const char*>((*loaded)->data()), (*loaded)->size());
}

// A folder tree for `zip -r` and the folder reader: files, an empty file, an empty folder.
fs::path makeSet(const TempFolder& folder) {
    const fs::path set = folder / "Set";
    fs::create_directories(set / "Presets/Wendelgram/Bank");
    fs::create_directories(set / "Documentation/empty");
    std::ofstream(set / "config.json") << R"({"type": "ziv-soundset", "title": "Tape Echoes"})";
    std::ofstream(set / "Presets/Wendelgram/Bank/a.h2p") << std::string(5000, 'a') << "end";
    std::ofstream(set / "Presets/Wendelgram/empty.h2p");
    return set;
}

} // namespace

TEST(ZipArchiveReader, ListsAZipMadeArchiveAsPythonSeesItAndAsItsFolder) {
    TempFolder folder;
    const fs::path set = makeSet(folder);
    const fs::path archive = folder / "Set.zip";
    const ProgramRun zipped = runProgram(
        "/usr/bin/sh", {"-c", "cd '" + set.string() + "' && zip -qr '" + archive.string() + "' ."});
    ASSERT_EQ(zipped.status, 0) << zipped.err;

    AM_FileArchive::ZIP::Reader zip;
    ASSERT_TRUE(zip.open(archive, false, AM_FileArchive::keepAllEntries));
    EXPECT_EQ(zip.getTitle(), "Tape Echoes");
    const auto zipEntries = byName(*zip.getEntries());

    // Python's view of the same archive: names (folders with their '/'), CRCs and sizes.
    std::istringstream listing(python(kListMembers, {archive.string()}));
    std::string name;
    std::uint32_t crc = 0;
    int flags = 0;
    std::uint64_t size = 0;
    int members = 0;
    while (listing >> name >> crc >> flags >> size) {
        ++members;
        const bool folderMember = name.back() == '/';
        if (folderMember) name.pop_back();
        ASSERT_TRUE(zipEntries.count(name)) << name;
        const Entry& entry = zipEntries.at(name);
        EXPECT_EQ(entry.isDirectory, folderMember) << name;
        EXPECT_EQ(entry.crc32, crc) << name;
        EXPECT_EQ(entry.size, size) << name;
        EXPECT_TRUE(entry.crcValid);
    }
    EXPECT_EQ(members, static_cast<int>(zipEntries.size()));
    EXPECT_FALSE(zipEntries.at("Presets/Wendelgram/empty.h2p").isDirectory) << "an empty file stays a file";
    EXPECT_TRUE(zipEntries.at("Documentation/empty").isDirectory);

    AM_FileArchive::DIR::Reader dir;
    ASSERT_TRUE(dir.open(set, false, AM_FileArchive::keepAllEntries));
    auto dirEntries = byName(*dir.getEntries());
    for (auto& [entryName, entry] : dirEntries)
        entry.compressedSize = zipEntries.count(entryName) ? zipEntries.at(entryName).compressedSize : 0;
    // A folder lists names and sizes only; its files' CRCs are read when asked for.
    for (auto& [entryName, entry] : dirEntries) {
        EXPECT_FALSE(entry.crcValid) << entryName;
        const std::optional<std::uint32_t> crc = dir.entryCrc(entry);
        EXPECT_EQ(crc.has_value(), !entry.isDirectory) << entryName;
        entry.crc32 = crc.value_or(0); // folders carry no CRC in a folder
        entry.crcValid = true;
    }
    auto zipCompared = zipEntries;
    for (auto& [entryName, entry] : zipCompared)
        if (entry.isDirectory) entry.crc32 = 0;
    EXPECT_EQ(dirEntries, zipCompared);

    EXPECT_EQ(text(zip.loadEntry("Presets/Wendelgram/Bank/a.h2p")), std::string(5000, 'a') + "end");
    EXPECT_EQ(text(zip.loadEntry("Presets/Wendelgram/Bank/a.h2p")),
              text(dir.loadEntry("Presets/Wendelgram/Bank/a.h2p")));
    EXPECT_TRUE(zip.close());
    EXPECT_FALSE(zip.close()) << "nothing is open any more";
}

TEST(ZipArchiveReader, ReadsBackslashedNamesAsSlashesAndFindsThemUnderEitherForm) {
    TempFolder folder;
    const fs::path archive = folder / "set.ziv-soundset";
    python(kBackslashArchive, {archive.string()});

    AM_FileArchive::ZIP::Reader reader;
    ASSERT_TRUE(reader.open(archive, false, AM_FileArchive::keepAllEntries));
    std::vector<std::string> names;
    for (const Entry& entry : *reader.getEntries())
        names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::string>{"config.json", "Presets/a.h2p", "Presets/b", "empty.txt"}));
    ASSERT_NE(reader.findEntry("Presets\\a.h2p"), nullptr);
    EXPECT_EQ(reader.findEntry("Presets\\a.h2p"), reader.findEntry("Presets/a.h2p"));
    EXPECT_EQ(text(reader.loadEntry("Presets\\a.h2p")), "preset a");
    EXPECT_TRUE(reader.findEntry("Presets/b")->isDirectory);
    EXPECT_FALSE(reader.findEntry("empty.txt")->isDirectory);
    EXPECT_EQ(text(reader.loadEntry("empty.txt")), "");

    LogCapture log;
    EXPECT_FALSE(reader.loadEntry("missing.txt").has_value());
    EXPECT_EQ(log.text(), "") << "a name the archive does not hold is no error";
}

TEST(ZipArchiveReader, HostileNamesAreRefusedAndNothingLandsOutsideTheDestination) {
    TempFolder folder;
    const fs::path archive = folder / "hostile.zip";
    python(kHostileArchive, {archive.string()});
    const fs::path destination = folder / "out";
    fs::create_directories(destination / "Presets");
    fs::create_directories(folder / "elsewhere");
    fs::create_directory_symlink(folder / "elsewhere", destination / "link");

    AM_FileArchive::ZIP::Reader reader;
    LogCapture log;
    ASSERT_TRUE(reader.open(archive, false, AM_FileArchive::keepAllEntries));
    EXPECT_EQ(reader.getRejectedEntryCount(), 5);
    int written = 0;
    int refused = reader.getRejectedEntryCount();
    for (const Entry& entry : *reader.getEntries()) {
        const auto target = AM_FileArchive::resolveInside(destination, entry.name);
        if (!target) {
            ++refused;
            continue;
        }
        written += reader.extractEntry(entry.name, *target) ? 1 : 0;
    }
    EXPECT_EQ(written, 1);
    EXPECT_EQ(refused, 6) << "the link out of the destination is refused on its canonical path";
    EXPECT_TRUE(log.contains("refused member '../escape.txt'"));

    // Everything below the test folder: only the archive, the destination's one file and the folders.
    const ProgramRun found = tool("/usr/bin/find", {folder.path.string(), "-type", "f"});
    EXPECT_EQ(found.out, archive.string() + "\n" + (destination / "Presets/ok.txt").string() + "\n");
    EXPECT_TRUE(fs::is_empty(folder / "elsewhere"));
}

TEST(ZipArchiveReader, AnArchiveThatListsOneNameTwiceIsRefusedAsAWhole) {
    // Members written in order, each name with its content; a trailing '/' makes a folder member.
    const char* const kNamedArchive = R"(
import sys, warnings, zipfile
warnings.simplefilter("ignore")
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for name in sys.argv[2:]:
        z.writestr(zipfile.ZipInfo(name), "" if name.endswith("/") else "content of " + name)
)";
    struct Case {
        std::vector<std::string> names;
        bool opens;
    } cases[] = {
        {{"Presets/a.h2p", "Presets/a.h2p"}, false},
        {{"Presets/a.h2p", "Presets\\a.h2p"}, false},
        {{"Presets//a.h2p", "Presets/a.h2p"}, false},
        {{"Presets/a.h2p/", "Presets/a.h2p"}, false},
        {{"Presets/Pad.h2p", "Presets/pad.h2p", "Presets/PAD.h2p"}, true}, // names are case-sensitive
        {{"Presets/", "Presets/a.h2p"}, true},
    };
    TempFolder folder;
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names.front() + " and " + c.names.back());
        const fs::path archive = folder / ("dup" + std::to_string(index++) + ".zip");
        std::vector<std::string> args{archive.string()};
        args.insert(args.end(), c.names.begin(), c.names.end());
        python(kNamedArchive, args);
        AM_FileArchive::ZIP::Reader reader;
        LogCapture log;
        EXPECT_EQ(reader.open(archive, false, AM_FileArchive::keepAllEntries), c.opens);
        if (c.opens) {
            EXPECT_EQ(reader.getEntries()->size(), c.names.size());
            for (const Entry& entry : *reader.getEntries())
                EXPECT_EQ(reader.findEntry(entry.name), &entry);
        } else {
            EXPECT_TRUE(reader.getEntries()->empty());
            EXPECT_TRUE(log.contains("twice")) << log.text();
        }
    }
}

TEST(ZipArchiveReader, AMemberThatLiesAboutItsSizeFailsAloneAndBigClaimsAllocateNothing) {
    TempFolder folder;
    struct Case {
        const char* name;
        std::string claimed;
        bool many;
        const char* logged; // empty: the archive is not opened at all
    } cases[] = {
        {"claims more", "11", false, "ERROR: while loading file lie0.bin"},
        {"claims less", "9", false, "ERROR: while loading file lie0.bin"},
        {"claims 2 GiB", "2147483648", false, "more than 200 times as many"},
        {"claims 20 GiB in all", "4294967294", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path archive = folder / (std::string(c.name) + ".zip");
        python(kLyingArchive, c.many ? std::vector<std::string>{archive.string(), c.claimed, "many"}
                                     : std::vector<std::string>{archive.string(), c.claimed});
        AM_FileArchive::ZIP::Reader reader;
        LogCapture log;
        const bool opened = reader.open(archive, false, AM_FileArchive::keepAllEntries);
        if (*c.logged == '\0') {
            EXPECT_FALSE(opened);
            EXPECT_TRUE(log.contains("more than the 17179869184 allowed")) << log.text();
            continue;
        }
        ASSERT_TRUE(opened);
        EXPECT_FALSE(reader.loadEntry("lie0.bin").has_value());
        EXPECT_EQ(reader.getRejectedEntryCount(), c.claimed.size() > 2 ? 1 : 0)
            << "a claim past the expansion limit is refused when the archive is opened";
        EXPECT_TRUE(log.contains(c.logged)) << log.text();
        EXPECT_EQ(text(reader.loadEntry("good.txt")), "good");
    }
}

// Archives that would unpack into far more than they hold. argv[1]: the path, argv[2]: the kind.
const char* const kBombArchive = R"(
import os, struct, sys, zipfile
path, kind = sys.argv[1], sys.argv[2]
mib = 1 << 20
with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("good.txt", b"good")
    if kind == "ratio":
        z.writestr("zeros.bin", bytes(2 * mib))           # about 1000:1
        z.writestr("small-zeros.bin", bytes(mib // 2))    # as compressible, but small
        z.writestr("noise.bin", os.urandom(2 * mib))      # 1:1
    if kind == "shared":
        z.writestr("one.bin", bytes(mib))
if kind == "shared":
    # A second and third directory record for one.bin's local record: three members, one stored copy.
    data = bytearray(open(path, "rb").read())
    end = data.rfind(b"PK\x05\x06")
    count, size, offset = struct.unpack_from("<HII", data, end + 10)
    record = data.find(b"PK\x01\x02" , offset)
    record = data.find(b"PK\x01\x02", record + 4)
    name_length, extra_length, comment_length = struct.unpack_from("<HHH", data, record + 28)
    one = bytes(data[record:record + 46 + name_length + extra_length + comment_length])
    copies = [one.replace(b"one.bin", name) for name in (b"two.bin", b"six.bin")]
    directory = bytes(data[offset:offset + size]) + b"".join(copies)
    tail = bytearray(data[end:end + 22])
    struct.pack_into("<HHII", tail, 8, count + 2, count + 2, len(directory), offset)
    open(path, "wb").write(bytes(data[:offset]) + directory + bytes(tail))
)";

TEST(ZipArchiveReader, ArchivesThatExpandFarBeyondWhatTheyHoldAreRefused) {
    TempFolder folder;
    const fs::path ratio = folder / "ratio.zip";
    python(kBombArchive, {ratio.string(), "ratio"});
    AM_FileArchive::ZIP::Reader reader;
    LogCapture log;
    ASSERT_TRUE(reader.open(ratio, false, AM_FileArchive::keepAllEntries));
    EXPECT_EQ(reader.getRejectedEntryCount(), 1);
    std::vector<std::string> names;
    for (const Entry& entry : *reader.getEntries())
        names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::string>{"good.txt", "small-zeros.bin", "noise.bin"}));
    EXPECT_TRUE(log.contains("refused member 'zeros.bin'")) << log.text();
    // Extracted in pieces, byte for byte.
    fs::create_directories(folder / "out");
    ASSERT_TRUE(reader.extractEntry("noise.bin", folder / "out/noise.bin")) << reader.getLastError();
    const ProgramRun compared = tool(
        "/usr/bin/python3", {"-c",
                             "import sys, zipfile; sys.exit(zipfile.ZipFile(sys.argv[1]).read('noise.bin')"
                             " != open(sys.argv[2], 'rb').read())",
                             ratio.string(), (folder / "out/noise.bin").string()});
    EXPECT_EQ(compared.status, 0) << compared.err;

    const fs::path shared = folder / "shared.zip";
    python(kBombArchive, {shared.string(), "shared"});
    const ProgramRun listing = tool("/usr/bin/unzip", {"-Z1", shared.string()});
    ASSERT_NE(listing.out.find("six.bin"), std::string::npos)
        << "the tools see three members: " << listing.out;
    AM_FileArchive::ZIP::Reader sharing;
    log.clear();
    EXPECT_FALSE(sharing.open(shared, false, AM_FileArchive::keepAllEntries));
    EXPECT_TRUE(log.contains("overlap")) << log.text();
}

TEST(ZipArchiveReader, AZip64ArchiveOfTheZipToolPassesTheOverlapCheck) {
    TempFolder folder;
    std::ofstream(folder / "a.txt") << "hello";
    std::ofstream(folder / "b.txt") << "world";
    // "-fz": Zip64 records, sizes and offsets in extra fields where the plain fields hold all ones.
    const ProgramRun zipped =
        tool("/usr/bin/zip", {"-q", "-j", "-fz", (folder / "z64.zip").string(), (folder / "a.txt").string(),
                              (folder / "b.txt").string()});
    ASSERT_EQ(zipped.status, 0) << zipped.err;
    AM_FileArchive::ZIP::Reader reader;
    LogCapture log;
    ASSERT_TRUE(reader.open(folder / "z64.zip", false, AM_FileArchive::keepAllEntries)) << log.text();
    EXPECT_EQ(reader.getEntries()->size(), 2u);
    EXPECT_EQ(text(reader.loadEntry("b.txt")), "world");
}

TEST(ZipArchiveReader, AMemberThatFailsItsCrcLeavesNoExtractedFileBehind) {
    TempFolder folder;
    const fs::path archive = folder / "crc.zip";
    python(R"(
import struct, sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("big.bin", bytes(range(256)) * 4096)
data = bytearray(open(sys.argv[1], "rb").read())
at = data.find(b"PK\x01\x02")
struct.pack_into("<I", data, at + 16, struct.unpack_from("<I", data, at + 16)[0] ^ 1)
struct.pack_into("<I", data, 14, struct.unpack_from("<I", data, 14)[0] ^ 1)
open(sys.argv[1], "wb").write(data)
)",
           {archive.string()});
    AM_FileArchive::ZIP::Reader reader;
    LogCapture log;
    ASSERT_TRUE(reader.open(archive, false, AM_FileArchive::keepAllEntries));
    EXPECT_FALSE(reader.extractEntry("big.bin", folder / "big.bin"));
    EXPECT_FALSE(fs::exists(folder / "big.bin")) << "the part written before the CRC failed is removed";
    EXPECT_FALSE(reader.getLastError().empty());
}

TEST(ArchiveExtraction, NeverOverwritesAndNeverCreatesFolders) {
    TempFolder folder;
    const fs::path archive = folder / "set.zip";
    python(kBackslashArchive, {archive.string()});
    AM_FileArchive::ZIP::Reader reader;
    ASSERT_TRUE(reader.open(archive, false, AM_FileArchive::keepAllEntries));

    const fs::path taken = folder.write("taken.h2p", "mine");
    EXPECT_FALSE(reader.extractEntry("Presets/a.h2p", taken));
    EXPECT_EQ(reader.getLastError(), "Destination file '" + taken.string() + "' already exists.");
    EXPECT_EQ(readFileBytes(taken), "mine");

    fs::create_symlink(folder / "nowhere", folder / "dangling");
    EXPECT_FALSE(reader.extractEntry("Presets/a.h2p", folder / "dangling"));
    EXPECT_FALSE(fs::exists(folder / "nowhere")) << "a dangling link is not written through";

    EXPECT_FALSE(reader.extractEntry("Presets/a.h2p", folder / "new/a.h2p"));
    EXPECT_EQ(reader.getLastError(),
              "Destination parent directory '" + (folder / "new").string() + "' does not exist.");
    EXPECT_FALSE(fs::exists(folder / "new"));

    EXPECT_FALSE(reader.extractEntry("missing.h2p", folder / "missing.h2p"));
    EXPECT_EQ(reader.getLastError(), "Could not read file 'missing.h2p' from archive.");

    ASSERT_TRUE(reader.extractEntry("Presets/a.h2p", folder / "a.h2p"));
    EXPECT_EQ(readFileBytes(folder / "a.h2p"), "preset a");

    AM_FileArchive::DIR::Reader dir;
    const fs::path set = makeSet(folder);
    ASSERT_TRUE(dir.open(set, false, AM_FileArchive::keepAllEntries));
    LogCapture log;
    EXPECT_FALSE(dir.extractEntry("config.json", taken));
    EXPECT_TRUE(log.contains("ERROR: Could not copy file")) << log.text();
    EXPECT_EQ(readFileBytes(taken), "mine");
    ASSERT_TRUE(dir.extractEntry("config.json", folder / "config.json"));
    EXPECT_EQ(readFileBytes(folder / "config.json"), readFileBytes(set / "config.json"));
}

TEST(FolderArchiveReader, TheIncludeRootFlagPutsTheFolderFirstAndPrefixesEveryName) {
    TempFolder folder;
    const fs::path set = makeSet(folder);
    AM_FileArchive::DIR::Reader withRoot;
    ASSERT_TRUE(withRoot.open(set / "", true, AM_FileArchive::keepAllEntries));
    const auto& entries = *withRoot.getEntries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.front().name, "Set");
    EXPECT_TRUE(entries.front().isDirectory);
    EXPECT_TRUE(std::all_of(entries.begin() + 1, entries.end(),
                            [](const Entry& e) { return e.name.starts_with("Set/"); }));
    EXPECT_NE(withRoot.findEntry("Set/config.json"), nullptr);
    EXPECT_EQ(withRoot.getTitle(), "Tape Echoes") << "the manifest is found below the root";

    fs::create_symlink("/etc/passwd", set / "passwd");
    AM_FileArchive::DIR::Reader plain;
    ASSERT_TRUE(plain.open(set, false, AM_FileArchive::keepAllEntries));
    EXPECT_NE(plain.findEntry("config.json"), nullptr);
    EXPECT_EQ(plain.findEntry("passwd"), nullptr) << "links are not listed";
    const auto missing = plain.loadEntry("missing.txt");
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(*missing, nullptr);
    EXPECT_EQ(*plain.loadEntry("../Set/config.json"), nullptr);
    const Entry* empty = plain.findEntry("Presets/Wendelgram/empty.h2p");
    ASSERT_NE(empty, nullptr);
    EXPECT_FALSE(empty->isDirectory);
    EXPECT_FALSE(empty->crcValid) << "a folder lists names and sizes only";
    EXPECT_EQ(plain.entryCrc(*empty), std::optional<std::uint32_t>(0u));
}

TEST(ZipArchiveWriter, WritesAnArchiveTheZipToolsAcceptWithFoldersAndUtf8Names) {
    TempFolder folder;
    const fs::path archive = folder / "out.ziv-soundset";
    const fs::path source = folder.write("source.txt", "from a file");
    std::vector<std::uint8_t> held{'d', 'a', 't', 'a'};
    {
        AM_FileArchive::ZIP::Writer writer(".ziv-soundset");
        EXPECT_EQ(writer.getExtension(), ".ziv-soundset");
        ASSERT_TRUE(writer.create(archive));
        EXPECT_FALSE(writer.create(folder / "second.zip")) << "one archive at a time";
        EXPECT_TRUE(writer.addDirectory("Presets"));
        EXPECT_TRUE(writer.addDirectory("Presets\\Wendelgram"));
        EXPECT_TRUE(writer.addFile("Presets/Wendelgram/file.h2p", source, false));
        EXPECT_TRUE(writer.addBytes("Presets\\Wendelgram\\Grüße.h2p", {'g', 'r'}, false));
        EXPECT_TRUE(writer.addData("data.bin", held.data(), held.size(), false));
        EXPECT_TRUE(writer.addView("empty.txt", nullptr, false));
        EXPECT_FALSE(writer.addBytes("data.bin", {'x'}, false)) << "no overwrite without the flag";
        EXPECT_TRUE(writer.addBytes("data.bin", {'n', 'e', 'w'}, true));
        EXPECT_FALSE(writer.addFile("missing.txt", folder / "missing.txt", false));
        EXPECT_FALSE(writer.addBytes("../outside.txt", {'x'}, false));
        ASSERT_TRUE(writer.close());
        EXPECT_FALSE(writer.close());
    }
    const ProgramRun unzipTest = tool("/usr/bin/unzip", {"-t", archive.string()});
    EXPECT_EQ(unzipTest.status, 0) << unzipTest.out;
    const ProgramRun pythonTest = tool("/usr/bin/python3", {"-m", "zipfile", "-t", archive.string()});
    EXPECT_EQ(pythonTest.status, 0) << pythonTest.out << pythonTest.err;

    std::map<std::string, int> flags;
    std::istringstream listing(python(kListMembers, {archive.string()}));
    std::string name;
    std::uint32_t crc = 0;
    int flagBits = 0;
    std::uint64_t size = 0;
    while (listing >> name >> crc >> flagBits >> size)
        flags[name] = flagBits;
    std::vector<std::string> names;
    for (const auto& [member, bits] : flags)
        names.push_back(member);
    EXPECT_EQ(names,
              (std::vector<std::string>{"Presets/", "Presets/Wendelgram/", "Presets/Wendelgram/Grüße.h2p",
                                        "Presets/Wendelgram/file.h2p", "data.bin", "empty.txt"}));
    EXPECT_EQ(flags["Presets/Wendelgram/Grüße.h2p"] & 0x800, 0x800) << "a non-ASCII name is marked UTF-8";

    AM_FileArchive::ZIP::Reader reader;
    ASSERT_TRUE(reader.open(archive, false, AM_FileArchive::keepAllEntries));
    EXPECT_EQ(text(reader.loadEntry("data.bin")), "new");
    EXPECT_EQ(text(reader.loadEntry("Presets/Wendelgram/file.h2p")), "from a file");

    AM_FileArchive::ZIP::Writer again(".zip");
    EXPECT_FALSE(again.create(archive)) << "an existing archive is never replaced";
    EXPECT_EQ(tool("/usr/bin/unzip", {"-t", archive.string()}).status, 0);
}

TEST(ZipArchiveWriter, FlushingEveryHundredFilesKeepsEveryMemberOf250) {
    TempFolder folder;
    const fs::path archive = folder / "many.zip";
    AM_FileArchive::ZIP::Writer writer(".zip");
    ASSERT_TRUE(writer.create(archive));
    int flushes = 0;
    for (int i = 1; i <= 250; ++i) {
        const std::string content = "file " + std::to_string(i);
        ASSERT_TRUE(writer.addBytes("Presets/" + std::to_string(i) + ".h2p", {content.begin(), content.end()},
                                    false));
        if (i % 100 == 0) {
            ASSERT_TRUE(writer.flush());
            ++flushes;
        }
    }
    ASSERT_TRUE(writer.close());
    EXPECT_EQ(flushes, 2);
    EXPECT_EQ(tool("/usr/bin/unzip", {"-tq", archive.string()}).status, 0);
    AM_FileArchive::ZIP::Reader reader;
    ASSERT_TRUE(reader.open(archive, false, AM_FileArchive::keepAllEntries));
    ASSERT_EQ(reader.getEntries()->size(), 250u);
    EXPECT_EQ(text(reader.loadEntry("Presets/1.h2p")), "file 1");
    EXPECT_EQ(text(reader.loadEntry("Presets/150.h2p")), "file 150");
    EXPECT_EQ(text(reader.loadEntry("Presets/250.h2p")), "file 250");
}

TEST(ArchiveEntryNames, OnlyRelativeNamesThatStayInsideAreSafe) {
    struct Case {
        std::string name;
        bool safe;
    } cases[] = {
        {"Presets/a.h2p", true},
        {"Presets\\a.h2p", true},
        {"a/./b", true},
        {"..a/b..", true},
        {"", false},
        {"/etc/x", false},
        {"\\x", false},
        {"C:/x", false},
        {"c:x", false},
        {"a/../b", false},
        {"a\\..\\..\\b", false},
        {"..", false},
        {std::string("a\0b", 3), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AM_FileArchive::isSafeEntryName(c.name), c.safe) << c.name;
    EXPECT_TRUE(AM_FileArchive::sameEntryName("Presets\\a.h2p", "Presets//a.h2p/"));
    EXPECT_FALSE(AM_FileArchive::sameEntryName("Presets/A.h2p", "Presets/a.h2p"));
}

namespace {

// ---- What the user hands us: anything but a plain archive is refused before a byte is read

TEST(ArchiveReadingRefusals, AFifoNamedLikeAnArchiveIsRefusedAtOnceWithItsReason) {
    TempFolder folder;
    for (const char* name : {"Trap.zip", "Trap.ziv-soundset", "Trap.ziv-locale"}) {
        const FifoTrap trap(folder / name);
        const auto reader = AM_FileArchive::createReader(trap.path());
        ASSERT_NE(reader, nullptr) << name;
        bool opened = true;
        EXPECT_FALSE(trap.blocks([&] {
            opened = reader->open(trap.path(), false, AM_FileArchive::keepAllEntries);
        })) << name
            << " waited for a writer";
        EXPECT_FALSE(opened) << name;
        EXPECT_EQ(reader->getLastError(), "is not a plain file (a pipe, a device or a socket)") << name;
    }
    // A folder named like an archive is a folder, read as one; a manifest that is a FIFO is not read.
    fs::create_directories(folder / "Set");
    const FifoTrap manifest(folder / "Set/config.json");
    AM_FileArchive::DIR::Reader dir;
    bool opened = false;
    EXPECT_FALSE(
        manifest.blocks([&] { opened = dir.open(folder / "Set", false, AM_FileArchive::keepAllEntries); }));
    EXPECT_TRUE(opened);
    EXPECT_TRUE(dir.getEntries()->empty()) << "only folders and plain files are listed";
}

// The first bytes of a member without the rest: a member damaged past them still gives them, where the
// whole member is refused by its CRC.
TEST(ArchiveReadingRefusals, TheStartOfAMemberIsReadWithoutTheRest) {
    TempFolder folder;
    const fs::path archive = folder / "long.zip";
    python(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("stored.bin", b"head" + b"x" * (1 << 20))
    z.writestr("deflated.bin", b"head" + b"x" * (1 << 19), zipfile.ZIP_DEFLATED)
    z.writestr("short.bin", b"head")
)",
           {archive.string()});
    std::string bytes = readFileBytes(archive);
    bytes[bytes.find(std::string(1000, 'x')) + (1 << 19)] = 'y'; // the stored member's middle
    folder.write("long.zip", bytes);

    AM_FileArchive::ZIP::Reader reader;
    ASSERT_TRUE(reader.open(archive, false, AM_FileArchive::keepAllEntries));
    LogCapture log;
    EXPECT_FALSE(reader.loadEntry("stored.bin").has_value()) << "the whole member fails its CRC";
    const auto start = reader.loadEntryStart("stored.bin", 64);
    ASSERT_TRUE(start.has_value());
    EXPECT_EQ(std::string(start->begin(), start->end()), "head" + std::string(60, 'x'));
    const auto inflated = reader.loadEntryStart("deflated.bin", 6);
    ASSERT_TRUE(inflated.has_value());
    EXPECT_EQ(std::string(inflated->begin(), inflated->end()), "headxx");
    const auto whole = reader.loadEntryStart("short.bin", 64);
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(std::string(whole->begin(), whole->end()), "head");
    EXPECT_FALSE(reader.loadEntryStart("missing.bin", 64).has_value());
}

} // namespace
