/*
 * Reads an archive's JSON manifest into user data, checks it strictly for a verify report, and
 * keeps one JSON receipt per installed title. Reader::readConfig loads the bytes and hands them to
 * readManifest, where ManifestValues copies key after key and tolerates gaps. The verify path runs
 * ManifestCheck over the same kind of document but turns gaps and wrong types into report lines.
 * Both paths parse through one size-limited function, and exceptions from parsing or from
 * ill-typed list elements are caught at the entry points. Receipts are found by a file name
 * derived from the title, so writing and reading must derive it in the same way.
 */
#include "AM_Files/archive/AM_FileArchiveManifest.h"

#include <exception>
#include <stdexcept>
#include <vector>

#include "AM_Files/folders/AM_DataFolder.h"
#include "AM_Files/fs/AM_PathUtils.h"
#include "platform/posix/FileAccess.h"
#include "platform/posix/FileReplacement.h"

namespace AM_FileArchive {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// With ".json" added, a receipt's name is at most 205 bytes, below the 255-byte limit for one name
// that is common among file systems.
constexpr std::size_t kMaxTitleFileBytes = 200;
constexpr char kUntitled[] = "Untitled";

// The value under `key` of an object; null for a missing key and for a document that is no object.
const json* find(const json& document, const char* key) {
    // The test comes first because a document may be any JSON value, such as an array or a number.
    // The returned pointer points into the document and is good only while that lives unchanged. A
    // key whose value is JSON null is found, so callers treat it as ill-typed rather than missing.
    if (!document.is_object()) return nullptr;
    const auto found = document.find(key);
    return found == document.end() ? nullptr : &*found;
}

json parse(const std::uint8_t* data, std::size_t size) {
    // Exactly 1048576 bytes still pass. The exception takes the same way as a syntax error, so
    // callers report both as a malformed file.
    if (size > kMaxManifestBytes) throw std::length_error("larger than 1 MiB");
    return json::parse(data, data + size);
}

// Reads the manifest's keys one by one; each missing or ill-typed key is logged and skipped.
class ManifestValues {
public:
    ManifestValues(const json& document, const fs::path& archivePath, AM_UserDataMixIn& values)
        : document(document), archivePath(archivePath), values(values) {}

    // The order matters when reading breaks off: a sub_product list with a non-text element
    // throws, so manufacturer and main_product are already stored while the version, the title and
    // the keys after them are not.
    void readSoundSet() {
        readString(ManifestKey::kManufacturer);
        readString(ManifestKey::kMainProduct);
        readStringList(ManifestKey::kSubProduct);
        readVersion(ManifestKey::kMinProductVersion);
        for (const char* key :
             {ManifestKey::kTitle, ManifestKey::kAuthor, ManifestKey::kCopyright, ManifestKey::kDescription})
            readString(key);
        readInteger(ManifestKey::kRevision);
        readString(ManifestKey::kFactoryContent);
        readString(ManifestKey::kInstallNksContent);
    }

    void readLocale() {
        readString(ManifestKey::kLanguage);
        readInteger(ManifestKey::kRevision);
    }

private:
    void missed(const char* key) {
        logDebug("Warning: {} missed key '{}' in config file.", archivePath, key);
    }

    void readString(const char* key) {
        const json* value = find(document, key);
        if (value == nullptr) return missed(key);
        if (!value->is_string())
            return logDebug("Error: config file of {} key '{}' is not of type string.", archivePath, key);
        values.setUserData(key, value->get<std::string>());
    }

    // An element that is no text throws json's type error, which ends the reading.
    void readStringList(const char* key) {
        const json* value = find(document, key);
        if (value == nullptr) return missed(key);
        // A single text is stored as a list of one, so code that uses the value finds a vector
        // whichever form the manifest has.
        if (value->is_string())
            return values.setUserData(key, std::vector<std::string>{value->get<std::string>()});
        if (!value->is_array())
            return logDebug("Warning: wrong type of key '{}' in config file of archive {}.", key,
                            archivePath);
        std::vector<std::string> list;
        for (const json& element : *value)
            list.push_back(element.get<std::string>());
        values.setUserData(key, std::move(list));
    }

    void readVersion(const char* key) {
        const json* value = find(document, key);
        if (value == nullptr) return missed(key);
        if (!value->is_string())
            return logDebug("Error: key '{}' of config file '{}' is not of type string.", key, archivePath);
        const std::string text = value->get<std::string>();
        try {
            // Text without any part, or with more than three, leaves the key unset and writes no
            // log line. std::invalid_argument and std::out_of_range from std::stoi both derive
            // from std::logic_error; catching them here lets the remaining keys be read, where an
            // escaping exception would end the whole manifest.
            if (const auto packed = packVersion(text)) values.setUserData(key, *packed);
        } catch (const std::logic_error& error) {
            logDebug("Error: config file of {} key '{}' value '{}' creates exception: '{}'.", archivePath,
                     key, text, error.what());
        }
    }

