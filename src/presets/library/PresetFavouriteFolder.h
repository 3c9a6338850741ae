#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "presets/library/PresetFolder.h"

namespace AM_Tags {
class Description;
struct TagGroup;
} // namespace AM_Tags

// Favourite marks: every preset carries at most one, 0 "Junk", 1 to 98 the numbered favourites, -1 none.
// The marks are the tags of the favourites group of the tag catalogue; a mark beyond that group's tags
// stands for nothing and is refused.

// The favourites group of `catalogue`: its first tag group, whose tags are the marks from 0 ("Junk") on;
// null for a catalogue without groups. The folders take the number of marks and each mark's tag from
// here alone. [any thread]
const AM_Tags::TagGroup* favouritesGroupOf(const AM_Tags::Description& catalogue);

// The graphic of a mark: "JunkIcon" (0), "FavIcon-None" (-1), "FavIcon-<n>" (1 to 98); none for any other
// mark. [any thread]
std::optional<std::string> favouriteMarkIconName(int mark);
// That graphic from the editor's skin; null when the mark has none or the skin lacks it. [GUI thread]
AM_Graphic* favouriteMarkIcon(int mark, AM_PresetListOwner& owner);

// The private folder the favourites files of a drag's promises are produced in: made when first needed by
// platform::makePrivateFolder, and removed with its content (links inside removed as links) when a new one
// replaces it and when the holder goes. [GUI thread]
class FavouritesPromiseFolder {
public:
    FavouritesPromiseFolder() = default;
    ~FavouritesPromiseFolder();
    FavouritesPromiseFolder(const FavouritesPromiseFolder&) = delete;
    FavouritesPromiseFolder& operator=(const FavouritesPromiseFolder&) = delete;

    // A new empty folder in place of the last one; empty when none could be made.
    const std::filesystem::path& renew();
    const std::filesystem::path& current() const { return folder; }

private:
    std::filesystem::path folder;
};

// What the two favourites folders share: the folder of promised files, and a token that lets an answer
// coming on a later tick find out whether the folder still exists.
struct FavouritesDropState {
    FavouritesPromiseFolder promises;
    std::shared_ptr<bool> lifetime = std::make_shared<bool>(true);
};

// The presets of one mark ("Favourite 2", "Junk"), junk included. Presets or a folder dropped onto it get
// the mark; another favourite folder dropped onto it merges into it; a favourites file of one mark dropped
// onto it imports that mark as this one. Dragged out with Shift it promises a favourites file of its mark
// (".ziv-fav"), with Shift and Alt a ZIP archive. [GUI thread] for everything.
class PresetFavouriteFolder : public PresetFolderWithCountInName {
public:
    // Named after the mark ("Junk", "Favourite 1", ...).
    explicit PresetFavouriteFolder(int mark);

    int getMark() const { return mark; }

    AM_DragDrop::DropAction getDropAction(AM_DragDrop::Session& session) override;
    bool performDrop(AM_DragDrop::Session& session) override;
    // Mode 1: a promised favourites file "<name>.ziv-fav"; mode 2: a promised ZIP archive "<name>.zip";
    // any other mode as the base.
    void addClipboardItems(std::vector<std::unique_ptr<AM_Clipboard::Item>>& items,
                           AM_Clipboard::Promiser* promiser, int32_t mode) override;
    int32_t getAllowedOperations(int32_t mode) override;
    AM_Graphic* getIcon(AM_PresetListOwner& owner, bool wantIcon) override;
    bool canRunDeleteAction() override { return true; }
    // "Remove All <mark name> Marks".
    const char* getDeleteLabel() override;
    int getPresetCount() override;
    std::vector<PresetListItem> getPresets() override;
    void updatePathAndLevel() override;
    void onDatabaseReady() override { markCountStale(); }
    void onTagsChanged(int, int) override { markCountStale(); }
    void onFolderSelected() override { markCountStale(); }
    void onFoldersChanged() override { markCountStale(); }
    // The delete label takes the mark from every preset this folder lists.
    bool performMenuAction(const std::string& action, const std::vector<std::string>& arguments) override;
    // The mark's tag; none for a mark beyond the favourites group's tags.
    std::optional<int64_t> getTagID() override;
    // Writes the content a promised favourites-file item (type 9) stands for at `target`: the presets of
    // this mark, with a ready database only (false without). Any other item as the base.
    bool writePromisedContent(const AM_Clipboard::Item& item, const std::filesystem::path& target) override;

private:
    void markCountStale();

    std::string deleteLabel;
    int mark;
    FavouritesDropState dropState;
};

// "Favourites": the parent of the favourite folders. A favourites file dropped onto it imports its marks;
// dragged out with Shift it promises a favourites file of every mark. [GUI thread] for everything.
class PresetFavouriteParentFolder : public PresetFolder {
public:
    explicit PresetFavouriteParentFolder(std::string name = "Favourites");

    AM_DragDrop::DropAction getDropAction(AM_DragDrop::Session& session) override;
    // Starts the import of a favourites file (asking first when a favourite folder holds presets); the
    // drop itself answers false.
    bool performDrop(AM_DragDrop::Session& session) override;
    // Modes 1 and 2 as a favourite folder's; mode 0 hands nothing out.
    void addClipboardItems(std::vector<std::unique_ptr<AM_Clipboard::Item>>& items,
                           AM_Clipboard::Promiser* promiser, int32_t mode) override;
    int32_t getAllowedOperations(int32_t mode) override;
    AM_Graphic* getIcon(AM_PresetListOwner& owner, bool wantIcon) override;
    // Only with Shift held.
    bool canDrag(int32_t modifiers) override;
    // A promised favourites-file item: every favourite mark (junk left out), with a ready database only.
    // Any other item as the base.
    bool writePromisedContent(const AM_Clipboard::Item& item, const std::filesystem::path& target) override;

private:
    FavouritesDropState dropState;
};
