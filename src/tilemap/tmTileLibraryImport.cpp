/*
 * Imports a picture into the tile library of a project's tile-map engine. It finds a reader for
 * the file and checks the picture against the project's tile size, alpha setting and a pixel
 * limit. It loads the picture into indexed frames and reconciles its colours with the project
 * palette, either by remapping, by replacing the palette or through a caller-supplied chooser. It
 * then cuts the picture into tiles and merges them into the library in one of three modes.
 * TImportStep wraps the whole change in one combined history operation, so an error, a cancel or
 * an exception rolls back whatever was already recorded; the takeBack lambda restores what is not
 * recorded.
 */
#include "tilemap/tmTileLibraryImport.h"

#include <exception>
#include <memory>
#include <new>

#include "appframe/laLanguageManagement.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/pixels/hiPaletteOperation.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "fileio/fiFileAccessorManager.h"
#include "fileio/fiImageFileAccessor.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/suBitmapStatistics.h"
#include "tilemap/hiTileEngineOperation.h"
#include "tilemap/tmTileLibrary.h"
#include "tilemap/tmTileLibraryModificationRecorder.h"
#include "tilemap/tmTileMapModificationRecorder.h"
#include "tilemap/tmTileMapEngine.h"

namespace qv {

namespace tileImportDetail {

// A picture of more pixels than this is refused before anything is sized.
constexpr int64_t kMaxImportPixels = int64_t{1} << 28;

// Only red, green and blue are compared, over a.size() entries; two tables that differ in no other
// way count as equal.
bool palettesDiffer(const TRGBTable8& a, const TRGBTable8& b) {
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].red != b[i].red || a[i].green != b[i].green || a[i].blue != b[i].blue) return true;
    return false;
}

// Closes the combined step on success, takes it back otherwise.
class TImportStep {
public:
    // FOpened keeps the result of openCombinedOperation. When it is false, neither commit nor the
    // destructor touches the history.
    explicit TImportStep(TOperationHistory& history) : FHistory(history), FOpened(history.openCombinedOperation()) {}
    ~TImportStep() {
        // Any return or exception that passes this object before commit() rolls back every
        // operation appended under the combined step.
        if (FOpened && !FDone) FHistory.rollbackCombinedOperation();
    }
    TImportStep(const TImportStep&) = delete;
    TImportStep& operator=(const TImportStep&) = delete;
    void commit() {
        if (FOpened) FHistory.closeCombinedOperation();
        FDone = true;
    }

private:
    TOperationHistory& FHistory;
    bool FOpened;
    bool FDone = false;
};

} // namespace tileImportDetail

