// The "Author" and "Bank" branches on a real library: their children, counts and lists read back with the
// sqlite3 tool, their drop answers and drops with drags made in code, renames, the delete action and the
// new-value action.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "presets/library/PresetAuthorFolder.h"
#include "presets/library/PresetFavouriteFolder.h"
#include "presets/library/PresetMetaDataFolder.h"
#include "presets/library/VirtualFolderRig.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

// One branch under test: the field number the meta calls take, the column of the presets table
// that holds the same value, and the name of the child for presets without a value.
struct MetaBranch {
    int field;
    const char* column;
    const char* noValue;
};
// The tests below index this table directly, with 0 for authors and 1 for banks, so the order of
// the two entries has to stay.
constexpr MetaBranch kMetaBranches[] = {{1, "author", "[no Author]"}, {7, "bank", "[no Bank]"}};

// Field 7 gives the bank parent and any other number the author parent; the caller still has to
// attach the result to a tree.
std::unique_ptr<PresetMetaParentFolder> makeMetaBranch(int field) {
    if (field == 7) return std::make_unique<PresetBankParentFolder>();
    return std::make_unique<PresetAuthorParentFolder>();
}

// The names stay in child order, unsorted, so a comparison with them checks the order of the
// children as well.
std::vector<std::string> childNamesOf(PresetFolder& parent) {
    std::vector<std::string> names;
    for (PresetFolder* child : parent.getChildren())
        names.push_back(child->getName());
    return names;
}

// Splits the tool's output at its newlines: "b2\nc2\n" gives b2 and c2, without an empty entry for
// the final newline, and empty output gives no lines at all. An empty line in the middle is kept.
std::vector<std::string> sqliteLinesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        // For a last line without a newline, end is npos and the length becomes huge; substr cuts
        // it to what is left, and the next statement ends the loop.
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// Makes an SQL string literal by doubling each quote, so O'Neil becomes 'O''Neil'. Backslashes
// have no special meaning in SQL strings and stay single.
std::string sqlQuoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return quoted + "'";
}

// The presets at `treePath` and below, written without GLOB: the path itself, or a path that begins with
// it and a backslash (the root "\" holds every path).
std::string underFolderSql(const std::string& treePath) {
    const std::string prefix = !treePath.empty() && treePath.back() == '\\' ? treePath : treePath + "\\";
    return "(path = " + sqlQuoted(treePath) + " OR substr(path, 1, " + std::to_string(prefix.size()) +
           ") = " + sqlQuoted(prefix) + ")";
}

// The value condition of a child as sqlite3 reads it: the value, or no value at all.
std::string valueSql(const MetaBranch& branch, const std::string& value) {
    // A row without a value may hold NULL or an empty string; ifnull folds both into one, as a
    // plain comparison with '' would miss the NULL rows.
    if (value.empty()) return "ifnull(" + std::string(branch.column) + ", '') = ''";
    return std::string(branch.column) + " = " + sqlQuoted(value);
}

// Junk presets carry tag 0 in tagMap. They are left out of counts and listings but not out of the
// list of values, so an author with nothing but junk still has a child, with a count of 0.
constexpr const char* kNotJunkSql = "presetID NOT IN (SELECT presetID FROM tagMap WHERE tagID = 0)";

std::vector<std::string> listedNames(PresetFolder& folder) {
    std::vector<std::string> names;
    for (const PresetListItem& item : folder.getPresets())
        names.push_back(item.getEntry()->name);
    // Sorted here because the folder's own order is not under test; the sqlite3 side is ordered by
    // name to match.
    std::sort(names.begin(), names.end());
    return names;
}

