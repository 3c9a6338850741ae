#pragma once

#include <cstdint>

// One named position of a value marker list: its place as a fraction of the parameter's range (0 the
// minimum, 1 the maximum) and a label of up to 16 characters, kept terminated by the byte after it.
struct ValueMarker {
    float position = 0;
    char label[16] = {};
    char terminator[4] = {};
};
static_assert(sizeof(ValueMarker) == 24);

// Up to 16 value markers, the value of a data parameter of 388 bytes that an audio object fills in place
// and the slider copies out (its snap targets). The layout is exchanged byte for byte. [any thread]
struct ValueMarkerList {
    static constexpr int32_t kMaxMarkers = 16;

    ValueMarker markers[kMaxMarkers];
    int32_t count = 0;

    ValueMarkerList() = default;
    ValueMarkerList(const ValueMarkerList& source) { *this = source; }
    // Copies the source's valid markers and its count (a count outside 0 to 16 is taken as 0 or 16);
    // markers from the count on keep their bytes.
    ValueMarkerList& operator=(const ValueMarkerList& source);
    // The same copy; the source's count becomes 0.
    void moveFrom(ValueMarkerList& source);
    // The valid markers ordered by position, highest first.
    void sortHighestFirst();
};
static_assert(sizeof(ValueMarkerList) == 388);
