#pragma once

#include <cstdint>
#include <vector>

#include "presets/db/AM_DatabaseUpdatesDelegate.h"

// An updates delegate that notes every state and every set of changed rows it is told and counts the other
// calls.
struct DatabaseStateRecorder : AM_Presets::DatabaseUpdatesDelegate {
    void databaseStateChanged(AM_Presets::Database&, int state, int) override { states.push_back(state); }
    void presetsChanged(AM_Presets::Database&) override { ++presets; }
    void foldersChanged(AM_Presets::Database&) override { ++folders; }
    void folderCacheChanged(AM_Presets::Database&, bool) override { ++folderCaches; }
    void tagsChanged(AM_Presets::Database&) override {}
    void presetFieldChanged(AM_Presets::Database&, int) override {}
    void searchesChanged(AM_Presets::Database&) override { ++searches; }
    void searchItemsChanged(AM_Presets::Database&) override {}
    void detachDatabase(AM_Presets::Database&) override {}
    void contentInstalled(AM_Presets::Database&) override {}
    void presetRowsChanged(AM_Presets::Database&, const std::vector<std::int64_t>& presetIDs) override {
        rows.push_back(presetIDs);
    }

    std::vector<int> states;
    int presets = 0;
    int folders = 0;
    int folderCaches = 0;
    int searches = 0;
    std::vector<std::vector<std::int64_t>> rows; // each presetRowsChanged's IDs
};