// Each child's count and listing against the sqlite3 tool's, in the display folder `scope`.
void expectChildrenAsTheDatabaseHasThem(VirtualFolderLibrary& library, PresetMetaParentFolder& parent,
                                        const MetaBranch& branch, const std::string& scope) {
    const std::string column = branch.column;
    // The values come in order without regard to case, and the second sort key settles values that
    // differ in case alone, so Ann stands before ann. Junk is not excluded from this query, unlike
    // in the counts below.
    std::vector<std::string> expected = sqliteLinesOf(
        library.sqlite("SELECT DISTINCT " + column + " FROM presets WHERE " + column + " <> '' AND " +
                       underFolderSql(scope) + " ORDER BY " + column + " COLLATE NOCASE, " + column + ";"));
    // Added whatever the rows say: the no-value child is expected last even when each preset in
    // the scope has a value.
    expected.push_back(branch.noValue);
    // A failed ASSERT leaves this helper but not the test that called it, so the remaining scopes
    // and branches are still checked.
    ASSERT_EQ(childNamesOf(parent), expected) << scope;
    for (PresetFolder* child : parent.getChildren()) {
        // The SQL condition is built from the folder's value, not its name: the no-value child is
        // shown as "[no Author]" but has an empty value, and a real author may carry that very
        // name.
        const auto* valueFolder = dynamic_cast<PresetMetaDataFolder*>(child);
        ASSERT_NE(valueFolder, nullptr);
        const std::string where = valueSql(branch, valueFolder->getValue()) + " AND " +
                                  underFolderSql(scope) + " AND " + kNotJunkSql;
        SCOPED_TRACE(scope + " " + child->getName());
        // The tool ends its number with a newline, so one is added to the folder's count before
        // comparing.
        EXPECT_EQ(std::to_string(child->getPresetCount()) + "\n",
                  library.sqlite("SELECT count(*) FROM presets WHERE " + where + ";"));
        EXPECT_EQ(listedNames(*child), sqliteLinesOf(library.sqlite("SELECT name FROM presets WHERE " +
                                                                    where + " ORDER BY name;")));
    }
}

TEST(PresetMetaBranches, ChildrenCountsAndListsAreTheDatabasesByValueWithTheNoValueChildLast) {
    VirtualFolderLibrary library;
    ASSERT_TRUE(library.ready);
    // Turns Bob's one preset into junk, so that the last check can tell a value that still has its
    // child from a value that still has something to count.
    library.impl().favouriteMarks().setMark(library.impl().writeConnection(), library.id("Bass2/c1.h2p"), 0);
    // The branches attached here are built from the rows as the fixture left them (the start-up tree's own
    // branches hear of the fixture's field change only on a later tick).
    PresetMetaParentFolder* authors = nullptr;
    for (const MetaBranch& branch : kMetaBranches) {
        SCOPED_TRACE(branch.column);
        PresetMetaParentFolder* parent = library.attach(makeMetaBranch(branch.field));
        if (branch.field == 1) authors = parent;
        expectChildrenAsTheDatabaseHasThem(library, *parent, branch, library.list->getDisplayFolderPath());
        EXPECT_TRUE(parent->containsPresets());
        PresetMetaDataFolder* noValue = parent->findValueFolder("");
        ASSERT_NE(noValue, nullptr);
        EXPECT_EQ(parent->getChildren().back(), noValue);
        // This child stands for the lack of a value, so there is nothing that a rename or a delete
        // action could change.
        EXPECT_FALSE(noValue->canRename());
        EXPECT_FALSE(noValue->canRunDeleteAction());
    }
    ASSERT_NE(authors, nullptr);
    const std::vector<std::string> names = childNamesOf(*authors);
    // The two share a name but not a value: one has the value "[no Author]", the other an empty
    // one. The lookups below go by value and so tell them apart.
    EXPECT_EQ(std::count(names.begin(), names.end(), "[no Author]"), 2)
        << "the author named \"[no Author]\" has a child of its own";
    ASSERT_NE(authors->findValueFolder("[no Author]"), nullptr);
    EXPECT_EQ(authors->findValueFolder("[no Author]")->getPresetCount(), 1);
    EXPECT_NE(authors->findValueFolder("Ann"), authors->findValueFolder("ann"));
    EXPECT_EQ(authors->findValueFolder("Bob")->getPresetCount(), 0) << "its one preset is junk";
}

// Counts the folders of the list's count pass as the folder view would, every folder on screen.
void countEveryFolder(ModulePresetList& list) {
    list.getRootFolder()->forEachFolder([](PresetFolder* folder) { folder->setCountRequested(true); });
    // The count pass works in steps and is finished when the state reads 0; the limit of 100 calls
    // keeps a pass that does not settle from hanging the test.
    for (int call = 0; call < 100 && list.getCountState() != 0; ++call)
        list.updateFolderCounts(true);
}

