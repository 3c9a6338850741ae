// The text part of the search language: its tokens, the SQL condition of its terms on the presets' text
// columns in both normalisation forms, and the queries of the trigram text index that answer them
// (TextPartBound bounds a whole text part by one). The plan that chooses between those forms is in
// AM_SearchPlan.cpp; the parse of the typed search into text part and tags in AM_SearchQuery.cpp.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string_view>

#include <utf8proc.h>

#include "presets/db/AM_SearchQuery.h"
#include "presets/db/AM_SearchQuery_Shared.h"
#include "presets/db/AM_Sqlite.h"

namespace AM_Presets {

const std::map<std::string, SearchField>& fieldKeywords() {
    static const std::map<std::string, SearchField> keywords = {
        {"*", SearchField::all},     {"any", SearchField::all},          {"all", SearchField::all},
        {"name", SearchField::name}, {"author", SearchField::author},    {"bank", SearchField::bank},
        {"desc", SearchField::desc}, {"description", SearchField::desc}, {"use", SearchField::use},
        {"usage", SearchField::use},
    };
    return keywords;
}

std::string lowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool isBlank(char c) {
    return static_cast<unsigned char>(c) < '!';
}

std::string normalize(const std::string& text, bool compose) {
    if (text.empty()) return {};
    utf8proc_uint8_t* mapped = nullptr;
    const auto options =
        static_cast<utf8proc_option_t>(UTF8PROC_STABLE | (compose ? UTF8PROC_COMPOSE : UTF8PROC_DECOMPOSE));
    const utf8proc_ssize_t length =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                     static_cast<utf8proc_ssize_t>(text.size()), &mapped, options);
    if (length < 0) return {};
    const std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owner(mapped, &std::free);
    return std::string(reinterpret_cast<const char*>(mapped), static_cast<std::size_t>(length));
}

std::string unquoted(const std::string& term) {
    if (term.empty() || term.front() != '"') return term;
    if (term.size() < 2) return {};
    return term.substr(1, term.size() - 2);
}

std::string textIndexCondition(const std::string& match, TextIndexUse use) {
    // The unary plus keeps SQLite from driving the query by the look-up, so that a list walks the name
    // index and stops after its first page.
    const std::string in = use == TextIndexUse::filter ? "(+p.presetID IN (" : "(p.presetID IN (";
    if (isPairLookup(match)) return in + match + "))";
    return in + "SELECT rowid FROM main.presetText WHERE presetText MATCH '" +
           AM_Sqlite::quoteLiteral(match) + "'))";
}

bool isFieldPrefix(const std::string& token) {
    return !token.empty() && (token.back() == ':' || token.back() == '=') && token.front() != '"';
}

