// Moving and copying presets and folders into a folder of the list: the plan, the one question about all
// conflicts and its answer, which in an editor comes on a later tick.
#include <fmt/format.h>
#include <memory>

#include "AudioModulesFrame/prefs/AM_Dialog.h"
#include "presets/library/PresetFileFolder.h"
#include "presets/library/PresetListFileOps.h"
#include "presets/library/PresetTransferPlan.h"

namespace {

namespace fs = std::filesystem;

// Replace is offered when a conflict is of the source's kind: a file replaces only a file, a folder only
// a folder.
std::vector<std::string> conflictOptions(const TransferPlan& plan) {
    if (!plan.anyReplaceable()) return {"Keep Both", "Skip", "Cancel"};
    return {"Replace", "Keep Both", "Skip", "Cancel"};
}

// The answer a chosen option stands for; none for "Cancel" (and anything else).
std::optional<TransferAnswer> answerOf(const std::string& chosen) {
    if (chosen == "Replace") return TransferAnswer::Replace;
    if (chosen == "Keep Both") return TransferAnswer::KeepBoth;
    if (chosen == "Skip") return TransferAnswer::Skip;
    return std::nullopt;
}

const char* conflictNoun(const TransferPlan::Conflicts& conflicts) {
    if (conflicts.files > 0 && conflicts.folders > 0) return "items";
    if (conflicts.files == 1) return "Preset";
    if (conflicts.files > 1) return "presets";
    return conflicts.folders == 1 ? "Folder" : "folders";
}

struct ConflictQuestion {
    std::string headline;
    std::string text;
};

ConflictQuestion conflictQuestion(const TransferPlan& plan, const fs::path& targetDirectory) {
    const TransferPlan::Conflicts conflicts = plan.countConflicts();
    const int count = conflicts.files + conflicts.folders;
    const char* noun = conflictNoun(conflicts);
    if (count == 1) {
        const std::string name = plan.conflictingItems().front()->source.filename().string();
        return {fmt::format("{} {} already exists.", noun, name),
                fmt::format("{} {} already exists at {}.", noun, name, targetDirectory.string())};
    }
    return {fmt::format("{} {} already exists.", count, noun),
            fmt::format("{} {} already exists at {}.", count, noun, targetDirectory.string())};
}

std::vector<fs::path> targetsOf(const TransferPlan& plan) {
    std::vector<fs::path> targets;
    for (const TransferItem& item : plan.getItems())
        targets.push_back(item.target);
    return targets;
}

} // namespace

bool PresetListFileOps::moveIntoFolder(const std::vector<fs::path>& paths, PresetFileFolder& folder,
                                       TransferDone done) {
    return transfer(paths, folder, true, std::move(done));
}

bool PresetListFileOps::copyIntoFolder(const std::vector<fs::path>& paths, PresetFileFolder& folder,
                                       TransferDone done) {
    return transfer(paths, folder, false, std::move(done));
}

bool PresetListFileOps::transfer(const std::vector<fs::path>& paths, PresetFileFolder& folder, bool move,
                                 TransferDone done) {
    // Into the shipped presets' folder nothing goes, and a move takes nothing out of it.
    std::vector<fs::path> touched{folder.getDirectory()};
    if (move) touched.insert(touched.end(), paths.begin(), paths.end());
    if (refusedInFactory(touched, paths, move ? "Moving presets failed" : "Copying presets failed")) {
        if (done) done(false, {});
        return false;
    }
    auto plan = std::make_shared<TransferPlan>(list, *this);
    plan->addSources(paths, folder.getDirectory());
    const auto run = [plan, move, done](TransferAnswer answer) {
        const bool result = move ? plan->moveAll(answer) : plan->copyAll(answer);
        if (done) done(result, targetsOf(*plan));
        return result;
    };
    const TransferPlan::Conflicts conflicts = plan->countConflicts();
    if (conflicts.files + conflicts.folders == 0) return run(TransferAnswer::None);

    const ConflictQuestion question = conflictQuestion(*plan, folder.getDirectory());
    // The answer may come after the list or the items are gone: the plan is kept, and applied to the
    // sources that still exist, by a list that still exists.
    auto outcome = std::make_shared<std::optional<bool>>();
    const std::weak_ptr<bool> alive = lifetime;
    AM_Dialog::ask(question.headline, question.text + "\n" + "What to do?", conflictOptions(*plan), 0,
                   [plan, run, done, alive, outcome](const std::string& chosen) {
                       if (alive.expired()) return;
                       const std::optional<TransferAnswer> answer = answerOf(chosen);
                       if (!answer || !plan->keepExistingSources()) {
                           *outcome = false;
                           if (done) done(false, {});
                           return;
                       }
                       *outcome = run(*answer);
                   });
    return outcome->value_or(true);
}
