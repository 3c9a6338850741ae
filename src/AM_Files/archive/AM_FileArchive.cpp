/*
 * Gives archive members one notion of a name and holds the default ways a reader finds, loads and
 * extracts them. Names are split at '/' and '\' before they are compared, looked up or judged, so
 * that one member has one key however it is spelled. Extraction runs from extractEntry through
 * writeEntry to loadEntry, which a concrete reader supplies; lastError carries the reason of a
 * failure back up. resolveInside stands apart from the readers: it turns a member name into a path
 * on disk, judged by the links that exist at that moment.
 */
#include "AM_Files/archive/AM_FileArchive.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "AM_Files/archive/AM_FileArchiveLog.h"
#include "AM_Files/fs/AM_PathUtils.h"

namespace AM_FileArchive {
namespace {

namespace fs = std::filesystem;

bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

// The elements of a member name, '/' and '\' alike, empty ones left out.
std::vector<std::string_view> elementsOf(std::string_view name) {
    // The elements are views into the caller's text and must not outlive it.
    std::vector<std::string_view> elements;
    std::size_t start = 0;
    // The end of the name counts as a separator, hence "<=": "a//b" gives "a" at 1, nothing at 2
    // and "b" at 4.
    for (std::size_t at = 0; at <= name.size(); ++at) {
        if (at < name.size() && !isSeparator(name[at])) continue;
        if (at > start) elements.push_back(name.substr(start, at - start));
        start = at + 1;
    }
    return elements;
}

// Whether the name is already its elements joined with '/': no '\', no empty element.
bool isJoined(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.back() == '/') return name.empty();
    // Reading name[at + 1] stays in range: a '/' found here is not the last character, as the line
    // above has ruled that out.
    for (std::size_t at = 0; at < name.size(); ++at)
        if (name[at] == '\\' || (name[at] == '/' && name[at + 1] == '/')) return false;
    return true;
}

std::string joinedElements(std::string_view name) {
    // Most names are; splitting them would cost a vector per look-up.
    if (isJoined(name)) return std::string(name);
    std::string joined;
    for (const std::string_view element : elementsOf(name)) {
        if (!joined.empty()) joined += '/';
        joined += element;
    }
    return joined;
}

bool isDriveName(std::string_view element) {
    return element.size() >= 2 && element[1] == ':' &&
           ((element[0] >= 'A' && element[0] <= 'Z') || (element[0] >= 'a' && element[0] <= 'z'));
}

// Whether `path` lies strictly below `folder`; both canonical.
bool liesBelow(const fs::path& path, const fs::path& folder) {
    auto inPath = path.begin();
    for (const fs::path& element : folder) {
        if (element.empty()) continue; // the empty last element of a folder written with a trailing '/'
        if (inPath == path.end() || *inPath != element) return false;
        ++inPath;
    }
    return inPath != path.end() && !inPath->empty();
}

} // namespace

bool keepAllEntries(const fs::path&) {
    // A filter answers true for what is to be left out, so false keeps the member.
    return false;
}

bool isSafeEntryName(std::string_view name) {
    if (name.empty() || name.find('\0') != std::string_view::npos || isSeparator(name.front())) return false;
    const std::vector<std::string_view> elements = elementsOf(name);
    if (elements.empty() || isDriveName(elements.front())) return false;
    // Only a whole element ".." is refused; "a..b" is an ordinary name.
    return std::none_of(elements.begin(), elements.end(), [](std::string_view e) { return e == ".."; });
}

std::optional<fs::path> resolveInside(const fs::path& destination, std::string_view name) {
    if (isSafeEntryName(name)) {
        std::string relative(name);
        // A '\' is no separator to a POSIX path; without this "a\b" would become one file name
        // instead of two elements.
        std::replace(relative.begin(), relative.end(), '\\', '/');
        const fs::path candidate = destination / fs::path(relative);
        std::error_code error;
        // The destination may itself be reached through links, so both sides are resolved before
        // they are compared. The weak form accepts a tail that does not exist yet, as a new
        // member's target does not.
        const fs::path root = fs::weakly_canonical(destination, error);
        if (!error) {
            const fs::path resolved = fs::weakly_canonical(candidate, error);
            if (!error && liesBelow(resolved, root)) return candidate.lexically_normal();
        }
    }
    logDebug("ERROR: refused archive member '{}': its target would lie outside {}.", name, destination);
    return std::nullopt;
}