// The start-up tree's branches: nothing of them is built until a listing, a walk or a lookup goes below a
// parent; the passes over the whole tree (expansion level, folder counts), the lookups of file folders and
// those of paths elsewhere build nothing. Once built, the children are the database's, counted by the count
// pass, and follow the display folder, an expanded child staying the same expanded folder.
TEST(PresetMetaBranches, TheStartUpBranchesBuildTheirChildrenWhenFirstAskedForAndThenFollowTheDatabase) {
    VirtualFolderLibrary library;
    ASSERT_TRUE(library.ready);
    ModulePresetList& list = *library.list;
    auto* authors = dynamic_cast<PresetMetaParentFolder*>(library.folder("\\Author"));
    auto* banks = dynamic_cast<PresetMetaParentFolder*>(library.folder("\\Bank"));
    ASSERT_NE(authors, nullptr);
    ASSERT_NE(banks, nullptr);
    // These passes and lookups have to run before anything lists, walks or looks below a branch,
    // or the checks for zero children would say nothing about them.
    list.applyFolderExpansionLevel();
    countEveryFolder(list);
    TempFolder elsewhere("metalazy");
    EXPECT_EQ(list.getRootFolder()->findFileFolderByDirectory(elsewhere.path), nullptr);
    // The same path is looked up again further down with false as the second argument and is found
    // there; with true the lookup leaves an unbuilt branch alone.
    EXPECT_EQ(list.getRootFolder()->findFolderByPath("\\Author\\Ann", true), nullptr);
    // \Authors\Ann begins with the text \Author but names another component, so it must not count
    // as a path below that branch.
    for (const char* path : {"\\", "\\Junk\\None", "\\Authors\\Ann"})
        EXPECT_EQ(list.getRootFolder()->findFolderByPath(path, false), nullptr) << path;
    // getNumChildren reports what has been built so far without building anything, which is why it
    // is used here instead of getChildren.
    EXPECT_EQ(authors->getNumChildren(), 0u) << "no pass over the tree builds a branch";
    EXPECT_EQ(banks->getNumChildren(), 0u);

    PresetFolder* favourites = library.folder("\\Favourites");
    ASSERT_NE(favourites, nullptr);
    // Favourites comes right after the bank parent, so a walk that took the unbuilt branch for an
    // empty one would land there. This first step is what builds the bank children.
    ASSERT_NE(banks->next(true), favourites) << "a walk goes below the parent";
    EXPECT_EQ(banks->next(true), banks->getChildren().front());
    // Walking back from the next sibling enters the branch at its end, which is the no-value
    // child.
    EXPECT_EQ(favourites->previous(true), banks->findValueFolder(""));
    // Building is done for each parent by itself: the walk through the banks has left the authors
    // untouched.
    EXPECT_EQ(authors->getNumChildren(), 0u);
    PresetFolder* ann = list.getRootFolder()->findFolderByPath("\\Author\\Ann", false);
    ASSERT_NE(ann, nullptr) << "a lookup below a branch builds it";
    EXPECT_EQ(ann, authors->findValueFolder("Ann"));
    expectChildrenAsTheDatabaseHasThem(library, *authors, kMetaBranches[0], list.getDisplayFolderPath());
    expectChildrenAsTheDatabaseHasThem(library, *banks, kMetaBranches[1], list.getDisplayFolderPath());

    // The earlier pass ran while both branches were empty, so their children have had no count
    // requested yet; a second round asks for it and counts them.
    countEveryFolder(list);
    for (PresetMetaParentFolder* parent : {authors, banks})
        for (PresetFolder* child : parent->getChildren()) {
            SCOPED_TRACE(child->getPath());
            EXPECT_FALSE(child->isCountStale()) << "the count pass counts children built after it began";
            // getPresetCount was compared with the database just above, so agreement here ties the
            // number stored by the count pass to the database as well.
            EXPECT_EQ(static_cast<PresetFolderWithCountInName*>(child)->getCount(), child->getPresetCount());
        }

    // Ann has presets both in the whole library and in \Local\Bass, so her folder has to come
    // through the change of scope as the same object, still expanded.
    ann->setExpanded(true);
    list.selectFolder(library.folder("\\Local\\Bass"));
    // The three are Ann, ann and the no-value child; Bob has no preset in \Local\Bass and drops
    // out.
    EXPECT_EQ(authors->getNumChildren(), 3u) << "the built branch follows the display folder at once";
    EXPECT_EQ(authors->findValueFolder("Ann"), ann);
    EXPECT_TRUE(ann->isExpanded());
    expectChildrenAsTheDatabaseHasThem(library, *authors, kMetaBranches[0], "\\Local\\Bass");
}

