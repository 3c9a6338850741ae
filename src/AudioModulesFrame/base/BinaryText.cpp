#include "AudioModulesFrame/base/BinaryText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cstring>
#include <numeric>
#include <unordered_map>
#include <vector>

#include "AudioModulesFrame/base/AM_Debug.h"

namespace {

constexpr int kWordTableSize = 10;
constexpr int kByteTableSize = 26;
constexpr int kLineLength = 64;
constexpr int kMaxCountDigits = 15;
constexpr int kMaxEntryNibbles = 16;
constexpr int kWordNibbles = 8;
constexpr int kByteNibbles = 2;

// "?", ten words of eight letters and ":", 26 bytes of two letters with ":" between them and "!" after.
constexpr std::size_t kTablesLength = 1 + kWordTableSize * (kWordNibbles + 1) + kByteTableSize * 3;
// "=" and the longest int32 in decimal, "-2147483648".
constexpr std::size_t kChecksumLength = 12;

// Four bytes packed in the order they stand in the data, the first in the highest bits.
using Word = std::uint32_t;

Word readWord(const std::uint8_t* bytes) {
    return Word(bytes[0]) << 24 | Word(bytes[1]) << 16 | Word(bytes[2]) << 8 | Word(bytes[3]);
}

std::uint8_t byteOfWord(Word word, int index) {
    return std::uint8_t(word >> (24 - 8 * index));
}

bool isUniformWord(Word word) {
    return word == (word & 0xff) * 0x01010101u;
}

// The character's code as the text's readers compare it: bytes from 0x80 count as negative.
int code(char c) {
    return static_cast<signed char>(c);
}

bool isBinaryTextBlank(char c) {
    return code(c) <= ' ';
}
bool isNibbleLetter(char c) {
    return c >= 'a' && c <= 'p';
}
bool isBinaryTextDigit(char c) {
    return c >= '0' && c <= '9';
}

// ---------------------------------------------------------------------------------------------- encoding

struct WordEntry {
    Word value = 0;
    std::uint32_t count = 0;
};

// The table's words in descending count; unfilled entries hold the word 0 with count 0.
using WordTable = std::array<WordEntry, kWordTableSize>;

// The letter index of each byte value in the byte table, -1 for bytes written as two nibble letters.
using ByteLetters = std::array<int, 256>;

// Puts `entry` above the first entry with a strictly smaller count, so among equal counts the word met
// first stays above; the last entry falls off.
void insertByCount(WordTable& table, const WordEntry& entry) {
    const auto place =
        std::find_if(table.begin(), table.end(), [&](const WordEntry& e) { return entry.count > e.count; });
    if (place == table.end()) return;
    std::move_backward(place, table.end() - 1, table.end());
    *place = entry;
}

// The ten most frequent aligned words, leaving out words of four equal bytes.
WordTable findFrequentWords(const std::uint8_t* data, std::int32_t n) {
    std::unordered_map<Word, std::uint32_t> counts;
    std::vector<Word> firstSeenOrder;
    for (std::int32_t offset = 0; offset + 4 <= n; offset += 4) {
        const Word word = readWord(data + offset);
        if (isUniformWord(word)) continue;
        const auto [slot, isNew] = counts.try_emplace(word, 0);
        if (isNew) firstSeenOrder.push_back(word);
        ++slot->second;
    }
    WordTable table{};
    for (const Word word : firstSeenOrder)
        insertByCount(table, {word, counts[word]});
    return table;
}

// Ranks the byte values by how many runs of them the byte tokens still have to write once the table words
// take their share, and gives letters to the first 26. The counts are unsigned on purpose: a word that
// claims more runs than a byte has wraps its count round, which ranks that byte first; stored texts were
// written that way.
ByteLetters chooseByteLetters(const std::uint8_t* data, std::int32_t n, const WordTable& words,
                              std::array<std::uint8_t, kByteTableSize>& tableBytes) {
    std::array<std::uint32_t, 256> runs{};
    for (std::int32_t i = 0; i < n; ++i)
        if (i == 0 || data[i] != data[i - 1]) ++runs[data[i]];
    for (const WordEntry& entry : words)
        for (int i = 0; i < 4; ++i)
            if (i == 0 || byteOfWord(entry.value, i) != byteOfWord(entry.value, i - 1))
                runs[byteOfWord(entry.value, i)] -= entry.count;

    std::array<std::uint8_t, 256> order;
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return runs[a] > runs[b]; });

    ByteLetters letters;
    letters.fill(-1);
    for (int i = 0; i < kByteTableSize; ++i) {
        tableBytes[i] = order[i];
        letters[order[i]] = i;
    }
    return letters;
}

