#pragma once

#include <cstdint>

// Counts the sections that are running on one counter: the counter goes up when the guard is made and down
// when it ends, so a section that finds it above zero knows it was entered again from within. [any thread]
// The counter belongs to one thread; the guard does not synchronise.
class ScopedCounter {
public:
    explicit ScopedCounter(int32_t* counter) : counter(counter) {
        if (counter != nullptr) ++*counter;
    }
    ~ScopedCounter() {
        if (counter != nullptr) --*counter;
    }
    ScopedCounter(const ScopedCounter&) = delete;
    ScopedCounter& operator=(const ScopedCounter&) = delete;

private:
    int32_t* counter;
};