TEST(PresetMetaBranches, ALibraryWithoutAuthorsHasOnlyTheNoValueChildWhichRefusesPresetsWithoutAuthor) {
    PresetLibraryRig rig;
    // The files are written by hand with a meta block that names no author, so the library has no
    // author value at all once it is scanned.
    for (const char* preset : {"Plain/p1.h2p", "Plain/p2.h2p"}) {
        std::filesystem::create_directories((rig.data / "Presets/Wendelgram" / preset).parent_path());
        std::ofstream(rig.data / "Presets/Wendelgram" / preset) << "/*@Meta\n*/\n#AM=Wendelgram\n#cm=main\n";
    }
    auto list = rig.create("Presets", "main");
    ASSERT_TRUE(PresetLibraryRig::tickUntilReady(*list));
    PresetFolder* authors = list->getRootFolder()->adoptChild(std::make_unique<PresetAuthorParentFolder>());
    ASSERT_EQ(childNamesOf(*authors), std::vector<std::string>{"[no Author]"});
    PresetFolder* noAuthor = authors->firstChild();
    EXPECT_EQ(noAuthor->getPresetCount(), 2);

    VirtualFolderDrag drag;
    drag.withPaths(kVirtualFolderPresetType, {rig.data / "Presets/Wendelgram/Plain/p1.h2p"});
    // Removing the author from a preset that has none would change nothing, so the answer counts
    // no items and the drop is refused.
    const AM_DragDrop::DropAction answer = noAuthor->getDropAction(drag.session);
    EXPECT_EQ(answer.itemCount, 0);
    EXPECT_EQ(answer.actionText, AM_DragDrop::kNotAllowed);
}

TEST(PresetMetaBranches, ARebuildKeepsTheChildOfEveryValueStillThereWithItsExpansion) {
    VirtualFolderLibrary library;
    ASSERT_TRUE(library.ready);
    PresetMetaParentFolder* authors = library.attach(std::make_unique<PresetAuthorParentFolder>());
    PresetMetaDataFolder* bob = authors->findValueFolder("Bob");
    PresetMetaDataFolder* noValue = authors->findValueFolder("");
    ASSERT_NE(bob, nullptr);
    // Set before the rebuilds, because a folder made anew for the same value would not be expanded
    // and so could be told from the kept one.
    bob->setExpanded(true);

    // Renames the lower-case author alone. The branch is rebuilt by the time the call returns, so
    // the checks need no timer tick.
    ASSERT_TRUE(library.list->metaValues().renameMetaValue(1, "ann", "Dee"));
    // Compares the object, not the name: a value that is still there keeps its folder, so a
    // pointer such as bob can be used across the rebuild.
    EXPECT_EQ(authors->findValueFolder("Bob"), bob);
    EXPECT_TRUE(bob->isExpanded());
    EXPECT_EQ(authors->findValueFolder(""), noValue);
    EXPECT_EQ(authors->findValueFolder("ann"), nullptr);
    ASSERT_NE(authors->findValueFolder("Dee"), nullptr);
    EXPECT_EQ(authors->findValueFolder("Dee")->getPath(), "\\Author\\Dee");

    // \Local holds Bass2 with Bob's preset, so Bob stays in scope and his folder has to be kept.
    library.list->selectFolder(library.folder("\\Local"));
    EXPECT_EQ(authors->findValueFolder("Bob"), bob) << "a new display folder rebuilds the branch";
    EXPECT_TRUE(bob->isExpanded());
}

