#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "AM_Files/archive/AM_FileArchive.h"
#include "AM_Files/archive/AM_FileArchiveLog.h"

// The manifest "config.json" at an archive's root, and the install receipts written after a sound set was
// installed. [any thread] Not for the audio thread; those that take a path touch the disk.
//
// A reader keeps the manifest's values in its user data under the key's name: texts as std::string,
// "sub_product" as std::vector<std::string>, "min_product_version" packed (packVersion) as std::uint32_t,
// "revision" as int.
namespace AM_FileArchive {

constexpr char kManifestName[] = "config.json";
constexpr char kSoundSetType[] = "ziv-soundset";
constexpr char kLocaleType[] = "ziv-locale";
// A manifest larger than this is taken as malformed.
constexpr std::size_t kMaxManifestBytes = 1 << 20;
// A receipt larger than this is taken as malformed.
constexpr std::uint64_t kMaxReceiptBytes = 1 << 20;

namespace ManifestKey {
constexpr char kType[] = "type";
constexpr char kManufacturer[] = "manufacturer";
constexpr char kMainProduct[] = "main_product";
constexpr char kSubProduct[] = "sub_product";
constexpr char kMinProductVersion[] = "min_product_version";
constexpr char kTitle[] = "title";
constexpr char kAuthor[] = "author";
constexpr char kCopyright[] = "copyright";
constexpr char kDescription[] = "description";
constexpr char kRevision[] = "revision";
constexpr char kFactoryContent[] = "factory_content";
constexpr char kInstallNksContent[] = "install_nks_content";
constexpr char kLanguage[] = "language";
} // namespace ManifestKey

// A version "x", "x.x" or "x.x.x" as major * 65536 + (minor mod 256) * 256 + (patch mod 256); a trailing
// '.' adds no part. Nothing for no part or more than three; a part without leading digits or beyond the int
// range throws std::invalid_argument or std::out_of_range (the conversion of std::stoi).
std::optional<std::uint32_t> packVersion(std::string_view text);

// Reads manifest bytes into `values`, logging every missing or ill-typed key ("Error:"/"Warning:" lines
// naming `archivePath`). True when the manifest names a known type ("type" missing reads a sound set);
// otherwise the reason goes to `problem` when given ("is malformed - ...", "names the unknown type ...").
bool readManifest(const std::uint8_t* data, std::size_t size, const std::filesystem::path& archivePath,
                  AM_UserDataMixIn& values, std::string* problem = nullptr);

// The strict check of the verify task: one information or problem line per key into the report.
void verifyManifest(Reader& reader, VerifyReport& report);
// The same check of manifest bytes that were found.
void verifyManifestBytes(const std::uint8_t* data, std::size_t size, VerifyReport& report);

// A title made one legal file-name element, for receipts and backup folders: the characters
// " % * / : < = > ? \ |, control characters and zero bytes become blanks, blanks and dots at either end
// are dropped, and the text is cut to at most 200 bytes between characters; "Untitled" when nothing is left.
std::string titleFileName(std::string_view title);

// The receipt of `title` in the Receipts folder of the maker and product (created when missing); nothing
// when that folder cannot be found.
std::optional<std::filesystem::path> getReceiptPath(const std::string& maker, const std::string& product,
                                                    const std::string& title);
// The receipt as JSON; nothing when there is none, and nothing (with a log line) for one that is not a
// readable JSON object, so that a broken receipt never blocks a later install of the title.
std::optional<nlohmann::json> readInstallReceipt(const std::string& maker, const std::string& product,
                                                 const std::string& title);
// Receipt bytes as JSON; nothing (with a log line naming `where`) when they are no JSON object.
std::optional<nlohmann::json> parseInstallReceipt(const std::uint8_t* data, std::size_t size,
                                                  const std::filesystem::path& where);
// Writes the receipt (keys sorted, 4-space indent), replacing an older one in one step. `times` are the
// start and the end of the installation in seconds since 1970. False when the folder cannot be found or
// the file cannot be written.
bool writeInstallReceipt(const std::string& maker, const std::string& product, const std::string& subProduct,
                         std::uint32_t minProductVersion, const std::string& title, int revision,
                         std::pair<std::int64_t, std::int64_t> times);

} // namespace AM_FileArchive
