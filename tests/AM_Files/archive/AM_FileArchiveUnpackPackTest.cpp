#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include "AM_Files/archive/AM_FileArchivePack.h"
#include "AM_Files/archive/AM_FileArchiveUnpack.h"
#include "support/LogCapture.h"
#include "support/SoundSetFixture.h"
#include "support/WriteFaults.h"

namespace {

namespace fs = std::filesystem;
using AM_FileArchive::ConflictDecision;

// Bytes that do not compress.
std::string noise(std::size_t size, int seed) {
    std::string bytes(size, '\0');
    std::uint32_t state = 2463534242u + static_cast<std::uint32_t>(seed);
    for (char& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<char>(state);
    }
    return bytes;
}

class ArchiveUnpackPack : public ::testing::Test, protected SoundSetFixture {
protected:
    // A context that answers every question with `answer` where the GUI would, counting the questions.
    std::shared_ptr<AM_FileArchive::PackThreadContext> context(const std::string& answer) {
        auto made = std::make_shared<AM_FileArchive::PackThreadContext>();
        made->decision = static_cast<int>(ConflictDecision::Ask);
        made->showDialog = [answer, this](const std::string& text, const std::string& second,
                                          const std::vector<std::string>& options) {
            questions.push_back(text);
            EXPECT_EQ(second, "What to do?");
            EXPECT_EQ(options, (std::vector<std::string>{"Replace", "Skip"}));
            return answer;
        };
        return made;
    }