TEST(PresetMetaBranches, TheDisplayFolderScopesTheBranchesByWholeComponentsWhateverItsPathHolds) {
    VirtualFolderLibrary library;
    ASSERT_TRUE(library.ready);
    PresetMetaParentFolder* authors = library.attach(std::make_unique<PresetAuthorParentFolder>());
    PresetMetaParentFolder* banks = library.attach(std::make_unique<PresetBankParentFolder>());
    // The paths are chosen to break a careless match: Bass is a plain text prefix of Bass2, the
    // quote in O'Neil has to be escaped in SQL, and [*] read as a GLOB pattern would match a
    // single asterisk instead of the folder's real name.
    const struct {
        const char* scope;
        std::vector<std::string> authors;
    } cases[] = {
        {"\\Local\\Bass", {"Ann", "ann", "[no Author]"}}, // nothing of \Local\Bass2
        {"\\Local\\O'Neil [*]", {"Cy", "[no Author]"}},
        {"\\Local\\Bass2", {"Bob", "[no Author]"}},
    };
    for (const auto& c : cases) {
        PresetFolder* scope = library.folder(c.scope);
        ASSERT_NE(scope, nullptr) << c.scope;
        library.list->selectFolder(scope);
        // Checked first, since a selection that did not move the display folder would make the
        // comparisons below fail for a misleading reason.
        ASSERT_EQ(library.list->getDisplayFolderPath(), c.scope);
        // The names are written out as well as queried, so that a mistake in underFolderSql cannot
        // hide the same mistake in the branch.
        EXPECT_EQ(childNamesOf(*authors), c.authors) << c.scope;
        expectChildrenAsTheDatabaseHasThem(library, *authors, kMetaBranches[0], c.scope);
        expectChildrenAsTheDatabaseHasThem(library, *banks, kMetaBranches[1], c.scope);
    }
    // Relies on the last case having left the display folder at \Local\Bass2; a case added after
    // it would change this count.
    EXPECT_EQ(authors->findValueFolder("")->getPresetCount(), 1) << "c2 in \\Local\\Bass2";
}

// A drop answer in a table: the folder aimed at, the drag, and what it is told.
struct MetaAnswerCase {
    const char* what;
    // Called when the case runs, not when the table is built, so a child is looked up in its
    // branch at that moment.
    std::function<PresetFolder*()> target;
    std::function<void(VirtualFolderDrag&)> drag;
    // Presets are counted one by one, and those that would not change are left out; a dragged
    // folder or directory counts as one item whatever it holds.
    int32_t items;
    std::string text;
    // The name that belongs to the answer. It fills the %1 of texts such as "Change Author To %1",
    // but also comes with "Remove Author", which has no %1.
    std::string insert;
};

