#include "AudioModulesFrame/midi/AM_MidiPrograms.h"

// The announcement comes before the look at the list (both sequentially consistent): a publisher that swaps
// the list and then sees no reader knows that every later reader looks at the new list.
AM_MidiProgramShelf::Reader::Reader(const AM_MidiProgramShelf& shelf) : shelf(shelf) {
    shelf.readers.fetch_add(1);
    list = shelf.current.load();
}

AM_MidiProgramShelf::Reader::~Reader() {
    shelf.readers.fetch_sub(1);
}

AM_MidiProgramShelf::~AM_MidiProgramShelf() {
    delete current.exchange(nullptr);
}

void AM_MidiProgramShelf::publish(std::unique_ptr<const AM_MidiProgramList> list) {
    std::lock_guard<std::mutex> guard(retireMutex);
    const AM_MidiProgramList* old = current.exchange(list.release());
    if (old != nullptr) retired.emplace_back(old);
    freeRetired();
}

std::size_t AM_MidiProgramShelf::retiredCount() {
    std::lock_guard<std::mutex> guard(retireMutex);
    freeRetired();
    return retired.size();
}

void AM_MidiProgramShelf::freeRetired() {
    if (readers.load() == 0) retired.clear();
}
