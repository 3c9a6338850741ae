#include "presets/library/PresetDatabaseView.h"

#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"

namespace AM_Presets {

const AM_Tags::Description& DatabaseView::tagCatalogue() const {
    return database.getImpl().tagCatalogue();
}

SearchHistory* DatabaseView::searchHistory() const {
    return database.getImpl().searchHistory();
}

float DatabaseView::scanProgress() const {
    return database.getImpl().getScanProgress();
}

bool DatabaseView::canStartScan() const {
    return database.getImpl().canStartScan();
}

bool DatabaseView::takeUpdateFailure() const {
    return database.getImpl().takeUpdateFailure();
}

} // namespace AM_Presets
