/*
 * Keeps one task's progress behind a mutex so that the worker can write it while the GUI polls it.
 * Each call locks for itself, so two getters called in a row may report values from different
 * moments.
 */
#include "AM_Files/archive/AM_FileArchiveProgress.h"

namespace AM_FileArchive {

void SharedProgress::setMessage(const std::string& text) {
    const std::lock_guard guard(lock);
    // back() is valid because the list starts with one empty text and is never shortened. Only the
    // latest text is compared: "a", "a", "b", "a" is kept as "a", "b", "a".
    if (messages.back() != text) messages.push_back(text);
}

void SharedProgress::setProgress(float percent) {
    const std::lock_guard guard(lock);
    progress = percent;
}

void SharedProgress::setFinished() {
    const std::lock_guard guard(lock);
    finished = true;
}

void SharedProgress::setCurrentItem(int item) {
    const std::lock_guard guard(lock);
    currentItem = item;
}

void SharedProgress::setItemCount(int count) {
    const std::lock_guard guard(lock);
    itemCount = count;
}

std::string SharedProgress::getMessage() const {
    const std::lock_guard guard(lock);
    return messages.back();
}

float SharedProgress::getProgress() const {
    const std::lock_guard guard(lock);
    return progress;
}

bool SharedProgress::isFinished() const {
    const std::lock_guard guard(lock);
    return finished;
}

int SharedProgress::getCurrentItem() const {
    const std::lock_guard guard(lock);
    return currentItem;
}

int SharedProgress::getItemCount() const {
    const std::lock_guard guard(lock);
    return itemCount;
}

std::vector<std::string> SharedProgress::getMessages() const {
    const std::lock_guard guard(lock);
    return messages;
}

std::shared_ptr<SharedProgress> makeSharedProgress() {
    return std::make_shared<SharedProgress>();
}

} // namespace AM_FileArchive