// Writes characters, breaking the line after every 64th character and summing the codes for the checksum.
class TextWriter {
public:
    explicit TextWriter(char* out) : out(out) {}

    void put(char c) {
        out[length++] = c;
        sum += std::uint8_t(c);
        if (++column == kLineLength) {
            out[length++] = '\n';
            column = 0;
        }
    }

    void putText(const char* begin, const char* end) {
        for (const char* c = begin; c != end; ++c)
            put(*c);
    }

    void putByteLetters(std::uint8_t byte) {
        put(char('a' + (byte >> 4)));
        put(char('a' + (byte & 0xf)));
    }

    template <class Number> void putNumber(Number value) {
        char digits[24];
        const auto result = std::to_chars(digits, digits + sizeof digits, value);
        putText(digits, result.ptr);
    }

    // The sum of every character written so far, wrapped to a signed 32-bit number.
    std::int32_t checksum() const { return static_cast<std::int32_t>(sum); }
    std::int32_t size() const { return static_cast<std::int32_t>(length); }

private:
    char* out;
    std::size_t length = 0;
    int column = 0;
    std::uint32_t sum = 0;
};

void writeTables(TextWriter& writer, const WordTable& words,
                 const std::array<std::uint8_t, kByteTableSize>& tableBytes) {
    writer.put('?');
    for (const WordEntry& entry : words) {
        for (int i = 0; i < 4; ++i)
            writer.putByteLetters(byteOfWord(entry.value, i));
        writer.put(':');
    }
    for (int i = 0; i < kByteTableSize; ++i) {
        if (i > 0) writer.put(':');
        writer.putByteLetters(tableBytes[i]);
    }
    writer.put('!');
}

// Writes the data tokens: table words (only when the length is a multiple of 4), repeated words as a
// count of extra copies, and bytes as table letters or nibble letters with a count of extra repeats.
class DataWriter {
public:
    DataWriter(TextWriter& writer, const WordTable& words, const ByteLetters& letters)
        : writer(writer), words(words), letters(letters) {}

    void write(const std::uint8_t* data, std::int32_t n) {
        const bool wordsAllowed = n % 4 == 0;
        std::int32_t position = 0;
        while (position < n) {
            const int wordIndex =
                wordsAllowed && position + 4 <= n ? findWord(readWord(data + position)) : -1;
            if (wordIndex >= 0)
                position = writeWordRun(data, n, position, wordIndex);
            else
                writeByte(data[position++]);
        }
        flushRepeats();
    }

private:
    int findWord(Word word) const {
        for (int i = 0; i < kWordTableSize; ++i)
            if (words[i].value == word) return i;
        return -1;
    }

    // Returns the position after the last directly following copy of the word.
    std::int32_t writeWordRun(const std::uint8_t* data, std::int32_t n, std::int32_t position,
                              int wordIndex) {
        flushRepeats();
        writer.put(char('q' + wordIndex));
        const Word word = words[wordIndex].value;
        std::int32_t copies = 0;
        for (position += 4; position + 4 <= n && readWord(data + position) == word; position += 4)
            ++copies;
        if (copies > 0) writer.putNumber(copies);
        currentByte = -1;
        return position;
    }

    void writeByte(std::uint8_t byte) {
        if (byte == currentByte) {
            ++pendingRepeats;
            return;
        }
        flushRepeats();
        currentByte = byte;
        if (letters[byte] >= 0)
            writer.put(char('A' + letters[byte]));
        else
            writer.putByteLetters(byte);
    }

    void flushRepeats() {
        if (pendingRepeats > 0) writer.putNumber(pendingRepeats);
        pendingRepeats = 0;
    }

    TextWriter& writer;
    const WordTable& words;
    const ByteLetters& letters;
    int currentByte = -1;
    std::int32_t pendingRepeats = 0;
};

// ---------------------------------------------------------------------------------------------- decoding

