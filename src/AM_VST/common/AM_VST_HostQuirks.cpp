/*
 * Turns the host's product string into a set of quirk bits by comparing it with every row of one
 * table. A new host fact needs a row there and an enum bit of its own.
 */
#include "AM_VST/common/AM_VST_HostQuirks.h"

#include <cstring>

#include "AudioModulesFrame/base/AM_HostName.h"

namespace {

// How a row's product string is compared with the host's.
enum class NameMatch : uint8_t {
    Exact,
    IgnoringAsciiCase, // the whole name, letters A-Z and a-z alike
};

struct QuirkRow {
    const char* productString;
    NameMatch match;
    AM_VST_HostQuirk quirk;
};

constexpr QuirkRow kRows[] = {
    {"zivStandAlone", NameMatch::Exact, AM_VST_HostQuirk::StandAlone},
    {"Tracktion", NameMatch::Exact, AM_VST_HostQuirk::NoByteABInProgramNames},
    {"Cakewalk", NameMatch::IgnoringAsciiCase, AM_VST_HostQuirk::SlowProjectLoad},
    {"Ardour", NameMatch::Exact, AM_VST_HostQuirk::NoEditGestures},
};

bool matches(const QuirkRow& row, const char* productString) {
    if (row.match == NameMatch::IgnoringAsciiCase)
        return AM_STD::sameHostNameIgnoringAsciiCase(productString, row.productString);
    // Exact comparison: "Ardour" matches, while "ardour" or a longer name does not.
    return std::strcmp(productString, row.productString) == 0;
}

} // namespace

AM_VST_HostQuirks AM_VST_HostQuirks::of(const char* productString) {
    AM_VST_HostQuirks quirks;
    if (productString == nullptr) return quirks;
    // The search does not stop at the first match, so several rows may name the same host and
    // their bits add up.
    for (const QuirkRow& row : kRows)
        if (matches(row, productString)) quirks.bits |= static_cast<uint32_t>(row.quirk);
    return quirks;
}