std::string importTileLibrary(TProject& project, const std::string& fileName, TTileImportMode tileMode,
                              TTileImportColorMode colorMode, const TTileImportColorChooser& chooseColors,
                              bool& cancelled) {
    using namespace tileImportDetail;
    // This is reset first so that every error return, and success, answers false.
    cancelled = false;
    TTileMapEngine* engine = project.getTileMapEngine();
    TFileAccessorManager* registry = getFileAccessorManager();
    if (engine == nullptr || registry == nullptr) return getText("STRING_CONST.102b");

    // 1-2: the reader that recognises the file, and what the file holds.
    std::string error;
    TImageFileAccessor* accessor = registry->getMatchingImageFileAccessor(fileName, error);
    if (accessor == nullptr) return error.empty() ? getText("STRING_CONST.102b") : error;
    // The accessor comes from the shared registry, so state from an earlier use is cleared before
    // the file name is set.
    accessor->setProject(nullptr);
    accessor->reset();
    accessor->setFilename(fileName);
    if (error = accessor->getFileInfo(); !error.empty()) return error;

    // 3: whole tiles, and alpha as the project has it.
    const int32_t width = accessor->getWidth();
    const int32_t height = accessor->getHeight();
    const int32_t tileWidth = engine->getTileWidth();
    const int32_t tileHeight = engine->getTileHeight();
    const std::string mismatch = getText("STRING_CONST.tileMapping.error.import.tileLibraryImageMissmatch");
    // The product is taken in 64 bits, so 65536 × 65536 cannot overflow; the limit is 268,435,456
    // pixels. With 16×16 tiles, a 320×200 picture is refused because 200 % 16 = 8.
    if (width <= 0 || height <= 0 || int64_t{width} * height > kMaxImportPixels) return mismatch;
    if (width % tileWidth != 0 || height % tileHeight != 0) return mismatch;
    const bool pictureAlpha = accessor->isAlphaEnabled();
    if (pictureAlpha != project.isAlphaEnabled()) return mismatch;

    // 4: the picture in frames, quantised to at most 256 colours.
    TFrame color;
    TFrame alpha;
    // A failed resize answers the out-of-memory text; an exception from resizing answers the
    // mismatch text.
    try {
        if (!color.resize(width, height) || (pictureAlpha && !alpha.resize(width, height)))
            return getText("STRING_CONST.000D");
    } catch (const std::exception&) {
        return mismatch;
    }
    TRGBTable8 projectPalette{};
    // Frame plane 1 of the indexed-colour container supplies the palette to compare against;
    // without it the table stays zero-filled.
    if (const TFrame* first = project.getFramePlane(1, TFrameContainerType::fctIndexedColor))
        projectPalette = *first->getRgbTablePtr();
    // Only pictures deeper than 8 bits without a separate palette file are quantised. In
    // keep-current mode the quantiser uses the project palette as its table; in the other modes it
    // chooses up to 256 colours itself.
    if (accessor->getColorBitDepth() > 8 && !accessor->separatePaletteFileExists()) {
        accessor->setQuantizeDither(false);
        accessor->setQuantizeUseColorTable(colorMode == TTileImportColorMode::ticKeepCurrentColors);
        accessor->setQuantizeColorTable(projectPalette);
        accessor->setQuantizeColorCount(256);
    }
    if (error = accessor->loadImage(&color, pictureAlpha ? &alpha : nullptr); !error.empty()) return error;
    // This may lie outside 0..255; the check at the background step ignores such values.
    const int32_t pictureTransparent = accessor->getTransparentColor();

    TOperationHistory& history = project.getOperationHistory();
    // The step is opened before any change, so every history append below belongs to it. That
    // includes the cancelled return, which leaves the step uncommitted.
    TImportStep step(history);
    ITileLibrary& library = engine->getTileLibrary();
    std::unique_ptr<TTileLibrary> before;
    std::unique_ptr<TPaletteOperation> paletteOperation;
    bool paletteChanged = false;
    bool rendered = false;
    // Everything changed so far goes back (the combined step takes back
    // what it already holds).
    auto takeBack = [&] {
        if (before) library.assign(*before);
        if (rendered) engine->renderMaps(true);
        if (paletteOperation && paletteChanged) paletteOperation->revert();
    };
    try {
        // 5: colours.
        const TRGBTable8 pictureTable = *color.getRgbTablePtr();
        if (palettesDiffer(pictureTable, projectPalette)) {
            if (colorMode == TTileImportColorMode::ticKeepCurrentColors) {
                // The picture's table becomes the backup and the project's table the current one
                // before remapColors runs, which is given the transparent index.
                color.setPalette(pictureTable, TFramePaletteStorageMode::fpsOverrideBackup);
                color.setPalette(projectPalette, TFramePaletteStorageMode::fpsOnlyWriteCurrent);
                color.remapColors(pictureTransparent);
            } else {
                TProjectLayer* layer = project.getLayerStack().getActiveLayerWithFrames();
                paletteOperation = std::make_unique<TPaletteOperation>(
                    &history, "", project.getActiveFrameIndex(),
                    layer != nullptr ? layer->getId() : project.getActiveLayerId());
                // Captures the palette before it changes; the matching redo data is stored only
                // after the library step is recorded.
                paletteOperation->store(false);
                TRGBTable8 finalTable = pictureTable;
                if (colorMode == TTileImportColorMode::ticImportColors) {
                    TBitmapStatistics usage(pictureTransparent);
                    usage.update(&color);
                    TIntArray8 pictureToProject{};
                    pictureToProject.fill(-1);
                    // A missing chooser counts as a cancel. Nothing has been changed yet, and the
                    // uncommitted step rolls back on return.
                    if (!chooseColors || !chooseColors(pictureTable, usage, finalTable, pictureToProject)) {
                        cancelled = true;
                        return {};
                    }
                    uint8_t* pixel = color.Picture.getPointer();
                    // Each pixel is remapped through the chooser's table. If entry 5 is 12, pixel
                    // value 5 becomes 12; entries of -1 or outside 0..255 leave the pixel as it
                    // is.
                    for (int64_t i = 0, n = int64_t{width} * height; i < n; ++i) {
                        const int32_t to = pictureToProject[pixel[i]];
                        if (to >= 0 && to <= 255) pixel[i] = uint8_t(to);
                    }
                }
                color.setPalette(finalTable, TFramePaletteStorageMode::fpsOverrideBackup);
                paletteChanged = true;
                // The chosen table is written to palette 1 of every layer.
                project.setColorPalette(TProjectLayerStack::kAllLayersId, 1, finalTable,
                                        TFramePaletteStorageMode::fpsOverrideBackup, true);
            }
        }
        // 6: the picture's transparent colour becomes the library's background.
        const uint8_t background = library.getBackgroundColor();
        // With transparent index 7 and background 0, every pixel of value 7 becomes 0 before the
        // picture is cut into tiles.
        if (pictureTransparent >= 0 && pictureTransparent <= 255 && pictureTransparent != background)
            color.replaceColor(uint8_t(pictureTransparent), background);

        // 7: the library before, and the picture's tiles.
        before = std::make_unique<TTileLibrary>();
        before->assign(library);
        TTileLibrary imported;
        imported.initialize(tileWidth, tileHeight, project.isAlphaEnabled());
        imported.setBackgroundColor(background);
        imported.createTilesFromFrames(color, pictureAlpha ? &alpha : nullptr, -1);

        // 8: into the library; tiles that do not fit refuse the import.
        bool full = false;
        // Overwrite always succeeds. include reports a count, and more than zero means full. Plain
        // append checks the sum in 64 bits before appending, so a refused import leaves the
        // library untouched.
        switch (tileMode) {
        case TTileImportMode::timOverwriteTiles:
            library.place(imported);
            break;
        case TTileImportMode::timAppendNewTiles:
            full = library.include(imported) > 0;
            break;
        case TTileImportMode::timPlainAppendTiles:
            full = int64_t{library.getTileCount()} + imported.getTileCount() > int64_t{kMaxTileCount} + 1;
            if (!full) library.append(imported);
            break;
        }
        // Whatever the mode already did to the library, takeBack restores it from the copy.
        if (full) {
            takeBack();
            return getText("STRING_CONST.tileMapping.error.tileLibraryFull");
        }
        // Only overwrite mode re-renders here, because it replaces tiles at indexes the maps may
        // already use. rendered lets takeBack render again from the restored library.
        if (tileMode == TTileImportMode::timOverwriteTiles) {
            rendered = true;
            engine->renderMaps(true);
        }

        // 9: one step for library and palette.
        auto recorder = std::make_unique<TTileLibraryModificationRecorder>();
        // The record holds its own full copies of both libraries. Copying can raise
        // std::bad_alloc, which is caught below.
        recorder->getModificationEntries().push_back(
            std::make_unique<TOverallModification>(&project, *before, library));
        // The library step is appended before the palette step; both sit inside the combined step
        // and form one undo.
        history.append(std::make_unique<TTileEngineOperation>(&history, "", nullptr, std::move(recorder)));
        if (paletteOperation) {
            paletteOperation->storeRedoData();
            history.append(std::move(paletteOperation));
        }
        // After commit the destructor no longer rolls back. Any exception before this line still
        // reaches takeBack.
        step.commit();
    } catch (const std::bad_alloc&) {
        takeBack();
        return getText("STRING_CONST.000D");
    } catch (const std::exception& failure) {
        takeBack();
        return failure.what();
    }
    // Reached only after a commit; the cancel and error returns leave the project marked as it
    // was.
    project.setUnsavedChanges(true);
    return {};
}

} // namespace qv