    void readInteger(const char* key) {
        const json* value = find(document, key);
        if (value == nullptr) return missed(key);
        if (!value->is_number_integer())
            return logDebug("Error: config file of {} key '{}' is not of type integer.", archivePath, key);
        // The JSON parser stores a non-negative integer as unsigned and a negative one as signed,
        // so the value is fetched in the form it has before it becomes an int.
        values.setUserData(key, value->is_number_unsigned() ? static_cast<int>(value->get<std::uint64_t>())
                                                            : static_cast<int>(value->get<std::int64_t>()));
    }

    // References only: the document, the path and the user data must outlive this object, which
    // readManifest ensures by keeping it as a local beside the document.
    const json& document;
    const fs::path& archivePath;
    AM_UserDataMixIn& values;
};

// The verify task's checks, one report line per key.
class ManifestCheck {
public:
    ManifestCheck(const json& document, VerifyReport& report) : document(document), report(report) {}

    // The calls set the order of the report lines. A problem with one key does not stop the next
    // check; only an exception does, and verifyManifestBytes catches that.
    void run() {
        checkString(ManifestKey::kType, true);
        checkString(ManifestKey::kManufacturer, true);
        checkString(ManifestKey::kMainProduct, true);
        checkList(ManifestKey::kSubProduct);
        checkVersion(ManifestKey::kMinProductVersion);
        checkString(ManifestKey::kTitle, true);
        for (const char* key : {ManifestKey::kAuthor, ManifestKey::kCopyright, ManifestKey::kDescription})
            checkString(key, false);
        checkInteger(ManifestKey::kRevision);
    }

private:
    template <class... Args> void problem(std::string_view format, const Args&... args) {
        report.problems.push_back(formatMessage(format, args...));
    }
    template <class... Args> void information(std::string_view format, const Args&... args) {
        report.information.push_back(formatMessage(format, args...));
    }

    // `required` decides only how a missing key is reported: as a problem, or as information for
    // an optional one. A value of the wrong type is a problem in both cases.
    void checkString(const char* key, bool required) {
        const json* value = find(document, key);
        if (value == nullptr) {
            if (required) return problem("config: missing key '{}'.", key);
            return information("config: key '{}' not set.", key);
        }
        if (!value->is_string()) return problem("config: key '{}' is not of type string.", key);
        information("config: key '{}' has value '{}'.", key, value->get<std::string>());
    }

    void checkList(const char* key) {
        const json* value = find(document, key);
        if (value == nullptr) return problem("config: missing key '{}'.", key);
        if (value->is_string())
            return information("config: key '{}' has value '{}'.", key, value->get<std::string>());
        if (!value->is_array()) return problem("config: wrong type of key '{}'.", key);
        std::string joined;
        for (const json& element : *value) {
            // The format supplies the outer quotes, so only the inner ones are added here: "A" and
            // "B" join to A', 'B and are reported as ['A', 'B'].
            if (!joined.empty()) joined += "', '";
            joined += element.get<std::string>();
        }
        information("config: key '{}' has values: ['{}'].", key, joined);
    }

    // Walks the text once, counting the groups closed by a dot and the digits of the current
    // group. "1.2.3" ends with two closed groups and one digit and passes. "1..2" and ".5" fail at
    // a dot that follows no digit. This is stricter than packVersion, which accepts "1.2." because
    // a trailing dot adds no part there.
    void checkVersion(const char* key) {
        const json* value = find(document, key);
        if (value == nullptr) return problem("config: missing key '{}'.", key);
        if (!value->is_string()) return problem("config: key '{}' is not of type string.", key);
        const std::string text = value->get<std::string>();
        constexpr char kBadFormat[] =
            "config: key '{}' value '{}' has not the correct format of 'x', 'x.x' or 'x.x.x'";
        bool afterSeparator = true;
        int digits = 0;
        int closedGroups = 0;
        for (const char c : text) {
            if (c == '.') {
                if (afterSeparator) return problem(kBadFormat, key, text);
                ++closedGroups;
                afterSeparator = true;
                // Starting again for each group means that the count left after the loop belongs
                // to the last group alone.
                digits = 0;
            } else if (c >= '0' && c <= '9') {
                afterSeparator = false;
                ++digits;
            } else {
                return problem("config: key '{}' has invalid string value '{}'.", key, text);
            }
        }
        if (digits == 0 || closedGroups > 2) return problem(kBadFormat, key, text);
        information("config: key '{}' has value '{}'.", key, text);
    }

    void checkInteger(const char* key) {
        const json* value = find(document, key);
        if (value == nullptr) return problem("config: missing key '{}'.", key);
        if (!value->is_number_integer()) return problem("config: key '{}' is not of type integer.", key);
        // dump gives the number as JSON text, so the report shows it without narrowing it to int.
        information("config: key '{}' has value '{}'.", key, value->dump());
    }

