#include <cstdint>
#include <string>

#include "presets/db/AM_MetaHeaderRewrite.h"
#include "presets/db/NKS_PresetConverter.h"
#include "presets/files/AM_MetaParser.h"
#include "presets/nks/NksChunks.h"

namespace {

// Copies every text it is handed, so that a view past the buffer shows up under AddressSanitizer.
class TouchingDelegate final : public AM_Parser::Delegate {
public:
    explicit TouchingDelegate(bool header) : header(header) {}
    void onFavouritesCount(int count) override { sum += static_cast<std::size_t>(count); }
    void onCategory(std::string_view key) override { touch(key); }
    void onSubCategory(std::string_view key, std::string_view subKey,
                       std::optional<std::string_view> extra) override {
        touch(key);
        touch(subKey);
        if (extra) touch(*extra);
    }
    void onValue(std::string_view key, std::string_view subKey, std::string_view value,
                 std::optional<std::string_view> extra, int) override {
        touch(key);
        touch(subKey);
        touch(value);
        if (extra) touch(*extra);
    }
    bool onEnd() override { return true; }
    bool valuesAreSubCategories() override { return header; }
    bool requiresHeader() override { return header; }
    void setDisplaysGroups(bool) override {}

    std::size_t sum = 0;

private:
    void touch(std::string_view text) { sum += std::string(text).size(); }
    bool header;
};

} // namespace

// The meta header as the preset scan, the tag list builder and the NKS converter read it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto* text = reinterpret_cast<const char*>(data);
    for (const bool header : {true, false}) {
        TouchingDelegate delegate(header);
        AM_Parser::parseMetaData(text, size, delegate);
    }
    AM_Presets::PresetMeta meta;
    AM_Parser::MetaDelegate metaDelegate(meta);
    AM_Parser::parseMetaData(text, size, metaDelegate);

    const std::string_view body = AM_Presets::bodyAfterMetaHeader(std::string_view(text, size));
    // What a rewrite keeps is always the file's own end, whatever quotes the header holds.
    if (body.size() > size || body.data() + body.size() != text + size) __builtin_trap();

    NKS_Data nks;
    ConvertInput input;
    input.name = "Fuzz";
    input.vendor = "ZIVO";
    input.deviceType = "FX";
    input.bankChain = {"Wendelgram"};
    input.text = text;
    input.textLength = size;
    NKS_PresetConverter::convert(&nks, nullptr, input);
    return 0;
}
