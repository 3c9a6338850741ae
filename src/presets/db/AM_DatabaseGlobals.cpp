#include "presets/db/AM_DatabaseGlobals.h"

#include <chrono>
#include <string>
#include <thread>

namespace AM_Presets {
namespace {

constexpr int kChangeCounterTries = 10;
constexpr auto kChangeCounterRetryDelay = std::chrono::milliseconds(10);

} // namespace

bool DatabaseGlobals::openGeneration(const std::filesystem::path& path) {
    if (!changes.open(path)) return false;
    seen = changes.load();
    return true;
}

void DatabaseGlobals::bumpChangeCounter(const AM_Sqlite::Connection& on) {
    for (int attempt = 0; attempt < kChangeCounterTries; ++attempt) {
        try {
            AM_Sqlite::execute(on, "UPDATE main.globals SET dbcc = dbcc + 1;");
            ++cached;
            announceChangeOf(on);
            return;
        } catch (const std::exception&) {
            std::this_thread::sleep_for(kChangeCounterRetryDelay);
        }
    }
}

void DatabaseGlobals::announceChange() const {
    if (!changes.isOpen()) return;
    std::uint64_t before = changes.bump();
    seen.compare_exchange_strong(before, before + 1);
}

void DatabaseGlobals::announceChangeOf(const AM_Sqlite::Connection& on) const {
    if (!AM_Sqlite::inTransaction(on)) announceChange();
}

StoredScanState DatabaseGlobals::readScanState(const AM_Sqlite::Connection& on) const {
    try {
        switch (AM_Sqlite::queryInt64(on, "SELECT scan FROM main.globals;")) {
        case 1:
            return StoredScanState::rebuild;
        case 2:
            return StoredScanState::rescan;
        case 3:
            return StoredScanState::aborted;
        default:
            return StoredScanState::complete;
        }
    } catch (const AM_Sqlite::sqlite_exception&) {
        return StoredScanState::rebuild;
    }
}

void DatabaseGlobals::writeScanState(const AM_Sqlite::Connection& on, StoredScanState value) const {
    AM_Sqlite::execute(on, "UPDATE main.globals SET scan=" + std::to_string(static_cast<int>(value)) + ";");
    announceChange();
}

} // namespace AM_Presets