TEST(PresetMetaBranches, DropAnswersOfTheParentsAndTheirChildren) {
    VirtualFolderLibrary library;
    ASSERT_TRUE(library.ready);
    TempFolder elsewhere("metadrop");
    ModulePresetList* list = library.list.get();
    PresetMetaParentFolder* authors = library.attach(std::make_unique<PresetAuthorParentFolder>());
    PresetMetaParentFolder* banks = library.attach(std::make_unique<PresetBankParentFolder>());
    // The value is kept as a bare pointer until the case runs, so string literals are fine here
    // but the text of a temporary string would be gone by then.
    const auto author = [authors](const char* value) {
        return [authors, value] { return authors->findValueFolder(value); };
    };
    const auto presets = [&library](std::vector<std::string> relatives) {
        // The names are captured by copy because the outer function has returned long before the
        // case fills its drag; the library is captured by reference and outlives the table.
        return [&library, relatives](VirtualFolderDrag& drag) {
            std::vector<std::filesystem::path> paths;
            for (const std::string& relative : relatives)
                paths.push_back(library.file(relative));
            drag.withPaths(kVirtualFolderPresetType, paths);
        };
    };
    const auto folderOf = [list](std::function<PresetFolder*()> folder) {
        return [list, folder](VirtualFolderDrag& drag) { drag.ofFolder(list, folder()); };
    };
    const auto directory = [](std::filesystem::path path) {
        return [path](VirtualFolderDrag& drag) { drag.withPaths(AM_Clipboard::kTypeFolder, {path}); };
    };
    // Hands back the very folder it is given, not that folder's parent; it wraps a fixed pointer
    // in the function type the table expects.
    const auto parentOf = [](PresetFolder* folder) { return [folder] { return folder; }; };
    const std::string no = AM_DragDrop::kNotAllowed;
    // The counts follow from the files: b1 and b2 onto Bob give 2, b1 with c2 onto the no-value
    // child gives 1 because c2 has no author to lose, and b1 with an fxp file onto the parent
    // gives 1 because the other format is not counted.
    const MetaAnswerCase cases[] = {
        {"presets onto a value", author("Bob"), presets({"Bass/b1.h2p", "Bass/b2.h2p"}), 2,
         "Change Author To %1", "Bob"},
        {"another format onto a value", author("Bob"), presets({"Bass/b3.fxp"}), 0, no, ""},
        {"another format onto the parent", parentOf(authors), presets({"Bass/b3.fxp"}), 0, no, ""},
        {"presets without author onto the no-value child", author(""), presets({"Bass2/c2.h2p"}), 0, no, ""},
        {"presets, one with an author, onto it", author(""), presets({"Bass/b1.h2p", "Bass2/c2.h2p"}), 1,
         "Remove Author", "[no Author]"},
        {"a promised preset", author("Bob"),
         [](VirtualFolderDrag& d) { d.withPromise(kVirtualFolderPresetType); }, 0, no, ""},
        {"a child onto its parent", parentOf(authors), folderOf(author("Ann")), 0, no, ""},
        {"a child onto another", author("Bob"), folderOf(author("Ann")), 1, "Merge Author 'Ann' with 'Bob'",
         ""},
        {"a child onto itself", author("Ann"), folderOf(author("Ann")), 0, no, ""},
        {"a bank onto an author", author("Bob"), folderOf([banks] { return banks->findValueFolder("Dubs"); }),
         1, "Change Author to 'Bob'", ""},
        {"an author onto the bank parent", parentOf(banks), folderOf(author("Ann")), 1,
         "Create New Bank with Folder Content", ""},
        {"a directory of the library onto the parent", parentOf(authors), directory(library.file("Bass")), 1,
         "Assign New Author to Folder Content", ""},
        {"a directory elsewhere onto the parent", parentOf(authors), directory(elsewhere.path), 0, no, ""},
        {"a directory of the library onto a value", author("Bob"), directory(library.file("Bass")), 1,
         "Change Author to 'Bob'", ""},
        {"presets onto the parent", parentOf(authors), presets({"Bass/b1.h2p", "Bass/b3.fxp"}), 1,
         "Assign New Author to Presets", ""},
        {"presets onto the bank parent", parentOf(banks), presets({"Bass/b1.h2p"}), 1,
         "Create New Bank with Presets", ""},
        {"presets onto a bank", [banks] { return banks->findValueFolder("Roots"); }, presets({"Bass/b1.h2p"}),
         1, "Change Bank To %1", "Roots"},
    };
    for (const MetaAnswerCase& c : cases) {
        SCOPED_TRACE(c.what);
        PresetFolder* target = c.target();
        ASSERT_NE(target, nullptr);
        // A new drag for each case, so that no format or path of an earlier case is still offered.
        VirtualFolderDrag drag;
        c.drag(drag);
        const AM_DragDrop::DropAction answer = target->getDropAction(drag.session);
        EXPECT_EQ(answer.itemCount, c.items);
        EXPECT_EQ(answer.actionText, c.text);
        EXPECT_EQ(answer.insertText, c.insert);
        // A refusal has operation 0. Every accepted drop is labelled as a move, including those
        // that create a new value.
        EXPECT_EQ(answer.operation, c.text == no ? 0 : AM_DragDrop::kOperationMoveLabel);
    }
}

// Reads the row with the sqlite3 tool instead of asking the list. The tool adds a newline, so a
// preset without an author reads "\n", while a missing row would give an empty string.
std::string authorInDatabase(VirtualFolderLibrary& library, const std::string& relative) {
    return library.sqlite("SELECT ifnull(author, '') FROM presets WHERE presetID = " +
                          std::to_string(library.id(relative)) + ";");
}

