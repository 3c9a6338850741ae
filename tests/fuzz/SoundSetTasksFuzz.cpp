#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "AM_Files/archive/AM_FileArchiveInstall.h"
#include "AM_Files/archive/AM_FileArchiveUnpack.h"
#include "AM_Files/soundset/AM_FileArchiveVerify.h"
#include "FuzzWorkFolder.h"

// A sound set as a user might drop one: verified rule by rule, its members judged by the install's name
// filter, then unpacked into a fresh folder. Nothing may throw past the tasks, and nothing may be written
// outside that folder.
namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path& work = fuzzWorkFolder("wendelgram-soundset-fuzz");
    const fs::path archive = work / "Set.ziv-soundset";
    const fs::path destination = work / "Set";
    fs::remove_all(destination);
    writeFuzzInput(archive, data, size);

    const auto progress = AM_FileArchive::makeSharedProgress();
    const auto verify = std::make_shared<AM_FileArchive::VerifyThreadContext>();
    verify->names = {"zivo", "Wendelgram", "Wendelgram", 0};
    verify->verifyOnly = 1;
    AM_FileArchive::verifyArchives({archive}, true, progress, verify);
    if (verify->reports.size() != 1 || verify->getState() != AM_FileArchive::TaskState::Ended) std::abort();

    if (const auto reader = AM_FileArchive::createReader(archive);
        reader && reader->open(archive, false, AM_FileArchive::keepAllEntries)) {
        for (const AM_FileArchive::Entry& entry : *reader->getEntries()) {
            AM_FileArchive::isIgnoredEntry(entry.name);
            AM_FileArchive::contentKey(entry.name);
        }
    }

    const auto unpack = std::make_shared<AM_FileArchive::PackThreadContext>();
    unpack->decision = static_cast<int>(AM_FileArchive::ConflictDecision::Skip);
    AM_FileArchive::unpackToFolder({archive}, std::nullopt, true, progress, unpack);
    if (unpack->getState() != AM_FileArchive::TaskState::Ended) std::abort();
    for (const fs::directory_entry& written : fs::directory_iterator(work))
        if (written.path() != archive && written.path() != destination) std::abort();
    return 0;
}
