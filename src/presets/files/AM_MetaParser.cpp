/*
 * Walks a preset's meta text once, byte by byte, and reports what it finds to a Delegate. The mode
 * steers the walk: a colon ends a key and picks the mode for its value, quotes open and close the
 * value, commas separate list entries, and the end of a value returns to key mode. List words
 * gather in a token, while free text is cut out whole between its quotes. Values are passed as
 * views into the caller's buffer with their escapes intact, and MetaDelegate unescapes the ones it
 * stores.
 */
#include "presets/files/AM_MetaParser.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "AudioModulesFrame/base/AM_TextUtils.h"

namespace AM_Parser {

namespace {

constexpr std::string_view kCategories = "Categories";
constexpr std::string_view kCategoriesHidden = "CategoriesHidden";
constexpr std::string_view kFavourites = "Favourites";
constexpr std::string_view kFreeTextKeys[] = {"Author", "Description", "Usage", "Bank"};
// A count beyond this stops reading digits: no favourites list is that long, and the int must not overflow.
constexpr int kMaxFavouritesCount = 1000000;

enum class Mode { key, freeText, categoriesList, plainList, number };

// Bytes outside ASCII do not count, so they cannot start or end a token, but they stay in it when
// they stand between letters or digits.
bool isAsciiAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isLineEnd(char c) {
    return c == '\n' || c == '\r';
}

// The token being read: the span from its first to its last letter or digit, and after a "/" the span
// of the extra text in the same way. Positions are offsets into the buffer; -1 means none yet.
struct Token {
    // In " Big Pad / Soft " the text becomes "Big Pad" and the extra "Soft": blanks at the edges
    // never enter a span, inner ones do.
    long start = -1, end = -1;
    long split = -1;
    long extraStart = -1, extraEnd = -1;

    void reset() { *this = Token(); }
    void extend(long at) {
        if (split < 0) {
            if (start < 0) start = at;
            end = at + 1;
        } else {
            if (extraStart < 0) extraStart = at;
            extraEnd = at + 1;
        }
    }
    std::string_view text(const char* data) const {
        return start < 0 ? std::string_view()
                         : std::string_view(data + start, static_cast<std::size_t>(end - start));
    }
    std::optional<std::string_view> extra(const char* data) const {
        if (extraStart < 0) return std::nullopt;
        return std::string_view(data + extraStart, static_cast<std::size_t>(extraEnd - extraStart));
    }
};

// Serves a single run, as run() does not reset the state it leaves behind. It does not own the
// buffer, which must outlive it.
class Reader {
public:
    Reader(const char* data, std::size_t size, Delegate& delegate)
        : data(data), size(size), delegate(delegate) {}

    bool run();
    // Whether run() stopped at the "*/" that ends the header.
    bool closed() const { return headerClosed; }

private:
    // Only a quote next to a line end, or as the last byte, delimits a value. The inner quotes of
    // 'Rock 'n' Roll' on a line of its own are therefore plain text.
    bool quoteStandsAtLineEdge(std::size_t at) const {
        const bool afterLineEnd = at > 0 && isLineEnd(data[at - 1]);
        const bool beforeLineEnd = at + 1 < size && isLineEnd(data[at + 1]);
        return afterLineEnd || beforeLineEnd || at + 1 == size;
    }
    bool inList() const { return mode == Mode::categoriesList || mode == Mode::plainList; }

    std::size_t readNumber(std::size_t at);
    void takeKey();
    void takeSubKey();
    void reportEntry();
    void onQuote(std::size_t at);

    const char* data;
    std::size_t size;
    Delegate& delegate;

