/*
 * Arranges the Colors menu and binds its entries to commands on the current project: palette
 * reset, load and save, brush colour import and remap, frame remaps, colour counting, constraint
 * settings, palette generation, channel depth change and colour reduction. addColorMenuItems works
 * on the menu model, while installColorCommands binds entry names to lambdas through
 * form.setCommand. Commands that need a project look it up when run and return quietly when it is
 * absent; the palette commands also need an active layer with frames. After pixels or palettes
 * change, the commands post a TUiUpdateEvent through the app event queue so the displays refresh.
 */
#include "mainwindow/ui/apMainFormColorCommands.h"

#include <QApplication>
#include <QCursor>
#include <QFileDialog>
#include <QStringList>

#include <exception>
#include <filesystem>
#include <memory>
#include <string>

#include "appframe/apMenuModel.h"
#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "canvas/apDrawingFramework.h"
#include "colourui/ui/apDlgChannelBitDepth.h"
#include "colourui/ui/apDlgColorConstraintSettings.h"
#include "colourui/ui/apDlgColorImport.h"
#include "colourui/ui/apDlgCreateColorPalette.h"
#include "core/apFileUtils.h"
#include "core/apLogging.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/project/prProjectSettings.h"
#include "events/apAppEventQueue.h"
#include "events/ui/apAppEventQueue.h"
#include "fileio/fiFileAccessorManager.h"
#include "fileio/fiImageFileAccessor.h"
#include "fileio/fiPaletteFileAccessor.h"
#include "mainwindow/apColorMenuCommands.h"
#include "mainwindow/apColorReductionChoice.h"
#include "mainwindow/apProjectTabs.h"
#include "mainwindow/prProcessingUtilities.h"
#include "mainwindow/suProcessingUtilities.h"
#include "mainwindow/ui/apDlgReduceColors.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormProjects.h"
#include "pixeldata/apColorProcessing.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"
#include "pixeldata/suBitmapStatistics.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apBrushEvents.h"