// Steps over blanks and line feeds, never past the terminating zero.
const char* skipBinaryTextBlanks(const char* p) {
    while (*p != 0 && isBinaryTextBlank(*p))
        ++p;
    return p;
}

// Returns the first "=" after `start`, or null when the text ends before one; `sum` receives the codes of
// the non-blank characters from `start` up to it.
const char* findChecksumMark(const char* start, std::uint32_t& sum) {
    sum = 0;
    for (const char* p = start; *p != 0; ++p) {
        if (*p == '=') return p;
        if (!isBinaryTextBlank(*p)) sum += std::uint32_t(code(*p));
    }
    return nullptr;
}

// Compares the sum, written in decimal, with the non-blank characters after the mark.
bool checksumMatches(const char* mark, std::uint32_t sum) {
    const auto value = static_cast<std::int32_t>(sum);
    char expected[16];
    const char* expectedEnd = std::to_chars(expected, expected + sizeof expected, value).ptr;
    const char* p = mark + 1;
    for (const char* e = expected; e != expectedEnd; ++e, ++p) {
        p = skipBinaryTextBlanks(p);
        if (*p != *e) {
            AM_STD::debugPrintf("Checksum mismatch: %d\n", static_cast<int>(value));
            return false;
        }
    }
    return true;
}

struct Tables {
    std::array<Word, kWordTableSize> words{};
    std::array<std::uint8_t, kByteTableSize> bytes{};
    int wordCount = 0;
    int byteCount = 0;
};

// Stores one table entry read as `nibbles` nibble letters; entries of other lengths than a word's or a
// byte's are dropped.
bool storeEntry(Tables& tables, std::uint64_t value, int nibbles) {
    if (nibbles == kWordNibbles) {
        if (tables.wordCount == kWordTableSize) {
            AM_STD::debugPrintf("more than 10 reference longs!\n");
            return false;
        }
        tables.words[tables.wordCount++] = static_cast<Word>(value);
    } else if (nibbles == kByteNibbles) {
        if (tables.byteCount == kByteTableSize) {
            AM_STD::debugPrintf("more than 26 reference bytes!\n");
            return false;
        }
        tables.bytes[tables.byteCount++] = static_cast<std::uint8_t>(value);
    }
    return true;
}

// Reads the tables from after the "?" up to the "!" and returns the position after it, or null.
const char* readTables(const char* p, Tables& tables) {
    std::uint64_t value = 0;
    int nibbles = 0;
    for (;; ++p) {
        const char c = *p;
        if (c == 0) {
            AM_STD::debugPrintf("reached EOF too early!\n");
            return nullptr;
        }
        if (isNibbleLetter(c)) {
            if (++nibbles == kMaxEntryNibbles) return nullptr;
            value = value << 4 | std::uint64_t(c - 'a');
            continue;
        }
        if (isBinaryTextBlank(c) || code(c) >= 'a') continue;
        if (!storeEntry(tables, value, nibbles)) return nullptr;
        value = 0;
        nibbles = 0;
        if (c == '!') return p + 1;
    }
}

// Expands the data tokens between the tables and the checksum mark into the output. Every read stops at
// the mark at the latest: it is neither blank, digit nor letter.
class DataReader {
public:
    DataReader(const Tables& tables, std::uint8_t* out, std::int32_t capacity, const char* start,
               const char* mark)
        : tables(tables), out(out), capacity(std::max<std::int32_t>(capacity, 0)), start(start), mark(mark) {}

    bool read(const char* p) {
        if (p >= mark) return true;
        char c = next(p);
        for (;;) {
            if (c == '=') {
                AM_STD::debugPrintf("EEEK! - We've read '?' at %d of %d/n", offset(p - 1), offset(mark));
                return true;
            }
            if (isIgnored(c)) {
                c = next(p);
                continue;
            }
            if (produced >= capacity) {
                reportOverflow(p - 1);
                return false;
            }
            if (code(c) < 'A') {
                AM_STD::debugPrintf("BUG! - Number identifier omitted by previous action/n");
                return false;
            }
            if (!readToken(c, p)) return false;
        }
    }

private:
    static bool isIgnored(char c) { return (c > 'Z' && c < 'a') || code(c) > 'z'; }

    // The next non-blank character; `p` moves past it.
    static char next(const char*& p) {
        p = skipBinaryTextBlanks(p);
        return *p == 0 ? 0 : *p++;
    }

