/*
 * Builds the sound information of an NKS file from a preset's text. convert pulls the quoted
 * values out of the meta header with readMetaValue, unescapes the free texts, splits the tag lists
 * and asks the mapping for types and modes. The mapped words join the predefined ones, lose their
 * duplicates and are filtered by the catalogue's kind and version. Writing to the data starts only
 * after the input has been checked, so a refused input leaves it as it was.
 */
#include "presets/db/NKS_PresetConverter.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_TextUtils.h"
#include "presets/db/AM_TagCatalogue.h"
#include "presets/nks/NksChunks.h"

namespace {

std::vector<std::string> splitItems(const std::string& text, char delimiter, bool trimLineEnds) {
    return AM_STD::trimAll(AM_STD::split(text, delimiter, '\\', true), true, trimLineEnds);
}

// A carriage return becomes a line feed unless a line feed follows it, or an original line feed stands
// before it (so CR LF and LF CR stay one line end).
void normaliseLineEnds(std::string& text) {
    // Tells a line feed made here from one that was in the text: in CR CR the first becomes a line
    // feed, and without this flag the second would count as the tail of an LF CR pair and stay a
    // CR.
    bool previousWasProduced = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool beforeLineFeed = i + 1 < text.size() && text[i + 1] == '\n';
        const bool afterLineFeed = i > 0 && text[i - 1] == '\n' && !previousWasProduced;
        previousWasProduced = false;
        if (text[i] == '\r' && !beforeLineFeed && !afterLineFeed) {
            text[i] = '\n';
            previousWasProduced = true;
        }
    }
}

// Sorting first puts equal entries side by side, which std::unique needs; the result is in sorted
// order, not in the order of the mapping.
template <class List> void sortUnique(List& list) {
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
}

// A function-local static, so the reference stays valid after the call and its first construction
// is thread-safe.
const AM_Tags::Description& emptyCatalogue() {
    static const AM_Tags::Description catalogue;
    return catalogue;
}

} // namespace

// The key is matched as plain text, so callers pass it with its colon: "Categories:" does not
// match inside "CategoriesHidden:".
std::string readMetaValue(const std::string& key, const char* text, std::size_t length) {
    if (text == nullptr || key.empty()) return {};
    // The view ends at the first zero byte or at length, whichever comes first, so no later search
    // can leave the buffer.
    const std::string_view all(text, strnlen(text, length));
    std::size_t header = all.find("@meta");
    if (header == std::string_view::npos) header = all.find("@Meta");
    if (header == std::string_view::npos) return {};
    std::size_t at = all.find(key, header);
    if (at == std::string_view::npos) return {};
    at += key.size();
    while (at < all.size() && static_cast<signed char>(all[at]) <= 32)
        ++at;
    if (at >= all.size() || all[at] != '\'') return {};
    const std::size_t start = ++at;
    // A quote after a backslash belongs to the value: 'It\'s' ends at the last quote and is
    // returned with its backslash. For '' the byte before the closing quote is the opening one, so
    // the result is empty.
    for (; at < all.size(); ++at)
        if (all[at] == '\'' && all[at - 1] != '\\') return std::string(all.substr(start, at - start));
    return {};
}

void unescapeMetaText(std::string& text) {
    // Runs before the general pass, which keeps the pair "\r" as two characters and so would never
    // turn it into a line feed.
    for (std::size_t at = text.find("\\r"); at != std::string::npos; at = text.find("\\r", at + 1))
        text.replace(at, 2, 1, '\n');
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '\\') continue;
        // A backslash at the very end has nothing to escape: it stays as the character it is.
        if (at + 1 == text.size()) return;
        const char next = text[at + 1];
        // Either way the loop moves past the byte after the backslash. That byte is therefore
        // never taken for a new escape: two backslashes leave one, and \' leaves the quote.
        if (next == 't' || next == 'n' || next == 'r')
            ++at;
        else
            text.erase(at, 1);
    }
}

// Splits at commas, then each item at colons; parts after the second are ignored, and an item
// without a sub-category gets an empty one.
std::vector<NKS_CategoryPair> parseCategories(const std::string& text) {
    std::vector<NKS_CategoryPair> pairs;
    for (const auto& item : splitItems(text, ',', false)) {
        const auto parts = splitItems(item, ':', false);
        if (parts.empty()) continue;
        pairs.emplace_back(parts[0], parts.size() > 1 ? parts[1] : std::string());
    }
    return pairs;
}