bool sameEntryName(std::string_view a, std::string_view b) {
    return elementsOf(a) == elementsOf(b);
}

const Entry* Reader::findEntry(std::string_view name) const {
    if (indexedEntries > entries.size()) {
        positions.clear();
        indexedEntries = 0;
    }
    positions.reserve(entries.size());
    // Only entries added since the last look-up are indexed: with 3 indexed and 5 listed,
    // positions 3 and 4 follow. emplace leaves a key that is present alone, which makes the first
    // entry of a name win.
    for (; indexedEntries < entries.size(); ++indexedEntries)
        positions.emplace(joinedElements(entries[indexedEntries].name), indexedEntries);
    const auto found = positions.find(joinedElements(name));
    return found == positions.end() ? nullptr : &entries[found->second];
}

bool Reader::extractEntry(std::string_view name, const fs::path& target) {
    std::error_code error;
    if (fs::exists(fs::symlink_status(target, error))) {
        lastError = formatMessage(Message::kDestinationExists, target);
        return false;
    }
    if (!fs::is_directory(target.parent_path(), error)) {
        lastError = formatMessage(Message::kDestinationParentMissing, target.parent_path());
        return false;
    }
    if (findEntry(name) == nullptr) {
        lastError = formatMessage(Message::kCouldNotReadEntry, name);
        return false;
    }
    // "x": the file is created here or not at all, so a file or link that appeared since the check above
    // is never written through.
    std::FILE* file = AM_STD::openFileUtf8(target.c_str(), "wbx");
    if (file == nullptr) {
        lastError = std::strerror(errno);
        logDebug("ERROR: Could not open file for writing at '{}' - {}", target, lastError);
        return false;
    }
    const bool written = writeEntry(name, file);
    // Closed even after a failed write, and its result counts: buffered bytes may reach the disk
    // only here, so a full disk can first show now.
    const bool closed = std::fclose(file) == 0;
    if (written && closed) return true;
    // After a failed write, writeEntry has set the reason already.
    if (written) lastError = std::strerror(errno);
    logDebug("ERROR: Could not write file at '{}' - {}", target, lastError);
    fs::remove(target, error); // our own half-written file
    return false;
}

bool Reader::writeEntry(std::string_view name, std::FILE* file) {
    const Loaded loaded = loadEntry(name);
    if (!loaded) {
        lastError = formatMessage(Message::kCouldNotReadEntry, name);
        return false;
    }
    const AM_FileView::Buffer::Impl* view = loaded->get();
    // A result without a view counts as zero bytes, and the test below then returns before the
    // null view is touched.
    const std::size_t size = view ? static_cast<std::size_t>(view->size()) : 0;
    if (size == 0 || std::fwrite(view->data(), 1, size, file) == size) return true;
    lastError = std::strerror(errno);
    return false;
}

std::optional<std::vector<std::uint8_t>> Reader::loadEntryStart(std::string_view name, std::size_t maxBytes) {
    const Loaded loaded = loadEntry(name);
    if (!loaded) return std::nullopt;
    const AM_FileView::Buffer::Impl* view = loaded->get();
    if (view == nullptr) return std::vector<std::uint8_t>();
    // The smaller of both sizes: 10 bytes with a limit of 4 give 4, 3 bytes with the same limit
    // give 3.
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(view->size(), maxBytes));
    return std::vector<std::uint8_t>(view->data(), view->data() + size);
}

std::optional<std::uint32_t> Reader::entryCrc(const Entry& entry) {
    if (entry.crcValid) return entry.crc32;
    return std::nullopt;
}

std::string Reader::getTitle() const {
    if (const auto title = getString("title")) return *title;
    // The name of "Set/" is "Set", as that of "Set".
    return (archivePath / "").parent_path().filename().string();
}

} // namespace AM_FileArchive
