/*
 * Wires the main form's tool keys and the hooks the picking tools call. addToolMenuItems runs on
 * the menu model first: it places Rotate, Scale and Skew Selection below Free Transform Selection,
 * and it gives keyless group variants an item in the hidden tool group. installToolCommands then
 * registers one closure per command name with the form. Most closures hold the form by reference,
 * so the form must outlive them. They look up the tool manager, toolbox and drawing framework anew
 * at each press. Tools are chosen through the toolbox's selectTool when there is a toolbox, so its
 * buttons follow; without one the tool manager is switched directly.
 */
#include "mainwindow/ui/apMainFormToolCommands.h"

#include <QApplication>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "appframe/apDlgNotification.h"
#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apMenuModel.h"
#include "appframe/laLanguageManagement.h"
#include "canvas/apDrawingFramework.h"
#include "colourui/ui/apDlgSingleColorEdit.h"
#include "document/project/prProject.h"
#include "mainwindow/apToolbox.h"
#include "mainwindow/suProcessingUtilities.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apToolbox.h"
#include "tools/apMagnifyTool.h"
#include "tools/apPickingToolServices.h"
#include "tools/framework/apCanvasTool.h"
#include "tools/framework/apToolManager.h"

namespace qv {

namespace maintoolcommands {

// False without a tool manager or for tlUndefined; otherwise true only when the manager has a tool
// built for the identifier, and this decides whether a command is registered at all.
bool toolExists(TToolIdentifier tool) {
    const TToolManager* manager = getToolManager();
    return manager != nullptr && tool != TToolIdentifier::tlUndefined && manager->findTool(tool) != nullptr;
}

// The key the command holds now: a group steps through the variants that
// answer to it.
TShortCut currentKeyOf(const std::string& name) {
    // The key is read at each press rather than at install time, so a key the user reassigns later
    // is the one handed to the toolbox.
    try {
        return activeShortcuts().findByName(name).shortCut;
    } catch (const std::logic_error&) {
        // No shortcut sets (the program is closing): no key.
        return 0;
    }
}

// The toolbox gets the key, not a variant, and picks among the group's variants that answer to it;
// groups not listed in the switch are ignored, and so is a missing toolbox.
void selectGroupVariant(TMainForm& form, TToolboxButton group, const std::string& name) {
    TToolbox* toolbox = form.getToolbox();
    if (toolbox == nullptr) return;
    const TShortCut key = currentKeyOf(name);
    switch (group) {
    case TToolboxButton::btnSelectionTools:
        toolbox->selectActiveSelectionTool(true, key);
        break;
    case TToolboxButton::btnFreehandPaintTools:
        toolbox->selectActiveFreePaintTool(true, key);
        break;
    case TToolboxButton::btnLineTools:
        toolbox->selectActiveLineTool(true, key);
        break;
    case TToolboxButton::btnRectangleTools:
        toolbox->selectActiveRectangleTool(true, key);
        break;
    case TToolboxButton::btnCircleTools:
        toolbox->selectActiveCircleTool(true, key);
        break;
    case TToolboxButton::btnBrushPickTools:
        toolbox->selectActiveBrushPickupTool(true, key);
        break;
    default:
        break;
    }
}

// With toggle set and the tool already active, the press returns to the previous tool instead of
// reselecting it: pressing the zoom key while magnify is active goes back to the tool used before.
void activateTool(TMainForm& form, TToolIdentifier tool, bool toggle) {
    TToolManager* manager = getToolManager();
    if (manager == nullptr) return;
    const TCanvasTool* active = manager->getActiveTool(false);
    if (toggle && active != nullptr && active->getId() == tool) {
        manager->gotoPreviousTool();
        // gotoPreviousTool changes only the manager, so the toolbox highlight is moved by hand to
        // whichever tool is active afterwards.
        if (TToolbox* toolbox = form.getToolbox())
            if (const TCanvasTool* now = manager->getActiveTool(true))
                toolbox->updateSelectedToolIndication(now->getId());
        return;
    }
    // Through the toolbox the button highlight follows the change; without a toolbox the manager
    // is switched directly and nothing else is updated.
    if (TToolbox* toolbox = form.getToolbox())
        toolbox->selectTool(tool);
    else
        manager->setActiveTool(tool);
}

// Edit > the selection transformations: the tool takes the selected pixels
// (or the floating selection); with nothing to transform it refuses and the
// user is told.
void activateSelectionTransformation(TMainForm& form, TToolIdentifier tool) {
    TToolManager* manager = getToolManager();
    TProject* project = getCurrentProject();
    if (manager == nullptr || project == nullptr) return;
    const TCanvasTool* active = manager->getActiveTool(true);
    // The transformation already running: the press does nothing, with no checks and no messages.
    if (active != nullptr && active->getId() == tool) return;
    // Both checks show their own complaint; a false result from either just ends the command.
    if (!TProcessingUtil::ensureSelectedLayersCanBeModifiedOrComplain(*project) ||
        !TProcessingUtil::ensureSelectionForPatternDrawingOrComplain(*project))
        return;
    manager->setActiveTool(tool);
    const TCanvasTool* now = manager->getActiveTool(true);
    if (TToolbox* toolbox = form.getToolbox())
        if (now != nullptr) toolbox->updateSelectedToolIndication(now->getId());
    // A tool can refuse to activate, for instance with nothing to transform, so success is judged
    // by which tool is active afterwards; a different tool, or none, brings the error
    // notification.
    if (now == nullptr || now->getId() != tool)
        processAppEventNow(std::make_unique<TNotificationDisplayEvent>(
            TNotificationKind::nkError, getText("STRING_CONST.layerModification.error.nothingToDo"), 5000));
}

} // namespace maintoolcommands

// The transformation items are inserted only once: when miRotateSelection already exists anywhere,
// that step is skipped.
void addToolMenuItems(TMenu& menu) {
    TMenuItem& root = menu.getItems();
    // Rotate, Scale and Skew Selection (no default keys) right below Free
    // Transform Selection.
    if (TMenuItem* free = root.find("miFreeTransformSelection"); free && !root.find("miRotateSelection")) {
        // The items after Free Transform are taken out, the three new items appended, and the
        // taken items put back in order, which leaves the new ones directly below it in the same
        // parent.
        TMenuItem& edit = *free->getParent();
        std::vector<std::unique_ptr<TMenuItem>> after;
        bool past = false;
        // i does not advance after an extract, because removing the item moves the next one into
        // slot i.
        for (int32_t i = 0; i < edit.getCount();) {
            TMenuItem* item = edit.getItem(i);
            if (past) {
                after.push_back(edit.extract(item));
                continue;
            }
            // past turns true on the Free Transform item itself, so extraction begins with the
            // item after it.
            past = item == free;
            ++i;
        }
        for (const char* name : {"miRotateSelection", "miScaleSelection", "miSkewSelection"})
            edit.add(name, name);
        for (std::unique_ptr<TMenuItem>& item : after)
            edit.add(std::move(item));
    }
    // Without the hidden tool group there is nowhere to put keyless variants, and they get no
    // item.
    TMenuItem* tools = root.find("shortCutsTools");
    if (tools == nullptr) return;
    for (const TToolVariantGroup& group : createToolVariantGroups())
        for (int32_t i = 0; i < group.getCount(); ++i) {
            const TToolVariant& variant = group.getItem(i);
            // Variants without a shortcut name, or whose tool is not built, are skipped;
            // installToolCommands skips the same ones, so every item added here has a command.
            if (variant.shortCutSource.empty() || !maintoolcommands::toolExists(variant.tool)) continue;
            // Only names not yet anywhere in the menu get an item, added with key 0; a variant
            // that already has an item keeps it.
            if (root.find(variant.shortCutSource) == nullptr)
                tools->add(variant.shortCutSource, variant.shortCutSource, 0);
        }
}

// Every tool command is registered only when toolExists holds for its tool, so keys of unbuilt
// tools stay without a command.
void installToolCommands(TMainForm& form) {
    using maintoolcommands::toolExists;
    // What the picking tools ask of the windows: a delayed call on the
    // window's thread and the single-colour editor.
    TPickingToolServices& picking = getPickingToolServices();
    // The hooks outlive no window: they hold none.
    picking.deferCall = [](int32_t delayMs, std::function<void()> call) {
        // qApp is the context object, so the call runs from the application's event loop after the
        // delay and is dropped if the application object is destroyed first.
        QTimer::singleShot(delayMs, qApp, std::move(call));
    };
    picking.editColor =
        [](TProject& project, int32_t index, const TRGBTableEntry& initial,
           const std::function<void(const TRGBTableEntry&)>& preview) -> std::optional<TRGBTableEntry> {
        // The dialog lives only for this call, so the listener's reference to preview, a parameter
        // of this call, does not outlive it.
        TDlgSingleColorEdit dialog(QApplication::activeWindow(), &project, "colorEdit.picks.general");
        dialog.colorEditMode = TColorEditMode::cemProject;
        // The initial colour is passed as the packed BGR value built from the table entry's three
        // channels.
        dialog.setSelectedColorIndex(index,
                                     TColorBGR::fromChannels(initial.red, initial.green, initial.blue).value);
        // Each change in the dialog is forwarded at once so the picking tool can show it before
        // the user confirms; the listener's last argument is ignored.
        dialog.updateListener = [&preview](uint8_t red, uint8_t green, uint8_t blue, int32_t) {
            preview(TRGBTableEntry{red, green, blue, 0});
        };
        // Any result other than 1 counts as cancelled and yields no colour.
        if (dialog.showModal() != 1) return std::nullopt;
        const TColorBGR chosen = dialog.getSelectedColor();
        // The entry's fourth field is set to 0 here, as in the previews.
        return TRGBTableEntry{chosen.red(), chosen.green(), chosen.blue(), 0};
    };
    // The variants of the toolbox groups, each with the command of its key.
    for (const TToolVariantGroup& group : createToolVariantGroups())
        for (int32_t i = 0; i < group.getCount(); ++i) {
            const TToolVariant& variant = group.getItem(i);
            if (variant.shortCutSource.empty() || !toolExists(variant.tool)) continue;
            // button and name are copied into the closure because group and variant do not outlive
            // the loop; only form is held by reference.
            const TToolboxButton button = group.getButton();
            const std::string name = variant.shortCutSource;
            form.setCommand(
                name, [&form, button, name] { maintoolcommands::selectGroupVariant(form, button, name); });
        }

    // toggle marks the tools whose key goes back to the previous tool when pressed while the tool
    // is active.
    const struct {
        const char* name;
        TToolIdentifier tool;
        bool toggle;
    } singleTools[] = {
        {"shortCutFloodFill", TToolIdentifier::tlfloodfill, false},
        {"shortCutZoomTool", TToolIdentifier::tlMagnify, true},
        {"shortCutMoveCanvas", TToolIdentifier::tlMoveCanvas, false},
        {"shortCutMovePixelSelection", TToolIdentifier::tlMoveLayer, false},
        {"shortCutPipetteTool", TToolIdentifier::tlPipette, false},
        {"miCrop", TToolIdentifier::tlCrop, false},
        {"shortCutTileSelectionTool", TToolIdentifier::tlTileSelection, true},
        {"shortCutPickLayerTool", TToolIdentifier::tlPickLayer, true},
        {"shortCutSetSymmetryCenterTool", TToolIdentifier::tlSetSymmetryCenter, false},
        {"miSetBrushHandlePosition", TToolIdentifier::tlSetBrushHandle, false},
        // Held, the key draws the selection; tapped alone it leads on to the stencil tool.
        {"shortCutQuickSelectionTool", TToolIdentifier::tlTemporarySelectionDrawing, false},
    };
    const struct {
        const char* name;
        TToolIdentifier tool;
    } selectionTransformations[] = {
        {"miFreeTransformSelection", TToolIdentifier::tlFourPointPixelTransformation},
        {"miRotateSelection", TToolIdentifier::tlRotatePixels},
        {"miScaleSelection", TToolIdentifier::tlScalePixels},
        {"miSkewSelection", TToolIdentifier::tlSkewPixels},
    };
    // Transformations use their own path, so the layer and selection checks and the refusal notice
    // apply to them.
    for (const auto& transformation : selectionTransformations) {
        if (!toolExists(transformation.tool)) continue;
        const TToolIdentifier tool = transformation.tool;
        form.setCommand(transformation.name,
                        [&form, tool] { maintoolcommands::activateSelectionTransformation(form, tool); });
    }
    for (const auto& single : singleTools) {
        if (!toolExists(single.tool)) continue;
        const TToolIdentifier tool = single.tool;
        const bool toggle = single.toggle;
        // Only the symmetry-centre tool asks the framework to refresh the cursor after the switch.
        const bool refreshCursor = tool == TToolIdentifier::tlSetSymmetryCenter;
        form.setCommand(single.name, [&form, tool, toggle, refreshCursor] {
            maintoolcommands::activateTool(form, tool, toggle);
            if (refreshCursor)
                if (TDrawingFramework* framework = getDrawingFramework()) framework->cursorRefresh(false);
        });
    }
    // Held over the canvas, the key lends out the magnify tool as the relative zoom.
    if (toolExists(TToolIdentifier::tlMagnify))
        form.setCommand("shortCutTemporaryRelativeZoomTool", [] {
            // The magnify tool is looked up at each press; if the identifier gives something that
            // is not a TMagnifyTool, the key does nothing. The tool is given the mouse position in
            // project coordinates.
            TToolManager* manager = getToolManager();
            TDrawingFramework* framework = getDrawingFramework();
            if (manager == nullptr || framework == nullptr) return;
            if (auto* magnify = dynamic_cast<TMagnifyTool*>(manager->findTool(TToolIdentifier::tlMagnify)))
                magnify->activateTemporaryRelativeZoom(framework->getMouseProjectPos());
        });

    // The toolbox's switches and requests by key.
    const struct {
        const char* name;
        // Plain function pointers suffice because none of these lambdas capture anything; the loop
        // below wraps each one in a closure that finds the toolbox first.
        void (*run)(TToolbox&);
    } switches[] = {
        {"shortCutGridSnap",
         [](TToolbox& toolbox) {
             // The button's check state is flipped first and the click handler runs afterwards, so
             // the handler reads the new state just as after a real click.
             QToolButton* snap = toolbox.button(TToolboxButton::btnSnapGrid);
             snap->setChecked(!snap->isChecked());
             toolbox.btnSnapGridClick();
         }},
        {"miSymmetryMode", [](TToolbox& toolbox) { toolbox.toggleSymmetryMode(); }},
        {"shortCutAntiAlias", [](TToolbox& toolbox) { toolbox.toggleAntiAliasing(); }},
        {"shortCutBackgroundFixed", [](TToolbox& toolbox) { toolbox.toggleFixedBackground(); }},
        {"shortCutToggleSelection",
         [](TToolbox& toolbox) {
             toolbox.btnSelectionStateClick();
             if (TDrawingFramework* framework = getDrawingFramework()) framework->cursorRefresh(false);
         }},
        {"shortCutClearRequester", [](TToolbox& toolbox) { toolbox.openClearRequester(); }},
        {"shortCutTextBrushTool", [](TToolbox& toolbox) { toolbox.btnTextBrushMouseUp(Qt::LeftButton); }},
    };
    for (const auto& entry : switches) {
        auto run = entry.run;
        // A missing toolbox makes these keys do nothing.
        form.setCommand(entry.name, [&form, run] {
            if (TToolbox* toolbox = form.getToolbox()) run(*toolbox);
        });
    }
}

} // namespace qv
