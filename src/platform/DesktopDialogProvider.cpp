/*
 * Asks for a path by running an external chooser program and reading what it prints. The arguments
 * are built for the tool in use, and from there two routes lead to chooserAnswer:
 * DesktopDialogProvider::run blocks until the program ends, while ChooserSession starts it and is
 * polled until it ends. An empty argument list stands for having no tool, and both routes treat it
 * as a failed start.
 */
#include "platform/DesktopDialogProvider.h"

#include <utility>

#include "AudioModulesFrame/base/AM_Debug.h"

namespace platform {

namespace {

// The extensions as a list of patterns with blanks between them, as both tools read them.
std::string spacedPatterns(const FileFilter& filter) {
    std::string patterns;
    for (const std::string& extension : filter.extensions)
        patterns += (patterns.empty() ? "*" : " *") + extension;
    return patterns;
}

std::vector<std::string> zenityArguments(bool folders, const std::string& title,
                                         const std::optional<FileFilter>& filter,
                                         const std::optional<std::filesystem::path>& start) {
    std::vector<std::string> arguments{"zenity", "--file-selection", "--title=" + title};
    if (folders) arguments.emplace_back("--directory");
    // A trailing slash makes zenity open the folder rather than pick a file of that name.
    if (start) arguments.push_back("--filename=" + (*start / "").string());
    if (!folders && filter && !filter->extensions.empty())
        arguments.push_back("--file-filter=" + filter->name + " | " + spacedPatterns(*filter));
    return arguments;
}

std::vector<std::string> kdialogArguments(bool folders, const std::string& title,
                                          const std::optional<FileFilter>& filter,
                                          const std::optional<std::filesystem::path>& start) {
    // kdialog takes the start folder by position, right after the mode, so "." fills the place
    // when none is given; otherwise the filter added below would be read as the start folder. Here
    // the patterns come before the name: "*.png *.jpg|Images".
    std::vector<std::string> arguments{"kdialog", "--title", title,
                                       folders ? "--getexistingdirectory" : "--getopenfilename",
                                       start ? start->string() : "."};
    if (!folders && filter && !filter->extensions.empty())
        arguments.push_back(spacedPatterns(*filter) + "|" + filter->name);
    return arguments;
}

} // namespace

ChooserTool findChooserTool() {
    if (ChildProcess::isOnPath("zenity")) return ChooserTool::Zenity;
    if (ChildProcess::isOnPath("kdialog")) return ChooserTool::Kdialog;
    return ChooserTool::None;
}

std::vector<std::string> chooserArguments(ChooserTool tool, bool folders, const std::string& title,
                                          const std::optional<FileFilter>& filter,
                                          const std::optional<std::filesystem::path>& start) {
    switch (tool) {
    case ChooserTool::Zenity:
        return zenityArguments(folders, title, filter, start);
    case ChooserTool::Kdialog:
        return kdialogArguments(folders, title, filter, start);
    case ChooserTool::None:
        break;
    }
    return {};
}

// A non-zero status or an empty first line counts as no choice. Output without a line break is
// used whole, since find then gives npos.
std::optional<std::filesystem::path> chooserAnswer(const ChildProcess::Result& result) {
    if (result.exitStatus != 0) return std::nullopt;
    const std::string line = result.output.substr(0, result.output.find('\n'));
    if (line.empty()) return std::nullopt;
    return std::filesystem::path(line);
}

bool ChooserSession::start(const std::vector<std::string>& arguments) {
    if (!arguments.empty() && process.start(arguments)) return true;
    AM_STD::debugPrintf("The file chooser could not be started");
    // The callback is moved into a local before it is called, and no member is used afterwards, so
    // a callback that destroys this session does not pull the function away while it runs. The
    // same holds in poll().
    PathAnswer waiting = std::move(answer);
    if (waiting) waiting(std::nullopt);
    return false;
}

bool ChooserSession::poll() {
    // No result means the chooser is still running; the answer is then kept for a later poll.
    const std::optional<ChildProcess::Result> result = process.poll();
    if (!result) return false;
    PathAnswer waiting = std::move(answer);
    if (waiting) waiting(chooserAnswer(*result));
    return true;
}

// A failed start, a failed wait and a cancelled chooser all come back as nothing, so callers
// cannot tell them apart.
std::optional<std::filesystem::path> DesktopDialogProvider::run(const std::vector<std::string>& arguments) {
    ChildProcess process;
    if (arguments.empty() || !process.start(arguments)) return std::nullopt;
    const std::optional<ChildProcess::Result> result = process.wait();
    return result ? chooserAnswer(*result) : std::nullopt;
}

std::optional<std::filesystem::path>
DesktopDialogProvider::chooseFolder(const std::string& title,
                                    const std::optional<std::filesystem::path>& start) {
    // Without a tool the request goes to the headless version, which logs it, rather than failing
    // silently in run().
    if (tool == ChooserTool::None) return HeadlessDialogProvider::chooseFolder(title, start);
    return run(chooserArguments(tool, true, title, std::nullopt, start));
}

std::optional<std::filesystem::path>
DesktopDialogProvider::chooseFile(const std::string& title, const std::optional<FileFilter>& filter,
                                  const std::optional<std::filesystem::path>& start) {
    if (tool == ChooserTool::None) return HeadlessDialogProvider::chooseFile(title, filter, start);
    return run(chooserArguments(tool, false, title, filter, start));
}

} // namespace platform
