/*
 * Carries out the file commands: opening pictures, animations and project files, appending
 * animation frames, saving frames, animations and projects, saving modified projects before
 * closing, and reading or writing brushes. TFileCommands reaches the user only through
 * IFileCommandsUi (file dialogs, questions, errors, busy cursor) and the main window through
 * IFileCommandsHost. It finds readers and writers in the format registry and projects in the
 * project manager, each either the one given to the constructor or the global one. Readers and
 * writers are driven in one order: reset, project and file name set, file info read, colour
 * reduction set up for deep-colour files, then the read or write. Pixels read into an existing
 * project become undoable steps in its operation history, and a failed load into a new project
 * removes that project again.
 */
#include "mainwindow/apFileCommands.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <new>
#include <stdexcept>
#include <system_error>

#include "appframe/laLanguageManagement.h"
#include "core/apFileUtils.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/pixels/hiFrameOperation.h"
#include "document/layers/laLayerEffectStack.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "fileio/fiFileAccessorManager.h"
#include "fileio/fiFrameExport.h"
#include "mainwindow/suProcessingUtilities.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "projectfile/prProjectManager.h"
#include "tilemap/tmTileMapEngine.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apBrushEvents.h"

namespace qv {

namespace fs = std::filesystem;

namespace {

// Short names for the two plane types used here, the indexed colour plane and the alpha plane.
constexpr auto kColor = TFrameContainerType::fctIndexedColor;
constexpr auto kAlpha = TFrameContainerType::fctAlpha;

const char* const kProjectFilter = "Quillavine Project (*.qvp)|*.qvp|";
const char* const kBrushContainerFilter = "Brush Container (*.brc)|*.brc|";

// The folder part of a path, empty for a bare file name; dialogs store it as their next start
// folder.
std::string folderOf(const std::string& fileName) {
    return fs::path(fileName).parent_path().string();
}

// The file name without folder and last extension, e.g. "/a/b/pic.png" gives "pic"; save dialogs
// suggest it.
std::string bareNameWithoutExtension(const std::string& fileName) {
    return fs::path(fileName).stem().string();
}

// The colour count a reader reduces to: 2 .. 256, 256 when unset.
int32_t clampedColorCount(int32_t count) {
    // Zero or less means no count was chosen, giving 256; otherwise e.g. 1 becomes 2 and 300
    // becomes 256.
    if (count <= 0) return 256;
    return std::clamp(count, 2, 256);
}

// The palette of the picture being edited, which "reduce to the current
// palette" maps to; the default palette when no project is open.
TRGBTable8 currentPictureColorTable() {
    // The table of the current project's selected colour frame; a project without such a frame
    // also falls back to the default palette.
    if (TProject* current = getCurrentProject())
        if (const TFrame* frame = current->getSelectedFramePlane(kColor)) return *frame->getRgbTablePtr();
    return getDefaultPalette();
}

// Hands the user's quantization choices to a reader before it reads: dithering exactly when the
// method is cqmFloidSteinberg; in custom palette mode the reader maps onto the current picture's
// table with customColorCount colours, otherwise it builds its own table of optimizedColorCount
// colours. Image and animation readers both fit, as they take the same setters.
template <class TReader>
void applyColorReduction(TReader& reader, const TColorQuantizationPresets& presets, int32_t customColorCount,
                         int32_t optimizedColorCount) {
    reader.setQuantizeDither(presets.method == TColorQuantizationMethod::cqmFloidSteinberg);
    const bool custom = presets.paletteBuildMode == TPaletteBuildMode::pbmCustom;
    reader.setQuantizeUseColorTable(custom);
    if (custom) reader.setQuantizeColorTable(currentPictureColorTable());
    reader.setQuantizeColorCount(custom ? customColorCount : optimizedColorCount);
}

// The largest picture a brush takes from a file, over all frames and planes:
// a header that claims more is refused before anything is allocated.
constexpr int64_t kMaxBrushFileBytes = int64_t(1) << 31;

// Empty planes for a picture read into a brush; null (with the error text)
// when the size is no brush size or the memory is missing.
std::unique_ptr<TFramePlanes> brushPlanesFor(int32_t width, int32_t height, int32_t frames, bool alpha,
                                             std::string& error) {
    // Counted in 64 bits, one byte per pixel per plane, doubled with alpha; e.g. 1000×1000 pixels,
    // 4 frames with alpha gives 8 000 000 bytes, well under the 2^31 limit.
    const int64_t bytes = int64_t(width) * height * frames * (alpha ? 2 : 1);
    // Refused before any allocation: a size TBitmapBrush rejects, no frame, more than
    // kMaxFrameCount frames, or more bytes than kMaxBrushFileBytes.
    if (!TBitmapBrush::isValidBrushSize(width, height) || frames < 1 ||
        frames > TBitmapBrush::kMaxFrameCount || bytes > kMaxBrushFileBytes) {
        error = getText("STRING_CONST.0194");
        return nullptr;
    }
    TPlaneTypeSet types{kColor};
    if (alpha) types.include(kAlpha);
    std::unique_ptr<TFramePlanes> planes;
    // A failed allocation, whether thrown as bad_alloc or reported by setDimensions, ends as a
    // null pointer with an error text rather than an exception.
    try {
        planes = std::make_unique<TFramePlanes>(false);
        if (!planes->setDimensions(types, width, height, frames)) planes.reset();
    } catch (const std::bad_alloc&) {
        planes.reset();
    }
    if (!planes) {
        error = getText("STRING_CONST.0016");
        return nullptr;
    }
    // Each alpha frame, counted from 1, gets setGrayPalette(8).
    if (alpha)
        for (int32_t i = 1; i <= frames; ++i)
            planes->getFrame(kAlpha, i)->setGrayPalette(8);
    return planes;
}

// The transparent colour the reader reports becomes the project's, and the
// background's; none clears the project's.
void applyReaderTransparency(TProject& project, int32_t transparentColor) {
    // Only 0..255 are colour indices; -1 or any other value means the file names no transparent
    // colour.
    if (transparentColor >= 0 && transparentColor <= 255) {
        project.setTransparentColorIndex(transparentColor);
        TProjectLayerStack& stack = project.getLayerStack();
        stack.backgroundColorIndex = transparentColor;
        if (const TFrame* frame = project.getSelectedFramePlane(kColor)) {
            const TRGBTableEntry entry = frame->getRgbTableEntry(transparentColor);
            // Packed as 0xRRGGBB from the selected colour frame's table entry, e.g. red 255, green
            // 128, blue 0 gives 0xFF8000.
            stack.backgroundColor = (uint32_t(entry.red) << 16) | (uint32_t(entry.green) << 8) | entry.blue;
        }
    } else {
        project.setTransparentColorIndex(-1);
    }
}

// A new project read with an alpha plane: the colour under fully transparent
// pixels becomes the transparent colour, and the plane is dropped again
// unless alpha data is to be imported.
void finishAlphaImport(TProject& project, bool trueColor) {
    TFramePlanes* planes = project.getCurrentLayerPlanes();
    if (!planes) return;
    int32_t transparent = -1;
    // For pictures over 8 bits per pixel the index from insertWhiteForZeroAlpha is tried first; a
    // negative result falls back to the colour found under zero-alpha pixels, and a negative
    // result there leaves the transparent colour as it was.
    if (trueColor) transparent = planes->insertWhiteForZeroAlpha();
    if (transparent < 0) transparent = planes->findTransparentColorByZeroAlpha();
    if (transparent >= 0) project.setTransparentColorIndex(transparent);
    // Without importAlphaData the alpha plane is switched off only after its transparency was
    // turned into a colour index.
    if (!appPresets.colorQuantizationPresets.importAlphaData) project.enableAlpha(false, 8);
}

// Frames appended from an animation file, undone by removing them again.
// In place of the layer-wide frame insertion that the frame commands bring:
// the appended frames of every layer are kept in memory while undone.
class TAppendedFramesOperation : public TProcessedOperation {
public:
    // Built after the project's frame count has grown: firstNewFrame is the 1-based index of the
    // first appended frame and count how many were appended, e.g. 10 frames plus 5 gives 11 and 5.
    TAppendedFramesOperation(TProject& project, int32_t firstNewFrame, int32_t count)
        : TProcessedOperation(&project.getOperationHistory(), "Append animation"), FProject(project),
          FFirst(firstNewFrame), FCount(count) {
        setContainsChanges(true);
    }

