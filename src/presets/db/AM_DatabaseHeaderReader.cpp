#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <map>
#include <stdexcept>
#include <string>
#include <system_error>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "platform/posix/FileAccess.h"
#include "presets/db/AM_DatabaseHeaderReader.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/files/AM_MetaParser.h"

namespace AM_Presets {
namespace {

// A preset larger than this is indexed without its header: no header is anywhere near this size.
constexpr std::uint64_t kMaxPresetBytes = 64u * 1024 * 1024;
// The first read of a preset: one page, which holds the whole header of any preset the plug-in writes.
constexpr std::size_t kHeaderReadBytes = 4096;
// The catalogue tags a preset's header usually gives: categories, features and characters.
constexpr std::size_t kUsualTags = 8;

// A free-text value of the header as the row keeps it: unescaped, at most kMaxHeaderTextBytes.
std::string headerText(std::string_view value) {
    std::string text = AM_Parser::unescapedFreeText(value.substr(0, 2 * kMaxHeaderTextBytes));
    if (text.size() <= kMaxHeaderTextBytes) return text;
    std::size_t end = kMaxHeaderTextBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

// Forgets what a header read gave, before the header is read again from more bytes.
void clearHeader(ScanRecord& record) {
    record.author.clear();
    record.description.clear();
    record.usage.clear();
    record.bank.clear();
    record.tags.clear();
}

bool hasAltName(const AM_Tags::TagGroup& group, const std::string& name) {
    return std::find(group.altNames.begin(), group.altNames.end(), name) != group.altNames.end();
}

// The group's tag named exactly `value`, by its name first, then by an alternative name (as findTagByName
// with compareExactly finds it), without a copy of the value for each of a scan's many tags.
const AM_Tags::Tag* tagNamedExactly(const AM_Tags::TagGroup& group, std::string_view value) {
    for (const auto& tag : group.tags)
        if (tag.name == value) return &tag;
    for (const auto& tag : group.tags)
        for (const auto& alt : tag.altNames)
            if (alt == value) return &tag;
    return nullptr;
}

// Fills one scan record from a preset's meta header, resolving the tags from the in-memory catalogue.
class PresetParseDelegate final : public AM_Parser::Delegate {
public:
    PresetParseDelegate(const AM_Tags::Description& catalogue, ScanRecord& record,
                        std::map<std::string, int>& droppedTags)
        : catalogue(catalogue), record(record), droppedTags(droppedTags) {}

    void onFavouritesCount(int) override {
        throw std::runtime_error("favourties can't be defined in presets");
    }

    void onCategory(std::string_view key) override {
        subGroup = nullptr;
        group = nullptr;
        keyType = key == "Author" ? 1 : key == "Usage" ? 2 : key == "Description" ? 3 : key == "Bank" ? 4 : 5;
        if (keyType != 5) return;
        group = findGroup(std::string(key), nullptr);
        if (group == nullptr)
            AM_STD::debugPrintf("error: tag-category %s not in definition file!\n", std::string(key).c_str());
    }

    void onSubCategory(std::string_view key, std::string_view subKey,
                       std::optional<std::string_view>) override {
        const AM_Tags::TagGroup* named = findGroup(std::string(key), nullptr);
        if (named == nullptr)
            AM_STD::debugPrintf("error: tag list has not tag-category with name %s requested by %s\n",
                                std::string(key).c_str(), std::string(subKey).c_str());
        else if (group != nullptr && named != group)
            throw std::runtime_error("error: tag list category set to different category");
        subGroup = findGroup(std::string(subKey), group);
    }

    void onValue(std::string_view key, std::string_view subKey, std::string_view value,
                 std::optional<std::string_view>, int) override {
        switch (keyType) {
        case 1:
            record.author = headerText(value);
            if (record.author == "[no Author]") {
                record.author.clear();
                AM_STD::debugPrint("[unknown] author name found.\n");
            }
            return;
        case 2:
            record.usage = headerText(value);
            return;
        case 3:
            record.description = headerText(value);
            return;
        case 4:
            record.bank = headerText(value);
            if (record.bank == "[no Bank]") {
                record.bank.clear();
                AM_STD::debugPrint("[no bank] bank name found.\n");
            }
            return;
        case 5:
            addTag(key, subKey, value);
            return;
        default:
            throw std::runtime_error("no tag type set");
        }
    }

    bool onEnd() override { return true; }
    bool valuesAreSubCategories() override { return false; }
    bool requiresHeader() override { return true; }
    void setDisplaysGroups(bool) override {}

private:
    // A group by name (else by alternative name) below `parent`, or a top-level group without parent.
    const AM_Tags::TagGroup* findGroup(const std::string& name, const AM_Tags::TagGroup* parent) const {
        const auto fits = [&](const AM_Tags::TagGroup& g) {
            return parent != nullptr ? g.parentID == parent->tagGroupID : !g.parentID;
        };
        for (const auto& g : catalogue.groups)
            if (fits(*g) && g->name == name) return g.get();
        for (const auto& g : catalogue.groups)
            if (fits(*g) && hasAltName(*g, name)) return g.get();
        return nullptr;
    }

    void addTag(std::string_view key, std::string_view subKey, std::string_view value) {
        const AM_Tags::TagGroup* target = subGroup != nullptr ? subGroup : group;
        if (target == nullptr) return;
        const AM_Tags::Tag* tag = tagNamedExactly(*target, value);
        if (tag == nullptr) {
            ++droppedTags[keyTextOf(key, subKey, value)];
            return;
        }
        if (std::find(record.tags.begin(), record.tags.end(), tag->tagID) != record.tags.end()) {
            AM_STD::debugPrintf(
                "Tag '%s' found twice in meta data of '%s/%s'. Will merge tags in database.\n",
                keyTextOf(key, subKey, value).c_str(), record.databaseFolder.c_str(),
                std::filesystem::path(record.file).filename().c_str());
            return;
        }
        // Room for a usual header's tags at once, instead of a growth at the first, second and fourth.
        if (record.tags.capacity() == 0) record.tags.reserve(kUsualTags);
        record.tags.push_back(tag->tagID);
    }

    // "key[:sub-key]:value": built only for a tag that is dropped or repeated, not for each of a scan's
    // hundreds of thousands of tags.
    static std::string keyTextOf(std::string_view key, std::string_view subKey, std::string_view value) {
        std::string keyText(key);
        if (!subKey.empty()) keyText.append(":").append(subKey);
        keyText.append(":").append(value);
        return keyText;
    }

    const AM_Tags::Description& catalogue;
    ScanRecord& record;
    std::map<std::string, int>& droppedTags;
    int keyType = 0; // 0 none, 1 Author, 2 Usage, 3 Description, 4 Bank, 5 a tag group
    const AM_Tags::TagGroup* group = nullptr;
    const AM_Tags::TagGroup* subGroup = nullptr;
};

} // namespace

bool readPresetHeader(const char* data, std::size_t size, const AM_Tags::Description& catalogue,
                      ScanRecord& record, std::map<std::string, int>& droppedTags) {
    const std::size_t start = AM_Parser::metaHeaderStart({data, size});
    PresetParseDelegate delegate(catalogue, record, droppedTags);
    bool closed = false;
    AM_Parser::parseMetaData(data + start, size - start, delegate, closed);
    return closed;
}

std::pair<double, double> DatabaseHeaderReader::read(ScanRecord& record,
                                                     std::map<std::string, int>& droppedTags, int folder,
                                                     bool timed) const {
    const auto now = [timed] {
        return timed ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
    };
    const auto start = now();
    auto loaded = start;
    std::map<std::string, int> dropped;
    try {
        // Read, never mapped: a file truncated while mapped would end the process with SIGBUS. Its start
        // first, into no buffer of its own: a header ends long before, and the rest is read only when
        // this one does not. As many bytes as the walk found, so that a short file takes one read; a
        // file that changed since is read again by the next scan, which finds its size or time changed.
        // Larger than any preset: refused as the whole file's read refuses it.
        if (record.byteSize > kMaxPresetBytes)
            throw std::system_error(EFBIG, std::generic_category(), record.file);
        std::array<std::uint8_t, kHeaderReadBytes> first;
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(first.size(), record.byteSize));
        const std::size_t got = platform::readFileStart(record.file, first.data(), wanted, folder);
        loaded = now();
        if (!readFromStart(first.data(), got, got < wanted || record.byteSize <= kHeaderReadBytes, record,
                           dropped)) {
            clearHeader(record);
            dropped.clear();
            const std::vector<std::uint8_t> bytes = platform::readWholeFile(record.file, kMaxPresetBytes);
            readPresetHeader(reinterpret_cast<const char*>(bytes.data()), bytes.size(), catalogue, record,
                             dropped);
        }
    } catch (const std::exception& e) {
        AM_STD::debugPrintf("ERROR: file not found during scan '%s' - %s\n", record.file.c_str(), e.what());
    }
    for (const auto& [key, count] : dropped)
        droppedTags[key] += count;
    const auto end = now();
    if (loaded == start) loaded = end;
    return {std::chrono::duration<double>(loaded - start).count(),
            std::chrono::duration<double>(end - loaded).count()};
}

bool DatabaseHeaderReader::readFromStart(const std::uint8_t* data, std::size_t size, bool whole,
                                         ScanRecord& record, std::map<std::string, int>& droppedTags) const {
    try {
        const bool closed =
            readPresetHeader(reinterpret_cast<const char*>(data), size, catalogue, record, droppedTags);
        return closed || whole;
    } catch (const std::runtime_error&) {
        // Refused within the start, but perhaps only for want of the bytes after it.
        if (whole) throw;
        return false;
    }
}

} // namespace AM_Presets
