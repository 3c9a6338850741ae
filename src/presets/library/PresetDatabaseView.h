#pragma once

namespace AM_Tags {
class Description;
}

namespace AM_Presets {

class Database;
class SearchHistory;

// What the preset browser asks of a preset database beyond the preset list's own state: the scan's
// progress, whether a scan or a write may start now, a failed update of the index, the tag catalogue and
// the search history. The database's own object stays behind this door: its header is private to the
// database and the preset library. A view is a reference: it lives no longer than the database it names.
class DatabaseView {
public:
    explicit DatabaseView(Database& database) : database(database) {}

    // The catalogue the database was opened with; it lives as long as the database. [GUI thread]
    const AM_Tags::Description& tagCatalogue() const;
    // The searches the user ran; null before the database is opened. [GUI thread]
    SearchHistory* searchHistory() const;
    // How far the running scan is, from 0 to 1. [any thread]
    float scanProgress() const;
    // Whether the stored scan state owes no rebuild or rescan (it reads complete or aborted), so that an
    // action that writes the index may start. [GUI thread]
    bool canStartScan() const;
    // Whether an update of the index failed since the last call: each failure is handed out once.
    // [any thread]
    bool takeUpdateFailure() const;

private:
    Database& database;
};

} // namespace AM_Presets
