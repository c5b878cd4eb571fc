/*
 * Loads a chosen set of image files as animation frames and writes a project's frames out as a
 * numbered image series. Loading first runs a header pass that reads each file's info through the
 * format registry, drops unreadable, wrongly sized and alpha side files, and works out the frame
 * size. It then either creates a new project with one frame per image, or appends frames to the
 * current project, recording an insertion and a complete backup that are combined into one history
 * step. readIntoFrame sets up colour reduction for each image and places it in its frame. Saving
 * checks the stored prefix and folder, builds every target name, asks once about files that
 * already exist, then writes frame by frame and stops at the first error.
 */
#include "mainwindow/apImageSeriesCommands.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <new>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/layers/hiMultiLayerOperation.h"
#include "document/history/pixels/hiMultiFrameOperation.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "document/project/prProjectSettings.h"
#include "fileio/fiFileAccessorManager.h"
#include "fileio/fiFrameExport.h"
#include "mainwindow/apFrameRangeRules.h"
#include "mainwindow/apImageSeries.h"
#include "mainwindow/suProcessingUtilities.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "projectfile/prProjectManager.h"

namespace qv {

namespace {

// Plane types used for frame lookups, for the plane set that decides whether alpha goes to its own
// file, and for per-plane file names.
constexpr auto kSeriesColor = TFrameContainerType::fctIndexedColor;
constexpr auto kSeriesAlpha = TFrameContainerType::fctAlpha;

// Error texts carry the file name in parentheses: "Cannot read" with "a.png" gives "Cannot read
// (a.png)". The warning for a file with no reader passes an empty text, which gives " (a.png)".
std::string seriesWithFileName(const std::string& text, const std::string& fileName) {
    return text + " (" + fileName + ")";
}

// The palette a true-colour image is reduced to when the reduction keeps
// the current palette: the picture being edited, else the default one.
TRGBTable8 seriesTargetColorTable(const TProject* project) {
    // The table is returned by value, so the reduction target is a copy of the selected colour
    // frame's palette.
    if (project)
        if (const TFrame* frame = project->getSelectedFramePlane(kSeriesColor))
            return *frame->getRgbTablePtr();
    return getDefaultPalette();
}

// Copies the image's pixels into the frame with its top-left corner at
// (x, y), cut to the frame.
void seriesCopyClipped(const TFrame& image, TFrame& frame, int32_t x, int32_t y) {
    // The buffer always has at least one element, so data() is valid for any width. Only whole
    // lines are skipped here; every line is passed to setPixels in full, starting at column x.
    std::vector<uint8_t> row(size_t(std::max(image.getWidth(), 1)));
    for (int32_t line = 0; line < image.getHeight(); ++line) {
        const int32_t target = y + line;
        if (target < 0) continue;
        // Once one line falls below the frame, every later line does too, so the loop stops.
        if (target >= frame.getHeight()) break;
        image.getPixels(0, line, row.data(), image.getWidth());
        frame.setPixels(x, target, row.data(), image.getWidth());
    }
}

// Keeps the images that are not separate alpha files beside another.
std::vector<std::string> seriesWithoutAlphaSideFiles(const std::vector<std::string>& names) {
    // Input order is kept. A name that looks like an alpha side file is dropped even when its
    // matching image is not in the list.
    std::vector<std::string> kept;
    for (const std::string& name : names)
        if (!TImageSeriesNames::isAlphaSideFile(name)) kept.push_back(name);
    return kept;
}

// The files the writer puts down for one picture of the series: one per
// layer when the layers go out one by one, each with its alpha side file
// where the format keeps alpha apart.
std::vector<std::string> seriesFilesOf(const TProject& project, TImageFileAccessor& writer,
                                       const std::string& name) {
    const TFrameExportSettings& settings = project.frameExportSettings;
    const std::vector<TProjectLayer*> layers = TFrameExport::getLayers(project, settings.layerSelection);
    // One empty identifier stands for the plain series name, which gives one colour file per
    // picture.
    std::vector<std::string> identifiers{std::string()};
    const bool single =
        TFrameExport::isSingleLayer(layers, settings.flattenLayers) && !settings.flattenToBackgroundColor;
    // Per-layer names are used only when the export is neither a single layer nor flattened. For
    // example, layers A and B with alpha apart give four files per picture.
    if (!single && !settings.flattenLayers) {
        identifiers.clear();
        for (const TProjectLayer* layer : layers)
            identifiers.push_back(TFrameExport::getLayerIdentifier(project, *layer));
    }
    // The name is set before the writer is asked whether planes go apart and what the plane file
    // names are, and it is set again for each picture.
    writer.setFilename(name);
    // A separate alpha file is counted only when the project has alpha and the writer needs colour
    // and alpha in different files.
    const bool alphaApart = project.isAlphaEnabled() && writer.mustWritePlanesWithDifferentFiles(
                                                            TPlaneTypeSet{kSeriesColor, kSeriesAlpha});
    std::vector<std::string> files;
    for (const std::string& identifier : identifiers) {
        files.push_back(identifier.empty() ? name : writer.getPlaneFilename(kSeriesColor, identifier));
        if (alphaApart) files.push_back(writer.getPlaneFilename(kSeriesAlpha, identifier));
    }
    return files;
}

} // namespace

TImageSeriesCommands::TImageSeriesCommands(IFileCommandsUi& ui, IImageSeriesUi& seriesUi,
                                           IFileCommandsHost& host, TProjectManager* projectManager,
                                           TFileAccessorManager* registry)
    : FUi(ui), FSeriesUi(seriesUi), FHost(host), FProjectManager(projectManager), FRegistry(registry) {}

// An injected manager takes precedence over the program-wide one. Having neither throws
// logic_error instead of being shown to the user.
TProjectManager& TImageSeriesCommands::manager() const {
    TProjectManager* manager = FProjectManager ? FProjectManager : getProjectManager();
    if (!manager) throw std::logic_error("no project manager");
    return *manager;
}

// Works the same way as manager(): an injected registry first, then the program-wide one, else
// logic_error.
TFileAccessorManager& TImageSeriesCommands::registry() const {
    TFileAccessorManager* registry = FRegistry ? FRegistry : getFileAccessorManager();
    if (!registry) throw std::logic_error("no format registry");
    return *registry;
}

// ---------------------------------------------------------------------------
// Loading

bool TImageSeriesCommands::loadAsSingleImagesCommand() {
    // Pattern drawing must be off. With a project, its active layer must have frames, otherwise
    // the command fails without a message. With no project, loading still runs, and loadImages
    // then creates a new project.
    TProject* project = getCurrentProject();
    if (project && project->isPatternDrawingEnabled()) {
        FUi.showError(getText("STRING_CONST.general.error.disablePatternDrawingBeforeUsingThisFunction"));
        return false;
    }
    if (project) {
        const TProjectLayer* layer = project->getLayerStack().getActiveLayer();
        if (!layer || !layer->hasFrames()) return false;
    }
    return loadAsSingleImages(true);
}

bool TImageSeriesCommands::loadAsSingleImages(bool append) {
    const std::optional<TSingleImagesChoice> choice = FSeriesUi.askImagesToLoad();
    // Cancel counts as success, so the caller reports nothing.
    if (!choice) return true;
    return loadImages(*choice, append);
}

std::string TImageSeriesCommands::readIntoFrame(TProject& project, const std::string& fileName,
                                                int32_t frameIndex, const TSingleImagesChoice& choice,
                                                bool append, bool takeTransparentColor) {
    std::string error;
    // A null reader with no error text falls back to a fixed text from the language table.
    TImageFileAccessor* reader = registry().getMatchingImageFileAccessor(fileName, error);
    if (!reader) return seriesWithFileName(error.empty() ? getText("STRING_CONST.018E") : error, fileName);
    // Here the reader gets the project, unlike in the header pass. reset runs before setFilename,
    // the same order used in the header pass and in writeSeries.
    reader->setProject(&project);
    reader->reset();
    reader->setFilename(fileName);
    error = reader->getFileInfo();
    if (!error.empty()) return seriesWithFileName(error, fileName);
    const int32_t width = reader->getWidth();
    const int32_t height = reader->getHeight();
    // The file is read again here, so its size is checked again with the same bounds as the header
    // pass: 1 through kMaxSide on each side.
    if (width < 1 || height < 1 || width > TImageSeriesHeaderSummary::kMaxSide ||
        height > TImageSeriesHeaderSummary::kMaxSide)
        return seriesWithFileName(getText("STRING_CONST.imageSeries.error.imageSize"), fileName);
    const bool alphaImage = reader->isAlphaEnabled();
    // Sources deeper than 8 bits are quantized with the stored presets, unless a separate palette
    // file exists.
    if (reader->getColorBitDepth() > 8 && !reader->separatePaletteFileExists()) {
        // Several images in one go: the stored reduction settings, no dialog.
        const TColorQuantizationPresets& presets = appPresets.colorQuantizationPresets;
        reader->setQuantizeDither(presets.method == TColorQuantizationMethod::cqmFloidSteinberg);
        const bool custom = presets.paletteBuildMode == TPaletteBuildMode::pbmCustom;
        reader->setQuantizeUseColorTable(custom);
        if (custom) reader->setQuantizeColorTable(seriesTargetColorTable(&project));
        // The colour count is 256 for a custom palette or a non-positive preset; otherwise the
        // preset is clamped to 2..256, so 1 becomes 2, 300 becomes 256 and 16 stays 16. With alpha
        // the count is capped at 255, so 256 becomes 255.
        int32_t colors = custom                         ? 256
                         : presets.reduceNumColors <= 0 ? 256
                                                        : std::clamp(presets.reduceNumColors, 2, 256);
        if (alphaImage) colors = std::min(colors, 255);
        reader->setQuantizeColorCount(colors);
    }

    TProjectLayer* layer = project.getLayerStack().getActiveLayerWithFrames();
    if (!layer) return seriesWithFileName(getText("STRING_CONST.error.noLayersToProcess"), fileName);
    TFramePlanes& planes = *layer->getFramePlanes();
    const bool projectAlpha = project.isAlphaEnabled();
    // The layer's transparent index is clamped into a byte: -1 becomes 0 and 300 becomes 255.
    const uint8_t transparent = uint8_t(std::clamp(layer->getTransparentColor(), 0, 255));
    TFrame* color = planes.getFrame(kSeriesColor, frameIndex);
    // Without project alpha, the alpha frame stays null and null is what loadImage receives.
    TFrame* alpha = projectAlpha ? planes.getFrame(kSeriesAlpha, frameIndex) : nullptr;
    if (!color) return seriesWithFileName(getText("STRING_CONST.000D"), fileName);

    // The image is read straight into the frame only when there is no offset and its size matches
    // exactly. A 320x200 image into a 320x200 frame at 0,0 is direct; an offset of 4,0 or a
    // 100x100 image goes through the temporary frames.
    const bool direct = choice.alignX == 0 && choice.alignY == 0 && width == color->getWidth() &&
                        height == color->getHeight();
    if (direct) {
        error = reader->loadImage(color, alpha);
    } else {
        // The image is read at its own size and placed into the frame, cut
        // to it; what it leaves free stays cleared.
        TFrame image;
        TFrame imageAlpha;
        // If either temporary frame cannot be resized, the same error text is returned as for a
        // missing colour frame.
        if (!image.resize(width, height) || (alpha && !imageAlpha.resize(width, height)))
            return seriesWithFileName(getText("STRING_CONST.000D"), fileName);
        error = reader->loadImage(&image, alpha ? &imageAlpha : nullptr);
        if (error.empty()) {
            seriesCopyClipped(image, *color, choice.alignX, choice.alignY);
            // seriesCopyClipped copies pixels only, so the image's palettes are applied to the
            // frame separately.
            color->setPalettes(image);
            if (alpha) {
                seriesCopyClipped(imageAlpha, *alpha, choice.alignX, choice.alignY);
                planes.setColorForZeroAlpha(frameIndex, transparent);
            }
        }
    }
    if (!error.empty()) {
        // A failed read leaves the frame cleared, not half read.
        project.clearFrame(layer, frameIndex, transparent, 0);
        return seriesWithFileName(error, fileName);
    }
    // insertWhiteForZeroAlpha runs only for direct reads that append, have an alpha frame and came
    // from a source deeper than 8 bits. The placed path and new projects skip it.
    if (direct && append && alpha && reader->getColorBitDepth() > 8)
        planes.insertWhiteForZeroAlpha(frameIndex, transparent);
    // The reader's transparent colour is taken only when it lies in 0..255; a negative value
    // leaves the project's index unchanged.
    if (takeTransparentColor && reader->getTransparentColor() >= 0 && reader->getTransparentColor() <= 255)
        project.setTransparentColorIndex(reader->getTransparentColor());
    TFrameSettings& settings = project.getTimeLine().getFrameSettings(frameIndex);
    settings.imageFileName = fileName;
    settings.imageFileType = reader->getFileTypeId();
    return {};
}

bool TImageSeriesCommands::loadImages(const TSingleImagesChoice& choice, bool append) {
    TProject* current = getCurrentProject();
    // Any running tool is cancelled before the busy cursor is shown and anything is read.
    TProcessingUtil::cancelAnyTooling(current, false, false, false);
    FUi.setBusyCursor(true);
    // The guard's destructor clears the busy cursor on every way out of the function, including
    // the early returns below and exceptions.
    struct TRestoreCursor {
        IFileCommandsUi& ui;
        ~TRestoreCursor() { ui.setBusyCursor(false); }
    } restoreCursor{FUi};

    // Header pass: which files can be read, and the size that takes them all.
    const bool appending = append && current != nullptr;
    TImageSeriesHeaderSummary summary(choice.alignX, choice.alignY, appending);
    std::vector<std::string> kept;
    for (const std::string& name : choice.fileNames) {
        std::string error;
        TImageFileAccessor* reader = registry().getMatchingImageFileAccessor(name, error);
        // An error text is checked before the null reader. A missing reader with no text only
        // produces a warning, and the file is skipped.
        if (!error.empty()) {
            FUi.showError(seriesWithFileName(error, name));
            continue;
        }
        if (!reader) {
            FUi.showWarning(getText("STRING_CONST.018E") + "\n\n" + seriesWithFileName("", name));
            continue;
        }
        reader->setProject(nullptr);
        reader->reset();
        reader->setFilename(name);
        error = reader->getFileInfo();
        if (error.empty() && (reader->getWidth() < 1 || reader->getHeight() < 1 ||
                              reader->getWidth() > TImageSeriesHeaderSummary::kMaxSide ||
                              reader->getHeight() > TImageSeriesHeaderSummary::kMaxSide))
            error = getText("STRING_CONST.imageSeries.error.imageSize");
        if (!error.empty()) {
            FUi.showError(seriesWithFileName(error, name));
            continue;
        }
        kept.push_back(name);
        // add runs before the alpha side files are filtered out, so a side file that is dropped
        // later still counts toward the frame size, alpha and transparent colour of the summary.
        summary.add(reader->getWidth(), reader->getHeight(), reader->isAlphaEnabled(),
                    reader->getTransparentColor() >= 0);
    }
    kept = seriesWithoutAlphaSideFiles(kept);
    if (kept.empty()) return false;
    const int32_t m = int32_t(kept.size());

    TProject* project = nullptr;
    int32_t firstTarget = 1;
    std::unique_ptr<TMultiLayerOperation> insertion;
    std::unique_ptr<TMultiFrameOperation> backup;
    if (appending) {
        project = current;
        TProjectLayer* layer = project->getLayerStack().getActiveLayerWithFrames();
        if (!layer) return false;
        const int32_t n = project->getFrameCount();
        // The frame limit is checked before anything changes or is recorded.
        if (int64_t(n) + m > TProject::kMaxFrameCount) {
            FUi.showError(getText("STRING_CONST.0011"));
            return false;
        }
        TOperationHistory& history = project->getOperationHistory();
        const std::string caption = "Load animation as single images";
        // Frames are numbered from 1 here: a new project fills 1..m, and appending fills n+1..n+m,
        // which is the range this record covers.
        insertion = std::make_unique<TMultiLayerOperation>(&history, caption, n + 1, m,
                                                           TMultiLayerOperationType::mlotInsertFrame);
        insertion->setProject(project);
        // Its failure has been reported; nothing has changed.
        if (!insertion->store()) return false;
        bool grown = false;
        // A bad_alloc while growing is treated like a refused resize: the count is set back to n
        // and the error is shown.
        try {
            grown = project->setFrameCount(n + m);
        } catch (const std::bad_alloc&) {
            grown = false;
        }
        if (!grown) {
            project->setFrameCount(n);
            FUi.showError(getText("STRING_CONST.000D"));
            return false;
        }
        // The backup stores each new frame after it has been cleared and before its image is read.
        backup = std::make_unique<TMultiFrameOperation>(&history, caption,
                                                        TMultiFrameOperationType::mfotCompleteBackup, true);
        backup->setProject(project);
        backup->skipGlobalPaletteRecognition = true;
        backup->beginStorage();
        firstTarget = n + 1;
    } else {
        // The new project has m frames, the summary's size, and alpha when any image that passed
        // the header pass had it.
        project =
            manager().createNewProject(summary.getWidth(), summary.getHeight(), m, summary.hasAlpha(), true);
        // The manager has told the user why there is none.
        if (!project) return false;
        project->setFileName(nextUntitledName());
        FHost.updateProjectList();
    }

    TProjectLayer* layer = project->getLayerStack().getActiveLayerWithFrames();
    // With no active layer that has frames, nothing is cleared or backed up, and readIntoFrame
    // then reports an error for each file.
    const int32_t transparent = layer ? std::clamp(layer->getTransparentColor(), 0, 255) : 0;
    const TPlaneTypeSet planes = project->getLayerStack().getEnabledPlanes();
    for (int32_t i = 0; i < m; ++i) {
        const int32_t frame = firstTarget + i;
        if (layer) project->clearFrame(layer, frame, transparent, 0);
        if (backup && layer && !backup->store(layer->getId(), frame, project->getSizeAsRectangle(), planes)) {
            // The record could not be written (reported): the frames go again
            // and nothing is recorded.
            project->setFrameCount(firstTarget - 1);
            project->backupActiveFrameData();
            FHost.projectPixelsChanged(*project, -1);
            return false;
        }
        // The transparent colour is taken only for a new project, and only when some image had one
        // and none had alpha.
        const std::string error = readIntoFrame(*project, kept[size_t(i)], frame, choice, appending,
                                                !appending && summary.hasTransparentColor());
        // A failed frame is reported and left cleared, and the loop goes on, so the call still
        // returns true.
        if (!error.empty()) FUi.showError(error);
    }

    TProjectLayerStack& stack = project->getLayerStack();
    // The equal-palette flags are rescanned once after all reads, because the images may have
    // given frames different palettes.
    if (layer) layer->setIndexedColorTablesEqual(layer->scanIfIndexedColorTablesEqual());
    stack.setLayerColorPalettesEqual(stack.scanIfLayerColorPalettesEqual());
    if (appending) {
        // Backup storage is closed before both records go, insertion first, into one combined
        // entry appended to the history.
        backup->endStorage();
        auto combined = std::make_unique<TCombinedOperation>(&project->getOperationHistory(),
                                                             "Load animation as single images");
        combined->setProject(project);
        combined->addOperation(std::move(insertion));
        combined->addOperation(std::move(backup));
        project->getOperationHistory().append(std::move(combined));
        project->setUnsavedChanges(true);
    }
    project->backupActiveFrameData();
    FHost.switchProject(project);
    FHost.projectPixelsChanged(*project, -1);
    return true;
}

// ---------------------------------------------------------------------------
// Saving

bool TImageSeriesCommands::saveAsSingleImagesCommand() {
    TProject* project = getCurrentProject();
    if (!project) return false;
    return saveAsSingleImages(*project);
}

bool TImageSeriesCommands::saveAsSingleImages(TProject& project) {
    // The settings are copied before the dialog; this copy is compared afterwards to decide
    // whether the project becomes unsaved.
    const TFrameExportSettings before = project.frameExportSettings;
    TImageFileAccessor* writer = FSeriesUi.askSeriesSettings(project);
    if (!writer) return false;
    if (!before.equals(project.frameExportSettings)) project.setUnsavedChanges(true);
    TProcessingUtil::cancelAnyTooling(&project, false, false, false);
    const bool written = writeSeries(project, *writer);
    // The naming change is announced whether or not the writing succeeded.
    FHost.projectFileNamingChanged(project);
    return written;
}

bool TImageSeriesCommands::writeSeries(TProject& project, TImageFileAccessor& writer) {
    const TFrameExportSettings& settings = project.frameExportSettings;
    // The parts come from a project file: the prefix must stay a file-name part.
    const std::string prefixError = TImageSeriesNames::checkPrefix(settings.imageSeriesFileNamePrefix);
    if (!prefixError.empty()) {
        FUi.showError(prefixError);
        return false;
    }
    const std::string& folder = settings.imageSeriesExportFolder;
    if (folder.empty()) {
        FUi.showError(getText("STRING_CONST.imageSeries.error.noFolder"));
        return false;
    }
    // There is one name per frame in the range. For example, range 5..12 gives 8 names, and
    // names[0] belongs to frame 5.
    const TFrameRange range = TFrameRangeRules::exportRange(settings, project.getFrameCount());
    const std::vector<std::string> names = TImageSeriesNames::fileNames(
        folder, settings.imageSeriesFileNamePrefix, settings.imageSeriesFileNameStartIndex,
        writer.getFileExtension(), range.last - range.first + 1);
    // Every file the writer would produce is counted, including per-layer and alpha side files.
    // symlink_status also counts dangling links, and a failed status query counts as not existing.
    int32_t existing = 0;
    for (const std::string& name : names)
        for (const std::string& file : seriesFilesOf(project, writer, name)) {
            std::error_code error;
            if (std::filesystem::exists(std::filesystem::symlink_status(file, error))) ++existing;
        }
    // Any answer other than Yes stops the save before anything is written.
    if (existing > 0 && FUi.ask(getTextWithArguments("STRING_CONST.imageSeries.confirmation.overwriteFiles",
                                                     {std::to_string(existing), folder}),
                                false, false) != TDialogAnswer::daYes)
        return false;

    // A single transparent index, taken from the lowest selected layer, is used for every frame of
    // the series.
    const int32_t transparent =
        project.getLayerStack().getLowestLayerTransparentColorIndex(settings.layerSelection);
    FUi.setBusyCursor(true);
    struct TRestoreCursor {
        IFileCommandsUi& ui;
        ~TRestoreCursor() { ui.setBusyCursor(false); }
    } restoreCursor{FUi};
    for (int32_t frame = range.first; frame <= range.last; ++frame) {
        const std::string& name = names[size_t(frame - range.first)];
        // One writer object serves the whole series, so it gets the project, a reset and the new
        // name before each frame.
        writer.setProject(&project);
        writer.reset();
        writer.setFilename(name);
        writer.setTransparentColor(transparent);
        const std::string error = writer.writeImage(frame, settings);
        // Files written before the failure stay on disk, and their frames keep the file names
        // recorded for them.
        if (!error.empty()) {
            FUi.showError(seriesWithFileName(error, name));
            return false;
        }
        TFrameSettings& frameSettings = project.getTimeLine().getFrameSettings(frame);
        frameSettings.imageFileName = name;
        frameSettings.imageFileType = writer.getFileTypeId();
    }
    return true;
}

} // namespace qv
