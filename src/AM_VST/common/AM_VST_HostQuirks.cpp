#include "AM_VST/common/AM_VST_HostQuirks.h"

#include <cstring>

#include "AudioModulesFrame/base/AM_HostName.h"

namespace {

constexpr AM_VST_HostQuirkRow kRows[] = {
    {"zivStandAlone", AM_VST_HostNameMatch::Exact, AM_VST_HostQuirk::StandAlone},
    {"Tracktion", AM_VST_HostNameMatch::Exact, AM_VST_HostQuirk::NoByteABInProgramNames},
    {"Cakewalk", AM_VST_HostNameMatch::IgnoringAsciiCase, AM_VST_HostQuirk::SlowProjectLoad},
    {"Ardour", AM_VST_HostNameMatch::Exact, AM_VST_HostQuirk::NoEditGestures},
};

bool matches(const AM_VST_HostQuirkRow& row, const char* productString) {
    if (row.match == AM_VST_HostNameMatch::IgnoringAsciiCase)
        return AM_STD::sameHostNameIgnoringAsciiCase(productString, row.productString);
    return std::strcmp(productString, row.productString) == 0;
}

} // namespace

std::span<const AM_VST_HostQuirkRow> AM_VST_HostQuirks::table() {
    return kRows;
}

AM_VST_HostQuirks AM_VST_HostQuirks::of(const char* productString) {
    AM_VST_HostQuirks quirks;
    if (productString == nullptr) return quirks;
    for (const AM_VST_HostQuirkRow& row : kRows)
        if (matches(row, productString)) quirks.bits |= static_cast<uint32_t>(row.quirk);
    return quirks;
}