// The input is taken by value because the preset's own bank is appended to its chain.
bool NKS_PresetConverter::convert(NKS_Data* data, const NKS_Mapping* mapping, ConvertInput input) {
    if (data == nullptr) {
        AM_STD::debugPrint("NKS_PresetConverter error, NKS_DATA pointer is NULL)");
        return false;
    }
    const AM_Tags::Description& catalogue = input.catalogue != nullptr ? *input.catalogue : emptyCatalogue();
    const int kind = catalogue.nksKindIsEffect ? 1 : 0;
    const int version = catalogue.nksVersionIs15 ? 1 : 0;
    const auto read = [&](const char* key) { return readMetaValue(key, input.text, input.textLength); };

    NKS_TypeList types = mapping != nullptr ? mapping->getPredefinedTypes() : NKS_TypeList();
    NKS_ModeList modes = mapping != nullptr ? mapping->getPredefinedModes() : NKS_ModeList();

    // Appended before the chain is checked below, so the preset's bank counts towards the limit;
    // with no entries given, it becomes the first one.
    if (const std::string bank = read("Bank:"); !bank.empty()) input.bankChain.push_back(bank);
    const std::string author = read("Author:");
    std::string comment = read("Description:");
    AM_STD::debugPrintf("description %s", comment.c_str());
    unescapeMetaText(comment);
    std::string usage = read("Usage:");
    AM_STD::debugPrintf("usage %s", usage.c_str());
    unescapeMetaText(usage);
    if (!comment.empty()) comment += "\n\n";
    comment += usage;
    normaliseLineEnds(comment);

    std::vector<NKS_CategoryPair> categories;
    if (const std::string text = read("Categories:"); !text.empty())
        categories = parseCategories(text);
    else
        AM_STD::debugPrint("ALERT! NKS Preset Without Categories");
    const std::vector<std::string> features = splitItems(read("Features:"), ',', true);
    const std::vector<std::string> characters = splitItems(read("Character:"), ',', true);

    if (mapping != nullptr) {
        for (const auto& pair : categories) {
            // Gets all features along with the pair, since some type mappings depend on whether
            // the preset is "Mono".
            const auto mapped = mapping->mapTypes(pair, features, characters, catalogue);
            types.insert(types.end(), mapped.begin(), mapped.end());
        }
        const auto appendModes = [&](const NKS_ModeList& mapped) {
            modes.insert(modes.end(), mapped.begin(), mapped.end());
        };
        for (const auto& feature : features)
            appendModes(mapping->mapFeatureModes(feature, categories, characters, catalogue));
        for (const auto& pair : categories)
            appendModes(mapping->mapCategoryModes(pair, features, characters, catalogue));
        for (const auto& character : characters)
            appendModes(mapping->mapCharacterModes(character, categories, characters, catalogue));
    }
    sortUnique(types);
    // Predefined words pass through this filter too, so a word the kind or version does not know
    // is dropped wherever it came from.
    std::erase_if(types,
                  [&](const NKS_TypePair& t) { return !isKnownNKSType(t.first, t.second, kind, version); });
    sortUnique(modes);
    std::erase_if(modes, [&](const std::string& mode) { return !isKnownNKSMode(mode, kind, version); });
    // Added after the filter, so a preset without categories, without a mapping or with only
    // unknown types still gets one type.
    if (types.empty()) types.emplace_back("Synth Misc", "");

    const bool validDevice = input.deviceType == "INST" || input.deviceType == "FX";
    // Must stay ahead of the first write to data, because a false return promises that nothing was
    // changed.
    if (input.name.empty() || input.vendor.empty() || !validDevice || input.bankChain.empty() ||
        input.bankChain.size() > NKS_Data::kMaxBankChain || input.bankChain.front().empty())
        return false;

    data->setSoundInfoString(&SoundInfoChunkProperty::name, input.name);
    data->setSoundInfoString(&SoundInfoChunkProperty::vendor, input.vendor);
    data->setSoundInfoString(&SoundInfoChunkProperty::deviceType, input.deviceType);
    for (const auto& entry : input.bankChain) {
        // The first empty entry ends the chain: {"A", "", "B"} writes only "A". The check above
        // makes sure that at least one entry is written.
        if (entry.empty()) break;
        data->addBankChainEntry(entry);
    }
    if (!author.empty()) data->setSoundInfoString(&SoundInfoChunkProperty::author, author);
    if (!comment.empty()) data->setSoundInfoString(&SoundInfoChunkProperty::comment, comment);
    for (const auto& [type, subType] : types) {
        if (subType.empty())
            data->addType(type);
        else
            data->addType(type, subType);
    }
    for (const auto& mode : modes)
        data->addMode(mode);
    // The state is the whole text up to textLength, including bytes after a zero byte, where
    // readMetaValue stops. A null text gives length 0.
    data->setPluginState(reinterpret_cast<const std::uint8_t*>(input.text),
                         input.text != nullptr ? input.textLength : 0);
    return true;
}