TEST(PresetMetaBranches, AChildDroppedOnAnotherMergesIntoItAndPresetsDroppedOnTheNoValueChildLoseTheirValue) {
    VirtualFolderLibrary library;
    ASSERT_TRUE(library.ready);
    PresetMetaParentFolder* authors = library.attach(std::make_unique<PresetAuthorParentFolder>());
    VirtualFolderDrag merge;
    merge.ofFolder(library.list.get(), authors->findValueFolder("Ann"));
    ASSERT_TRUE(authors->findValueFolder("Bob")->performDrop(merge.session));
    EXPECT_EQ(authorInDatabase(library, "Bass/b1.h2p"), "Bob\n");
    EXPECT_EQ(authorInDatabase(library, "Bass/b2.h2p"), "ann\n") << "values compare exactly";
    // b1 was the only preset with exactly this value, so the merge leaves Ann without presets and
    // her child goes.
    EXPECT_EQ(authors->findValueFolder("Ann"), nullptr);
    EXPECT_EQ(library.list->getCurrentFolderPath(), "\\Author\\Bob") << "the target is shown";

    VirtualFolderDrag remove;
    // The fxp file rides along to show that a mixed drag still succeeds for the native preset,
    // although a value refuses that format when it comes alone.
    remove.withPaths(kVirtualFolderPresetType, {library.file("Bass/b1.h2p"), library.file("Bass/b3.fxp")});
    ASSERT_TRUE(authors->findValueFolder("")->performDrop(remove.session));
    EXPECT_EQ(authorInDatabase(library, "Bass/b1.h2p"), "\n");
    // Bob had c1, gained b1 by the merge and loses it again here, which leaves 1.
    EXPECT_EQ(authors->findValueFolder("Bob")->getPresetCount(), 1);
}

TEST(PresetMetaBranches, TheNewValueActionGivesTheDroppedPresetsATypedNameThatIsNeitherBlankNorAPath) {
    VirtualFolderLibrary library;
    ASSERT_TRUE(library.ready);
    PresetMetaParentFolder* banks = library.attach(std::make_unique<PresetBankParentFolder>());
    VirtualFolderDrag drag;
    drag.withPaths(kVirtualFolderPresetType, {library.file("Bass/b2.h2p"), library.file("Bass2/c2.h2p")});
    // A drop on the parent assigns nothing yet: it keeps the dropped paths until the new-value
    // action supplies a name for them.
    ASSERT_TRUE(banks->performDrop(drag.session));
    EXPECT_EQ(banks->getDroppedPaths().size(), 2u);
    ASSERT_EQ(banks->getNewValueAction(), "New Bank...");
    const std::string banksBefore = library.sqlite("SELECT name, bank FROM presets ORDER BY name;");

    LogCapture log;
    // The number of boxes so far is noted, so that the check sees the one box of the refused name
    // and none from before.
    const std::size_t boxesBefore = library.rig.boxes.size();
    // Values appear as components of folder paths, as in \Author\Dee, so a name with a separator
    // in it would read as two levels.
    EXPECT_FALSE(banks->performMenuAction("New Bank...", {"Dubs/Two"}));
    ASSERT_EQ(library.rig.boxes.size(), boxesBefore + 1);
    EXPECT_EQ(library.rig.boxes.back(), "Invalid Characters|Name can't include / or \\ characters.\n");
    EXPECT_FALSE(banks->performMenuAction("New Bank...", {"Dubs\\Two"}));
    EXPECT_FALSE(banks->performMenuAction("New Bank...", {" \t "}));
    EXPECT_FALSE(banks->performMenuAction("New Bank...", {""}));
    EXPECT_TRUE(log.contains("blank")) << log.text();
    EXPECT_FALSE(banks->performMenuAction("New Author...", {"Echoes"})) << "another branch's action";
    // The whole table of names and banks is compared, so none of the refused calls may have
    // written to any preset.
    EXPECT_EQ(library.sqlite("SELECT name, bank FROM presets ORDER BY name;"), banksBefore);

    // The refused attempts have not used up the dropped paths: a valid name after them still
    // reaches both presets, b2 and c2.
    EXPECT_TRUE(banks->performMenuAction("New Bank...", {"Echoes"}));
    EXPECT_EQ(library.sqlite("SELECT name FROM presets WHERE bank = 'Echoes' ORDER BY name;"), "b2\nc2\n");
    ASSERT_NE(banks->findValueFolder("Echoes"), nullptr);
}

