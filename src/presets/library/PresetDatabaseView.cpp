/*
 * Passes the calls of the preset library on to the database's own object, which the constructor
 * takes from the database and keeps as a plain reference. Nearly every method is a single call on
 * that object, so results, errors and thread rules are those of the database, and nothing is
 * cached here. The exception is the method that reads one file's header with the scan's own
 * reader, without touching a row.
 */
#include "presets/library/PresetDatabaseView.h"

#include <algorithm>
#include <map>
#include <system_error>

#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"

namespace AM_Presets {

// Binds to the object behind `database` without owning it. The methods can be const and still
// change the database, because constness of the view does not reach through the reference member.
DatabaseView::DatabaseView(Database& database) : impl(database.getImpl()) {}

const AM_Tags::Description& DatabaseView::tagCatalogue() const {
    return impl.tagCatalogue();
}

SearchHistory* DatabaseView::searchHistory() const {
    return impl.searchHistory();
}

float DatabaseView::scanProgress() const {
    return impl.getScanProgress();
}

bool DatabaseView::canStartScan() const {
    return impl.canStartScan();
}

bool DatabaseView::takeUpdateFailure() const {
    return impl.takeUpdateFailure();
}

std::string DatabaseView::takeDroppedTagsNotice() const {
    return impl.takeDroppedTagsNotice();
}

DatabaseRows& DatabaseView::rows() const {
    return impl.presetRows();
}

// Fills a scan record by hand, lets the scan's header reader complete it and hands back its tags.
std::vector<std::int64_t> DatabaseView::headerTags(const std::filesystem::path& file) const {
    ScanRecord record;
    record.file = file.string();
    // The error_code overload keeps a missing or unreadable file from throwing: the answer is then
    // an empty list, the same as for a file whose header names no tags.
    std::error_code error;
    record.byteSize = std::filesystem::file_size(file, error);
    if (error) return {};
    // The reader wants somewhere to count the tags it drops. This map is local and goes with the
    // call, so asking about one file adds nothing through it to the notice of
    // takeDroppedTagsNotice.
    std::map<std::string, int> dropped;
    DatabaseHeaderReader(impl.tagCatalogue()).read(record, dropped);
    // Sorted so that callers can compare two tag lists element by element, whatever order the
    // header names them in.
    std::sort(record.tags.begin(), record.tags.end());
    return record.tags;
}

DatabaseFavourites& DatabaseView::favourites() const {
    return impl.favouriteMarks();
}

// Returns a reference to the shared pointer itself; a caller that copies it keeps the connection
// open for as long as the copy lives.
const AM_Sqlite::Connection& DatabaseView::connection() const {
    return impl.writeConnection();
}

bool DatabaseView::open(const std::filesystem::path& tagListPath, const std::filesystem::path& nksMappingPath,
                        const OpenOptions& options) const {
    return impl.open(tagListPath, nksMappingPath, options);
}

void DatabaseView::addRootFolder(const std::string& databaseRoot,
                                 const std::filesystem::path& fileSystemRoot) const {
    impl.addRootFolder(databaseRoot, fileSystemRoot);
}

void DatabaseView::onTimer() const {
    impl.onTimer();
}

bool DatabaseView::checkForExternalChange() const {
    return impl.checkForExternalChange();
}

bool DatabaseView::isSettled() const {
    return impl.isSettled();
}

std::string DatabaseView::takeUserNotice() const {
    return impl.takeUserNotice();
}

std::string DatabaseView::takeCarriedNotice() const {
    return impl.takeCarriedNotice();
}

void DatabaseView::queueFilesToIndex(const std::vector<std::filesystem::path>& files) const {
    impl.queueFilesToIndex(files);
}

std::size_t DatabaseView::filesWaitingToIndex() const {
    return impl.filesWaitingToIndex();
}

DatabaseState DatabaseView::state() const {
    return impl.getState();
}

bool DatabaseView::holdsLock() const {
    return impl.holdsLock();
}

int DatabaseView::storedScanState() const {
    return impl.getScanState();
}

bool DatabaseView::startScan(const ScanOptions& options) const {
    return impl.startScan(options);
}

bool DatabaseView::recreateFolderCache() const {
    return impl.recreateFolderCache();
}

std::shared_ptr<const FolderCacheNode> DatabaseView::publishedFolders() const {
    return impl.publishedFolders();
}

bool DatabaseView::isCachedFolder(const std::filesystem::path& path) const {
    return impl.isCachedFolder(path);
}

void DatabaseView::bumpChangeCounter() const {
    impl.bumpChangeCounter();
}

std::int64_t DatabaseView::changeCounter() const {
    return impl.getCachedChangeCounter();
}

void DatabaseView::tellDetached() const {
    impl.notifyDetached();
}

void DatabaseView::addUpdatesDelegate(DatabaseUpdatesDelegate& delegate) const {
    impl.addUpdatesDelegate(delegate);
}

void DatabaseView::removeUpdatesDelegate(DatabaseUpdatesDelegate& delegate) const {
    impl.removeUpdatesDelegate(delegate);
}

SavedSearches* DatabaseView::savedSearches() const {
    return impl.savedSearches();
}

void DatabaseView::reloadSearchLists() const {
    impl.reloadSearchLists();
}

bool DatabaseView::hasTextIndex() const {
    return impl.hasTextIndex();
}

} // namespace AM_Presets
