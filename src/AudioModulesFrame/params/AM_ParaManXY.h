#pragma once

#include <atomic>
#include <cstdint>

class AM_ParaMan;

// The parameter manager's XY controllers: the controllers' own value cells, one record per controller and
// target (the target, the depths for full deflection to either side and the offset applied), the targets
// asked for, and the list of parameters an XY controller may move. The records, the requests and the list
// live in the manager's state area, which the manager lays out (the place* calls) at set-up.
//
// A target's range and values are set on the calling thread; the record itself, which the render reads, is
// handed to the audio thread once that runs: the latest target asked for is kept in the record's request
// cell, and the manager's process function applies it at the start of the next chunk (takeRequests).
// Before the audio thread first ran, the setting thread applies it at once.
//
// The manager holds one and forwards its calls; it reaches the manager's counts, table, value cells and
// the render's list of touched parameters as a friend.
class AM_ParaManXY {
public:
    // One XY controller's influence on one target: the target's internal index (-1 none), the depths
    // for full deflection to either side, and the offset currently applied.
    struct Record {
        int32_t target;
        float negativeDepth;
        float positiveDepth;
        float offset;
    };

    static constexpr int32_t kMaxControllers = 8;

    // `manager` holds this and outlives it.
    explicit AM_ParaManXY(AM_ParaMan& manager) : manager(manager) {}
    AM_ParaManXY(const AM_ParaManXY&) = delete;
    AM_ParaManXY& operator=(const AM_ParaManXY&) = delete;

    // ---- Layout of the state area [set-up thread]: each calls `place(pointer, count)` for its arrays.
    template <class Place> void placeRecords(Place&& place, int32_t slots) { place(records, slots); }
    template <class Place> void placeTargetList(Place&& place, int32_t capacity) {
        place(targetList, capacity);
    }
    template <class Place> void placeRequests(Place&& place, int32_t slots) {
        place(asked, slots);
        place(pending, slots);
    }
    // Every record without a target and no request waiting. [set-up thread]
    void resetRecords();
    // Empties the list of movable parameters; then lists parameter `index`, up to `capacity` of them.
    // [set-up thread]
    void clearTargetList() { numTargets = 0; }
    void listTarget(int32_t index, int32_t capacity);

    // ---- Records
    // Points record `record` of controller `controller` at `target` (-1 clears, -2 keeps the target and
    // only re-applies the ranges and the offset); see the class comment for when. [any thread]
    void setTarget(int32_t controller, int32_t record, int32_t target);
    // Points every record at nothing. [any thread]
    void clearTargets();
    // The record the render reads; null outside. [audio thread] Or any thread while no render runs.
    Record* getRecord(int32_t controller, int32_t record);
    // A set of the manager's own record parameter `k` (counted from the first target record): a target
    // must be none or a float parameter outside the XY records (`value` becomes the target taken); a depth
    // re-applies its record. [any thread]
    void setRecordParameter(int32_t k, float& value);
    // The value cell of the manager's XY parameter `local` (the controllers, then the records' depths);
    // null for a target record.
    void* getCell(int32_t local);

    // ---- The render [audio thread]
    // Applies the records asked for since the last chunk.
    void takeRequests();
    // Whether a record lost its target since the last call; taking clears it.
    bool takeChanged() { return changed.exchange(false, std::memory_order_acquire); }
    // Writes the plain value of every listed parameter whose variable differs from it, which puts a former
    // target back without its offset.
    void restoreTargets();
    // Moves every target by its records' offsets for the controllers' positions.
    void applyOffsets();

private:
    void applyTarget(int32_t slot, int32_t target);
    int32_t slotCount() const;

    AM_ParaMan& manager;
    float values[kMaxControllers] = {}; // the controllers' positions
    // State area.
    Record* records = nullptr;
    int32_t* targetList = nullptr;
    int32_t numTargets = 0;
    // Per record the latest target asked for and whether a request waits.
    int32_t* asked = nullptr;
    uint32_t* pending = nullptr;
    // Raised by setters, taken by the process function on the audio thread.
    std::atomic<bool> changed{false};
    std::atomic<bool> anyRequest{false};
};