    const json& document;
    VerifyReport& report;
};

// Cuts `text` to at most `limit` bytes without splitting a UTF-8 character.
std::string cutUtf8(std::string text, std::size_t limit) {
    if (text.size() <= limit) return text;
    // text[end] is the first byte to be dropped. While it is a continuation byte (10xxxxxx) the
    // cut lies inside a character, so it moves back to that character's lead byte, which is
    // dropped as well. A three-byte character at bytes 199 to 201 with a limit of 200 gives a cut
    // at 199.
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

} // namespace

// Splits at the dots, then converts each part. "1.2.3" becomes 65536 + 2 * 256 + 3 = 66051. Packed
// values compare in version order as long as minor and patch stay below 256; a minor of 256 is
// masked to 0.
std::optional<std::uint32_t> packVersion(std::string_view text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t dot = text.find('.'); dot != std::string_view::npos; dot = text.find('.', start)) {
        parts.emplace_back(text.substr(start, dot - start));
        start = dot + 1;
    }
    // After a trailing dot `start` equals the size, so no empty part is added. An empty part
    // before a dot, as in ".5", is kept and makes std::stoi throw.
    if (start < text.size()) parts.emplace_back(text.substr(start));
    if (parts.empty() || parts.size() > 3) return std::nullopt;
    std::uint32_t packed = static_cast<std::uint32_t>(std::stoi(parts[0])) * 65536u;
    if (parts.size() > 1) packed += (static_cast<std::uint32_t>(std::stoi(parts[1])) & 0xFFu) * 256u;
    if (parts.size() > 2) packed += static_cast<std::uint32_t>(std::stoi(parts[2])) & 0xFFu;
    return packed;
}

// An exception can come after some keys were stored, and those stay in `values`, so a false result
// does not mean that `values` is untouched.
bool readManifest(const std::uint8_t* data, std::size_t size, const fs::path& archivePath,
                  AM_UserDataMixIn& values, std::string* problem) {
    try {
        const json document = parse(data, size);
        ManifestValues reader(document, archivePath, values);
        const json* type = find(document, ManifestKey::kType);
        // A manifest without a usable type is still accepted and read as a sound set; the log line
        // is the only sign of it.
        if (type == nullptr || !type->is_string()) {
            logDebug("Error: config file of '{}' hasn't required key '{}'.", archivePath, ManifestKey::kType);
            reader.readSoundSet();
            return true;
        }
        const std::string kind = type->get<std::string>();
        if (kind == kSoundSetType) {
            reader.readSoundSet();
        } else if (kind == kLocaleType) {
            reader.readLocale();
        } else {
            if (problem != nullptr) *problem = formatMessage("names the unknown type '{}'", kind);
            return false;
        }
        return true;
    } catch (const std::exception& error) {
        logDebug("Error: config file malformed - {}", error.what());
        if (problem != nullptr) *problem = formatMessage("is malformed - {}", error.what());
        return false;
    }
}

bool Reader::readConfig() {
    // The name includes the root prefix, so a manifest below a common top folder is found too.
    const std::string name = rootPrefix + kManifestName;
    // Its declared size first: a manifest past the limit is never loaded.
    if (const Entry* entry = findEntry(name); entry != nullptr && entry->size > kMaxManifestBytes) {
        manifestProblem = formatMessage("is larger than {} bytes ({} bytes)", kMaxManifestBytes, entry->size);
        logDebug("Error: config file of '{}' {}.", archivePath, manifestProblem);
        return false;
    }
    const Loaded loaded = loadEntry(name);
    // Two levels are tested: whether the load gave a result, and whether that result holds a view.
    // On failure manifestProblem is left as it was, since no manifest text was there to judge.
    if (!loaded || !*loaded) return false;
    const AM_FileView::Buffer::Impl& view = **loaded;
    // The reader is itself the user data that receives the values, and `view` refers into
    // `loaded`, which therefore has to live until the call returns.
    return readManifest(view.data(), static_cast<std::size_t>(view.size()), archivePath, *this,
                        &manifestProblem);
}

void verifyManifestBytes(const std::uint8_t* data, std::size_t size, VerifyReport& report) {
    report.information.push_back(formatMessage("'{}' found.", kManifestName));
    json document;
    try {
        document = parse(data, size);
    } catch (const std::exception& error) {
        report.problems.push_back(formatMessage("config: file malformed: '{}'", error.what()));
        return;
    }
    // Separate from the parsing above: when a check throws halfway, for example on a number inside
    // the sub_product list, the lines gathered so far stay in the report and the malformed line
    // follows them.
    try {
        ManifestCheck(document, report).run();
    } catch (const std::exception& error) {
        report.problems.push_back(formatMessage("config: file malformed: '{}'", error.what()));
    }
}

