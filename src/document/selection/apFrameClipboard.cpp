/*
 * Keeps a private copy of floating pixel data (a TFloatingPixelDefinition) taken from the selected
 * layers, from an active floating selection or from frame planes, and mirrors it into the system
 * clipboard as a flattened PNG and BMP image together with an image marker. A paste takes the
 * internal copy unless the system clipboard holds an image without that marker. Such a foreign
 * picture is decoded from PNG or BMP and turned into colour and alpha frames. getDetails describes
 * whichever source a paste would use. Free functions create, fetch and free one process-wide
 * instance.
 */
#include "document/selection/apFrameClipboard.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include "appframe/apSharedGlobalUIValues.h"
#include "core/apBooleanMap.h"
#include "document/compose/apFrameFlattener.h"
#include "document/history/hiOperationHistory.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "document/selection/apClipboardPicture.h"
#include "document/selection/apFloatingPixelDefinition.h"
#include "document/selection/apFloatingSelectionUtils.h"
#include "document/selection/apPixelSelection.h"
#include "document/selection/apSystemClipboard.h"
#include "pixeldata/apBaseBitmap.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/suBmpUtils.h"
#include "platform/apPlatformBitmap.h"

namespace qv {

namespace frameclipboard {

constexpr TFrameContainerType kColor = TFrameContainerType::fctIndexedColor;
constexpr TFrameContainerType kAlpha = TFrameContainerType::fctAlpha;

// The process-wide instance; null until createGlobalFrameClipboard and after
// freeGlobalFrameClipboard.
std::unique_ptr<TFrameClipboard> gFrameClipboard;

// Entry i is the gray (i, i, i), so an alpha frame's pixel index reads as its own level: index 128
// shows mid gray.
TRGBTable8 grayRamp() {
    TRGBTable8 table{};
    for (int i = 0; i < 256; ++i)
        table[i] = TRGBTableEntry{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    return table;
}

// The picture as work frames of its size: the colour frame with its palette,
// the alpha frame with one level per pixel over the gray ramp. Indexed
// pictures keep their indexes; true colour is reduced to at most 255 colours
// without dithering, fully transparent pixels on index 0. transparentIndex
// gets the picture's transparent index (-1 none).
bool pictureToFrames(const TClipboardPicture& picture, TFrame& colorFrame, TFrame& alphaFrame,
                     int32_t& transparentIndex) {
    // Both frames take the picture's size before any pixel is written; on failure nothing further
    // is converted.
    if (!colorFrame.resize(picture.width, picture.height) ||
        !alphaFrame.resize(picture.width, picture.height))
        return false;
    alphaFrame.setPalette(grayRamp(), TFramePaletteStorageMode::fpsOverrideBackup);
    if (picture.indexed) {
        const auto width = static_cast<size_t>(picture.width);
        // One row buffer of alpha levels, reused for every row.
        std::vector<uint8_t> levels(width);
        for (int32_t y = 0; y < picture.height; ++y) {
            const uint8_t* row = picture.indexes.data() + size_t(y) * width;
            colorFrame.setPixels(0, y, row, picture.width);
            for (size_t x = 0; x < width; ++x)
                levels[x] = int32_t(row[x]) == picture.transparentIndex ? 0 : picture.paletteAlpha[row[x]];
            alphaFrame.setPixels(0, y, levels.data(), picture.width);
        }
        colorFrame.setPalette(picture.palette, TFramePaletteStorageMode::fpsOverrideBackup);
        transparentIndex = picture.transparentIndex;
        // Without a declared transparent index, the first palette entry with alpha 0 becomes it:
        // paletteAlpha[0] = 255 and paletteAlpha[1] = 0 give index 1.
        if (transparentIndex < 0 && picture.hasZeroAlpha())
            for (int32_t i = 0; i < 256; ++i)
                if (picture.paletteAlpha[size_t(i)] == 0) {
                    transparentIndex = i;
                    break;
                }
        return true;
    }
    // True colour pictures go through a 32-bit platform bitmap so that bmp2Frame can reduce them.
    TPlatformBitmap bitmap;
    if (!bitmap.setPixelFormat(TPixelFormat::pf32bit) || !bitmap.setSize(picture.width, picture.height))
        return false;
    // The BGRA rows are packed at 4 bytes per pixel, so a picture 10 pixels wide copies 40 bytes
    // per row.
    const size_t rowBytes = size_t(picture.width) * 4;
    for (int32_t y = 0; y < picture.height; ++y)
        std::copy_n(picture.bgra.data() + size_t(y) * rowBytes, rowBytes, bitmap.getScanline(y));
    // A non-empty result from bmp2Frame counts as failure.
    if (!TBitmapUtils::bmp2Frame(bitmap, colorFrame, &alphaFrame, 255, 0, false).empty()) return false;
    // Index 0 is reported as transparent only when some pixel is fully transparent.
    transparentIndex = picture.hasZeroAlpha() ? 0 : -1;
    return true;
}

// The rows of the source at (originX, originY) of the target, clipped to it.
void copyClipped(const TFrame& source, TFrame& target, int32_t originX, int32_t originY) {
    std::vector<uint8_t> row(static_cast<size_t>(source.getWidth()));
    for (int32_t y = 0; y < source.getHeight(); ++y) {
        // Computed in 64 bits so that a large originY plus y cannot overflow.
        const int64_t targetY = int64_t(originY) + y;
        // Rows above the target are skipped. Since y only grows, the first row below the target's
        // bottom ends the loop.
        if (targetY < 0) continue;
        if (targetY >= target.getHeight()) break;
        source.getPixels(0, y, row.data(), source.getWidth());
        target.setPixels(originX, int32_t(targetY), row.data(), source.getWidth());
    }
}

// A mask over the whole project.
std::unique_ptr<TBooleanMap> fullMask(const TProject& project) {
    // Every bit is set. Null when the mask cannot be sized to the project.
    auto mask = std::make_unique<TBooleanMap>();
    const TRectangle area = project.getSizeAsRectangle();
    if (!mask->resize(area.width, area.height, false)) return nullptr;
    mask->fill();
    return mask;
}

} // namespace frameclipboard

// systemClipboard may be null; every system clipboard step checks it before use.
TFrameClipboard::TFrameClipboard(ISystemClipboard* systemClipboard) : FSystemClipboard(systemClipboard) {}
TFrameClipboard::~TFrameClipboard() = default;

// Empty only when there is neither internal content nor an image of either format in the system
// clipboard.
bool TFrameClipboard::isEmpty() {
    return !hasContent() && !systemClipboardHasImage();
}

void TFrameClipboard::clear() {
    FFrameData.reset();
    clearSystemClipboard();
}

// Clears first, so a failed copy leaves both the internal copy and the system clipboard empty. The
// copy keeps the source's project uid.
bool TFrameClipboard::setData(const TFloatingPixelDefinition& pixelDefinition) {
    clear();
    if (!pixelDefinition.isActive()) return false;
    auto copy = std::make_unique<TFloatingPixelDefinition>(pixelDefinition.getProjectUid());
    if (!copy->assign(pixelDefinition)) return false;
    FFrameData = std::move(copy);
    return true;
}

// Returns true once the data is held, whether or not the export to the system clipboard succeeds.
bool TFrameClipboard::copyDefinition(const TFloatingPixelDefinition& pixelDefinition) {
    if (!setData(pixelDefinition)) return false;
    exportToSystemClipboard();
    return true;
}

// A held definition counts only while it is active.
bool TFrameClipboard::hasContent() const {
    return FFrameData != nullptr && FFrameData->isActive();
}

// --- copying

bool TFrameClipboard::copySelectedPixels(TProject& project, bool merge, bool cut) {
    // An active floating selection takes precedence over the layers beneath it.
    const TFloatingPixelDefinition* floating = project.getFloatingPixelDefinition();
    if (floating != nullptr && floating->isActive()) return copyFloatingSelection(project, merge, cut);
    return copySelectedPixelsFromLayers(project, merge, cut);
}

bool TFrameClipboard::copySelectedPixelsFromLayers(TProject& project, bool merge, bool cut) {
    using TFilter = TProjectLayerStack::TFilterOption;
    clear();
    const TProjectLayerStack& stack = project.getLayerStack();
    const TLayerTypeSet types{TProjectLayer::TLayerType::ltMultiFrame,
                              TProjectLayer::TLayerType::ltSingleFrame};
    TProjectLayerStack::TFilterOptions filter{TFilter::foIncludeLayersOfSelectedGroups};
    // A cut considers only unlocked layers, so locked ones are neither copied nor changed.
    if (cut) filter.include(TFilter::foNotLocked);
    std::vector<std::string> layerIds = stack.getLayerIds(TFrameLayerSelection::flsSelected, types, filter);
    // Merging needs several layers: with one selected layer, merge copies all visible layers
    // instead.
    if (merge && layerIds.size() < 2)
        layerIds = stack.getLayerIds(TFrameLayerSelection::flsVisible, types, filter);
    if (layerIds.empty()) return false;

    const TPixelSelection& selection = project.getPixelSelection();
    std::unique_ptr<TBooleanMap> whole;
    // Without an active pixel selection, the whole project is copied through a full mask.
    const TBooleanMap* mask = selection.getActive() ? selection.getMap() : nullptr;
    if (mask == nullptr) {
        whole = frameclipboard::fullMask(project);
        if (whole == nullptr) return false;
        mask = whole.get();
    }
    auto data = std::make_unique<TFloatingPixelDefinition>(project.getUid());
    // The copy covers the selected frames of the time line; any setup failure leaves the clipboard
    // empty.
    if (!data->setup(stack, layerIds, project.getTileMapEngine(), project.getTimeLine().getSelectedFrames(),
                     project.getActiveFrameIndex(), project.getFrameCount(), mask)) {
        clear();
        return false;
    }
    if (cut) {
        // Cut pixels of layers without a transparent colour take the background drawing colour, or
        // 0 when no shared UI values exist.
        uint8_t fillColor = 0;
        if (const TSharedGlobalUIValues* values = getSharedGlobalUIValues())
            fillColor = uint8_t(values->getBackgroundDrawingColor());
        std::unique_ptr<TCombinedOperation> operation =
            TFloatingSelectionUtils::cutOff(project, *data, fillColor);
        // A cut that could not be recorded cut nothing (the record has told
        // the user): it is no copy either.
        if (!operation) {
            clear();
            return false;
        }
        // The history takes ownership of the cut, and the project is flagged as changed.
        project.getOperationHistory().append(std::move(operation));
        project.setUnsavedChanges(true);
    }
    // The merge runs after the cut, so cutOff worked on the separate layers of the definition.
    if (merge && !data->merge()) {
        clear();
        return false;
    }
    FFrameData = std::move(data);
    exportToSystemClipboard();
    return true;
}

bool TFrameClipboard::copyFloatingSelection(TProject& project, bool merge, bool cut) {
    clear();
    // Called only after copySelectedPixels found an active floating selection, so the pointer is
    // not null here.
    const TFloatingPixelDefinition& floating = *project.getFloatingPixelDefinition();
    auto data = std::make_unique<TFloatingPixelDefinition>(floating.getProjectUid());
    if (!data->assign(floating)) return false;
    // A cut drops the floating selection without keeping its mask as the pixel selection.
    if (cut) TFloatingSelectionUtils::remove(project, false);
    if (merge && !data->merge()) return false;
    FFrameData = std::move(data);
    exportToSystemClipboard();
    return true;
}

bool TFrameClipboard::copyFrames(const TFramePlanes& framePlanes, int32_t transparentColor) {
    clear();
    // Frame planes belong to no project, so the copy gets an empty project uid.
    auto data = std::make_unique<TFloatingPixelDefinition>(std::string());
    if (!data->setup(framePlanes, transparentColor)) return false;
    FFrameData = std::move(data);
    exportToSystemClipboard();
    return true;
}

bool TFrameClipboard::exportToSystemClipboard() {
    if (FSystemClipboard == nullptr || !hasContent()) return false;
    TFloatingPixelData& data = *FFrameData->getPixelData();
    TBaseBitmap bitmap;
    // When nothing can be drawn, the system clipboard is cleared rather than left holding earlier
    // content.
    if (data.getLayers().empty() || !bitmap.resize(data.getWidth(), data.getHeight())) {
        clearSystemClipboard();
        return false;
    }
    // The frame shown is the active frame, at least frame 1: an active index of 0 flattens frame
    // 1.
    TFrameFlattener::flatten(data.getFrameProviders(), bitmap, std::max(data.getActiveFrameIndex(), 1));
    std::vector<std::pair<std::string, std::vector<uint8_t>>> formats;
    // PNG is offered only when an encoder is registered and it yields bytes; it is listed before
    // BMP.
    if (TClipboardPngEncoder encoder = getClipboardPngEncoder()) {
        std::vector<uint8_t> png;
        if (encoder(bitmap, png) && !png.empty()) formats.emplace_back(kClipboardPngFormat, std::move(png));
    }
    std::vector<uint8_t> bmp = createClipboardBitmapFile(bitmap);
    if (!bmp.empty()) formats.emplace_back(kClipboardBmpFormat, std::move(bmp));
    // Neither format could be produced, so no image is left for other programs.
    if (formats.empty()) {
        clearSystemClipboard();
        return false;
    }
    // The marker goes along with the image; systemClipboardHoldsOwnImage later compares the
    // clipboard's text with it to tell this clipboard's own exports from foreign images.
    return FSystemClipboard->setContent(std::move(formats), kClipboardImageMarker);
}

void TFrameClipboard::clearSystemClipboard() {
    if (FSystemClipboard != nullptr) FSystemClipboard->clear();
}

// --- the source of a paste

bool TFrameClipboard::systemClipboardHasImage() {
    return FSystemClipboard != nullptr && (FSystemClipboard->hasFormat(kClipboardPngFormat) ||
                                           FSystemClipboard->hasFormat(kClipboardBmpFormat));
}

bool TFrameClipboard::systemClipboardHoldsOwnImage() {
    std::string text;
    return FSystemClipboard != nullptr && FSystemClipboard->getText(text) && text == kClipboardImageMarker;
}

// Own exports are pasted from the internal copy, which keeps layers, frames and mask that the
// flattened image lost.
bool TFrameClipboard::pastesSystemPicture() {
    return systemClipboardHasImage() && !systemClipboardHoldsOwnImage();
}

bool TFrameClipboard::readSystemPicture(TClipboardPicture& picture) {
    if (FSystemClipboard == nullptr) return false;
    std::vector<uint8_t> bytes;
    const TClipboardPngDecoder decoder = getClipboardPngDecoder();
    // PNG is tried first when a decoder is registered. A missing, oversized or undecodable PNG
    // falls through to BMP. Both reads are bounded by kMaxClipboardPictureBytes.
    if (decoder != nullptr &&
        FSystemClipboard->getData(kClipboardPngFormat, bytes, kMaxClipboardPictureBytes) &&
        decoder(bytes.data(), bytes.size(), picture))
        return true;
    bytes.clear();
    return FSystemClipboard->getData(kClipboardBmpFormat, bytes, kMaxClipboardPictureBytes) &&
           readClipboardBitmap(bytes.data(), bytes.size(), picture);
}

bool TFrameClipboard::getDetails(TDetails& details) {
    // Reset first, so a failure leaves the details reset.
    details.reset();
    if (pastesSystemPicture()) return getSystemClipboardDetails(details);
    return getInternalDetails(details);
}

// width and height stay untouched when no source exists.
bool TFrameClipboard::getDetails(int32_t& width, int32_t& height) {
    TDetails details;
    if (!getDetails(details)) return false;
    width = details.width;
    height = details.height;
    return true;
}

TFrameClipboard::TDetails TFrameClipboard::getDetails() {
    TDetails details;
    if (!getDetails(details)) details.reset();
    return details;
}

bool TFrameClipboard::getSystemClipboardDetails(TDetails& details) {
    TClipboardPicture picture;
    if (!readSystemPicture(picture)) return false;
    details.width = picture.width;
    details.height = picture.height;
    // A system picture always counts as one frame on one layer. It gets an alpha plane only when
    // hasPartialAlpha holds.
    details.frameCount = 1;
    details.numberOfLayers = 1;
    details.planes = TPlaneTypeSet{frameclipboard::kColor};
    if (picture.hasPartialAlpha()) details.planes.include(frameclipboard::kAlpha);
    if (picture.indexed) {
        details.transparentColorIndex = picture.transparentIndex;
        // The same search as pictureToFrames, so the reported index matches the frames a paste
        // will build.
        if (details.transparentColorIndex < 0 && picture.hasZeroAlpha())
            for (int32_t i = 0; i < 256; ++i)
                if (picture.paletteAlpha[size_t(i)] == 0) {
                    details.transparentColorIndex = i;
                    break;
                }
    } else if (picture.hasZeroAlpha()) {
        // True colour pictures put fully transparent pixels on index 0 in pictureToFrames.
        details.transparentColorIndex = 0;
    }
    return true;
}

bool TFrameClipboard::getInternalDetails(TDetails& details) const {
    if (!hasContent()) return false;
    const TFloatingPixelData& data = *FFrameData->getPixelData();
    // The size comes from the definition; frame count, planes and layers come from its pixel data.
    details.width = FFrameData->getSize().x;
    details.height = FFrameData->getSize().y;
    details.frameCount = data.getFrameCount();
    details.planes = const_cast<TFloatingPixelData&>(data).getEnabledFramePlanes();
    details.transparentColorIndex =
        data.getLayers().empty() ? -1
                                 : data.getLayers().front()->getFrameProvider()->getTransparentColorIndex();
    details.maskAvailable = true;
    details.numberOfLayers = static_cast<int32_t>(data.getLayers().size());
    return true;
}

// --- pasting

bool TFrameClipboard::getImageDataFromSystemClipboard(TFrame& colorFrame, TFrame* alphaFrame, int32_t originX,
                                                      int32_t originY, TColorImportMode colorImportMode,
                                                      int32_t targetTransparentColor, bool keepTargetSize) {
    // An origin whose distance reaches the frame's size leaves nothing to write, so this returns
    // true without reading the clipboard: width 100 and originX -100 give 100 >= 100. The 64-bit
    // abs cannot overflow on the lowest int32.
    if (std::abs(int64_t(originX)) >= colorFrame.getWidth() ||
        std::abs(int64_t(originY)) >= colorFrame.getHeight())
        return true;
    TClipboardPicture picture;
    if (!readSystemPicture(picture)) return false;
    TFrame workColor;
    TFrame workAlpha;
    int32_t pictureTransparent = -1;
    if (!frameclipboard::pictureToFrames(picture, workColor, workAlpha, pictureTransparent)) return false;
    picture = TClipboardPicture{};

    if (colorImportMode == TColorImportMode::cimReplace) {
        // Only a valid target index that differs from the picture's needs aligning.
        if (targetTransparentColor >= 0 && targetTransparentColor < 256 &&
            targetTransparentColor != pictureTransparent) {
            workColor.freeIndex(targetTransparentColor);
            // The picture's transparent pixels (their entry moved up with
            // the others) take the target's transparent colour.
            const int32_t moved =
                pictureTransparent >= targetTransparentColor ? pictureTransparent + 1 : pictureTransparent;
            // With target 5 and picture index 7, freeing 5 shifts 7 to 8, and 8 is then replaced
            // by 5. With picture index 0, the entry stays at 0.
            if (pictureTransparent >= 0 && moved < 256)
                workColor.replaceColor(uint8_t(moved), uint8_t(targetTransparentColor));
        }
    } else {
        // The picture's colours move to the nearest of the frame's.
        workColor.setPalette(*colorFrame.getRgbTablePtr(), TFramePaletteStorageMode::fpsBackupCurrent);
        workColor.remapColors(-1);
    }
    // The alpha levels are remapped onto the target alpha frame's palette in either mode.
    if (alphaFrame != nullptr) {
        workAlpha.setPalette(*alphaFrame->getRgbTablePtr(), TFramePaletteStorageMode::fpsBackupCurrent);
        workAlpha.remapColors(-1);
    }

    // The target frames keep their size; the picture lands at the origin. The colour frame then
    // takes the work palette, which in replace mode is the picture's, adjusted.
    if (keepTargetSize) {
        frameclipboard::copyClipped(workColor, colorFrame, originX, originY);
        colorFrame.setPalette(*workColor.getRgbTablePtr(), TFramePaletteStorageMode::fpsOverrideBackup);
        if (alphaFrame != nullptr) frameclipboard::copyClipped(workAlpha, *alphaFrame, originX, originY);
        return true;
    }
    // Otherwise the target frames become the picture's frames at its size, and the origin plays no
    // part.
    if (!colorFrame.assign(workColor)) return false;
    if (alphaFrame != nullptr && !alphaFrame->assign(workAlpha)) return false;
    return true;
}

bool TFrameClipboard::pasteTo(TFloatingPixelDefinition& target) {
    // A foreign picture becomes frame planes of one frame at its size, with an 8-bit alpha plane
    // when it has partial alpha.
    if (pastesSystemPicture()) {
        TDetails details;
        if (!getSystemClipboardDetails(details)) return false;
        TPlaneTypeSet planes = details.planes;
        TFramePlanes framePlanes(false);
        if (!framePlanes.setDimensions(planes, details.width, details.height, 1)) return false;
        if (planes.contains(frameclipboard::kAlpha)) framePlanes.setAlphaBitDepth(8);
        TFrame* color = framePlanes.getFrame(frameclipboard::kColor, 1);
        // Origin 0,0 with keepTargetSize, since the planes already have the picture's size.
        if (color == nullptr || !getImageDataFromSystemClipboard(
                                    *color, framePlanes.getFrame(frameclipboard::kAlpha, 1), 0, 0,
                                    TColorImportMode::cimReplace, details.transparentColorIndex, true))
            return false;
        return target.setup(framePlanes, details.transparentColorIndex);
    }
    if (!hasContent()) return false;
    // Otherwise the target gets a copy of the internal content.
    return target.assign(*FFrameData);
}

bool TFrameClipboard::pasteDataToNewProject(TProject& project) {
    TProjectLayer* active = project.getLayerStack().getActiveLayer();
    // The picture or layers go into the active layer, which must have frames.
    if (active == nullptr || !active->hasFrames()) return false;
    if (pastesSystemPicture()) {
        TFramePlanes& planes = *active->getFramePlanes();
        const bool alpha = planes.contains(frameclipboard::kAlpha);
        const int32_t transparent = project.getTransparentColorIndex();
        TFrame* color = planes.getFrame(frameclipboard::kColor, 1);
        TFrame* alphaFrame = planes.getFrame(frameclipboard::kAlpha, 1);
        if (color == nullptr) return false;
        // Filled first so that pixels the picture does not cover are empty: zero colour and alpha
        // with an alpha plane, otherwise the project's transparent index (0 when it lies outside
        // 0..255, so -1 fills with 0).
        if (alpha) {
            color->fill(0);
            if (alphaFrame != nullptr) alphaFrame->fill(0);
        } else {
            color->fill(uint8_t(transparent >= 0 && transparent < 256 ? transparent : 0));
        }
        // The alpha frame is passed only when the planes contain an alpha plane.
        return getImageDataFromSystemClipboard(*color, alpha ? alphaFrame : nullptr, 0, 0,
                                               TColorImportMode::cimReplace, transparent, true);
    }
    if (!hasContent()) return false;
    return pasteLayersToNewProject(project);
}

bool TFrameClipboard::pasteLayersToNewProject(TProject& project) {
    TProjectLayerStack& stack = project.getLayerStack();
    const auto& layers = FFrameData->getPixelData()->getLayers();
    // The project was sized for the data: layers of another size or frame
    // count would not fit it.
    const TFloatingPixelData& data = *FFrameData->getPixelData();
    // Returns false before any layer is touched.
    if (data.getFrameCount() != project.getFrameCount() || FFrameData->getSize().x != project.getWidth() ||
        FFrameData->getSize().y != project.getHeight())
        return false;
    // Multi-frame layers are appended until the stack has at least as many layers as the data; any
    // further existing layers stay as they are.
    while (stack.getCount() < static_cast<int32_t>(layers.size()))
        if (stack.appendLayer(TProjectLayer::TLayerType::ltMultiFrame) == nullptr) return false;
    // Layer j receives a clone of source layer j's frame planes. The caption is copied only when
    // non-empty and the opacity only when not -1; the blend mode is always copied.
    for (size_t j = 0; j < layers.size(); ++j) {
        const TFloatingPixelLayer& source = *layers[j];
        TProjectLayer* layer = stack.getLayer(static_cast<int32_t>(j));
        if (layer == nullptr) return false;
        TFramePlanes* sourcePlanes = source.getFrameProvider()->getSourceFramePlanes();
        if (sourcePlanes == nullptr) return false;
        std::unique_ptr<TFramePlanes> copy = sourcePlanes->clone();
        if (!copy) return false;
        layer->setTransparentColor(source.getFrameProvider()->getTransparentColorIndex());
        if (!source.getCaption().empty()) layer->setCaption(source.getCaption());
        layer->setBlendModeId(source.getBlendModeId());
        if (source.getOpacity() != -1) layer->setOpacity(source.getOpacity());
        layer->replaceFramePlanes(std::move(copy));
    }
    // Run once after every layer's planes were replaced.
    stack.updateLayerColorPalettesEqualByScan();
    return true;
}

// --- the process-wide instance

void createGlobalFrameClipboard() {
    // Replaces, and so destroys, any earlier instance.
    frameclipboard::gFrameClipboard = std::make_unique<TFrameClipboard>();
}

void freeGlobalFrameClipboard() {
    frameclipboard::gFrameClipboard.reset();
}

TFrameClipboard* getFrameClipboard() {
    return frameclipboard::gFrameClipboard.get();
}

} // namespace qv
