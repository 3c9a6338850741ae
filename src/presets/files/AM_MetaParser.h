#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "presets/files/AM_PresetMeta.h"

// The reader of the meta header that opens a native preset ("/*@Meta" or the older "/*@meta") and of the
// tag list, which uses the same syntax without the opening line. It reports what it reads, event by
// event, to a Delegate.
//
// Syntax: keys are tokens followed by ":"; "Author", "Description", "Usage" and "Bank" take one quoted
// free-text value, "Categories" (and "CategoriesHidden") a quoted list whose entries may carry a sub-key
// ("Sub:Entry"), "Favourites" a decimal number, any other key a quoted plain list. A single quote opens or
// closes a value only at the start or end of a line (or as the text's last byte). Tokens run from their
// first to their last ASCII letter or digit; one "/" inside a token splits off an extra text (alternative
// names). "//" starts a comment outside free text; "*/" ends the header. Tokens of one character are
// skipped. [any thread] Reentrant; every access stays within the given byte count.
namespace AM_Parser {

class Delegate {
public:
    virtual ~Delegate() = default;
    // The texts are views into the reader's buffer, valid during the call only.
    virtual void onFavouritesCount(int count) = 0;
    virtual void onCategory(std::string_view key) = 0;
    virtual void onSubCategory(std::string_view key, std::string_view subKey,
                               std::optional<std::string_view> extra) = 0;
    // headerVersion: 0 without header, 2 for "/*@meta", 3 for "/*@Meta".
    virtual void onValue(std::string_view key, std::string_view subKey, std::string_view value,
                         std::optional<std::string_view> extra, int headerVersion) = 0;
    virtual bool onEnd() = 0;
    // Whether the entries of a "Categories" list without sub-key are sub-keys themselves.
    virtual bool valuesAreSubCategories() = 0;
    virtual bool requiresHeader() = 0;
    virtual void setDisplaysGroups(bool displaysGroups) = 0;
    // Read by the owner after the reader returned.
    virtual std::optional<int> getFavouritesCount() const { return std::nullopt; }
};

// Reads `size` bytes at `data`. False when the delegate requires a header and the text has none, and when
// "*/" stands in a text without header; true otherwise, also for an unterminated header or value (a value
// whose closing quote is missing is not reported). [any thread]
bool parseMetaData(const char* data, std::size_t size, Delegate& delegate);
// The same, telling in `headerClosed` whether the reader stopped at the "*/" that ends the header: then
// every byte it looked at lies before the end of the given bytes, and whatever follows them could not
// change what it reported. [any thread]
bool parseMetaData(const char* data, std::size_t size, Delegate& delegate, bool& headerClosed);

// Where the header of a preset's bytes starts: after the blank space (line ends, spaces, tabs) in front of
// it, as the plug-in's own preset writer puts a line break first. Every reader and rewriter of a preset's
// header starts there, so that they agree on which header a file holds. [any thread]
std::size_t metaHeaderStart(std::string_view bytes);

// A free-text value (Author, Description, Usage, Bank) as onValue reports it, with the escapes the header
// writer puts in ("O\\'Brien" for O'Brien) undone exactly as the preset reader undoes them.
std::string unescapedFreeText(std::string_view value);

// Fills the author, usage, description and bank of a PresetMeta, unescaped; ignores every other key and
// the tags.
class MetaDelegate final : public Delegate {
public:
    explicit MetaDelegate(AM_Presets::PresetMeta& meta) : meta(meta) {}

    void onFavouritesCount(int) override {}
    void onCategory(std::string_view) override {}
    void onSubCategory(std::string_view, std::string_view, std::optional<std::string_view>) override {}
    void onValue(std::string_view key, std::string_view subKey, std::string_view value,
                 std::optional<std::string_view> extra, int headerVersion) override;
    bool onEnd() override { return true; }
    bool valuesAreSubCategories() override { return true; }
    bool requiresHeader() override { return true; }
    void setDisplaysGroups(bool) override {}

private:
    AM_Presets::PresetMeta& meta;
};

} // namespace AM_Parser