    // Copies the appended frames of each layer with frames, and their delays, aside, then shrinks
    // the project to FFirst-1 frames; for 11 and 5, frames 11..15 are kept and the project goes
    // back to 10 frames.
    void undo() override {
        TProjectLayerStack& stack = FProject.getLayerStack();
        FKept.clear();
        // The delays are saved before the shrink drops them, so redo can restore them.
        FKeptDelays.assign(FProject.delays.begin() + FFirst, FProject.delays.begin() + FFirst + FCount);
        for (int32_t i = 0; i < stack.getCount(); ++i) {
            TProjectLayer* layer = stack.getLayer(i);
            if (!layer->hasFrames()) continue;
            auto kept = std::make_unique<TFramePlanes>(false);
            TFramePlanes& planes = *layer->getFramePlanes();
            // A copy that cannot be allocated throws bad_alloc before the project is shrunk, so
            // the frames stay in the project.
            if (!kept->setDimensions(planes.getFramePlanes(), FProject.getWidth(), FProject.getHeight(),
                                     FCount))
                throw std::bad_alloc();
            // Project frames FFirst..FFirst+FCount-1 go to kept frames 1..FCount.
            for (int32_t f = 0; f < FCount; ++f)
                planes.copyFrame(FFirst + f, *kept, f + 1);
            FKept.emplace_back(layer->getId(), std::move(kept));
        }
        FProject.setFrameCount(FFirst - 1);
    }

