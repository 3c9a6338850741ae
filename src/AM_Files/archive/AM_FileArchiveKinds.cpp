/*
 * Tells from a path which kind of archive it is and creates the matching reader or writer. One
 * extension table serves both directions: reading goes from extension to kind, writing from kind
 * to extension. Folders are recognised on disk, not by name, so they get a reader here but no
 * writer.
 */
#include "AM_Files/archive/AM_FileArchiveKinds.h"

#include <system_error>

#include "AM_Files/archive/AM_FileArchiveDirReader.h"
#include "AM_Files/archive/AM_FileArchiveManifest.h"
#include "AM_Files/archive/AM_FileArchiveZip.h"

namespace AM_FileArchive {
namespace {

namespace fs = std::filesystem;

struct ExtensionKind {
    const char* extension;
    ArchiveType type;
};

constexpr ExtensionKind kExtensions[] = {
    {kLocaleExtension, ArchiveType::Locale},
    {kSoundSetExtension, ArchiveType::SoundSet},
    {kZipExtension, ArchiveType::Zip},
};

} // namespace

ArchiveType getArchiveType(const fs::path& path) {
    std::error_code error;
    // Tested before the extension, so a folder named like an archive still counts as a folder. A
    // path that does not exist gives false without throwing and is then judged by its name.
    if (fs::is_directory(path, error)) return ArchiveType::Folder;
    const fs::path extension = path.extension();
    for (const ExtensionKind& kind : kExtensions)
        if (extension == kind.extension) return kind.type;
    return ArchiveType::None;
}

bool isUnpackedArchive(const fs::path& folder) {
    std::error_code error;
    return fs::exists(folder / kManifestName, error);
}

// The path only selects the reader's type and is not passed on, so the caller still has to open
// the reader. Null means the kind was not recognised.
std::unique_ptr<Reader> createReader(const fs::path& path) {
    switch (getArchiveType(path)) {
    case ArchiveType::Folder:
        return std::make_unique<DIR::Reader>();
    case ArchiveType::Zip:
    case ArchiveType::SoundSet:
    case ArchiveType::Locale:
        return std::make_unique<ZIP::Reader>();
    case ArchiveType::None:
        break;
    }
    return nullptr;
}

std::unique_ptr<Writer> createZipWriter(const fs::path& extension) {
    return std::make_unique<ZIP::Writer>(extension);
}

std::unique_ptr<Writer> createWriter(ArchiveType type) {
    for (const ExtensionKind& kind : kExtensions)
        if (kind.type == type) return createZipWriter(kind.extension);
    // Reached for Folder and None, which have no row in the table.
    return nullptr;
}

} // namespace AM_FileArchive
