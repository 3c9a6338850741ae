#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// The generic EQ view's band layouts ("configurations"): which filter type (AM_EQCurve::FilterType) each
// band draws, chosen by the value of an "EQ Mode" parameter through the text of that value. A value whose
// text names no known layout, and a mode with no entry at all, draw the fallback layout: low shelf, four
// peaks, high shelf. [GUI thread] for everything.
namespace AM_EQModes {

constexpr int32_t kMaxBands = 8;

struct BandLayout {
    std::array<int32_t, kMaxBands> types{};
    int32_t numBands = 0;

    bool operator==(const BandLayout&) const = default;
};

// Low shelf, four peaks, high shelf.
BandLayout fallbackLayout();
// The layout a mode text names exactly ("4 Peaks", "LS-Peak-Peak-HS", "LS-P-P-P-P-HS", "LP-BP-BP-HP",
// "4 Bandpasses", "Panned Bandpasses"); none for any other text.
std::optional<BandLayout> layoutForName(std::string_view name);

// The six-band (`sixBands` true) and four-band views' fixed layout of `mode`: 0 their own bands (low
// shelf, four or two peaks, high shelf), 1 four peaks, 2 low-pass, two band-passes, high-pass, 3 and 4 four
// band-passes, any other mode low shelf, two peaks, high shelf.
BandLayout fixedLayoutForMode(int32_t mode, bool sixBands);

// The layouts of one mode parameter, by mode value. It takes every value text it is given: a parameter with
// many values is loaded whole.
class ModeTable {
public:
    // Adds the layout `name` names under `id`, logging the call and the result ("Error: no configuration
    // found for mode: %s." when the text names none, which then adds nothing).
    void add(int32_t id, const char* name);
    // The layout of `mode`: of the last entry added under it, or the fallback when there is none.
    BandLayout layoutFor(int32_t mode) const;
    int32_t size() const { return static_cast<int32_t>(entries.size()); }

private:
    struct Entry {
        int32_t id;
        BandLayout layout;
    };
    std::vector<Entry> entries;
};

} // namespace AM_EQModes