namespace qv {

namespace {

// The Colors menu in its order; the entries whose dialogs are not built have
// no command and stay disabled.
constexpr const char* kColorMenuOrder[] = {"miEditGradients",
                                           "miResetColorPaletteToDefault",
                                           "miCountColorsUsed",
                                           "miGetColorPalettefromBrush",
                                           "miImportColorsfromBrush",
                                           "miRemapFrameRangeColors",
                                           "miRemapFramesToGradient",
                                           "miRemapColorsOfBrush",
                                           "miRemapColorsOfBrushToGradient",
                                           "miResampleFrameColors",
                                           "miSwapForegrondBackgroundColorPixels",
                                           "miSwapFgBgColorsOfBrush",
                                           "miColorConstraintSettings",
                                           "miToggleColorConstraintsIndication",
                                           "miGenerateColorPalette",
                                           "miChangeColorChannelBits",
                                           "miReduceColors",
                                           "miRemoveColors",
                                           "miLoadColorPalette",
                                           "miSaveColorPalette"};

// The project whose active layer has frames, else null: the palette
// commands act only then.
TProject* paletteProject() {
    TProject* project = getCurrentProject();
    // The && short-circuits, so the layer stack is only asked for on a non-null project.
    return project != nullptr && project->getLayerStack().getActiveLayerWithFrames() != nullptr ? project
                                                                                                : nullptr;
}

void colorErrorBox(const std::string& text) {
    // Shows the box only for non-empty text, so the load and save commands pass their result
    // string straight in.
    if (!text.empty()) showMessagePopup(text, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
}

// Refreshes what a frame pixel change affects: the active frame's pixels and the tile library,
// then the cursor; a missing queue or framework skips only its own step.
void pixelsRemapped() {
    if (TAppEventQueue* queue = getAppEventQueue())
        queue->process(std::make_unique<TUiUpdateEvent>(TUiUpdateElementsSet{
            TUiUpdateElements::ueActiveFramePixelDisplay, TUiUpdateElements::ueTileLibrary}));
    if (TDrawingFramework* framework = getDrawingFramework()) framework->cursorRefresh(false);
}

// The three frame commands map to flags as remap (false, false), remap to gradient (false, true)
// and resample (true, false). With no selected gradient, or an empty one, the gradient form does
// nothing, not even a refresh; otherwise the gradient stays null.
void remapFramesCommand(bool dither, bool throughGradient) {
    TProject* project = getCurrentProject();
    if (project == nullptr) return;
    const TGradient* gradient = nullptr;
    if (throughGradient) {
        gradient = project->getGradients().getSelectedGradient();
        if (gradient == nullptr || gradient->isEmpty()) return;
    }
    remapFrameColors(*project, dither, gradient);
    pixelsRemapped();
}

void countColorsCommand() {
    TProject* project = getCurrentProject();
    if (project == nullptr) return;
    const int32_t count = countColorsUsed(*project);
    // A negative count shows no popup.
    if (count < 0) return;
    // The number is appended to the translated text, so a count of 37 ends the message with "37".
    showMessagePopup(getText("STRING_CONST.01B3") + std::to_string(count), TMsgDlgType::mtInformation,
                     {TMsgDlgBtn::mbOK});
}

void constraintIndicationCommand() {
    TProject* project = paletteProject();
    if (project == nullptr) return;
    // Only the ciNoSettings result warns; every other result of the toggle is silent.
    if (toggleColorConstraintIndication(*project) == TConstraintIndication::ciNoSettings)
        colorErrorBox(getText("STRING_CONST.colorConstraints.warning.noSettings"));
}

// One "Description (*.ext)" filter per palette writer, in the registry's order, so a filter's
// index is also the writer's index in savePaletteCommand.
QStringList paletteWriterFilters(const TFileAccessorManager& registry) {
    QStringList filters;
    for (const TPaletteFileAccessor* writer : registry.paletteFileAccessors())
        filters << QStringLiteral("%1 (*.%2)")
                       .arg(QString::fromStdString(writer->getFileBoxDescription()),
                            QString::fromStdString(writer->getFileExtension()));
    return filters;
}

void loadPaletteCommand(TMainForm& form) {
    TProject* project = paletteProject();
    TFileAccessorManager* registry = getFileAccessorManager();
    if (project == nullptr || registry == nullptr) return;
    QFileDialog dialog(&form);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // One pattern list covers palette files and image formats that can load a palette;
    // removeDuplicates keeps an extension shared by both lists to a single entry.
    QStringList patterns;
    for (const TPaletteFileAccessor* reader : registry->paletteFileAccessors())
        patterns << QStringLiteral("*.%1").arg(QString::fromStdString(reader->getFileExtension()));
    for (int32_t i = 0; i < registry->getImageFileAccessorCount(); ++i)
        if (const TImageFileAccessor* image = registry->getImageFileAccessor(i);
            image && image->canLoadPalette())
            patterns << QStringLiteral("*.%1").arg(QString::fromStdString(image->getFileExtension()));
    patterns.removeDuplicates();
    dialog.setNameFilters({QStringLiteral("Palettes and images with a palette (%1)").arg(patterns.join(' ')),
                           QStringLiteral("All files (*)")});
    // The dialog starts in the last folder a palette was taken from, when one is remembered.
    if (!appPresets.userPaletteFolder.empty())
        dialog.setDirectory(QString::fromStdString(appPresets.userPaletteFolder));
    // Cancelling, or choosing no file, leaves the remembered folder as it was.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const std::string file = dialog.selectedFiles().front().toStdString();
    // The folder is remembered before loading, so it is kept even when loading then fails.
    appPresets.userPaletteFolder = std::filesystem::path(file).parent_path().string();
    colorErrorBox(loadPaletteFromFile(*project, file));
    // The palette displays refresh after a failed load too.
    if (TAppEventQueue* queue = getAppEventQueue())
        queue->process(std::make_unique<TUiUpdateEvent>(paletteUiUpdateElements));
}

void savePaletteCommand(TMainForm& form) {
    TProject* project = paletteProject();
    TFileAccessorManager* registry = getFileAccessorManager();
    // With no palette writer there is nothing to save with, so no dialog opens.
    if (project == nullptr || registry == nullptr || registry->paletteFileAccessors().empty()) return;
    QFileDialog dialog(&form);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The command asks about overwriting itself, for the name it writes.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    const QStringList filters = paletteWriterFilters(*registry);
    dialog.setNameFilters(filters);
    // A preferred index outside the filter list leaves the dialog's own filter choice.
    const int32_t preferred = TFileAccessorManager::getPaletteFilterIndex(registry->paletteFileAccessors(),
                                                                          appPresets.defaultPaletteFileType);
    if (preferred >= 0 && preferred < filters.size()) dialog.selectNameFilter(filters[preferred]);
    if (!appPresets.userPaletteFolder.empty())
        dialog.setDirectory(QString::fromStdString(appPresets.userPaletteFolder));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    // The chosen filter's position picks the writer, since the filters were built in writer order;
    // a filter not in the list gives -1 and nothing is saved.
    const int32_t writer = int32_t(filters.indexOf(dialog.selectedNameFilter()));
    if (writer < 0) return;
    std::string file = dialog.selectedFiles().front().toStdString();
    appPresets.userPaletteFolder = std::filesystem::path(file).parent_path().string();
    // The writer's extension is applied before the overwrite check, so the check sees the name
    // actually written.
    file = withPaletteExtension(file, registry->paletteFileAccessors()[size_t(writer)]->getFileExtension());
    // Declining the overwrite returns without writing.
    if (!confirmOverwrite(file)) return;
    colorErrorBox(savePaletteToFile(*project, file, writer));
}

} // namespace

// Without a Colors entry nothing is arranged. Each listed name is extracted from its current
// parent and appended to Colors in the list's order, so an entry already under Colors moves to the
// end; names not found are created, except miRemoveColors, which is only moved when it exists.
void addColorMenuItems(TMenu& menu) {
    TMenuItem& root = menu.getItems();
    TMenuItem* colors = root.find("miColors");
    if (colors == nullptr) return;
    for (const char* name : kColorMenuOrder) {
        TMenuItem* item = root.find(name);
        std::unique_ptr<TMenuItem> moved;
        // Only an item with a parent can be extracted; otherwise moved stays empty and the else
        // branch runs.
        if (item != nullptr && item->getParent() != nullptr) moved = item->getParent()->extract(item);
        if (moved)
            colors->add(std::move(moved));
        else if (std::string(name) != "miRemoveColors")
            colors->add(name, name);
    }
}

void installColorCommands(TMainForm& form) {
    // The reduction dialog is installed before miReduceColors gets its command. Lambdas capturing
    // form hold a reference, so the form must outlive its commands.
    installColorReductionDialog(&form);
    form.setCommand("miReduceColors", [&form] { reduceColorsCommand(form); });
    form.setCommand("miResetColorPaletteToDefault", [] {
        if (TProject* project = paletteProject()) resetPaletteToDefault(*project);
    });
    form.setCommand("miGetColorPalettefromBrush", [] {
        if (TProject* project = paletteProject()) takePaletteFromBrush(*project);
    });
    form.setCommand("miCountColorsUsed", [] { countColorsCommand(); });
    form.setCommand("miRemapFrameRangeColors", [] { remapFramesCommand(false, false); });
    form.setCommand("miRemapFramesToGradient", [] { remapFramesCommand(false, true); });
    form.setCommand("miResampleFrameColors", [] { remapFramesCommand(true, false); });
    form.setCommand("miRemapColorsOfBrush", [] {
        if (TProject* project = getCurrentProject()) remapBrushColors(*project, false);
    });
    form.setCommand("miRemapColorsOfBrushToGradient", [] {
        if (TProject* project = getCurrentProject()) remapBrushColors(*project, true);
    });
    form.setCommand("miSwapFgBgColorsOfBrush", [] { swapBrushColors(); });
    // Needs a palette project, a current brush and the brush's indexed frame at its current index.
    // Tooling is cancelled before the brush's colour table is copied; the copy is rebitted to the
    // project's channel depths when these are not the default, so the dialog sees the table at the
    // project's precision.
    form.setCommand("miImportColorsfromBrush", [&form] {
        TProject* project = paletteProject();
        TBitmapBrush* brush = getCurrentBrush();
        if (project == nullptr || brush == nullptr) return;
        const TFrame* brushFrame =
            brush->getFrame(TFrameContainerType::fctIndexedColor, brush->getCurrentFrameIndex());
        if (brushFrame == nullptr) return;
        TProcessingUtil::cancelAnyTooling(project, false, false, false);
        TRGBTable8 brushTable = *brushFrame->getRgbTablePtr();
        const TChannelBitDepthSettings& depths = project->getProjectSettings().getChannels();
        if (!depths.isDefault()) TColorProcessing::rebitTableChannels(brushTable, depths);
        // Every pixel of every frame counts, the brush's transparent one too.
        TBitmapStatistics usage;
        usage.setTransparentColor(brush->getTransparentColor());
        usage.update(brush->getFramePlanes().getPlane(TFrameContainerType::fctIndexedColor));
        TDlgColorImport dialog(&form, *project);
        dialog.prepare(brushTable, usage);
        // Cancelling leaves the brush unchanged, though tooling was already cancelled.
        if (dialog.showModal() != mrOk) return;
        // The brush is remapped only when the dialog asks for it; the backup and both events
        // follow any accepted dialog.
        if (dialog.getRemapFlag())
            brush->remapColors(dialog.mapping().importToProjectMap(), dialog.mapping().finalTable());
        project->backupActiveFrameData();
        if (TAppEventQueue* queue = getAppEventQueue()) {
            queue->process(std::make_unique<TBrushModificationEvent>(brush, false));
            queue->process(std::make_unique<TUiUpdateEvent>(TUiUpdateElementsSet{
                TUiUpdateElements::ueActiveFramePixelDisplay, TUiUpdateElements::ueColorPalettes}));
        }
    });
    form.setCommand("miColorConstraintSettings", [&form] {
        TProject* project = getCurrentProject();
        if (project == nullptr) return;
        TDlgColorConstraintSettings dialog(&form);
        // The dialog edits a copy of the settings and, when an indexed frame plane is selected,
        // sees its colour table.
        dialog.settings.assign(project->getColorConstraintSettings());
        if (const TFrame* frame = project->getSelectedFramePlane(TFrameContainerType::fctIndexedColor))
            dialog.rgbTable = *frame->getRgbTablePtr();
        // Only an accepted dialog writes the settings back and marks the project as changed;
        // cancelling leaves the project untouched.
        if (dialog.showModal() != mrOk) return;
        // A tile-map project has no connected map projects to pass the
        // constraints on to until connected projects can be made.
        project->getColorConstraintSettings().assign(dialog.settings);
        project->setUnsavedChanges(true);
    });
    form.setCommand("miGenerateColorPalette", [&form] {
        TProject* project = paletteProject();
        if (project == nullptr) return;
        TProcessingUtil::cancelAnyTooling(project, false, false, false);
        TDlgCreateColorPalette dialog(&form);
        dialog.project = project;
        if (dialog.showModal() != mrOk) return;
        // A positive gradientsLeftOut counts the runs dropped because the gradient list is capped
        // at kMaxStoredGradients; the message states the cap and that count.
        if (dialog.result.gradientsLeftOut > 0)
            showMessagePopup(
                QObject::tr("The gradient list holds at most %1 gradients: %2 runs were not added as "
                            "gradients.")
                    .arg(TGradientCollection::kMaxStoredGradients)
                    .arg(dialog.result.gradientsLeftOut)
                    .toStdString(),
                TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK});
        if (TAppEventQueue* queue = getAppEventQueue())
            queue->process(std::make_unique<TUiUpdateEvent>(paletteUiUpdateElements));
    });
    form.setCommand("miChangeColorChannelBits", [&form] {
        TProject* project = getCurrentProject();
        if (project == nullptr) return;
        TProcessingUtil::cancelAnyTooling(project, false, false, false);
        {
            TDlgModifyColorChannel dialog(&form, *project);
            dialog.showModal();
        }
        // Every window shows the project's palettes and depths again.
        form.getProjects().getProjectTabs().switchProject(project, true);
    });
    form.setCommand("miSwapForegrondBackgroundColorPixels", [&form] {
        TProject* project = getCurrentProject();
        if (project == nullptr) return;
        // The +1 and -1 progress messages bracket the swap for the main window's progress source.
        form.progressMessage(mainWindowProgressSource(), 1);
        swapForegroundBackgroundColorPixels(*project);
        form.progressMessage(mainWindowProgressSource(), -1);
        pixelsRemapped();
    });
    form.setCommand("miToggleColorConstraintsIndication", [] { constraintIndicationCommand(); });
    form.setCommand("miLoadColorPalette", [&form] { loadPaletteCommand(form); });
    form.setCommand("miSaveColorPalette", [&form] { savePaletteCommand(form); });
}

void reduceColorsCommand(TMainForm& form) {
    TProject* project = getCurrentProject();
    if (project == nullptr) return;
    // Playback of the project stops before the reduction runs.
    form.getProjects().stopPlayback(*project);
    try {
        // The shared command asks, reduces and tells once per run when the
        // layers end with one palette.
        reduceColorsWithDialog(TFrameLayerSelection::flsAll, 0, 0, true, true, true);
    } catch (const std::exception& error) {
        log(std::string("colour reduction failed: ") + error.what(), true);
        showMessagePopup(error.what(), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        return;
    }
    // After a successful reduction the active frame data is backed up, the palette displays
    // refresh and every view is redrawn.
    project->backupActiveFrameData();
    if (TAppEventQueue* queue = getAppEventQueue())
        queue->process(std::make_unique<TUiUpdateEvent>(paletteUiUpdateElements));
    if (TDrawingFramework* framework = getDrawingFramework()) framework->updateViews(TViewUpdateMode::vumAll);
}

} // namespace qv