    // Grows the project again, then copies each kept layer's frames back, found by layer id, so a
    // layer that no longer exists is skipped.
    void redo() override {
        if (!FProject.setFrameCount(FFirst - 1 + FCount)) throw std::bad_alloc();
        TProjectLayerStack& stack = FProject.getLayerStack();
        for (auto& [id, kept] : FKept)
            if (TProjectLayer* layer = stack.getLayerById(id))
                for (int32_t f = 0; f < FCount; ++f)
                    kept->copyFrame(f + 1, *layer->getFramePlanes(), FFirst + f);
        // Delays come back only for as many frames as were saved.
        for (int32_t f = 0; f < FCount && f < int32_t(FKeptDelays.size()); ++f)
            FProject.delays[size_t(FFirst + f)] = FKeptDelays[size_t(f)];
        // Emptied so the frames live in the project only; the next undo copies them aside anew.
        FKept.clear();
    }

private:
    TProject& FProject;
    int32_t FFirst;
    int32_t FCount;
    // Per layer id, planes holding that layer's appended frames while the step is undone; empty
    // while it is done.
    std::vector<std::pair<std::string, std::unique_ptr<TFramePlanes>>> FKept;
    std::vector<uint16_t> FKeptDelays;
};

} // namespace

// ---------------------------------------------------------------------------
// Host defaults

void IFileCommandsHost::switchProject(TProject* project) {
    // The default host only changes the global current project.
    setCurrentProject(project);
}

void IFileCommandsHost::clearActiveProject() {
    setCurrentProject(nullptr);
}

// ---------------------------------------------------------------------------

TFileCommands::TFileCommands(IFileCommandsUi& ui, IFileCommandsHost& host, TProjectManager* projectManager,
                             TFileAccessorManager* registry)
    : FUi(ui), FHost(host), FProjectManager(projectManager), FRegistry(registry) {
    // A tile-mapped project with an engine lists the connected projects its engine has loaded, any
    // other project none; saveProject saves these after a successful save.
    FConnectedProjects = [](TProject& project) {
        const TTileMapEngine* engine = project.isTileMappingEnabled() ? project.getTileMapEngine() : nullptr;
        return engine != nullptr ? engine->getLoadedConnectedProjects() : std::vector<TProject*>{};
    };
}

// The project manager given to the constructor, else the global one; neither is a
// std::logic_error.
TProjectManager& TFileCommands::manager() const {
    TProjectManager* manager = FProjectManager ? FProjectManager : getProjectManager();
    if (!manager) throw std::logic_error("no project manager");
    return *manager;
}

// The format registry given to the constructor, else the global one; neither is a
// std::logic_error.
TFileAccessorManager& TFileCommands::registry() const {
    TFileAccessorManager* registry = FRegistry ? FRegistry : getFileAccessorManager();
    if (!registry) throw std::logic_error("no format registry");
    return *registry;
}

// A project counts as having a file name only when the name has a folder part; a bare name has
// none, "/work/a.qvp" has one.
bool TFileCommands::hasProjectFileName(const TProject& project) {
    return !fs::path(project.getFileName()).parent_path().empty();
}

// True only when the export equals the whole project: no tile mapping or spare frame, exactly one
// layer, which has frames and no enabled effect, and a range from frame 1 over all frames. The
// save commands then clear the unsaved-changes flag.
bool TFileCommands::exportHoldsWholeProject(const TProject& project, int32_t firstFrame, int32_t frameCount) {
    const TProjectLayerStack& stack = project.getLayerStack();
    if (project.isTileMappingEnabled() || project.isSpareFrameEnabled()) return false;
    if (stack.getCount() != 1 || !stack.getLayer(0)->hasFrames()) return false;
    if (const TLayerEffectStack* effects = stack.getLayer(0)->getEffectStack())
        if (effects->isAnyEffectEnabled()) return false;
    return firstFrame == 1 && frameCount == project.getFrameCount();
}

bool TFileCommands::confirmOverwrite(const std::string& fileName) {
    std::error_code error;
    // A missing file, or one whose status cannot be read, needs no question; otherwise only a yes
    // answer allows the overwrite.
    if (!fs::exists(fileName, error)) return true;
    return FUi.ask(fileName + getText("STRING_CONST.0148") + "\n" + getText("STRING_CONST.0149"), false,
                   false) == TDialogAnswer::daYes;
}

void TFileCommands::addRecent(const std::string& fileName) {
    // Adds to the recent list and rebuilds the host's menu at once; saveImage and saveAnimation do
    // the two steps themselves, adding only some files.
    addRecentFile(fileName);
    FHost.rebuildRecentFilesMenu();
}

std::string TFileCommands::errorText(const std::string& key, const std::string& lookupError) const {
    // The registry's own lookup error wins over the text of key.
    return lookupError.empty() ? getText(key) : lookupError;
}

void TFileCommands::removeFailedProject(TProject* project) {
    if (!project) return;
    // The project is unset as current before the manager deletes it, so no current-project pointer
    // is left on it.
    if (getCurrentProject() == project) FHost.clearActiveProject();
    manager().deleteProject(project);
    FHost.updateProjectList();
}

// After pixels came in from a file, checks whether the active layer's frames still share one
// colour table and whether all layers share one palette. With warn set, a layer whose frames
// shared a table before but no longer do drops the all-layers palette link and the user is warned.
void TFileCommands::rescanSharedPalette(TProject& project, bool sharedBefore, bool warn) {
    TProjectLayerStack& stack = project.getLayerStack();
    if (TProjectLayer* layer = stack.getActiveLayerWithFrames()) {
        const bool sharedNow = layer->scanIfIndexedColorTablesEqual();
        layer->setIndexedColorTablesEqual(sharedNow);
        if (warn && sharedBefore && !sharedNow) {
            stack.setLayerColorPalettesEqual(false);
            FUi.showWarning(getText("STRING_CONST.general.warning.globalColorLayerPaletteDeactivated"));
        }
    }
    // The all-layers flag is rescanned in every case, even without an active layer with frames.
    stack.setLayerColorPalettesEqual(stack.scanIfLayerColorPalettesEqual());
}

// ---------------------------------------------------------------------------
// Opening

bool TFileCommands::loadFile(const std::string& fileName, bool pendingFileWording) {
    // Lookup errors count only when no reader at all takes the file.
    std::vector<std::string> lookupErrors;
    // Keeps each non-empty lookup error and clears error, so the next lookup starts empty.
    auto note = [&](std::string& error) {
        if (!error.empty()) lookupErrors.push_back(error);
        error.clear();
    };
    std::string error;
    TAnimationFileAccessor* animation = registry().getMatchingAnimationFileAccessor(fileName, true, error);
    note(error);
    TImageFileAccessor* image = nullptr;
    // The image lookup runs only when the first animation lookup (flag true) found nothing, and
    // the second animation lookup (flag false) only when both found nothing; the first reader
    // found decides.
    if (!animation) {
        image = registry().getMatchingImageFileAccessor(fileName, error);
        note(error);
    }
    if (!animation && !image) {
        animation = registry().getMatchingAnimationFileAccessor(fileName, false, error);
        note(error);
    }
    if (animation) return loadAnimation(fileName);
    if (image) return loadImage(fileName, true);
    std::string scanError;
    // Without any reader the file may be a project file, which scanType names; a scan error is
    // shown in place of any lookup error.
    const std::string type = TProjectManager::scanType(fileName, scanError);
    if (!type.empty()) return loadProject(fileName);
    if (!scanError.empty()) {
        FUi.showError(scanError);
        return false;
    }
    if (!lookupErrors.empty()) {
        FUi.showError(lookupErrors.front());
        return false;
    }
    // pendingFileWording only picks the message text; the file name follows in brackets.
    FUi.showError(getText(pendingFileWording ? "STRING_CONST.01A0" : "STRING_CONST.017B") + " (" + fileName +
                  ")");
    return false;
}

bool TFileCommands::loadImageCommand(bool newProject) {
    TFileDialogRequest request;
    request.kind = TFileDialogKind::fdkOpenImage;
    request.filter = registry().imageReadFileFilter();
    // typeIndex 2 preselects the dialog's second filter entry.
    request.typeIndex = 2;
    request.startFolder = appPresets.imageLoadFolder;
    const std::optional<TFileDialogResult> chosen = FUi.runFileDialog(request);
    if (!chosen) return false;
    // The chosen folder becomes the next start folder even when the load then fails.
    appPresets.imageLoadFolder = folderOf(chosen->fileName);
    return loadImage(chosen->fileName, newProject);
}

// Importing into the current frame needs an active layer with frames that is not locked, and
// pattern drawing off; the read itself is loadImage with newProject false.
bool TFileCommands::importImageCommand() {
    TProject* project = getCurrentProject();
    if (!project) return false;
    TProjectLayer* layer = project->getLayerStack().getActiveLayer();
    if (!layer || !layer->hasFrames()) return false;
    if (layer->isEffectivelyLocked()) {
        FUi.showError(getText("STRING_CONST.layers.error.functionSkippedBecauseLayerIsLocked"));
        return false;
    }
    if (project->isPatternDrawingEnabled()) {
        FUi.showError(getText("STRING_CONST.general.error.disablePatternDrawingBeforeUsingThisFunction"));
        return false;
    }
    return loadImageCommand(false);
}

// Reads a picture into a new project (newProject) or into the active frame of the current project.
// Steps: find a reader, read its file info, set up colour reduction, create the project or back up
// the frame, clear the frame, read, then record the undo step or restore the frame. Failures show
// their error and leave nothing changed.
bool TFileCommands::loadImage(const std::string& fileName, bool newProject) {
    TProject* target = newProject ? nullptr : getCurrentProject();
    if (!newProject && !target) return false;
    // A running tool of the current project is ended before any frame is touched.
    TProcessingUtil::cancelAnyTooling(getCurrentProject(), false, false, false);

    std::string error;
    TImageFileAccessor* reader = registry().getMatchingImageFileAccessor(fileName, error);
    if (!reader) {
        FUi.showError(errorText("STRING_CONST.102b", error));
        return false;
    }
    // The reader has no project while it inspects the file; it gets the target only once the
    // target exists.
    reader->setProject(nullptr);
    reader->reset();
    reader->setFilename(fileName);
    error = reader->getFileInfo();

    TColorQuantizationPresets presets = appPresets.colorQuantizationPresets;
    // Deep colour without a separate palette file needs reducing to an indexed table; cancelling
    // the question ends the load with nothing changed, and the answer becomes the new default
    // presets.
    if (error.empty() && reader->getColorBitDepth() > 8 && !reader->separatePaletteFileExists()) {
        if (!FUi.askColorReduction(presets, newProject)) return false;
        appPresets.colorQuantizationPresets = presets;
        int32_t count = clampedColorCount(presets.reduceNumColors);
        // The custom count is the chosen one, capped at 255 for a new project with alpha (e.g. 256
        // becomes 255); the optimized count is 255 in that case, else 256.
        if (newProject && reader->isAlphaEnabled()) count = std::min(count, 255);
        applyColorReduction(*reader, presets, count, newProject && reader->isAlphaEnabled() ? 255 : 256);
    }

    bool sharedBefore = false;
    if (error.empty()) {
        if (newProject) {
            // The new project has the picture's size, one frame, and an alpha plane when the file
            // has one.
            target = manager().createNewProject(reader->getWidth(), reader->getHeight(), 1,
                                                reader->isAlphaEnabled(), false);
            if (!target) return false;
            target->setFileName(nextUntitledName());
            FHost.updateProjectList();
        } else if (TProjectLayer* layer = target->getLayerStack().getActiveLayerWithFrames()) {
            // Kept so rescanSharedPalette can tell whether the import broke a table the frames
            // shared.
            sharedBefore = layer->isIndexedColorTablesEqual();
        }
    }

    if (error.empty()) {
        reader->setProject(target);
        reader->setCurrentLayerId(target->getActiveLayerId());
        const int32_t frame = target->getActiveFrameIndex();
        // The backup comes before the frame is cleared, so the undo record and a failed read both
        // have the old pixels to go back to.
        if (!newProject) target->backupActiveFrameData();
        target->clearFrame(frame, 0, 255);
        FUi.setBusyCursor(true);
        // The alpha frame is passed only when the target has an alpha plane.
        error = reader->loadImage(target->getSelectedFramePlane(kColor),
                                  target->isAlphaEnabled() ? target->getSelectedFramePlane(kAlpha) : nullptr);
        FUi.setBusyCursor(false);
        if (!newProject) {
            if (error.empty()) {
                auto operation = std::make_unique<TFrameOperation>(
                    &target->getOperationHistory(), "Import image", frame, target->getActiveLayerId());
                operation->setProject(target);
                // The record takes the backup made before clearing as its before-state.
                operation->useBackupData = true;
                if (operation->store()) {
                    target->getOperationHistory().append(std::move(operation));
                } else {
                    // Without its undo record the import is not made (the
                    // operation has told the user).
                    target->restoreFramePlanes(target->getSizeAsRectangle());
                    return false;
                }
            } else {
                // The frame was cleared for the picture: it gets its pixels back.
                target->restoreFramePlanes(target->getSizeAsRectangle());
            }
        } else if (error.empty()) {
            // Only a new project takes its transparency from the file; an import keeps the
            // existing project's settings.
            if (target->isAlphaEnabled())
                finishAlphaImport(*target, reader->getColorBitDepth() > 8);
            else
                applyReaderTransparency(*target, reader->getTransparentColor());
        }
    }

    if (!error.empty()) {
        FUi.showError(error);
        // A project made for the picture holds nothing: it goes again.
        if (newProject) removeFailedProject(target);
        return false;
    }

    // The frame remembers its source file and type, which saveImage later uses as its name and
    // writer without asking.
    TFrameSettings& settings = target->getActiveFrameSettings();
    settings.imageFileName = fileName;
    settings.imageFileType = reader->getFileTypeId();
    // The loaded pixels become the frame's backup.
    target->backupActiveFrameData();
    if (newProject) {
        // A new project that holds only the file's picture counts as unchanged.
        target->setUnsavedChanges(false);
        FHost.switchProject(target);
    }
    addRecent(fileName);
    // Only an import into an existing project can warn about a lost shared table.
    rescanSharedPalette(*target, sharedBefore, !newProject);
    FHost.projectPixelsChanged(*target, target->getActiveFrameIndex());
    return true;
}

bool TFileCommands::loadAnimationCommand() {
    TFileDialogRequest request;
    request.kind = TFileDialogKind::fdkOpenAnimation;
    request.filter = registry().animationReadFileFilter();
    request.startFolder = appPresets.animationLoadFolder;
    request.typeIndex = 2;
    const std::optional<TFileDialogResult> chosen = FUi.runFileDialog(request);
    if (!chosen) return false;
    appPresets.animationLoadFolder = folderOf(chosen->fileName);
    return loadAnimation(chosen->fileName);
}

// Reads an animation file into a new project with as many frames as the file; the project is
// removed again when the read fails, and the existing projects stay untouched.
bool TFileCommands::loadAnimation(const std::string& fileName) {
    TProcessingUtil::cancelAnyTooling(getCurrentProject(), false, false, false);
    std::string error;
    TAnimationFileAccessor* reader = registry().getMatchingAnimationFileAccessor(fileName, false, error);
    if (!reader) {
        FUi.showError(errorText("STRING_CONST.018D", error));
        return false;
    }
    reader->setProject(nullptr);
    reader->reset();
    reader->setFilename(fileName);
    error = reader->getFileInfo();
    if (error.empty() && reader->getColorBitDepth() > 8) {
        TColorQuantizationPresets presets = appPresets.colorQuantizationPresets;
        if (!FUi.askColorReduction(presets, true)) return false;
        appPresets.colorQuantizationPresets = presets;
        // Palettes of a project with alpha hold at most 255 colours: the custom count is 256 under
        // that cap, the optimized count the chosen one under it, e.g. a choice of 300 gives 256,
        // or 255 with alpha.
        const int32_t cap = reader->isAlphaEnabled() ? 255 : 256;
        applyColorReduction(*reader, presets, std::min(256, cap),
                            std::min(clampedColorCount(presets.reduceNumColors), cap));
    }
    const int32_t frames = reader->getNumberOfFrames();
    // Checked before the project is made: more than kMaxFrameCount frames, or none, is refused.
    if (error.empty() && frames > TProject::kMaxFrameCount) error = getText("STRING_CONST.0011");
    if (error.empty() && frames < 1) error = getText("STRING_CONST.018D");
    if (!error.empty()) {
        FUi.showError(error);
        return false;
    }

    // The project gets the file's size and frame count before reading, is named like a new
    // untitled project, and is listed at once.
    TProject* project = manager().createNewProject(reader->getWidth(), reader->getHeight(), frames,
                                                   reader->isAlphaEnabled(), false);
    if (!project) return false;
    project->setFileName(nextUntitledName());
    FHost.updateProjectList();
    reader->setProject(project);
    FUi.setBusyCursor(true);
    // A project without current layer planes reads nothing and fails like an unreadable file.
    error = project->getCurrentLayerPlanes() ? reader->loadAnimation(*project->getCurrentLayerPlanes())
                                             : getText("STRING_CONST.018D");
    FUi.setBusyCursor(false);
    if (!error.empty()) {
        FUi.showError(error);
        removeFailedProject(project);
        return false;
    }
    if (project->isAlphaEnabled())
        finishAlphaImport(*project, reader->getColorBitDepth() > 8);
    else
        applyReaderTransparency(*project, reader->getTransparentColor());
    project->backupActiveFrameData();
    // The stored name and type let saveAnimation write back later without a dialog.
    project->animationFileName = fileName;
    project->animationFileType = reader->getFileTypeId();
    project->setUnsavedChanges(false);
    FHost.switchProject(project);
    addRecent(fileName);
    FHost.projectFileNamingChanged(*project);
    TProjectLayerStack& stack = project->getLayerStack();
    stack.setLayerColorPalettesEqual(stack.scanIfLayerColorPalettesEqual());
    return true;
}

bool TFileCommands::appendAnimationCommand() {
    TProject* project = getCurrentProject();
    if (!project) return false;
    // The same checks as appendAnimation, made before the dialog so no dialog opens in vain.
    if (!project->getLayerStack().getActiveLayer() || !project->getLayerStack().getActiveLayer()->hasFrames())
        return false;
    if (project->isPatternDrawingEnabled()) {
        FUi.showError(getText("STRING_CONST.general.error.disablePatternDrawingBeforeUsingThisFunction"));
        return false;
    }
    TFileDialogRequest request;
    request.kind = TFileDialogKind::fdkOpenAnimationToAppend;
    request.filter = registry().animationAppendFileFilter();
    request.startFolder = appPresets.animationLoadFolder;
    request.typeIndex = 2;
    const std::optional<TFileDialogResult> chosen = FUi.runFileDialog(request);
    if (!chosen) return false;
    appPresets.animationLoadFolder = folderOf(chosen->fileName);
    return appendAnimation(chosen->fileName);
}

// Appends an animation file's frames after the project's last frame as one combined undo step
// holding the frame-count growth, the cleared new frames and the pixels read in.
bool TFileCommands::appendAnimation(const std::string& fileName) {
    TProject* project = getCurrentProject();
    if (!project) return false;
    TProjectLayerStack& stack = project->getLayerStack();
    TProjectLayer* layer = stack.getActiveLayer();
    if (!layer || !layer->hasFrames()) return false;
    if (project->isPatternDrawingEnabled()) {
        FUi.showError(getText("STRING_CONST.general.error.disablePatternDrawingBeforeUsingThisFunction"));
        return false;
    }
    TProcessingUtil::cancelAnyTooling(project, false, false, false);
    const bool sharedBefore = layer->isIndexedColorTablesEqual();

    std::string error;
    TAnimationFileAccessor* reader = registry().getMatchingAnimationFileAccessor(fileName, false, error);
    if (!reader) {
        FUi.showError(errorText("STRING_CONST.018D", error));
        return false;
    }
    reader->setProject(nullptr);
    reader->reset();
    reader->setFilename(fileName);
    error = reader->getFileInfo();
    // A readable file's type becomes the default animation type even when the append fails later.
    if (error.empty()) appPresets.defaultAnimationFileType = reader->getFileTypeId();
    if (error.empty() && reader->getColorBitDepth() > 8) {
        TColorQuantizationPresets presets = appPresets.colorQuantizationPresets;
        if (!FUi.askColorReduction(presets, false)) return false;
        appPresets.colorQuantizationPresets = presets;
        applyColorReduction(*reader, presets, 256, clampedColorCount(presets.reduceNumColors));
    }

    // n frames now, k in the file; e.g. n 10 and k 5 add frames 11..15.
    const int32_t n = project->getFrameCount();
    const int32_t k = reader->getNumberOfFrames();
    if (error.empty() && k < 1) error = getText("STRING_CONST.018D");
    // The project may not pass its frame limit, whatever the file claims.
    if (error.empty() && int64_t(n) + int64_t(k) > TProject::kMaxFrameCount)
        error = getText("STRING_CONST.0011");
    bool grown = false;
    if (error.empty()) {
        // Growing may fail by its result or by bad_alloc; either way the count goes back to n and
        // an error is shown before anything is recorded.
        try {
            grown = project->setFrameCount(n + k);
        } catch (const std::bad_alloc&) {
            grown = false;
        }
        if (!grown) {
            project->setFrameCount(n);
            error = getText("STRING_CONST.000D");
        }
    }
    if (!error.empty()) {
        FUi.showError(error);
        return false;
    }

    TOperationHistory& history = project->getOperationHistory();
    // Only a group opened here is closed or rolled back below; otherwise the step stands alone.
    const bool combined = history.openCombinedOperation();
    // The frame record goes in first, so rolling back the group removes the appended frames with
    // the pixel changes.
    history.append(std::make_unique<TAppendedFramesOperation>(*project, n + 1, k));
    // The new frames start as the layer's transparent colour.
    const int32_t transparent = std::max(0, layer->getTransparentColor());
    for (int32_t f = n + 1; f <= n + k; ++f)
        project->clearFrame(layer, f, transparent, 255);

    reader->setProject(project);
    // The reader's first frame is n, the 0-based position of frame n+1, as saveAnimation also
    // passes first-1.
    reader->setFirstFrame(n);
    FUi.setBusyCursor(true);
    // Only the active layer's planes are read into.
    error = reader->loadAnimation(*layer->getFramePlanes());
    FUi.setBusyCursor(false);
    if (error.empty()) {
        // On success the group closes as one undo step and the project counts as changed.
        if (combined) history.closeCombinedOperation();
        project->setUnsavedChanges(true);
        project->backupActiveFrameData();
        addRecent(fileName);
    } else {
        // A file that cannot be read appends nothing: the frames go again.
        if (combined)
            history.rollbackCombinedOperation();
        else
            project->setFrameCount(n);
        FUi.showError(error);
    }
    // Runs after either outcome, so the flags match what the layer now holds.
    rescanSharedPalette(*project, sharedBefore, true);
    FHost.projectPixelsChanged(*project, -1);
    return error.empty();
}

bool TFileCommands::switchToOpenProject(const std::string& fileName) {
    // A project already open under this file name is shown instead of being loaded twice.
    TProject* project = manager().findByFilename(fileName);
    if (!project) return false;
    FHost.switchProject(project);
    return true;
}

bool TFileCommands::loadProject(const std::string& fileName) {
    if (switchToOpenProject(fileName)) return true;
    TProcessingUtil::cancelAnyTooling(getCurrentProject(), false, false, false);
    // A project file that shows other project files opens them only when
    // the user says so.
    manager().setLayerProjectConsent([this](const std::string& projectFile, const std::string& otherFile) {
        return FUi.ask(getTextWithArguments("STRING_CONST.layers.confirmation.openLayerProject",
                                            {otherFile, projectFile}),
                       false, true) == TDialogAnswer::daYes;
    });
    manager().setConnectedProjectConsent(
        [this](const std::string& projectFile, const std::string& otherFile) {
            return FUi.ask(getTextWithArguments("STRING_CONST.tileMapping.confirmation.openConnectedProject",
                                                {otherFile, projectFile}),
                           false, true) == TDialogAnswer::daYes;
        });
    // Clears both consent callbacks when loadProject returns or throws, so the lambdas that
    // capture this do not stay installed in the manager after the load.
    struct TForgetConsent {
        TProjectManager& manager;
        ~TForgetConsent() {
            manager.setLayerProjectConsent({});
            manager.setConnectedProjectConsent({});
        }
    } forget{manager()};
    // Whether the load worked is read off the manager afterwards: the project is switched to only
    // when one with this file name is now open.
    manager().load(fileName, true);
    FHost.updateProjectList();
    FHost.rebuildRecentFilesMenu();
    return switchToOpenProject(fileName);
}

void TFileCommands::openLoadProjectDialog() {
    TFileDialogRequest request;
    request.kind = TFileDialogKind::fdkOpenProject;
    request.filter = kProjectFilter;
    request.startFolder = appPresets.userProjectFolder;
    const std::optional<TFileDialogResult> chosen = FUi.runFileDialog(request);
    if (!chosen) return;
    appPresets.userProjectFolder = folderOf(chosen->fileName);
    loadProject(chosen->fileName);
}

// ---------------------------------------------------------------------------
// Saving

bool TFileCommands::confirmAlphaInSeparateFile() {
    return FUi.ask(getText("STRING_CONST.general.confirmation.alphaNotSupportedByFileType"), false, false) ==
           TDialogAnswer::daYes;
}

// Makes sure the frame export settings are set before a save. Flattening to the background colour
// is switched off while the background shows a transparency pattern. The plain case, pixel size at
// most 1×1, no enabled effect and a single layer, counts as defined without a question; otherwise
// the user is asked when askAlways is set or the settings were never defined, and cancelling fails
// the save.
bool TFileCommands::ensureFrameExportSettings(TProject& project, bool askAlways, int32_t frameIndex) {
    TFrameExportSettings& settings = project.frameExportSettings;
    const TProjectLayerStack& stack = project.getLayerStack();
    if (settings.flattenToBackgroundColor &&
        stack.backGroundMode == TLayerBackgroundMode::lbmTransparencyPattern)
        settings.flattenToBackgroundColor = false;
    bool effects = false;
    // Stays true once any layer has an enabled effect.
    for (int32_t i = 0; i < stack.getCount(); ++i)
        if (const TLayerEffectStack* layerEffects = stack.getLayer(i)->getEffectStack())
            effects = effects || layerEffects->isAnyEffectEnabled();
    const TPoint pixelSize = project.getProjectSettings().getPixelSize();
    if (pixelSize.x <= 1 && pixelSize.y <= 1 && !effects && stack.getCount() == 1) settings.defined = true;
    // askAlways asks even in the plain case.
    if (!askAlways && settings.defined) return true;
    if (!FUi.askFrameExportSettings(project, frameIndex)) return false;
    settings.defined = true;
    return true;
}

// Writes the active frame as a picture. Without askName it writes to the frame's stored file with
// its stored type; a frame without a file, or whose stored type no writer handles, always goes
// through the dialog.
bool TFileCommands::saveImage(TProject& project, bool askName) {
    TFileAccessorManager& formats = registry();
    TFrameSettings& frameSettings = project.getActiveFrameSettings();
    const bool hasFile = frameSettings.hasImageFile();
    const std::string storedType = hasFile ? frameSettings.imageFileType : appPresets.defaultImageFileType;
    // Position of the stored or default type in the writer list; -1 for none, which preselects the
    // first filter entry (typeIndex 1).
    int32_t typePosition = formats.getImageFileWriteAccessorIndex(storedType);

    TFileDialogRequest request;
    request.kind = TFileDialogKind::fdkSaveImage;
    request.filter = formats.imageWriteFileFilter();
    request.typeIndex = std::max(typePosition, 0) + 1;
    // The frame's file name without folder and extension, else the project's name with its
    // extension removed.
    request.suggestedName = hasFile ? bareNameWithoutExtension(frameSettings.imageFileName)
                                    : removeExtension(project.getFileName());
    if (hasFile && !folderOf(frameSettings.imageFileName).empty())
        request.startFolder = folderOf(frameSettings.imageFileName);
    else
        request.startFolder = appPresets.imageSaveFolder;

    if (!hasFile || formats.getImageFileWriteAccessorIndex(frameSettings.imageFileType) < 0) askName = true;
    std::string fileName;
    TImageFileAccessor* writer = nullptr;
    const auto& writers = formats.imageWriteFileAccessors();
    if (askName) {
        const std::optional<TFileDialogResult> chosen = FUi.runFileDialog(request);
        if (!chosen) return false;
        fileName = chosen->fileName;
        // Dialog type indices are 1-based, e.g. 3 picks writers[2]; an index outside the list
        // leaves no writer and the save ends.
        if (chosen->typeIndex >= 1 && chosen->typeIndex <= int32_t(writers.size()))
            writer = writers[size_t(chosen->typeIndex - 1)];
    } else {
        fileName = frameSettings.imageFileName;
        typePosition = formats.getImageFileWriteAccessorIndex(frameSettings.imageFileType);
        if (typePosition >= 0) writer = writers[size_t(typePosition)];
    }
    if (!writer) return false;
    appPresets.imageSaveFolder = folderOf(fileName);
    // Only with alpha, a name chosen in the dialog, and a writer that must put colour and alpha
    // into separate files is the user asked.
    if (project.isAlphaEnabled() && askName &&
        writer->mustWritePlanesWithDifferentFiles(TPlaneTypeSet{kColor, kAlpha}) &&
        !confirmAlphaInSeparateFile())
        return false;
    const int32_t frameIndex = project.getActiveFrameIndex();
    if (!ensureFrameExportSettings(project, askName, frameIndex)) return false;

    // The name takes the writer's extension, whatever was typed.
    fileName = replaceExtension(fileName, writer->getFileExtension());
    writer->setProject(&project);
    writer->reset();
    writer->setFilename(fileName);
    // The chosen writer's type becomes the default even if the overwrite is refused next.
    appPresets.defaultImageFileType = writer->getFileTypeId();
    // A stored name written again without the dialog is overwritten without a question.
    if (askName && !confirmOverwrite(fileName)) return false;

    const std::vector<TProjectLayer*> layers =
        TFrameExport::getLayers(project, project.frameExportSettings.layerSelection);
    // The transparent colour of the lowest layer among those the export settings select.
    writer->setTransparentColor(project.getLayerStack().getLowestLayerTransparentColorIndex(
        project.frameExportSettings.layerSelection));
    // The running tool ends only now, after every question, right before writing.
    TProcessingUtil::cancelAnyTooling(&project, false, false, false);
    FUi.setBusyCursor(true);
    const std::string error = writer->writeImage(frameIndex, project.frameExportSettings);
    FUi.setBusyCursor(false);
    if (!error.empty()) {
        FUi.showError(error);
        return false;
    }
    // Only a flattened export, or one of a single layer, goes into the recent list; the menu is
    // rebuilt either way.
    if (project.frameExportSettings.flattenLayers || layers.size() == 1) addRecentFile(fileName);
    FHost.rebuildRecentFilesMenu();
    frameSettings.imageFileName = fileName;
    frameSettings.imageFileType = writer->getFileTypeId();
    FHost.projectFileNamingChanged(project);
    // Only a file that holds the whole project stands for it.
    if (!hasProjectFileName(project) && layers.size() == 1 && exportHoldsWholeProject(project, frameIndex, 1))
        project.setUnsavedChanges(false);
    return true;
}

// Writes the project's frames as an animation in the manner of saveImage: the stored name and
// writer unless askName is set, no name is stored, or no writer exists for the stored type.
bool TFileCommands::saveAnimation(TProject& project, bool askName) {
    TFileAccessorManager& formats = registry();
    const bool hasFile = !project.animationFileName.empty();
    const std::string storedType =
        !project.animationFileType.empty() ? project.animationFileType : appPresets.defaultAnimationFileType;
    TAnimationFileAccessor* storedWriter =
        hasFile ? formats.getAnimationFileAccessor(project.animationFileType, false, true) : nullptr;

    // The writers in the order of the dialog's types.
    const std::vector<TAnimationFileAccessor*>& writers = formats.animationWriteFileAccessors();
    const int32_t typeIndex = std::max(formats.getAnimationFileWriteAccessorIndex(storedType), 0) + 1;

    std::string fileName;
    TAnimationFileAccessor* writer = nullptr;
    // A stored type without a writer forces the dialog.
    if (!hasFile || !storedWriter) askName = true;
    if (askName) {
        TFileDialogRequest request;
        request.kind = TFileDialogKind::fdkSaveAnimation;
        request.filter = formats.animationWriteFileFilter();
        request.typeIndex = typeIndex;
        request.suggestedName =
            bareNameWithoutExtension(hasFile ? project.animationFileName : project.getFileName());
        request.startFolder = hasFile && !folderOf(project.animationFileName).empty()
                                  ? folderOf(project.animationFileName)
                                  : appPresets.animationSaveFolder;
        const std::optional<TFileDialogResult> chosen = FUi.runFileDialog(request);
        if (!chosen) return false;
        // A newly chosen file starts with AviCompressOptionsDefined reset.
        project.AviCompressOptionsDefined = false;
        fileName = chosen->fileName;
        if (chosen->typeIndex >= 1 && chosen->typeIndex <= int32_t(writers.size()))
            writer = writers[size_t(chosen->typeIndex - 1)];
    } else {
        fileName = project.animationFileName;
        writer = storedWriter;
    }
    if (!writer) return false;
    appPresets.animationSaveFolder = folderOf(fileName);

    fileName = replaceExtension(fileName, writer->getFileExtension());
    writer->reset();
    writer->setFilename(fileName);
    writer->setProject(&project);
    appPresets.defaultAnimationFileType = writer->getFileTypeId();
    if (askName) {
        // A newly chosen file also starts with no sprite-sheet rows.
        project.spriteSheetRows = 0;
        if (!confirmOverwrite(fileName)) return false;
    }
    if (project.isAlphaEnabled() && askName &&
        writer->mustWritePlanesWithDifferentFiles(TPlaneTypeSet{kColor, kAlpha}) &&
        !confirmAlphaInSeparateFile())
        return false;
    if (!ensureFrameExportSettings(project, askName, -1)) return false;
    const int32_t frameCount = project.getFrameCount();
    // Rows that do not divide the frame count are reset, e.g. 12 frames keep 3 rows while 5 rows
    // become 0.
    if (project.spriteSheetRows != 0 && frameCount % project.spriteSheetRows != 0)
        project.spriteSheetRows = 0;

    const std::vector<TProjectLayer*> layers =
        TFrameExport::getLayers(project, project.frameExportSettings.layerSelection);
    writer->setTransparentColor(project.getLayerStack().getLowestLayerTransparentColorIndex(
        project.frameExportSettings.layerSelection));
    int32_t first = 1;
    int32_t last = frameCount;
    const TFrameExportSettings& settings = project.frameExportSettings;
    // An individual range is clamped into 1..frameCount with last not before first, e.g. 0..20
    // over 12 frames writes 1..12; the writer takes a 0-based first frame and a count.
    if (settings.hasIndivdualFrameRange()) {
        first = std::clamp(settings.firstFrame, 1, frameCount);
        last = std::clamp(settings.lastFrame, first, frameCount);
        writer->setFirstFrame(first - 1);
        writer->setFramesToProcess(last - first + 1);
    }
    TProcessingUtil::cancelAnyTooling(&project, false, false, false);
    FUi.setBusyCursor(true);
    const std::string error = writer->writeAnimation();
    FUi.setBusyCursor(false);
    if (!error.empty()) {
        FUi.showError(error);
        return false;
    }
    project.animationFileName = fileName;
    project.animationFileType = writer->getFileTypeId();
    FHost.projectFileNamingChanged(project);
    if (settings.flattenLayers || layers.size() == 1) addRecentFile(fileName);
    FHost.rebuildRecentFilesMenu();
    // Only a file that holds the whole project stands for it.
    if (!hasProjectFileName(project) && layers.size() == 1 &&
        exportHoldsWholeProject(project, first, last - first + 1))
        project.setUnsavedChanges(false);
    return true;
}

// Saves under fileName through the project manager while the main window is disabled; errors,
// including exceptions thrown by the save, are shown to the user.
bool TFileCommands::saveProject(const std::string& fileName, TProject& project,
                                bool assignFileNameToProject) {
    // A project read with errors replaces its intact file only when the user agrees.
    if (manager().wasLoadedWithErrors(&project) && fileName == project.getFileName()) {
        std::error_code statusError;
        if (fs::exists(fileName, statusError) &&
            FUi.ask(getText("STRING_CONST.general.confirmation.overwriteProjectLoadedWithErrors") + "\n" +
                        fileName,
                    false, true) != TDialogAnswer::daYes)
            return false;
    }

    // Disabled only around the manager's save; it is enabled again before any error is shown.
    FHost.setMainWindowEnabled(false);
    // The views show the current project only: another keeps its own state.
    if (&project == getCurrentProject()) FHost.storeViewState(project);
    TProcessingUtil::cancelAnyTooling(&project, false, false, false);
    std::string error;
    // Marked while being saved, so the connected-project loop cannot save it again through a
    // project that connects back to it.
    FProjectsBeingSaved.insert(&project);
    try {
        error = manager().save(project, fileName, assignFileNameToProject);
    } catch (const std::exception& e) {
        // Any std::exception becomes an error text with the file name and the exception's message,
        // so the window is still enabled again below.
        error = getText("STRING_CONST.0286") + "\r\n" + fileName + "\r\n" + e.what();
    }
    FHost.setMainWindowEnabled(true);
    if (!error.empty()) FUi.showError(error);
    addRecent(fileName);

    // Connected tile-map projects follow a successful save only, and none of
    // them is saved again while its own save is still under way.
    if (error.empty() && FConnectedProjects) {
        // Skipped: null entries, the project itself, one being saved, one the manager no longer
        // holds, or one without changes. Others go through saveProjectCommand, straight to their
        // file when hasProjectFile() is true, else through the save dialog.
        for (TProject* connected : FConnectedProjects(project)) {
            if (!connected || connected == &project || FProjectsBeingSaved.count(connected) ||
                !manager().exists(connected) || !connected->getUnsavedChanges())
                continue;
            saveProjectCommand(*connected, false, true);
        }
    }
    FProjectsBeingSaved.erase(&project);
    return error.empty();
}

// Appends .qvp unless the name already ends in it, compared in lower case, e.g. "a.QVP" stays and
// "a.png" becomes "a.png.qvp".
std::string TFileCommands::projectFileNameOf(const std::string& chosenName) {
    std::string extension = fs::path(chosenName).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension == ".qvp" ? chosenName : chosenName + ".qvp";
}

// Appends .brc unless the name already ends in it, compared in lower case, e.g. "b.BRC" stays and
// "b" becomes "b.brc".
std::string TFileCommands::brushContainerFileNameOf(const std::string& chosenName) {
    std::string extension = fs::path(chosenName).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension == ".brc" ? chosenName : chosenName + ".brc";
}

// Saves straight to the project's file when it has one and askName is off; otherwise asks for a
// name, adds the extension, and confirms any overwrite first.
bool TFileCommands::saveProjectCommand(TProject& project, bool askName, bool assignFileNameToProject) {
    if (!askName && project.hasProjectFile()) return saveProject(project.getFileName(), project, true);
    TFileDialogRequest request;
    request.kind = TFileDialogKind::fdkSaveProject;
    request.filter = kProjectFilter;
    request.startFolder =
        hasProjectFileName(project) ? folderOf(project.getFileName()) : appPresets.userProjectFolder;
    request.suggestedName = bareNameWithoutExtension(project.getFileName());
    const std::optional<TFileDialogResult> chosen = FUi.runFileDialog(request);
    if (!chosen) return false;
    const std::string fileName = projectFileNameOf(chosen->fileName);
    if (!confirmOverwrite(fileName)) return false;
    const bool saved = saveProject(fileName, project, assignFileNameToProject);
    // The start folder follows only when the project now has a file name with a folder; with
    // assignFileNameToProject off it keeps its earlier name.
    if (hasProjectFileName(project)) appPresets.userProjectFolder = folderOf(project.getFileName());
    return saved;
}

// ---------------------------------------------------------------------------
// Closing

bool TFileCommands::saveModifiedProjects(bool askFirst) {
    // First the modified brush container: on a yes it is saved through a dialog; a cancelled
    // dialog, refused overwrite or failed save does not stop the closing.
    if (FHost.isBrushContainerModified() &&
        FUi.ask(getText("STRING_CONST.1003"), true, true) == TDialogAnswer::daYes) {
        TFileDialogRequest request;
        request.kind = TFileDialogKind::fdkSaveBrushContainer;
        request.filter = kBrushContainerFilter;
        request.suggestedName = FHost.getBrushContainerFileName();
        if (const std::optional<TFileDialogResult> chosen = FUi.runFileDialog(request)) {
            const std::string fileName = brushContainerFileNameOf(chosen->fileName);
            if (confirmOverwrite(fileName)) {
                const std::string error = FHost.saveBrushContainer(fileName);
                if (!error.empty()) FUi.showError(error);
            }
        }
    }

    TProjectManager& projects = manager();
    bool anyModified = false;
    bool anyWithoutFile = false;
    // One pass learns whether anything is modified and whether a modified project has no file
    // name, which decides the save-all question.
    for (int32_t i = 0; i < projects.getCount(); ++i) {
        const TProject* project = projects.getProject(i);
        if (!project->getUnsavedChanges()) continue;
        anyModified = true;
        if (!hasProjectFileName(*project)) anyWithoutFile = true;
    }
    if (!anyModified) return true;
    if (askFirst) {
        // Cancel stops the closing; No lets it go on without saving.
        const TDialogAnswer answer = FUi.ask(getText("STRING_CONST.102e"), true, false);
        if (answer == TDialogAnswer::daCancel) return false;
        if (answer == TDialogAnswer::daNo) return true;
    }
    // While every modified project has a file name this default stays, and only projects without
    // one look at the option.
    TSaveProjectOption option = TSaveProjectOption::spCreateProject;
    if (anyWithoutFile) {
        const std::optional<TSaveProjectOption> chosen = FUi.askSaveAllOptions();
        if (!chosen) return false;
        option = *chosen;
    }

    // The list may change while saving (a failed load elsewhere, a closed
    // tab): every project is looked up afresh.
    std::vector<TProject*> modified;
    for (int32_t i = 0; i < projects.getCount(); ++i)
        if (projects.getProject(i)->getUnsavedChanges()) modified.push_back(projects.getProject(i));
    for (TProject* project : modified) {
        if (!projects.exists(project) || !project->getUnsavedChanges()) continue;
        bool saved = false;
        // Order for each project: its own project file; with spCreateProject a new project file;
        // its stored animation, then its stored frame image; with spCreateProjectIfNeeded a new
        // project file; else a new picture for a single frame or a new animation.
        if (hasProjectFileName(*project)) {
            saved = saveProject(project->getFileName(), *project, true);
        } else if (option == TSaveProjectOption::spCreateProject) {
            saved = saveProjectCommand(*project, true, true);
        } else if (!project->animationFileName.empty()) {
            saved = saveAnimation(*project, false);
        } else if (project->getActiveFrameSettings().hasImageFile()) {
            saved = saveImage(*project, false);
        } else if (option == TSaveProjectOption::spCreateProjectIfNeeded) {
            saved = saveProjectCommand(*project, true, true);
        } else if (project->getFrameCount() == 1) {
            saved = saveImage(*project, true);
        } else {
            saved = saveAnimation(*project, true);
        }
        // A project that is still not safe stops the closing: its error was
        // shown, and it stays open with everything it holds.
        if (!saved || project->getUnsavedChanges()) return false;
    }
    return true;
}

// Decides whether the program may close: refused while an external program runs, while the splash
// window shows, while the current project plays back, or when saving is cancelled or fails. On yes
// the session is torn down in order: closing flag, session file, window layout, no active project,
// user interface, then the manager's projects are cleared.
bool TFileCommands::closeQuery() {
    if (FHost.isExternalProgramRunning()) {
        FUi.showError(getText("STRING_CONST.0193"));
        return false;
    }
    if (FHost.isSplashWindowShown()) return false;
    if (TProject* current = getCurrentProject()) {
        // The current project's tool is ended before the playback check.
        TProcessingUtil::cancelAnyTooling(current, false, true, false);
        if (current->isPlaybackRunning()) {
            FUi.showError(getText("STRING_CONST.general.error.animationRunningWhileClosingProgram"));
            return false;
        }
    }
    if (!saveModifiedProjects(true)) return false;
    FHost.setApplicationClosing();
    FHost.writeSessionFile();
    FHost.saveActiveWindowLayout();
    FHost.clearActiveProject();
    FHost.tearDownUserInterface();
    setCurrentProject(nullptr);
    manager().clear();
    return true;
}

// The fixed notice text crashRescue shows; it does not go through getText.
const char* TFileCommands::crashNoticeText() {
    return "We are sorry, but an internal error occurred.\r\n\r\nWhen you hit OK then an emergency backup is "
           "created for every project that has unsaved changes so that you should not loose any work.\r\n\r\n"
           "After that you will see an error report system that allows you to send a report about the "
           "problem "
           "by either saving it to a file or by directly creating a prepared email.\r\nPlease send the "
           "report "
           "to help fixing this problem.\r\nThe application can continue if you want, but if this problem "
           "persists then you should close and restart it.";
}

// Shows the notice, then returns the manager's emergency backups; every exception from either step
// is swallowed, so a failed notice still leads to the backups and a failed backup yields an empty
// list.
std::vector<std::string> TFileCommands::crashRescue() {
    try {
        FUi.showError(crashNoticeText());
    } catch (...) {
        // Whatever the notice raises, the backups come first.
    }
    try {
        return manager().emergencyBackup();
    } catch (...) {
        return {};
    }
}

// Brushes from and to files.

bool TFileCommands::readBrushPicture(TBitmapBrush& brush, int32_t width, int32_t height, int32_t frames,
                                     bool alpha, std::string error,
                                     const std::function<std::string(TFramePlanes&)>& read) {
    // The picture is read aside: the brush changes only when all of it was read.
    std::unique_ptr<TFramePlanes> planes;
    // An error passed in, e.g. from reading the file info, skips the read and is only shown.
    if (error.empty()) planes = brushPlanesFor(width, height, frames, alpha, error);
    if (error.empty()) {
        FUi.setBusyCursor(true);
        // read fills the fresh planes; the brush is untouched until replaceFramePlanes takes them.
        error = read(*planes);
        FUi.setBusyCursor(false);
    }
    // replaceFramePlanes takes ownership of the planes; its failure becomes an error text.
    if (error.empty() && !brush.replaceFramePlanes(std::move(planes), 8))
        error = getText("STRING_CONST.0016");
    if (error.empty()) return true;
    FUi.showError(error);
    return false;
}

void TFileCommands::finishBrushLoad(TBitmapBrush& brush) {
    // Fully transparent pixels show the transparent colour, so that the brush
    // keeps its shape when the alpha plane is not kept.
    if (brush.isAlphaEnabled()) {
        brush.getFramePlanes().setColorForZeroAlpha(brush.getTransparentColor());
        // Without importAlphaData the alpha plane is dropped only after the zero-alpha pixels got
        // the transparent colour.
        if (!appPresets.colorQuantizationPresets.importAlphaData) brush.disableAlpha();
    }
    // Each brush load ends with a brush-redefinition event processed at once.
    processAppEventNow(std::make_unique<TBrushRedefinitionEvent>(&brush));
}

// Runs an open dialog; on a choice the folder passed in gets the chosen folder, so each caller
// keeps its own start folder in the presets.
std::optional<std::string> TFileCommands::chooseFileToOpen(TFileDialogKind kind, const std::string& filter,
                                                           std::string& folder) {
    TFileDialogRequest request;
    request.kind = kind;
    request.filter = filter;
    request.startFolder = folder;
    const std::optional<TFileDialogResult> chosen = FUi.runFileDialog(request);
    if (!chosen) return std::nullopt;
    folder = folderOf(chosen->fileName);
    return chosen->fileName;
}

bool TFileCommands::loadBrushImageCommand(TBitmapBrush& brush) {
    const std::optional<std::string> file = chooseFileToOpen(
        TFileDialogKind::fdkOpenBrushImage, registry().imageReadFileFilter(), appPresets.brushLoadFolder);
    return file && loadBrushImage(brush, *file);
}

// Reads a picture file into the brush as a single frame; the brush becomes a picture brush with
// the file's transparent colour.
bool TFileCommands::loadBrushImage(TBitmapBrush& brush, const std::string& fileName) {
    std::string error;
    TImageFileAccessor* reader = registry().getMatchingImageFileAccessor(fileName, error);
    if (!reader) {
        FUi.showError(errorText("STRING_CONST.102c", error));
        return false;
    }
    reader->reset();
    reader->setProject(nullptr);
    reader->setFilename(fileName);
    error = reader->getFileInfo();
    if (error.empty() && reader->getColorBitDepth() > 8 && !reader->separatePaletteFileExists()) {
        TColorQuantizationPresets presets = appPresets.colorQuantizationPresets;
        if (!FUi.askColorReduction(presets, false)) return false;
        appPresets.colorQuantizationPresets = presets;
        applyColorReduction(*reader, presets, 256, clampedColorCount(presets.reduceNumColors));
    }
    if (!readBrushPicture(brush, reader->getWidth(), reader->getHeight(), 1, reader->isAlphaEnabled(), error,
                          [reader](TFramePlanes& planes) { return reader->loadImage(planes); }))
        return false;
    brush.setBrushType(TBrushType::BtPicture);
    const int32_t transparent = reader->getTransparentColor();
    // Indices outside 0..255, meaning no transparent colour, become 0.
    brush.setTransColor(uint8_t(transparent >= 0 && transparent <= 255 ? transparent : 0));
    // Two redefinition events go out: this one before the host learns of the picture, and the one
    // in finishBrushLoad after the alpha handling.
    processAppEventNow(std::make_unique<TBrushRedefinitionEvent>(&brush));
    FHost.brushLoadedFromPicture();
    finishBrushLoad(brush);
    return true;
}

// Writes the brush's current colour and alpha frames through the writer picked in the dialog; that
// writer has no project.
bool TFileCommands::saveBrushImageCommand(TBitmapBrush& brush) {
    TFileAccessorManager& formats = registry();
    const auto& writers = formats.imageWriteFileAccessors();
    TFileDialogRequest request;
    request.kind = TFileDialogKind::fdkSaveBrushImage;
    request.filter = formats.imageWriteFileFilter();
    request.typeIndex =
        std::max(formats.getImageFileWriteAccessorIndex(appPresets.defaultImageFileType), 0) + 1;
    request.startFolder = appPresets.brushSaveFolder;
    const std::optional<TFileDialogResult> chosen = FUi.runFileDialog(request);
    if (!chosen) return false;
    // A type index outside the writer list ends the command with nothing written.
    if (chosen->typeIndex < 1 || chosen->typeIndex > int32_t(writers.size())) return false;
    TImageFileAccessor* writer = writers[size_t(chosen->typeIndex - 1)];
    appPresets.brushSaveFolder = folderOf(chosen->fileName);
    const std::string fileName = replaceExtension(chosen->fileName, writer->getFileExtension());
    writer->reset();
    writer->setProject(nullptr);
    writer->setFilename(fileName);
    appPresets.defaultImageFileType = writer->getFileTypeId();
    if (!confirmOverwrite(fileName)) return false;
    writer->setTransparentColor(brush.getTransparentColor());
    FUi.setBusyCursor(true);
    const std::string error =
        writer->writeImage(brush.getCurrentFrame(kColor), brush.getCurrentFrame(kAlpha), std::string());
    FUi.setBusyCursor(false);
    if (!error.empty()) {
        FUi.showError(error);
        return false;
    }
    addRecent(fileName);
    return true;
}

bool TFileCommands::loadBrushAnimationCommand(TBitmapBrush& brush) {
    const std::optional<std::string> file =
        chooseFileToOpen(TFileDialogKind::fdkOpenBrushAnimation, registry().animationReadFileFilter(),
                         appPresets.animBrushLoadFolder);
    return file && loadBrushAnimation(brush, *file);
}

// Reads every frame of an animation file into the brush and shows its first frame.
bool TFileCommands::loadBrushAnimation(TBitmapBrush& brush, const std::string& fileName) {
    std::string error;
    TAnimationFileAccessor* reader = registry().getMatchingAnimationFileAccessor(fileName, false, error);
    if (!reader) {
        FUi.showError(errorText("STRING_CONST.018D", error));
        return false;
    }
    reader->reset();
    // No project: the frame delays the file carries belong to no project, and
    // reading a brush must not rewrite the current project's.
    reader->setProject(nullptr);
    reader->setFilename(fileName);
    error = reader->getFileInfo();
    // The type becomes the default even when the file info could not be read.
    appPresets.defaultAnimationFileType = reader->getFileTypeId();
    if (error.empty() && reader->getColorBitDepth() > 8) {
        TColorQuantizationPresets presets = appPresets.colorQuantizationPresets;
        if (!FUi.askColorReduction(presets, false)) return false;
        appPresets.colorQuantizationPresets = presets;
        applyColorReduction(*reader, presets, 256, clampedColorCount(presets.reduceNumColors));
    }
    // brushPlanesFor checks size and frame count: more than TBitmapBrush::kMaxFrameCount frames,
    // or none, fails before allocation.
    if (!readBrushPicture(brush, reader->getWidth(), reader->getHeight(), reader->getNumberOfFrames(),
                          reader->isAlphaEnabled(), error,
                          [reader](TFramePlanes& planes) { return reader->loadAnimation(planes); }))
        return false;
    brush.setBrushType(TBrushType::BtPicture);
    brush.setCurrentFrameIndex(1);
    const int32_t transparent = reader->getTransparentColor();
    // Unlike loadBrushImage, a file without a transparent colour keeps the brush's current one.
    if (transparent >= 0 && transparent <= 255) brush.setTransColor(uint8_t(transparent));
    finishBrushLoad(brush);
    return true;
}

bool TFileCommands::saveBrushAnimationCommand(TBitmapBrush& brush) {
    TFileAccessorManager& formats = registry();
    const auto& writers = formats.animationWriteFileAccessors();
    TFileDialogRequest request;
    request.kind = TFileDialogKind::fdkSaveBrushAnimation;
    request.filter = formats.animationWriteFileFilter();
    // The default animation type is located with getAnimationFilterIndex in the writer list; -1
    // preselects the first entry.
    request.typeIndex =
        std::max(TFileAccessorManager::getAnimationFilterIndex(writers, appPresets.defaultAnimationFileType),
                 0) +
        1;
    request.startFolder = appPresets.animBrushSaveFolder;
    const std::optional<TFileDialogResult> chosen = FUi.runFileDialog(request);
    if (!chosen) return false;
    if (chosen->typeIndex < 1 || chosen->typeIndex > int32_t(writers.size())) return false;
    TAnimationFileAccessor* writer = writers[size_t(chosen->typeIndex - 1)];
    appPresets.animBrushSaveFolder = folderOf(chosen->fileName);
    const std::string fileName = replaceExtension(chosen->fileName, writer->getFileExtension());
    writer->reset();
    // Unlike the brush image writer, this one gets the current project, which may be none.
    writer->setProject(getCurrentProject());
    writer->setFilename(fileName);
    appPresets.defaultAnimationFileType = writer->getFileTypeId();
    if (!confirmOverwrite(fileName)) return false;
    writer->setTransparentColor(brush.getTransparentColor());
    FUi.setBusyCursor(true);
    // Writes all of the brush's frame planes, not just the current frame.
    const std::string error = writer->writeAnimation(brush.getFramePlanes());
    FUi.setBusyCursor(false);
    if (!error.empty()) {
        FUi.showError(error);
        return false;
    }
    return true;
}

} // namespace qv
