#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/DialogProvider.h"
#include "support/ScriptedDialogProvider.h"

// Questions and file choosers asked with the ask forms wait here until the test answers them (as boxes
// inside the editor are answered on a later tick); everything else is scripted and recorded as by the base.
class DeferredDialogs : public ScriptedDialogProvider {
public:
    void askOptions(const std::string& title, const std::string& text,
                    const std::vector<std::string>& options, platform::DialogIcon,
                    platform::OptionAnswer then) override {
        questions.push_back({title, text, options});
        waiting.push_back(std::move(then));
    }
    void askFile(const std::string& title, const std::optional<platform::FileFilter>& filter,
                 const std::optional<std::filesystem::path>& start, platform::PathAnswer then) override {
        fileRequests.push_back({title, filter, start});
        waitingFiles.push_back(std::move(then));
    }
    // Answers the oldest open chooser with `chosen`; false when none is open.
    bool answerFile(std::optional<std::filesystem::path> chosen) {
        if (waitingFiles.empty()) return false;
        platform::PathAnswer then = std::move(waitingFiles.front());
        waitingFiles.erase(waitingFiles.begin());
        then(std::move(chosen));
        return true;
    }
    // Answers the oldest waiting question with option `index` (nothing: closed); false when none waits.
    bool answer(std::optional<std::size_t> index) {
        if (waiting.empty()) return false;
        platform::OptionAnswer then = std::move(waiting.front());
        waiting.erase(waiting.begin());
        then(index);
        return true;
    }

    std::vector<platform::OptionAnswer> waiting;
    std::vector<platform::PathAnswer> waitingFiles;
};
