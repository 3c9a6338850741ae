#pragma once

#include <string>

// How far an archive task has come, written by the task's thread and read by the editor's progress
// display on the GUI thread.
namespace AM_FileArchive {

class Progress {
public:
    virtual ~Progress() = default;

    // [worker thread] The status text; the same text again changes nothing.
    virtual void setMessage(const std::string& text) = 0;
    // [worker thread] Percent, 0 to 100.
    virtual void setProgress(float percent) = 0;
    // [worker thread]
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

} // namespace AM_FileArchive
