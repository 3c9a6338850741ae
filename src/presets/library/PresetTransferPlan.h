#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "presets/library/PresetListFileOps.h"

namespace AM_Presets {
class DatabaseView;
}

// What exists where one item of a move or copy goes.
enum class TransferItemKind : int32_t {
    NoConflict = 0,   // nothing exists at the planned target
    TargetExists = 1, // another file or folder exists there
    SamePlace = 2,    // the planned target is the source itself
};

// The user's answer to the one question about all conflicts; "Cancel" gives none, and nothing happens.
enum class TransferAnswer : int32_t {
    None = 0, // no conflict, no question
    Replace = 2,
    KeepBoth = 3,
    Skip = 4,
};

// One source path of a move or copy and where it goes.
struct TransferItem {
    std::filesystem::path source;
    // The target folder / the source's name.
    std::filesystem::path plannedTarget;
    // The path written: the planned target, or a unique name beside it.
    std::filesystem::path target;
    TransferItemKind kind = TransferItemKind::NoConflict;
    bool isFolder = false;
    // With TargetExists: what exists there is of the source's kind, a file (or link) for a file, a folder
    // for a folder. Only such a target may be replaced.
    bool replaceable = false;
    bool makeUnique = false;
    // A file found while expanding a copied folder.
    bool fromFolderExpansion = false;
    // Left out: its target could not be replaced, its source vanished, or a folder would go below itself.
    bool leftOut = false;
    // A file: its preset ID when a ready database knows it. A folder: whether the database's folder cache
    // holds it. Reading the other one is a programming error (std::bad_variant_access).
    std::variant<std::optional<std::int64_t>, bool> sourceInfo = std::optional<std::int64_t>();

    // The target becomes the first free counted name beside the planned one ("Pad 2", "Pad 3"): a file
    // keeps its extension and its name stays below `maxNameLength` characters (0: no limit); a folder
    // name has no limit.
    void makeUniqueTarget(int maxNameLength);
};

// The items of one move or copy into a folder of a preset list, and the steps that carry them out on
// disk, in the database and in the list. It lives until the move or copy has run (past the question,
// when one is asked). [GUI thread]
class TransferPlan {
public:
    struct Conflicts {
        int files = 0;
        int folders = 0;
        bool samePlace = false;
    };

    // `list` and its file operations `fileOps` outlive the plan.
    TransferPlan(PresetListFileOps::List& list, PresetListFileOps& fileOps) : list(list), fileOps(fileOps) {}

    // An item per path into `targetDirectory`; a path ending in "/" or "/." stands for the folder itself.
    // A folder into itself or below itself is planned but left out.
    void addSources(const std::vector<std::filesystem::path>& paths,
                    const std::filesystem::path& targetDirectory);
    Conflicts countConflicts() const;
    std::vector<const TransferItem*> conflictingItems() const;
    // Whether Replace applies to any conflict.
    bool anyReplaceable() const;
    const std::vector<TransferItem>& getItems() const { return items; }
    // Items whose source is gone are left out (the answer came later); false when none is left.
    bool keepExistingSources();
    // Marks the items as `answer` has them: unique names for kept pairs and for items onto themselves,
    // the existing targets into the Trash for Replace. A target that cannot go, holds one of the sources,
    // or is of another kind (a folder where a file goes, or a file where a folder goes) stays and its item
    // is left out: the user is told once.
    void applyAnswer(TransferAnswer answer);
    // True when something was copied or moved.
    bool copyAll(TransferAnswer answer);
    bool moveAll(TransferAnswer answer);

    // Appends a file item for every file below `source` (into `target`), and `target` and its folders to
    // `folders`, parents first. `database` looks up the files' preset IDs when given. Symbolic links are
    // copied as links, never entered.
    static void addFolderContents(std::vector<TransferItem>& expanded,
                                  std::vector<std::filesystem::path>& folders,
                                  const std::filesystem::path& source, const std::filesystem::path& target,
                                  const AM_Presets::DatabaseView* database);

private:
    bool takes(const TransferItem& item, TransferAnswer answer) const;
    bool copyWithDatabase(TransferAnswer answer, bool& copiedFolder);
    bool copyWithoutDatabase(TransferAnswer answer, bool& copiedFolder);
    void moveFolderItem(TransferItem& item);
    void moveFileItem(TransferItem& item, bool secondPass);
    bool holdsASource(const std::filesystem::path& target) const;

    PresetListFileOps::List& list;
    PresetListFileOps& fileOps;
    std::vector<TransferItem> items;
    // The last folder moved: shown afterwards.
    std::optional<std::filesystem::path> lastMovedFolder;
};