    int version = 0;
    Mode mode = Mode::key;
    std::string key; // a copy: "CategoriesHidden" is reported as "Categories"
    std::string subKey;
    Token token;
    bool valueOpen = false;
    long valueStart = -1;
    bool escaped = false;
    bool inComment = false;
    bool headerClosed = false;
};

bool Reader::run() {
    std::size_t at = 0;
    // The spelling of the header sets the version handed to onValue: 2 for "@meta", 3 for "@Meta",
    // 0 without a header. It is recognised only at the very first byte.
    if (size >= 7 && std::memcmp(data, "/*@meta", 7) == 0) version = 2;
    if (size >= 7 && std::memcmp(data, "/*@Meta", 7) == 0) version = 3;
    if (version != 0) at = 7;
    if (delegate.requiresHeader() && version == 0) return false;

    for (; at < size; ++at) {
        const char c = data[at];
        if (inComment) {
            if (c == '\n') inComment = false;
            continue;
        }
        // Tested ahead of the modes, so it ends the header even inside an open value, which is
        // then not reported. Without an opening header it makes the run fail, and onEnd is not
        // called.
        if (c == '*' && at + 1 < size && data[at + 1] == '/') {
            if (version == 0) return false;
            headerClosed = true;
            break;
        }
        if (mode == Mode::number) {
            at = readNumber(at);
            continue;
        }
        if (c == ':' && mode == Mode::key) {
            takeKey();
            continue;
        }
        if (c == ':' && mode == Mode::categoriesList) {
            takeSubKey();
            continue;
        }
        if (c == ',' && inList()) {
            reportEntry();
            continue;
        }
        if (mode == Mode::freeText && valueOpen && c == '\\' && !escaped) {
            escaped = true;
            continue;
        }
        if (c == '\'' && mode != Mode::key && !escaped && quoteStandsAtLineEdge(at)) {
            onQuote(at);
            continue;
        }
        escaped = false;
        // Free text is cut out by its start offset and needs no token, so slashes in it, as in a
        // web address, start no comment.
        if (mode == Mode::freeText) continue;
        if (c == '/') {
            // The test for at > 0 keeps a slash at offset 0 from matching the -1 that stands for
            // no split.
            if (token.split == static_cast<long>(at) - 1 && at > 0) {
                // "//": a comment, which also takes back the split its first slash marked.
                token.split = -1;
                inComment = true;
            } else if (token.split < 0) {
                token.split = static_cast<long>(at);
            }
            continue;
        }
        if (isAsciiAlnum(c)) token.extend(static_cast<long>(at));
    }
    delegate.onEnd();
    return true;
}

// Skips blanks and line feeds, reads the digits, reports the count and consumes the byte after them.
// Returns the position of the last byte consumed.
std::size_t Reader::readNumber(std::size_t at) {
    while (at < size && (data[at] == ' ' || data[at] == '\n'))
        ++at;
    int count = 0;
    while (at < size && data[at] >= '0' && data[at] <= '9') {
        // The cap is tested before multiplying, so the largest product is 9999999 and fits an int.
        // 12345678 stops at 1000000, and its remaining digits are still consumed.
        if (count < kMaxFavouritesCount) count = std::min(kMaxFavouritesCount, count * 10 + (data[at] - '0'));
        ++at;
    }
    delegate.onFavouritesCount(count);
    mode = Mode::key;
    token.reset();
    return at;
}

void Reader::takeKey() {
    const std::string_view text = token.text(data);
    // The text is a view into the buffer, not into the token, so it survives the reset.
    token.reset();
    // A name of one character or none is ignored and the reader stays in key mode.
    if (text.size() <= 1) return;
    key.assign(text);
    if (key == kCategoriesHidden) {
        delegate.setDisplaysGroups(false);
        key.assign(kCategories);
    }
    delegate.onCategory(key);
    // Keeps a sub-category of the previous key from being reported with the values of this one.
    subKey.clear();
    valueOpen = false;
    escaped = false;
    if (key == kCategories)
        mode = Mode::categoriesList;
    else if (key == kFavourites)
        mode = Mode::number;
    else
        mode = Mode::plainList;
    for (const auto freeTextKey : kFreeTextKeys)
        if (key == freeTextKey) mode = Mode::freeText;
}

void Reader::takeSubKey() {
    const std::string_view text = token.text(data);
    const auto extra = token.extra(data);
    // Repeated names are reported once: "Bass:Sub, Bass:Deep" gives one onSubCategory for Bass
    // unless reportEntry cleared the name in between.
    if (text.size() > 1 && text != subKey) {
        subKey.assign(text);
        delegate.onSubCategory(key, subKey, extra);
    }
    token.reset();
}

void Reader::reportEntry() {
    const std::string_view entry = token.text(data);
    const auto extra = token.extra(data);
    token.reset();
    if (entry.size() <= 1) return;
    // When the delegate treats values as sub-categories, an entry without a colon is its own:
    // "Bass, Pad" reports each as sub-category and value, and the name is cleared after each.
    // Otherwise "Bass:Sub, Deep" keeps both entries under Bass.
    const bool subCategories = mode == Mode::categoriesList && delegate.valuesAreSubCategories();
    if (subCategories && subKey.empty()) {
        subKey.assign(entry);
        delegate.onSubCategory(key, subKey, extra);
    }
    delegate.onValue(key, subKey, entry, extra, version);
    if (subCategories) subKey.clear();
}

void Reader::onQuote(std::size_t at) {
    if (!valueOpen) {
        valueOpen = true;
        valueStart = static_cast<long>(at) + 1;
        // Drops whatever stood between the colon and the opening quote, so it cannot leak into the
        // first entry.
        token.reset();
        return;
    }
    if (mode == Mode::freeText) {
        const auto length = static_cast<std::size_t>(static_cast<long>(at) - valueStart);
        if (length != 1)
            delegate.onValue(key, subKey, std::string_view(data + valueStart, length), std::nullopt, version);
    } else {
        // The last entry has no comma after it, so the closing quote reports it. This must happen
        // before the mode changes, as reportEntry looks at the mode.
        reportEntry();
    }
    valueOpen = false;
    mode = Mode::key;
    token.reset();
}

} // namespace

bool parseMetaData(const char* data, std::size_t size, Delegate& delegate) {
    // A null buffer counts as empty text: it fails if the delegate requires a header, else only
    // onEnd is called.
    if (data == nullptr) size = 0;
    return Reader(data, size, delegate).run();
}

bool parseMetaData(const char* data, std::size_t size, Delegate& delegate, bool& headerClosed) {
    if (data == nullptr) size = 0;
    Reader reader(data, size, delegate);
    const bool read = reader.run();
    // Set whether or not the run succeeded, so the caller's flag is never left stale.
    headerClosed = reader.closed();
    return read;
}

// The reader accepts a header only at its first byte, so this gives the offset to start from. For
// nothing but blanks it is the size, which substr still accepts.
std::size_t metaHeaderStart(std::string_view bytes) {
    const std::size_t start = bytes.find_first_not_of("\n\r \t");
    return start == std::string_view::npos ? bytes.size() : start;
}

std::string unescapedFreeText(std::string_view value) {
    return AM_STD::unescapeToString(value.data(), value.size());
}

// A key that occurs twice keeps its last value, and other keys are ignored. The strings are
// copies, so meta does not depend on the buffer.
void MetaDelegate::onValue(std::string_view key, std::string_view, std::string_view value,
                           std::optional<std::string_view>, int) {
    if (key == "Author")
        meta.author = unescapedFreeText(value);
    else if (key == "Usage")
        meta.usage = unescapedFreeText(value);
    else if (key == "Description")
        meta.description = unescapedFreeText(value);
    else if (key == "Bank")
        meta.bank = unescapedFreeText(value);
}

} // namespace AM_Parser