void verifyManifest(Reader& reader, VerifyReport& report) {
    const Reader::Loaded loaded = reader.loadEntry(reader.getRootPrefix() + kManifestName);
    if (!loaded || !*loaded) {
        report.problems.push_back(formatMessage("config: file '{}' not found", kManifestName));
        return;
    }
    // The bytes belong to `loaded` and are used only during this call; the report receives its own
    // strings.
    verifyManifestBytes((*loaded)->data(), static_cast<std::size_t>((*loaded)->size()), report);
}

// Cleans, trims, cuts and trims again, in that order. " .My Set. " becomes "My Set", and a title
// of only blanks and dots becomes "Untitled".
std::string titleFileName(std::string_view title) {
    std::string name = AM_STD::replaceIllegalFileNameChars(title);
    // Control characters become blanks before the trimming, so a leading tab is removed as well.
    // Without the cast, bytes of multi-byte UTF-8 characters would be negative where char is
    // signed, and would be taken for control characters.
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    const std::size_t first = name.find_first_not_of(" .");
    if (first == std::string::npos) return kUntitled;
    name = name.substr(first, name.find_last_not_of(" .") - first + 1);
    name = cutUtf8(std::move(name), kMaxTitleFileBytes);
    // The cut can expose a blank or a dot that stood in the middle of the title, so the end is
    // trimmed a second time.
    const std::size_t last = name.find_last_not_of(" .");
    return last == std::string::npos ? kUntitled : name.substr(0, last + 1);
}

// The file name comes from the cleaned title, so titles that differ only in dropped or replaced
// characters, such as "My Set" and "My Set.", share one receipt.
std::optional<fs::path> getReceiptPath(const std::string& maker, const std::string& product,
                                       const std::string& title) {
    const auto folder =
        SFindDirectory(AM_FolderType::kReceipts, 1, maker, product, "", AM_LookupMode::kCreate);
    if (!folder) return std::nullopt;
    return *folder / (titleFileName(title) + ".json");
}

// Empty input is not valid JSON, so it ends in the catch block like any other malformed text.
// `where` serves the log lines only; no file is opened here.
std::optional<json> parseInstallReceipt(const std::uint8_t* data, std::size_t size, const fs::path& where) {
    try {
        json receipt = json::parse(data, data + size);
        if (receipt.is_object()) return receipt;
        logDebug("Error: install receipt {} is no JSON object; it is ignored.", where);
    } catch (const std::exception& error) {
        logDebug("Error: install receipt {} is malformed; it is ignored - {}", where, error.what());
    }
    return std::nullopt;
}

std::optional<json> readInstallReceipt(const std::string& maker, const std::string& product,
                                       const std::string& title) {
    const auto path = getReceiptPath(maker, product, title);
    // With an error code the file test does not throw. A title without a receipt is the normal
    // case before its first install, so it returns without a log line.
    std::error_code error;
    if (!path || !fs::is_regular_file(*path, error)) return std::nullopt;
    try {
        const std::vector<std::uint8_t> bytes = platform::readWholeFile(*path, kMaxReceiptBytes);
        return parseInstallReceipt(bytes.data(), bytes.size(), *path);
    } catch (const std::exception& failure) {
        logDebug("Error: install receipt {} could not be read; it is ignored - {}", *path, failure.what());
        return std::nullopt;
    }
}

bool writeInstallReceipt(const std::string& maker, const std::string& product, const std::string& subProduct,
                         std::uint32_t minProductVersion, const std::string& title, int revision,
                         std::pair<std::int64_t, std::int64_t> times) {
    // nlohmann::json makes an object of a list of pairs that each begin with a text. Its default
    // object type is sorted by key, so the order written here does not affect the file.
    const json receipt = {{"LastInstallDateFinished", times.second},
                          {"LastInstallDateStarted", times.first},
                          {ManifestKey::kMainProduct, product},
                          {ManifestKey::kManufacturer, maker},
                          {ManifestKey::kMinProductVersion, minProductVersion},
                          {ManifestKey::kRevision, revision},
                          {ManifestKey::kSubProduct, subProduct},
                          {ManifestKey::kTitle, title}};
    const auto path = getReceiptPath(maker, product, title);
    if (!path) return false;
    try {
        platform::FileReplacement file(*path);
        // A title that is not valid UTF-8 is written with replacement characters rather than refused.
        file.write(receipt.dump(4, ' ', false, json::error_handler_t::replace));
        // Comes after the whole text was written; an exception before this point leads to false
        // and a log line.
        file.commit();
        return true;
    } catch (const std::exception& error) {
        logDebug("Error: Could not write the install receipt {} - {}", *path, error.what());
        return false;
    }
}

} // namespace AM_FileArchive
