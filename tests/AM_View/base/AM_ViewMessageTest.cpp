/*
 * Checks that the message constants, gathered by hand from several headers into one table, all
 * have different numbers. A macro turns each constant into a row holding its spelled name and its
 * number, and a function builds the table once and hands it out by reference. The test sorts a
 * copy by number, so that equal numbers become neighbours, and compares each row with the one
 * before it. The names serve only the failure text, which tells a maintainer which two constants
 * collide.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "AM_View/base/AM_ViewMessage.h"
#include "AM_View/draw/AM_Colour.h"
#include "AudioModulesFrame/core/AM_EngineMessage.h"

namespace {

// The name points to a string literal, which lives as long as the program, so rows can be copied
// and sorted freely.
struct ViewMessageRow {
    const char* name;
    int32_t number;
};

// The argument is used twice, once as text and once as value, so a row's name cannot drift from
// its number. A scoped constant keeps its scope in the text: AM_PresetListMessage::kFolderShown is
// reported in just that form. The braces refuse a constant that does not fit in int32_t at compile
// time.
#define VIEW_MESSAGE_ROW(name)                                                                               \
    ViewMessageRow {                                                                                         \
#name, name                                                                                          \
    }

// Every message an object may hear, whichever layer defines it: the editor's table, the graphics' rows,
// the preset lists' messages and the engine's table (AM_EngineMessage.h), whose broadcasts reach the
// editor's objects as well.
const std::vector<ViewMessageRow>& viewMessageRows() {
    // Built on the first call and kept for the rest of the run, which makes the returned reference
    // lasting. The compiler does not notice a message that has no row, and such a message is not
    // compared with the others, so a new constant needs a row here. Each constant may stand here
    // once only: a second row for it would have the same number and fail the test, with the same
    // name printed on both sides.
    static const std::vector<ViewMessageRow> rows = {
        VIEW_MESSAGE_ROW(kMessageHostClosing),
        VIEW_MESSAGE_ROW(kMessageInterCom),
        VIEW_MESSAGE_ROW(kMessageModuleInfo),
        VIEW_MESSAGE_ROW(kMessageReserveModSources),
        VIEW_MESSAGE_ROW(kMessageReserveModRows),
        VIEW_MESSAGE_ROW(kMessageModSourceNames),
        VIEW_MESSAGE_ROW(kMessageNumberModules),
        VIEW_MESSAGE_ROW(kMessageModuleTable),
        VIEW_MESSAGE_ROW(kMessageParameterSet),
        VIEW_MESSAGE_ROW(kMessageComText),
        VIEW_MESSAGE_ROW(kMessageRowMap),
        VIEW_MESSAGE_ROW(kMessageModuleInfoAnswer),
        VIEW_MESSAGE_ROW(kMessageNumberCircuits),
        VIEW_MESSAGE_ROW(kMessageCircuitIndices),
        VIEW_MESSAGE_ROW(kMessageModulationSlot),
        VIEW_MESSAGE_ROW(kMessageDataDiagnostics),
        VIEW_MESSAGE_ROW(kMessageReportTo),
        VIEW_MESSAGE_ROW(kMessageSelectedQuery),
        VIEW_MESSAGE_ROW(kMessageModulatorLight),
        VIEW_MESSAGE_ROW(kMessageDisposedQuery),
        VIEW_MESSAGE_ROW(kMessageControlGoingAway),
        VIEW_MESSAGE_ROW(kMessageWriteSetup),
        VIEW_MESSAGE_ROW(kMessageWriteSetupLate),
        VIEW_MESSAGE_ROW(kMessagePrototypeResized),
        VIEW_MESSAGE_ROW(kMessagePrototypeGraphic),
        VIEW_MESSAGE_ROW(kMessagePrototypeColour),
        VIEW_MESSAGE_ROW(kMessageLayerChanged),
        VIEW_MESSAGE_ROW(kMessageGroupValue),
        VIEW_MESSAGE_ROW(kMessageListLayeredPanes),
        VIEW_MESSAGE_ROW(kMessageText),
        VIEW_MESSAGE_ROW(kMessageListPanes),
        VIEW_MESSAGE_ROW(kMessageColourMenuAnswer),
        VIEW_MESSAGE_ROW(kMessagePortProviderQuery),
        VIEW_MESSAGE_ROW(kMessageProviderValue),
        VIEW_MESSAGE_ROW(kMessageGraphicChanged),
        VIEW_MESSAGE_ROW(kMessageColourChanged),
        VIEW_MESSAGE_ROW(kMessageRollCallAnswer),
        VIEW_MESSAGE_ROW(kMessageEmbedToLayer),
        VIEW_MESSAGE_ROW(kMessageInfoRecord),
        VIEW_MESSAGE_ROW(kMessageDragText),
        VIEW_MESSAGE_ROW(kMessageProgress),
        VIEW_MESSAGE_ROW(AM_PresetListMessage::kCurrentPresetName),
        VIEW_MESSAGE_ROW(kMessageToggleGrid),
        VIEW_MESSAGE_ROW(kMessageTextInputClosed),
        VIEW_MESSAGE_ROW(kMessageModuleBaseMoved),
        VIEW_MESSAGE_ROW(AM_PresetListMessage::kPresetsChanged),
        VIEW_MESSAGE_ROW(AM_PresetListMessage::kFoldersChanged),
        VIEW_MESSAGE_ROW(AM_PresetListMessage::kFolderCacheChanged),
        VIEW_MESSAGE_ROW(kMessageModuleContentChanged),
        VIEW_MESSAGE_ROW(kMessageViewInitialised),
        VIEW_MESSAGE_ROW(kMessageGuiScaleChanged),
        VIEW_MESSAGE_ROW(kMessageKeyFromMenu),
        VIEW_MESSAGE_ROW(kMessageRootPressed),
        VIEW_MESSAGE_ROW(kMessageShowModule),
        VIEW_MESSAGE_ROW(kMessageChunkLoaded),
        VIEW_MESSAGE_ROW(kMessageSwingRestart),
        VIEW_MESSAGE_ROW(kMessageAssignAnswer),
        VIEW_MESSAGE_ROW(kMessageWritingState),
        VIEW_MESSAGE_ROW(kMessageReadingState),
        VIEW_MESSAGE_ROW(kMessagePresetChangedViaGui),
        VIEW_MESSAGE_ROW(kMessageModulePreset),
        VIEW_MESSAGE_ROW(kMessageWireCount),
        VIEW_MESSAGE_ROW(kMessageWireFindBoss),
        VIEW_MESSAGE_ROW(kMessageWireRegister),
        VIEW_MESSAGE_ROW(kMessageWireSourceMoved),
        VIEW_MESSAGE_ROW(kMessageWireRechain),
        VIEW_MESSAGE_ROW(kMessagePatchVersion),
        VIEW_MESSAGE_ROW(kMessageRackLayer),
        VIEW_MESSAGE_ROW(kMessageVisibilityQuery),
        VIEW_MESSAGE_ROW(kMessageWirePreferences),
        VIEW_MESSAGE_ROW(kMessageExport),
        VIEW_MESSAGE_ROW(kMessageShowColour),
        VIEW_MESSAGE_ROW(kMessageSetColourFromEditor),
        VIEW_MESSAGE_ROW(kMessageReferenceEdited),
        VIEW_MESSAGE_ROW(kMessageRenderModeChanged),
        VIEW_MESSAGE_ROW(kMessageFolderUp),
        VIEW_MESSAGE_ROW(kMessageClearFolder),
        VIEW_MESSAGE_ROW(kMessageRestorePreset),
        VIEW_MESSAGE_ROW(AM_PresetListMessage::kSearchesChanged),
        VIEW_MESSAGE_ROW(AM_PresetListMessage::kSearchResultLeft),
        VIEW_MESSAGE_ROW(AM_PresetListMessage::kFolderShown),
        VIEW_MESSAGE_ROW(AM_PresetListMessage::kSaveFolderShown),
        VIEW_MESSAGE_ROW(AM_PresetListMessage::kTagInspectorToggled),
        VIEW_MESSAGE_ROW(AM_PresetListMessage::kDatabaseReady),
        VIEW_MESSAGE_ROW(AM_PresetListMessage::kDatabaseBusy),
        VIEW_MESSAGE_ROW(AM_PresetListMessage::kDatabaseRefreshing),
        VIEW_MESSAGE_ROW(kMessageShowDirectory),
        VIEW_MESSAGE_ROW(kMessageShowSearch),
        VIEW_MESSAGE_ROW(kMessageShowFreshSearch),
        VIEW_MESSAGE_ROW(AM_PresetListMessage::kSelectionChanged),
        VIEW_MESSAGE_ROW(kMessageLoadPending),
        VIEW_MESSAGE_ROW(kMessageMissingResourcesQuery),
        VIEW_MESSAGE_ROW(kMessageSetupDotLine),
        VIEW_MESSAGE_ROW(kMessageLinkOffer),
        VIEW_MESSAGE_ROW(kMessageAssignmentsChanged),
        VIEW_MESSAGE_ROW(kMessageTaggerShown),
        VIEW_MESSAGE_ROW(kMessageOpenTagGroup),
        VIEW_MESSAGE_ROW(kMessagePluginInitState),
        VIEW_MESSAGE_ROW(AM_PresetListMessage::kContentInstalled),
        VIEW_MESSAGE_ROW(kMessageWireStopWorker),
    };
    return rows;
}

#undef VIEW_MESSAGE_ROW

} // namespace

// A control acts on a message by its number alone, so two messages with one number would each reach the
// other's listeners.
TEST(AM_ViewMessage, NoTwoMessagesShareANumber) {
    // A copy is taken because the shared table is const and sorting reorders the rows.
    std::vector<ViewMessageRow> rows = viewMessageRows();
    // After sorting, rows with equal numbers stand side by side wherever they were listed, so one
    // pass over neighbours finds every clash without comparing all pairs. The order among equal
    // numbers is not fixed, so the two names in a failure may come either way round.
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.number < b.number; });
    // Starts at 1 because each row looks back at the one before; a table of one row or none would
    // pass without a comparison. The expectation does not stop the loop, so one run reports all
    // clashes: three messages sharing a number give two failures, the first with the second and
    // the second with the third.
    for (std::size_t i = 1; i < rows.size(); ++i)
        EXPECT_NE(rows[i - 1].number, rows[i].number) << rows[i - 1].name << " and " << rows[i].name;
}
