#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// How far an archive task has come, written by the task's thread and read by the editor's progress
// display on the GUI thread.
namespace AM_FileArchive {

class Progress {
public:
    virtual ~Progress() = default;

    // [task thread] The status text; the same text again changes nothing.
    virtual void setMessage(const std::string& text) = 0;
    // [task thread] Percent, 0 to 100.
    virtual void setProgress(float percent) = 0;
    // [task thread]
    virtual void setFinished() = 0;
    virtual void setCurrentItem(int item) = 0;
    virtual void setItemCount(int count) = 0;

    // [any thread] A copy of the current status text: a pointer into text that the task may replace at
    // any moment would not stay valid for the reader.
    virtual std::string getMessage() const = 0;
    virtual float getProgress() const = 0;
    virtual bool isFinished() const = 0;
    virtual int getCurrentItem() const = 0;
    virtual int getItemCount() const = 0;
};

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
