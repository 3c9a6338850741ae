/*
 * Holds the current archive receiver and settles when it may go, and answers which product and
 * preset state sound sets are judged by. The installing itself is left to the receiver's class.
 */
#include <utility>

#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/host/AM_ArchiveReceiver.h"
#include "AM_View/host/AM_Linux_ViewMan.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetLibraryDoor.h"

AM_ArchiveReceiver& AM_Linux_ViewMan::setArchiveReceiver(std::unique_ptr<AM_ArchiveReceiver> receiver) {
    // The new receiver must not be null, as it is dereferenced next. The earlier one is deleted
    // here, so it must not be the caller.
    archiveReceiver = std::move(receiver);
    return *archiveReceiver;
}

void AM_Linux_ViewMan::retireArchiveReceiver(AM_ArchiveReceiver* receiver) {
    if (receiver == nullptr || receiver != archiveReceiver.get()) return;
    // Moved, not deleted, because the receiver is still inside its own tick; timerTick drops it
    // after the base tick.
    retiredReceiver = std::move(archiveReceiver);
}

bool AM_Linux_ViewMan::isArchiveTaskRunning() const {
    return archiveReceiver != nullptr && archiveReceiver->isTaskRunning();
}

bool AM_Linux_ViewMan::isPresetScanRunning() const {
    AM_View_Interface* bridge = const_cast<AM_Linux_ViewMan*>(this)->getViewInterface();
    ModulePresetList* list = bridge != nullptr ? bridge->getModulePresetList("Presets") : nullptr;
    // Without a bridge or a list the scan counts as running.
    return list == nullptr || !PresetLibraryDoor(*list).toldReady();
}

void AM_Linux_ViewMan::selectAndInstallSoundset() {
    AM_ArchiveReceiver::selectAndInstallSoundset(*this);
}

AM_ArchiveProduct AM_Linux_ViewMan::getArchiveProduct() const {
    // A product that was set wins over the engine's; with neither, the result is empty.
    if (archiveProduct) return *archiveProduct;
    AM_View_Interface* bridge = const_cast<AM_Linux_ViewMan*>(this)->getViewInterface();
    const ProcessDescription* description = bridge != nullptr ? bridge->getProcessDescription() : nullptr;
    if (description == nullptr) return {};
    return {AM_FileArchive::productNamesOf(*description), AM_ArchiveReceiver::getProductVersion()};
}