    int offset(const char* p) const { return static_cast<int>(p - start); }

    void reportOverflow(const char* token) const {
        AM_STD::debugPrintf("BUG! - bytesExpanded > maxBytes %d : %d at %d of %d/n",
                            static_cast<int>(produced), static_cast<int>(capacity), offset(token),
                            offset(mark));
    }

    // Reads the token that begins with `c` and its count, writes its bytes and leaves in `c` the character
    // that ended the count, which is the next token's first character.
    bool readToken(char& c, const char*& p) {
        const char* token = p - 1;
        std::array<std::uint8_t, 4> unit{};
        int unitSize = 1;
        if (c >= 'A' && c <= 'Z') {
            unit[0] = tables.bytes[c - 'A'];
        } else if (isNibbleLetter(c)) {
            const char low = next(p);
            if (!isNibbleLetter(low)) return false;
            unit[0] = std::uint8_t((c - 'a') << 4 | (low - 'a'));
        } else {
            const Word word = tables.words[c - 'q'];
            for (int i = 0; i < 4; ++i)
                unit[i] = byteOfWord(word, i);
            unitSize = 4;
        }
        std::int64_t copies = 0;
        if (!readCount(c, p, copies)) return false;
        return emit(unit, unitSize, copies, token);
    }

    // Reads the decimal count of extra copies after a token; no digits mean one copy.
    static bool readCount(char& c, const char*& p, std::int64_t& copies) {
        std::int64_t extra = 0;
        int digits = 0;
        for (c = next(p); isBinaryTextDigit(c); c = next(p)) {
            if (++digits > kMaxCountDigits) return false;
            extra = extra * 10 + (c - '0');
        }
        copies = extra + 1;
        return true;
    }

    bool emit(const std::array<std::uint8_t, 4>& unit, int unitSize, std::int64_t copies, const char* token) {
        const std::int64_t total = copies * unitSize;
        if (total > capacity - produced) {
            reportOverflow(token);
            return false;
        }
        if (out != nullptr) fill(out + produced, unit, unitSize, copies);
        produced += total;
        return true;
    }

    static void fill(std::uint8_t* target, const std::array<std::uint8_t, 4>& unit, int unitSize,
                     std::int64_t copies) {
        if (unitSize == 1) {
            std::memset(target, unit[0], static_cast<std::size_t>(copies));
            return;
        }
        for (std::int64_t i = 0; i < copies; ++i, target += unitSize)
            std::memcpy(target, unit.data(), static_cast<std::size_t>(unitSize));
    }

    const Tables& tables;
    std::uint8_t* out;
    std::int64_t capacity;
    std::int64_t produced = 0;
    const char* start;
    const char* mark;
};

} // namespace

std::size_t binaryTextMaxLength(std::int32_t n) {
    const std::size_t characters =
        2 * static_cast<std::size_t>(std::max<std::int32_t>(n, 0)) + kTablesLength + kChecksumLength;
    return characters + characters / kLineLength;
}

std::int32_t encodeBinaryText(char* out, const std::uint8_t* data, std::int32_t n) {
    AM_ASSERT(n >= 0 && binaryTextMaxLength(n) <= std::size_t(INT32_MAX),
              "binary text input size out of range");
    const WordTable words = findFrequentWords(data, n);
    std::array<std::uint8_t, kByteTableSize> tableBytes;
    const ByteLetters letters = chooseByteLetters(data, n, words, tableBytes);

    TextWriter writer(out);
    writeTables(writer, words, tableBytes);
    DataWriter(writer, words, letters).write(data, n);
    const std::int32_t checksum = writer.checksum();
    writer.put('=');
    writer.putNumber(checksum);
    return writer.size();
}

bool decodeBinaryText(std::uint8_t* out, const char* text, std::int32_t capacity) {
    const char* start = std::strchr(text, '?');
    if (start == nullptr) return false;
    std::uint32_t sum = 0;
    const char* mark = findChecksumMark(start, sum);
    if (mark == nullptr || !checksumMatches(mark, sum)) return false;
    Tables tables;
    const char* data = readTables(start + 1, tables);
    if (data == nullptr) return false;
    return DataReader(tables, out, capacity, start, mark).read(data);
}
