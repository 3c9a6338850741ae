/*
 * Copies, moves and sorts marker lists in place, limiting the count before it serves as a length.
 */
#include "AM_View/Controls/values/ValueMarkerList.h"

#include <algorithm>
#include <cstring>

ValueMarkerList& ValueMarkerList::operator=(const ValueMarkerList& source) {
    if (&source == this) return *this;
    // The count comes from engine memory: one beyond the record would copy past it.
    const int32_t valid = std::clamp(source.count, 0, kMaxMarkers);
    std::memcpy(markers, source.markers, static_cast<std::size_t>(valid) * sizeof(ValueMarker));
    count = valid;
    // A label may fill all 16 bytes, so this zero is what ends it.
    for (int32_t i = 0; i < count; ++i)
        markers[i].terminator[0] = '\0';
    return *this;
}

void ValueMarkerList::moveFrom(ValueMarkerList& source) {
    *this = source;
    // Moving a list onto itself empties it, as the copy returns early.
    source.count = 0;
}

void ValueMarkerList::sortHighestFirst() {
    std::stable_sort(markers, markers + std::clamp(count, 0, kMaxMarkers),
                     [](const ValueMarker& a, const ValueMarker& b) { return a.position > b.position; });
}
