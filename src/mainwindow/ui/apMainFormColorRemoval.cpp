/*
 * Adds a Remove Colors sub-menu under the Colors menu and binds its four entries to one shared
 * handler. The table kColorRemovalItems drives both steps: each row gives an entry's name, which
 * is also its command name, and a pair of removal method and detection kind. The handler stops any
 * running tool and runs TColorRemover on the current project. It then shows any error message and
 * asks the app event queue to refresh the pixel display, the colour selectors, the palettes and
 * the tile library.
 */
#include "mainwindow/ui/apMainFormColorRemoval.h"

#include <memory>
#include <string>

#include "appframe/apMenuModel.h"
#include "colourui/apColorRemover.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "events/ui/apAppEventQueue.h"
#include "mainwindow/suProcessingUtilities.h"
#include "mainwindow/ui/apMainForm.h"

namespace qv {

namespace {

// One row per entry; the name is the menu item and the command at once, and method and detection
// go unchanged to TColorRemover.
struct TColorRemovalItem {
    const char* name;
    TColorRemovalMethod method;
    TColorRemovalDetection detection;
};

constexpr TColorRemovalItem kColorRemovalItems[] = {
    {"miRemoveUnusedColorsByBlacken", TColorRemovalMethod::crmBlacken, TColorRemovalDetection::crdUnused},
    {"miRemoveUnusedColorsByCompact", TColorRemovalMethod::crmCompact, TColorRemovalDetection::crdUnused},
    {"miRemoveDuplicateColorsByBlacken", TColorRemovalMethod::crmBlacken,
     TColorRemovalDetection::crdDuplicates},
    {"miRemoveDuplicateColorsByCompacting", TColorRemovalMethod::crmCompact,
     TColorRemovalDetection::crdDuplicates},
};

void removeColorsCommand(TColorRemovalMethod method, TColorRemovalDetection detection) {
    TProject* project = getCurrentProject();
    // Nothing happens without a current project or while playback runs, and in that case no
    // refresh is sent either.
    if (project == nullptr || project->isPlaybackRunning()) return;
    // Any running tool is cancelled before the remover touches the palette and pixels.
    TProcessingUtil::cancelAnyTooling(project, false, false, false);
    std::string error;
    const bool done = TColorRemover(*project).removeColors(method, detection, error);
    // A failure that leaves the error empty is silent.
    if (!done && !error.empty()) showMessagePopup(error, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
    using E = TUiUpdateElements;
    // The refresh is sent whether or not the removal succeeded; without an event queue nothing is
    // refreshed.
    if (TAppEventQueue* queue = getAppEventQueue()) {
        TUiUpdateEvent update(TUiUpdateElementsSet{E::ueActiveFramePixelDisplay, E::ueForegroundColorSelector,
                                                   E::ueBackgroundColorSelector, E::ueColorPalettes,
                                                   E::ueTileLibrary});
        queue->process(&update, false);
    }
}

} // namespace

void addColorRemovalMenuItems(TMenu& menu) {
    TMenuItem& root = menu.getItems();
    TMenuItem* colors = root.find("miColors");
    // Returns when Colors is missing or already holds Remove Colors anywhere below it, so a second
    // call adds no duplicate sub-menu.
    if (colors == nullptr || colors->find("miRemoveColors")) return;
    TMenuItem& remove = colors->add("miRemoveColors", "miRemoveColors");
    for (const TColorRemovalItem& item : kColorRemovalItems)
        remove.add(item.name, item.name);
}

void installColorRemovalCommands(TMainForm& form) {
    for (const TColorRemovalItem& item : kColorRemovalItems) {
        const TColorRemovalMethod method = item.method;
        const TColorRemovalDetection detection = item.detection;
        // Method and detection are copied into the lambda by value, so each command keeps its own
        // pair.
        form.setCommand(item.name, [method, detection] { removeColorsCommand(method, detection); });
    }
}

} // namespace qv
