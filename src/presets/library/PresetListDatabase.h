#pragma once

#include <memory>
#include <utility>

#include "presets/library/PresetDatabaseView.h"

// The list's database as the preset library's own files take it (ModulePresetList::getDatabase). A type of
// its own, complete only here: this header is private to the library, so a call of getDatabase() outside
// it does not compile, while inside it the result is the shared pointer it always was.
namespace AM_Presets {

class SharedDatabase : public std::shared_ptr<Database> {
public:
    using std::shared_ptr<Database>::shared_ptr;
    SharedDatabase(std::shared_ptr<Database> database) : std::shared_ptr<Database>(std::move(database)) {}
};

} // namespace AM_Presets