namespace {

constexpr const char* kOperators[] = {"NOT", "AND", "OR", "(", ")"};

bool isOperator(const std::string& token) {
    return std::find(std::begin(kOperators), std::end(kOperators), token) != std::end(kOperators);
}

void replaceAll(std::string& text, const std::string& what, const std::string& with) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

struct FieldTemplates {
    const char* single;
    const char* twoForms;
};

const FieldTemplates* templatesOf(int field) {
    static const FieldTemplates templates[] = {
        // A row's columns in the order they hold a typed word, so that most matching rows stop at the first:
        // the name and the description first, the author (a person's name) last. A row that matches none
        // tests them all whatever the order.
        {"(name LIKE '{term}' ESCAPE '\\' OR desc LIKE '{term}' ESCAPE '\\' OR use LIKE '{term}' ESCAPE "
         "'\\' OR bank LIKE '{term}' ESCAPE '\\' OR author LIKE '{term}' ESCAPE '\\')",
         "(name LIKE '{nfc}' ESCAPE '\\' OR name LIKE '{nfd}' ESCAPE '\\' OR desc LIKE '{nfc}' ESCAPE '\\' "
         "OR desc LIKE '{nfd}' ESCAPE '\\' OR use LIKE '{nfc}' ESCAPE '\\' OR use LIKE '{nfd}' ESCAPE "
         "'\\' OR bank LIKE '{nfc}' ESCAPE '\\' OR bank LIKE '{nfd}' ESCAPE '\\' OR author LIKE '{nfc}' "
         "ESCAPE '\\' OR author LIKE '{nfd}' ESCAPE '\\')"},
        {"name LIKE '{nfc}' ESCAPE '\\'", "(name LIKE '{nfc}' ESCAPE '\\' OR name LIKE '{nfd}' ESCAPE '\\')"},
        {"author LIKE '{nfc}' ESCAPE '\\'",
         "(author LIKE '{nfc}' ESCAPE '\\' OR author LIKE '{nfd}' ESCAPE '\\')"},
        {"bank LIKE '{nfc}' ESCAPE '\\'", "(bank LIKE '{nfc}' ESCAPE '\\' OR bank LIKE '{nfd}' ESCAPE '\\')"},
        {"desc LIKE '{nfc}' ESCAPE '\\'", "(desc LIKE '{nfc}' ESCAPE '\\' OR desc LIKE '{nfd}' ESCAPE '\\')"},
        {"use LIKE '{nfc}' ESCAPE '\\'", "(use LIKE '{nfc}' ESCAPE '\\' OR use LIKE '{nfd}' ESCAPE '\\')"},
    };
    if (field < 1 || field > 6) return nullptr;
    return &templates[field - 1];
}

// A typed term without its surrounding quotes, escaped for LIKE.
std::string unquotedPattern(const std::string& term) {
    return escapeLikeText(unquoted(term));
}

std::size_t codePoints(const std::string& utf8) {
    return static_cast<std::size_t>(std::count_if(
        utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The first `count` code points of UTF-8 text.
std::string firstCodePoints(const std::string& utf8, std::size_t count) {
    std::size_t end = 0;
    for (std::size_t seen = 0; end < utf8.size(); ++end) {
        if ((static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) continue;
        if (seen++ == count) break;
    }
    return utf8.substr(0, end);
}

const char* columnOf(SearchField field) {
    switch (field) {
    case SearchField::name:
        return "name";
    case SearchField::author:
        return "author";
    case SearchField::bank:
        return "bank";
    case SearchField::desc:
        return "desc";
    case SearchField::use:
        return "use";
    case SearchField::all:
        break;
    }
    return nullptr;
}

// The mark that ends every text of the text index: a term holding it would find the ends of texts.
bool holdsTextEnd(const std::string& text) {
    return text.find('\x01') != std::string::npos;
}

// The query of the trigram text index for the presets whose field holds `text` in either normalisation
// form; the index holds the texts with ASCII letters in lower case, so it finds exactly what the LIKE
// conditions accept. Empty where the index cannot answer: text of fewer than three characters (a trigram
// needs three) or not valid UTF-8.
std::string textIndexQuery(SearchField field, const std::string& typed) {
    std::string text = typed;
    std::erase(text, '\0');
    const std::string nfc = lowerAscii(normalize(text, true));
    const std::string nfd = lowerAscii(normalize(text, false));
    if (nfc.empty() || codePoints(nfc) < 3 || codePoints(nfd) < 3 || holdsTextEnd(nfc)) return {};
    // A phrase costs the index a look at every position of each of its trigrams: a long one only picks
    // the rows by its beginning, and the caller's LIKE conditions test the whole term on those.
    const std::string nfcPhrase = firstCodePoints(nfc, kMaxIndexedTermCodePoints);
    const std::string nfdPhrase = firstCodePoints(nfd, kMaxIndexedTermCodePoints);
    std::string match = indexPhrase(nfcPhrase);
    if (nfdPhrase != nfcPhrase) match += " OR " + indexPhrase(nfdPhrase);
    if (const char* column = columnOf(field)) match = "{" + std::string(column) + "} : (" + match + ")";
    return match;
}

// A text as an SQL literal of its bytes, whatever they are.
std::string bytesLiteral(const std::string& text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out = "CAST(X'";
    for (const char c : text) {
        out += digits[static_cast<unsigned char>(c) >> 4];
        out += digits[static_cast<unsigned char>(c) & 0xF];
    }
    return out + "' AS TEXT)";
}

// The look-up of a term of exactly two characters, alike in both normalisation forms, as a select of the
// presets' IDs (each at least once): every text of the index ends in a mark, so each two characters of a
// text begin one of its trigrams, and the rows of the trigrams that begin with the term are the rows that
// hold it. The index's list of its terms gives those trigrams by the range of their bytes (the term with
// its last byte raised by one ends it: no byte of valid UTF-8 is 0xFF). Empty where it does not apply.
std::string pairLookup(SearchField field, const std::string& typed) {
    std::string text = typed;
    std::erase(text, '\0');
    const std::string nfc = lowerAscii(normalize(text, true));
    if (nfc.empty() || codePoints(nfc) != 2 || nfc != lowerAscii(normalize(text, false)) || holdsTextEnd(nfc))
        return {};
    std::string after = nfc;
    after.back() = static_cast<char>(static_cast<unsigned char>(after.back()) + 1);
    const char* column = columnOf(field);
    const std::string filter = column != nullptr ? "'{" + std::string(column) + "} : ' || " : std::string();
    return std::string(kPairLookupStart) + kPairLookupTerms + "v.term >= " + bytesLiteral(nfc) +
           " AND v.term < " + bytesLiteral(after) + kPairLookupMatch + filter +
           "'\"' || replace(v.term, '\"', '\"\"') || '\"'";
}

// The range of the index's terms a pair's look-up reads and the expression of each term's query, as
// pairLookup writes them; nothing for any other query.
struct PairParts {
    std::string range;
    std::string termQuery;
};
std::optional<PairParts> pairParts(const std::string& match) {
    const std::string start = std::string(kPairLookupStart) + kPairLookupTerms;
    const std::size_t matchAt = match.find(kPairLookupMatch);
    if (!match.starts_with(start) || matchAt == std::string::npos) return std::nullopt;
    return PairParts{match.substr(start.size(), matchAt - start.size()),
                     match.substr(matchAt + std::string_view(kPairLookupMatch).size())};
}

std::string containsCondition(SearchField field, const std::string& term, const TextIndexChoice& choose) {
    std::string pattern(1, '%');
    pattern.append(unquotedPattern(term));
    pattern.push_back('%');
    std::string like = buildFieldCondition(static_cast<int>(field), pattern);
    const std::string text = unquoted(term);
    std::string match = textIndexQuery(field, text);
    if (match.empty()) match = pairLookup(field, text);
    if (match.empty()) return like;
    const TextIndexUse use = choose(match);
    if (use == TextIndexUse::none) return like;
    // A pair's look-up is no phrase to bound: its two letters (the term's NUL bytes dropped) are looked up
    // whole.
    if (isPairLookup(match) || codePoints(text) <= kMaxIndexedTermCodePoints)
        return textIndexCondition(match, use);
    // Its LIKE conditions test it whole anyway: the index only picks the rows, by trigrams that need no
    // positions read (a phrase of one letter read every position of a long run of it in a description).
    return "(" + textIndexCondition(boundingIndexQuery(match), use) + " AND " + like + ")";
}

std::string matchCondition(SearchField field, const std::string& term) {
    std::string pattern = unquotedPattern(term);
    std::replace(pattern.begin(), pattern.end(), '*', '%');
    std::replace(pattern.begin(), pattern.end(), '?', '_');
    return buildFieldCondition(static_cast<int>(field), pattern);
}

// The text of a pattern that is one text between two stars and holds no other wildcard ("*tape*"), as a
// quoted term: the field contains it, which the text index can look up.
std::optional<std::string> containedTerm(const std::string& pattern) {
    const std::string text = unquoted(pattern);
    if (text.size() < 3 || text.front() != '*' || text.back() != '*') return std::nullopt;
    const std::string inner = text.substr(1, text.size() - 2);
    if (inner.find_first_of("*?") != std::string::npos) return std::nullopt;
    return "\"" + inner + "\"";
}

// The condition of a field prefix ("author:", "name=") and its value.
std::string prefixCondition(const std::string& prefix, const std::string& value, const TextIndexChoice& use) {
    const bool matches = prefix.back() == '=';
    const auto known = fieldKeywords().find(lowerAscii(prefix.substr(0, prefix.size() - 1)));
    if (known == fieldKeywords().end())
        return matches ? matchCondition(SearchField::all, prefix + value)
                       : containsCondition(SearchField::all, prefix + value, use);
    if (!matches) return containsCondition(known->second, value, use);
    if (const auto contained = containedTerm(value)) return containsCondition(known->second, *contained, use);
    return matchCondition(known->second, value);
}

// The query of the text index that finds every row a text part finds, and perhaps a few more, read from
// tokens buildTermsCondition accepts in SQL's precedence (NOT, then AND, then OR). None where it would have
// to find every row: a negation, a name pattern, a word too short for trigrams, or an OR with one of them;
// an AND leaves such operands out.
class TextPartBound {
public:
    using Bound = std::optional<std::string>;
    explicit TextPartBound(const std::vector<std::string>& tokens) : tokens(tokens) {}
    Bound anyOf() {
        Bound bound = allOf();
        while (next("OR")) {
            const Bound other = allOf();
            bound = bound && other ? Bound("(" + *bound + ") OR (" + *other + ")") : std::nullopt;
        }
        return bound;
    }

private:
    bool next(const char* token) {
        if (at >= tokens.size() || tokens[at] != token) return false;
        ++at;
        return true;
    }
    Bound allOf() {
        Bound bound = operand();
        while (at < tokens.size() && tokens[at] != "OR" && tokens[at] != ")") {
            next("AND");
            const Bound other = operand();
            if (!bound)
                bound = other;
            else if (other)
                bound = "(" + *bound + ") AND (" + *other + ")";
        }
        return bound;
    }
    Bound operand() {
        if (next("NOT")) {
            operand();
            return std::nullopt;
        }
        if (next("(")) {
            Bound inner = anyOf();
            next(")");
            return inner;
        }
        if (at >= tokens.size()) return std::nullopt;
        const std::string& token = tokens[at++];
        if (isFieldPrefix(token) && at < tokens.size()) return prefixed(token, tokens[at++]);
        return contains(SearchField::all, token);
    }
    // As prefixCondition reads a field prefix and its value.
    static Bound prefixed(const std::string& prefix, const std::string& value) {
        const auto known = fieldKeywords().find(lowerAscii(prefix.substr(0, prefix.size() - 1)));
        if (prefix.back() == '=') {
            const auto contained = containedTerm(value);
            if (!contained || known == fieldKeywords().end()) return std::nullopt;
            return contains(known->second, *contained);
        }
        if (known == fieldKeywords().end()) return contains(SearchField::all, prefix + value);
        return contains(known->second, value);
    }
    // As containsCondition looks a term up.
    static Bound contains(SearchField field, const std::string& term) {
        const std::string text = unquoted(term);
        const std::string match = textIndexQuery(field, text);
        if (match.empty()) return std::nullopt;
        return codePoints(text) <= kMaxIndexedTermCodePoints ? match : boundingIndexQuery(match);
    }

    const std::vector<std::string>& tokens;
    std::size_t at = 0;
};

} // namespace

bool isPairLookup(const std::string& match) {
    return match.starts_with(kPairLookupStart);
}

bool isOneLetterWord(const std::vector<std::string>& tokens) {
    if (tokens.size() != 1) return false;
    const std::string& token = tokens.front();
    return token != "(" && token != ")" && token != "NOT" && token != "AND" && token != "OR" &&
           !isFieldPrefix(token) && codePoints(unquoted(token)) == 1;
}

std::string pairTrigramsSql(const std::string& match) {
    const std::optional<PairParts> parts = pairParts(match);
    if (!parts) return {};
    return "SELECT count(*), sum(doc) FROM (SELECT v.doc FROM main.presetText_terms v WHERE " + parts->range +
           " LIMIT " + std::to_string(kMaxPairTrigrams + 1) + ")";
}

std::string pairIndexQuerySql(const std::string& match) {
    const std::optional<PairParts> parts = pairParts(match);
    if (!parts) return {};
    // No trigram at all: an empty phrase, which finds nothing (an empty query is an error).
    return "(SELECT coalesce(group_concat(" + parts->termQuery +
           ", ' OR '), '\"\"') FROM main.presetText_terms v WHERE " + parts->range + ")";
}

// The text as one phrase of the text index's query language: inside double quotes every character is
// literal but the double quote, which is doubled.
std::string indexPhrase(const std::string& text) {
    std::string out(1, '"');
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + '"';
}

std::string escapeLikeText(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (const char c : text) {
        switch (c) {
        case '%':
        case '_':
        case '\\':
            out += '\\';
            out += c;
            break;
        case '\'':
            out += "\\''";
            break;
        case '\0':
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::vector<std::string> tokenizeSearch(const std::string& text) {
    bool overLimit = false;
    return tokenizeSearch(text, overLimit);
}

std::vector<std::string> tokenizeSearch(const std::string& text, bool& overLimit) {
    overLimit = text.size() > kMaxSearchTextBytes;
    if (overLimit) return {};
    std::vector<std::string> tokens;
    std::string word;
    bool inQuotes = false;
    bool inWord = false;
    bool afterPrefix = false; // the last token pushed is a field prefix
    int depth = 0;
    const auto pushWord = [&] {
        if (!inWord) return;
        tokens.push_back(word);
        word.clear();
        inWord = false;
        afterPrefix = false;
    };
    for (const char c : text) {
        if (inQuotes) {
            word += c;
            if (c == '"') {
                inQuotes = false;
                pushWord();
            }
            continue;
        }
        if (isBlank(c)) {
            if (inWord) {
                pushWord();
            } else if (afterPrefix) {
                // "name: pad" searches pad in every field.
                tokens.pop_back();
                afterPrefix = false;
            }
        } else if (c == '(' || c == ')') {
            if (afterPrefix && !inWord) return {};
            pushWord();
            tokens.emplace_back(1, c);
            depth += c == '(' ? 1 : -1;
            overLimit = depth > kMaxSearchDepth;
            if (depth < 0 || overLimit) return {};
        } else if (c == '"') {
            pushWord();
            word = "\"";
            inWord = inQuotes = true;
        } else if (c == ':' || c == '=') {
            if (afterPrefix && !inWord) return {};
            word += c;
            inWord = true;
            if (!afterPrefix) {
                pushWord();
                afterPrefix = true;
            }
        } else {
            word += c;
            inWord = true;
        }
    }
    // An unclosed quote ends with the text.
    if (inQuotes) word += '"';
    const bool danglingPrefix = afterPrefix && !inWord;
    pushWord();
    if (danglingPrefix) tokens.pop_back();
    overLimit = tokens.size() > kMaxSearchTokens;
    if (depth != 0 || overLimit) return {};
    return tokens;
}

std::string buildTermsCondition(const std::vector<std::string>& tokens, TextIndexUse use) {
    return buildTermsCondition(tokens, [use](const std::string&) { return use; });
}

std::string buildTermsCondition(const std::vector<std::string>& tokens, const TextIndexChoice& use) {
    if (tokens.size() > kMaxSearchTokens) return {};
    std::string sql;
    bool operandEnded = false;
    int depth = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::string& token = tokens[i];
        if (isOperator(token)) {
            if (token == "AND" || token == "OR") {
                if (!operandEnded) return {};
            } else if (token == ")") {
                if (!operandEnded || --depth < 0) return {};
            } else if (operandEnded) {
                // "pad NOT bass" and "pad (bass)" join with AND.
                sql += " AND ";
            }
            if (token == "(" && ++depth > kMaxSearchDepth) return {};
            sql += " " + token + " ";
            operandEnded = token == ")";
            continue;
        }
        if (operandEnded) sql += " AND ";
        if (isFieldPrefix(token) && i + 1 < tokens.size()) {
            sql += prefixCondition(token, tokens[i + 1], use);
            ++i;
        } else {
            sql += containsCondition(SearchField::all, token, use);
        }
        operandEnded = true;
    }
    if (sql.empty() || depth != 0 || !operandEnded) return {};
    return "(" + sql + ")";
}

std::string textPartIndexQuery(const std::vector<std::string>& tokens) {
    if (buildTermsCondition(tokens).empty()) return {};
    return TextPartBound(tokens).anyOf().value_or(std::string());
}

std::vector<std::string> textIndexQueries(const std::vector<std::string>& tokens) {
    std::vector<std::string> queries;
    buildTermsCondition(tokens, [&queries](const std::string& match) {
        if (!holds(queries, match)) queries.push_back(match);
        return TextIndexUse::none;
    });
    return queries;
}

std::string buildFieldCondition(int field, const std::string& pattern) {
    const FieldTemplates* templates = templatesOf(field);
    if (templates == nullptr) return {};
    const std::string nfc = normalize(pattern, true);
    const std::string nfd = normalize(pattern, false);
    std::string sql;
    if (nfc == nfd) {
        sql = templates->single;
        replaceAll(sql, "{term}", pattern);
        replaceAll(sql, "{nfc}", pattern);
    } else {
        sql = templates->twoForms;
        replaceAll(sql, "{nfc}", nfc);
        replaceAll(sql, "{nfd}", nfd);
    }
    // The name is never NULL, and its bare LIKE lets a pattern's fixed start walk the name index. Any other
    // text may be NULL (another writer's row): its condition is made true or false, since NOT of a NULL
    // would drop the preset from a negated term's list, where the text index keeps it.
    if (field == static_cast<int>(SearchField::name)) return sql;
    return "((" + sql + ") IS TRUE)";
}

} // namespace AM_Presets
