#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "AM_Files/fs/AM_ArchiveProgress.h"

namespace AM_FileArchive {

// The progress record the task and the GUI share; freed by the last of them. Every field is read and
// written under one lock held only for the copy, so a reader never sees a text that is being replaced.
class SharedProgress final : public Progress {
public:
    void setMessage(const std::string& text) override;
    void setProgress(float percent) override;
    void setFinished() override;
    void setCurrentItem(int item) override;
    void setItemCount(int count) override;

    std::string getMessage() const override;
    float getProgress() const override;
    bool isFinished() const override;
    int getCurrentItem() const override;
    int getItemCount() const override;
    // [any thread] Every status text given so far, the first one empty.
    std::vector<std::string> getMessages() const;

private:
    mutable std::mutex lock;
    std::vector<std::string> messages{std::string()};
    float progress = 0.0f;
    int currentItem = 0;
    int itemCount = 0;
    bool finished = false;
};

// [any thread]
std::shared_ptr<SharedProgress> makeSharedProgress();

} // namespace AM_FileArchive
