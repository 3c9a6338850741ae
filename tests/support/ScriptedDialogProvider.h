/*
 * Replaces the platform's dialogs during a test, so that code which asks the user something runs
 * without a window. Constructing the object installs it and destroying it uninstalls it. In
 * between, each request is first appended to a record vector and then answered from the front of
 * the deque for its kind. A test therefore fills the deques before it triggers the dialogs and
 * reads the records afterwards. Nothing here locks, so requests and the test's own access must not
 * overlap on different threads.
 */
#pragma once

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/DialogProvider.h"

// Answers dialogs from a script while it is installed, and records every request. A request without a
// scripted answer gets nothing (as a closed dialog would).
class ScriptedDialogProvider : public platform::DialogProvider {
public:
    struct MessageBox {
        std::string title;
        std::string text;
        platform::DialogButtons buttons;
        platform::DialogIcon icon;
    };

    ScriptedDialogProvider() { platform::setDialogProvider(this); }
    // Clears the provider instead of restoring an earlier one, so two of these objects must not
    // overlap in lifetime.
    ~ScriptedDialogProvider() override { platform::setDialogProvider(nullptr); }
    // The platform is given this object's address; a copy's destructor would uninstall the
    // original while it is still in use.
    ScriptedDialogProvider(const ScriptedDialogProvider&) = delete;
    ScriptedDialogProvider& operator=(const ScriptedDialogProvider&) = delete;

    std::optional<platform::DialogAnswer> showMessageBox(const std::string& title, const std::string& text,
                                                         platform::DialogButtons buttons,
                                                         platform::DialogIcon icon) override {
        boxes.push_back({title, text, buttons, icon});
        return next(answers);
    }
    // A question is answered from `optionAnswers` (the index of the option chosen) while it holds any;
    // otherwise as the message box of as many buttons would be (the default).
    std::optional<std::size_t> showOptions(const std::string& title, const std::string& text,
                                           const std::vector<std::string>& options,
                                           platform::DialogIcon icon) override {
        questions.push_back({title, text, options});
        // Only an empty deque leads to the default: a queued nullopt is still a scripted answer
        // and comes back as no choice.
        if (optionAnswers.empty()) return DialogProvider::showOptions(title, text, options, icon);
        return next(optionAnswers);
    }
    std::optional<std::filesystem::path>
    chooseFolder(const std::string& title, const std::optional<std::filesystem::path>& start) override {
        folderRequests.emplace_back(title, start);
        return next(folders);
    }

    std::optional<std::filesystem::path>
    chooseFile(const std::string& title, const std::optional<platform::FileFilter>& filter,
               const std::optional<std::filesystem::path>& start) override {
        fileRequests.push_back({title, filter, start});
        return next(files);
    }

    struct FileRequest {
        std::string title;
        std::optional<platform::FileFilter> filter;
        std::optional<std::filesystem::path> start;
    };

    struct Question {
        std::string title;
        std::string text;
        std::vector<std::string> options;
    };

    std::deque<std::optional<platform::DialogAnswer>> answers;
    std::deque<std::optional<std::size_t>> optionAnswers;
    std::vector<Question> questions;
    std::deque<std::optional<std::filesystem::path>> folders;
    std::vector<MessageBox> boxes;
    std::vector<std::pair<std::string, std::optional<std::filesystem::path>>> folderRequests;
    std::deque<std::optional<std::filesystem::path>> files;
    std::vector<FileRequest> fileRequests;

private:
    // Takes answers in order, each used once. With {nullopt, "/a"} in `folders`, the first request
    // gets nothing, the second "/a" and the third nothing, as the script has run out.
    template <class T> static std::optional<T> next(std::deque<std::optional<T>>& script) {
        if (script.empty()) return std::nullopt;
        std::optional<T> answer = script.front();
        script.pop_front();
        return answer;
    }
};