TEST(PresetMetaBranches, RenamingAChildRenamesItsValueAndTheDeleteActionRemovesIt) {
    VirtualFolderLibrary library;
    ASSERT_TRUE(library.ready);
    library.rig.coreTexts["MetaA"] = "";
    // Filled with a text no preset has, so the empty text expected at the end has to come from a
    // write and cannot be what the rig began with.
    library.rig.coreTexts["MetaB"] = "stale";
    // Makes b1 the current preset, because the engine's texts are expected to follow changes to
    // that preset.
    library.list->loadPresetFile(library.file("Bass/b1.h2p"));
    PresetMetaParentFolder* authors = library.attach(std::make_unique<PresetAuthorParentFolder>());
    PresetMetaParentFolder* banks = library.attach(std::make_unique<PresetBankParentFolder>());

    LogCapture log;
    authors->findValueFolder("Ann")->rename(&library.rig, "");
    authors->findValueFolder("Ann")->rename(&library.rig, "A/B");
    EXPECT_EQ(authorInDatabase(library, "Bass/b1.h2p"), "Ann\n") << "a blank or invalid name renames nothing";
    EXPECT_TRUE(log.contains("blank"));
    authors->findValueFolder("Ann")->rename(&library.rig, "Bea");
    EXPECT_EQ(authorInDatabase(library, "Bass/b1.h2p"), "Bea\n");
    // b2 belongs to the author ann, which differs from Ann in case alone, and must keep its value.
    EXPECT_EQ(authorInDatabase(library, "Bass/b2.h2p"), "ann\n");
    EXPECT_EQ(library.rig.coreTexts["MetaA"], "Bea") << "the current preset's author reaches the engine";
    ASSERT_NE(authors->findValueFolder("Bea"), nullptr);

    PresetMetaDataFolder* dubs = banks->findValueFolder("Dubs");
    ASSERT_NE(dubs, nullptr);
    // The label is also the name by which performMenuAction knows the action, so it is checked
    // before the same text is used to run it.
    ASSERT_STREQ(dubs->getDeleteLabel(), "Remove Presets from Bank");
    EXPECT_STREQ(authors->findValueFolder("Bea")->getDeleteLabel(), "Remove Author from Presets");
    EXPECT_TRUE(dubs->performMenuAction("Remove Presets from Bank", {}));
    EXPECT_EQ(library.sqlite("SELECT count(*) FROM presets WHERE bank = 'Dubs';"), "0\n");
    // With no preset left in the bank its child is gone, so the pointer taken above must not be
    // used from here on.
    EXPECT_EQ(banks->findValueFolder("Dubs"), nullptr);
    EXPECT_EQ(library.rig.coreTexts["MetaB"], "");
}

TEST(PresetVirtualFolders, AListOfAnotherKindRefusesEveryDropWithALogLine) {
    RecordingListOwner owner;
    // The kind is made by a cast and is not the plug-in kind used elsewhere; the list has no
    // database attached either, so the answers below have to come without one.
    ModulePresetList list(&owner, "Wendelgram", "Odd", "O", static_cast<PresetListKind>(1));
    PresetRootFolder* root = list.createRootFolder();
    std::vector<PresetFolder*> folders = {
        root->adoptChild(std::make_unique<PresetAuthorParentFolder>()),
        root->adoptChild(std::make_unique<PresetMetaDataFolder>(1, "Ann")),
        root->adoptChild(std::make_unique<PresetFavouriteParentFolder>()),
        root->adoptChild(std::make_unique<PresetFavouriteFolder>(1)),
    };
    for (PresetFolder* folder : folders) {
        SCOPED_TRACE(folder->getName());
        VirtualFolderDrag drag;
        // The drag offers both presets and a directory, so a refusal cannot be put down to a
        // format the folder does not take.
        drag.withPaths(kVirtualFolderPresetType, {"/tmp/a.h2p"})
            .withPaths(AM_Clipboard::kTypeFolder, {"/tmp"});
        // A new capture for each folder, so that every one of them has to log its own refusal and
        // cannot pass on the line of the folder before it.
        LogCapture log;
        const AM_DragDrop::DropAction answer = folder->getDropAction(drag.session);
        EXPECT_EQ(answer.actionText, AM_DragDrop::kNotAllowed);
        EXPECT_EQ(answer.itemCount, 0);
        EXPECT_FALSE(folder->performDrop(drag.session));
        EXPECT_TRUE(log.contains("unsupported type")) << log.text();
    }
}

} // namespace
