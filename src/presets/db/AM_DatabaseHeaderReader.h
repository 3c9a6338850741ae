#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "platform/posix/FileAccess.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_TagCatalogue.h"

// The scan's reading of a preset's meta header: the file's first page, and the whole file only when the
// header runs past it; the header's texts and tags become the scan record's fields, its tags resolved by
// the tag catalogue in memory. A file larger than any preset, or one that cannot be read, is indexed
// without its header; of a header the scan refuses, what was read before the refusal stays. Private to the
// preset database: the database object holds one over its catalogue.
//
// Threads: [any thread]; reads the catalogue only, so several threads may read at once while the catalogue
// is not loaded again (the database loads it at open, before any scan).
namespace AM_Presets {

class DatabaseHeaderReader {
public:
    // Reads with `catalogue`, which outlives the reader.
    explicit DatabaseHeaderReader(const AM_Tags::Description& catalogue) : catalogue(catalogue) {}

    // Reads and parses the header of `record.file` into `record`; the values no tag matches are added to
    // `droppedTags`. Answers the seconds spent reading and parsing when `timed` (zeros otherwise: the clock
    // read three times for each of a library's files is worth it only to a profile). `folder` is the file's
    // folder held open (its entry is looked up by name), or negative. Never throws for the file: a failure
    // is logged.
    std::pair<double, double> read(ScanRecord& record, std::map<std::string, int>& droppedTags,
                                   int folder = -1, bool timed = false) const;

private:
    // Reads the header from the `size` bytes a file starts with (`whole`: the file ends there); false when
    // they do not settle it (the header runs on past them, or was refused where more bytes may follow), so
    // that the whole file is read.
    bool readFromStart(const std::uint8_t* data, std::size_t size, bool whole, ScanRecord& record,
                       std::map<std::string, int>& droppedTags) const;

    const AM_Tags::Description& catalogue;
};

} // namespace AM_Presets