    // Runs `task` as its thread would while this thread plays the GUI.
    template <class Task> bool runTask(AM_FileArchive::ThreadContext& task, Task&& body) {
        std::thread gui([&task] {
            while (task.getState() != AM_FileArchive::TaskState::Ended)
                if (!task.answerPendingQuestion()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        const bool result = body();
        gui.join();
        return result;
    }

    bool unpack(const std::vector<fs::path>& archives,
                const std::shared_ptr<AM_FileArchive::PackThreadContext>& ctx) {
        return runTask(*ctx, [&] {
            return AM_FileArchive::unpackToFolder(archives, std::nullopt, true, progress, ctx);
        });
    }

    bool pack(const std::vector<fs::path>& folders,
              const std::shared_ptr<AM_FileArchive::PackThreadContext>& ctx) {
        return runTask(*ctx, [&] {
            return AM_FileArchive::packFolders(AM_FileArchive::ArchiveType::SoundSet, folders, std::nullopt,
                                               true, progress, ctx);
        });
    }

    // The trash's listing by `gio`, or nothing when it is not installed.
    std::optional<std::string> gioTrashList() const {
        if (!fs::exists("/usr/bin/gio")) return std::nullopt;
        int status = -1;
        std::string listing = run("gio trash --list", &status);
        // Without the desktop's virtual file systems gio cannot read any trash.
        if (status != 0 && listing.find("Operation not supported") != std::string::npos) return std::nullopt;
        return listing;
    }

    std::shared_ptr<AM_FileArchive::SharedProgress> progress = AM_FileArchive::makeSharedProgress();
    std::vector<std::string> questions;
};

TEST_F(ArchiveUnpackPack, AnArchiveWithoutFolderEntriesUnpacksBesideItselfIntoTheFoldersItNeeds) {
    const fs::path set = work / "src";
    writeFile(set, "config.json", manifest("Set"));
    writeFile(set, "Presets/Wendelgram/Bank/Pad.h2p", "pad");
    writeFile(set, "Tunefiles/Just.tun", "tuning");
    const fs::path archive = work / "Set.ziv-soundset";
    zipFolder(set, archive, "-D");
    ASSERT_EQ(run("unzip -Z1 " + quoted(archive)).find("Presets/\n"), std::string::npos)
        << "no folder entries";

    const auto first = context("Skip");
    EXPECT_TRUE(unpack({archive}, first));
    EXPECT_EQ(readFileBytes(work / "Set/Presets/Wendelgram/Bank/Pad.h2p"), "pad");
    EXPECT_EQ(readFileBytes(work / "Set/config.json"), manifest("Set"));
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(progress->getMessage(), "soundset 'Set' unpacked (written 3, refused 0)");
    EXPECT_EQ(first->getState(), AM_FileArchive::TaskState::Ended);
}

TEST_F(ArchiveUnpackPack, UnpackingAgainAsksOnceSkipKeepsTheFoldersAndReplaceSendsThemToTheTrash) {
    const fs::path set = work / "src";
    writeFile(set, "config.json", manifest("Set"));
    writeFile(set, "Tunefiles/Just.tun", "tuning");
    std::vector<fs::path> archives;
    for (const char* name : {"A", "B", "C"}) {
        archives.push_back(work / (std::string(name) + ".ziv-soundset"));
        zipFolder(set, archives.back());
    }
    ASSERT_TRUE(unpack(archives, context("Skip")));
    for (const char* name : {"A", "B", "C"})
        writeFile(work / name, "mine.txt", "the user's own file");

    EXPECT_FALSE(unpack(archives, context("Skip")));
    EXPECT_EQ(questions.size(), 1u) << "one answer serves all three";
    EXPECT_EQ(progress->getMessage(), "0 of 3 soundsets unpacked (written 0, refused 0)");
    EXPECT_EQ(readFileBytes(work / "A/mine.txt"), "the user's own file");

    questions.clear();
    EXPECT_TRUE(unpack(archives, context("Replace")));
    EXPECT_EQ(questions,
              (std::vector<std::string>{"'" + (work / "A").string() + "' already exist in the location."}));
    for (const char* name : {"A", "B", "C"}) {
        EXPECT_FALSE(fs::exists(work / name / "mine.txt"));
        EXPECT_TRUE(fs::is_regular_file(work / name / "Tunefiles/Just.tun"));
    }
    int trashed = 0;
    for (const auto& entry : fs::directory_iterator(home.trash() / "files"))
        trashed += readFileBytes(entry.path() / "mine.txt") == "the user's own file";
    EXPECT_EQ(trashed, 3) << "the replaced folders wait in the trash";
    if (const auto listing = gioTrashList()) {
        EXPECT_NE(listing->find("trash:///A"), std::string::npos) << *listing;
    }
}

TEST_F(ArchiveUnpackPack, HostileMemberNamesAndUnreadableArchivesWriteNothingOutsideAndStillEndTheTask) {
    const fs::path hostile = work / "Hostile.zip";
    int status = -1;
    run("python3 -c \"import zipfile; z = zipfile.ZipFile('" + hostile.string() +
            "', 'w'); z.writestr('../escape.txt', 'x'); z.writestr('/abs.txt', 'x'); z.writestr('ok.txt', "
            "'fine'); "
            "z.close()\"",
        &status);
    ASSERT_EQ(status, 0);
    const fs::path garbage = writeFile(work.path, "Garbage.ziv-soundset", "not a zip");
    const fs::path none = writeFile(work.path, "notes.txt", "no archive");
    const auto ctx = context("Replace");
    EXPECT_FALSE(unpack({hostile, garbage, none}, ctx));
    EXPECT_FALSE(fs::exists(work / "escape.txt"));
    EXPECT_FALSE(fs::exists("/abs.txt"));
    EXPECT_EQ(readFileBytes(work / "Hostile/ok.txt"), "fine") << "the good members still unpack";
    EXPECT_EQ(ctx->getState(), AM_FileArchive::TaskState::Ended);
    EXPECT_TRUE(progress->isFinished());
    EXPECT_EQ(progress->getMessage(), "1 of 3 soundsets unpacked (written 1, refused 2)");

    const auto again = context("Replace");
    EXPECT_FALSE(unpack({hostile}, again));
    EXPECT_EQ(progress->getMessage(), "soundset 'Hostile' unpacked in part (written 1, refused 2)")
        << "refused members are never reported as a whole unpack";
    EXPECT_FALSE(unpack({garbage}, context("Replace")));
    EXPECT_EQ(progress->getMessage(), "unpacking 'Garbage' failed: the archive could not be read");
}

TEST_F(ArchiveUnpackPack, APackPassesUnzipLeavesOutDotPathsAndAsksOnceAboutAnExistingArchive) {
    const fs::path pads = work / "Pads";
    writeFile(pads, "config.json", manifest("Pads"));
    writeFile(pads, ".ziv-soundset-log.txt", "old log");
    writeFile(pads, "Presets/Wendelgram/.git/HEAD", "ref");
    writeFile(pads, "Presets/Wendelgram/Bank/.DS_Store", "finder");
    writeFile(pads, "Presets/Wendelgram/Bank/Empty.h2p", "");
    for (int i = 0; i < 250; ++i)
        writeFile(pads, "Presets/Wendelgram/Bank/P" + std::to_string(i) + ".h2p",
                  "preset " + std::to_string(i));

    ASSERT_TRUE(pack({pads.string() + "/"}, context("Skip")));
    const fs::path archive = work / "Pads.ziv-soundset";
    int status = -1;
    const std::string test = run("unzip -tq " + quoted(archive), &status);
    EXPECT_EQ(status, 0) << test;
    const std::string listing = run("unzip -Z1 " + quoted(archive));
    EXPECT_EQ(listing.find("/."), std::string::npos) << listing;
    EXPECT_EQ(listing.find(".ziv-soundset-log"), std::string::npos);
    EXPECT_NE(listing.find("Presets/Wendelgram/Bank/P249.h2p\n"), std::string::npos);
    EXPECT_NE(listing.find("Presets/Wendelgram/Bank/Empty.h2p\n"), std::string::npos)
        << "an empty file stays a file";
    EXPECT_EQ(run("unzip -p " + quoted(archive) + " Presets/Wendelgram/Bank/P123.h2p"), "preset 123");
    EXPECT_EQ(progress->getMessage(), "soundset 'Pads' packed (255 members)");

    const std::string before = readFileBytes(archive);
    EXPECT_FALSE(pack({pads}, context("Skip")));
    EXPECT_EQ(progress->getMessage(), "packing 'Pads' aborted");
    EXPECT_EQ(readFileBytes(archive), before);
    EXPECT_TRUE(pack({pads}, context("Replace")));
    EXPECT_EQ(questions.size(), 2u);
    EXPECT_TRUE(fs::is_regular_file(home.trash() / "files/Pads.ziv-soundset"))
        << "the old archive is in the trash";
    if (const auto trash = gioTrashList()) {
        EXPECT_NE(trash->find("Pads.ziv-soundset"), std::string::npos) << *trash;
    }
}

TEST_F(ArchiveUnpackPack, APackThatFailsRemovesItsPartialArchive) {
    const fs::path pads = work / "Pads";
    writeFile(pads, "config.json", manifest("Pads"));
    for (int i = 0; i < 150; ++i)
        writeFile(pads, "Presets/Wendelgram/Bank/P" + std::to_string(i) + ".h2p", noise(4096, i));
    // Writes past the limit fail as on a full disk.
    ::signal(SIGXFSZ, SIG_IGN);
    const struct rlimit limit { 32 * 1024, RLIM_INFINITY };
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    LogCapture log;
    const auto ctx = context("Skip");
    const bool result = pack({pads}, ctx);
    const struct rlimit unlimited { RLIM_INFINITY, RLIM_INFINITY };
    ::setrlimit(RLIMIT_FSIZE, &unlimited);
    EXPECT_FALSE(result);
    EXPECT_TRUE(log.contains("ERROR: pack failed, ")) << log.text();
    EXPECT_EQ(work.listing(), (std::vector<std::string>{"Pads"})) << "no archive is left behind";
    EXPECT_EQ(ctx->getState(), AM_FileArchive::TaskState::Ended);
}

// The kernel kills the unpacking process in the middle of a member's write (SIGXFSZ at the file-size limit,
// as a kill -9 would land there): every file under a name the library lists is whole; only a hidden
// temporary file may be cut.
TEST_F(ArchiveUnpackPack, AnUnpackKilledInTheMiddleOfAWriteLeavesNoCutFileUnderItsName) {
    const fs::path set = work / "src";
    writeFile(set, "config.json", manifest("Set"));
    writeFile(set, "Presets/Wendelgram/Bank/A.h2p", noise(1000, 1));
    writeFile(set, "Presets/Wendelgram/Bank/B.h2p", noise(6000, 2));
    writeFile(set, "Presets/Wendelgram/Bank/C.h2p", noise(10, 3));
    const fs::path archive = work / "Set.ziv-soundset";
    zipFolder(set, archive);
    ASSERT_TRUE(killedInAWriteBeyond(4096, [&] {
        AM_FileArchive::unpackToFolder({archive}, std::nullopt, true, progress, context("Skip"));
    })) << "the unpack was not killed";
    int listed = 0;
    for (const auto& entry : fs::recursive_directory_iterator(work / "Set")) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || name.starts_with('.')) continue;
        ++listed;
        const std::string written = readFileBytes(entry.path());
        const std::string member = readFileBytes(set / entry.path().lexically_relative(work / "Set"));
        EXPECT_TRUE(written == member)
            << entry.path() << ": " << written.size() << " of " << member.size() << " bytes";
    }
    EXPECT_GE(listed, 1) << "the unpack was killed before it wrote anything";
}

TEST_F(ArchiveUnpackPack, StopLeavesAnExistingFolderAndEndsTheTaskAndTheArchiveBeingReadIsNeverReplaced) {
    const fs::path set = work / "src";
    writeFile(set, "config.json", manifest("Set"));
    writeFile(set, "Tunefiles/Just.tun", "tuning");
    const fs::path first = work / "A.ziv-soundset";
    const fs::path second = work / "B.ziv-soundset";
    zipFolder(set, first);
    zipFolder(set, second);
    writeFile(work / "A", "mine.txt", "the user's own file");
    const fs::path self = work / "inner/.ziv-soundset";
    fs::create_directories(self.parent_path());
    zipFolder(set, self);
    const std::string selfBytes = readFileBytes(self);

    struct Case {
        const char* name;
        std::vector<fs::path> archives;
        ConflictDecision decision;
    } cases[] = {
        {"the context's own decision, Stop", {first, second}, ConflictDecision::Stop},
        {"an archive whose folder name is its own name", {self}, ConflictDecision::Replace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto ctx = std::make_shared<AM_FileArchive::PackThreadContext>();
        EXPECT_EQ(ctx->decision, static_cast<int>(ConflictDecision::Stop)) << "the context starts with Stop";
        ctx->decision = static_cast<int>(c.decision);
        EXPECT_FALSE(unpack(c.archives, ctx));
        EXPECT_TRUE(questions.empty());
        EXPECT_EQ(readFileBytes(work / "A/mine.txt"), "the user's own file");
        EXPECT_FALSE(fs::exists(work / "A/Tunefiles")) << "nothing unpacked into the user's folder";
        EXPECT_FALSE(fs::exists(work / "B")) << "Stop ends the task";
        EXPECT_EQ(readFileBytes(self), selfBytes) << "the archive being read stays";
        EXPECT_FALSE(fs::exists(home.trash() / "files") && !fs::is_empty(home.trash() / "files"));
        EXPECT_TRUE(progress->getMessage().starts_with(
            c.archives.size() == 1 ? "unpacking '.ziv-soundset' aborted" : "0 of 2 soundsets unpacked"))
            << progress->getMessage();
    }
}

} // namespace
