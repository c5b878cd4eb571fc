/*
 * Implements three layer effects and a factory that builds a renderer from its type identifier.
 * The stroke effect copies the layer's frame area into a hidden project, finds edge pixels in the
 * layer's own frames, and paints a circular brush there through a paint-mode handler. It then
 * blends the result into the destination. One mutex serialises bands around that shared hidden
 * project. The index-add effect combines this layer's indices with those of the next visible layer
 * and looks up the result in a palette, which can be loaded from a file. The drop shadow copies
 * the layer's alpha, shifted by an offset, into a single colour.
 */
#include "canvas/laLayerEffectRenderer.h"
#include "fileio/fiFileAccessorManager.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <vector>

#include "appframe/laLanguageManagement.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "pixeldata/apBaseBitmap.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/suBmpUtils.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apPaintModeDrawHandler.h"

namespace qv {

namespace {

constexpr auto kColor = TFrameContainerType::fctIndexedColor;
constexpr auto kAlpha = TFrameContainerType::fctAlpha;

// The part of the run (x, y, count) inside the bitmap: its start, the
// number of leading elements to skip and the count; false when none is left.
bool clipRun(const TBaseBitmap& bitmap, int32_t& x, int32_t y, int32_t& count, int32_t& skip) {
    // For example, with a bitmap 100 wide and x = -5, count = 20, the run becomes x = 0, skip = 5,
    // count = 15; with x = 90, count = 20, count becomes 10.
    skip = 0;
    if (y < 0 || y >= bitmap.getHeight()) return false;
    if (x < 0) {
        skip = -x;
        x = 0;
    }
    count = std::min(count - skip, bitmap.getWidth() - x);
    return count > 0;
}

// Booleans are written as "-1" for true and "0" for false.
std::string minusOneOrZero(bool value) {
    return value ? "-1" : "0";
}

// A 32-bit view of one frame of the planes with the layer's transparent
// colour, over both planes when there is an alpha plane. The alpha levels
// are read from the alpha frame's table here, not through its cached gray
// table, which would be filled on first use by several bands at once.
class TFrameView {
public:
    // Without a colour frame FSource stays null, and callers treat that as nothing to draw.
    TFrameView(const TFramePlanes& planes, int32_t frameIndex, int32_t transparentColor) {
        const TFrame* colorFrame = planes.getFrame(kColor, frameIndex);
        const TFrame* alphaFrame = planes.getFrame(kAlpha, frameIndex);
        if (colorFrame == nullptr) return;
        if (alphaFrame != nullptr) {
            TByteArray8 gray{};
            // Alpha levels come from the red channel of each alpha table entry.
            for (int i = 0; i < 256; ++i)
                gray[i] = (*alphaFrame->getRgbTablePtr())[i].red;
            FAlpha.setDataSource(colorFrame->Picture.getPointer(), alphaFrame->Picture.getPointer(),
                                 colorFrame->getWidth(), colorFrame->getHeight(),
                                 *colorFrame->getRgbTablePtr(), gray);
            FSource = &FAlpha;
        } else {
            FSimple.setDataSource(colorFrame->Picture.getPointer(), colorFrame->getWidth(),
                                  colorFrame->getHeight(), *colorFrame->getRgbTablePtr(), transparentColor);
            FSource = &FSimple;
        }
    }
    const TBaseBitmap* get() const { return FSource; }

private:
    TIndexedBitmapSimpleTransparency FSimple;
    TIndexedBitmapAlphaTransparency FAlpha;
    const TBaseBitmap* FSource = nullptr;
};

} // namespace

// Stroke.

TStrokeEffectRenderer::TStrokeEffectRenderer(TProjectLayer* layer, TProject* project)
    : TLayerEffectRenderer(layer, project) {
    FTopLevel = true;
    FRenderOnFlatten = true;
}

TStrokeEffectRenderer::~TStrokeEffectRenderer() = default;

std::string TStrokeEffectRenderer::getCaption() const {
    return getText("STRING_CONST.layers.effectRenderer.caption.strokeEffectRenderer");
}

void TStrokeEffectRenderer::writeSerializedOptions(TEffectOptionList& optionList,
                                                   const std::string& baseKey) const {
    TLayerEffectRenderer::writeSerializedOptions(optionList, baseKey);
    optionList.putValue(baseKey + "size", std::to_string(size));
    optionList.putValue(baseKey + "color", std::to_string(color));
    optionList.putValue(baseKey + "alphaTreshold", std::to_string(alphaTreshold));
    optionList.putValue(baseKey + "offsetX", std::to_string(offsetX));
    optionList.putValue(baseKey + "offsetY", std::to_string(offsetY));
    optionList.putValue(baseKey + "mode", std::to_string(static_cast<int>(mode)));
}

void TStrokeEffectRenderer::readSerializedOptions(const TEffectOptionList& optionList,
                                                  const std::string& baseKey) {
    // Without a size key nothing is read, not even the base options, so every current setting
    // stays as it is.
    if (!optionList.containsKey(baseKey + "size")) return;
    TLayerEffectRenderer::readSerializedOptions(optionList, baseKey);
    // Each value falls back to a default when it is missing and is then clamped; for example, a
    // colour of 300 becomes 255.
    size = std::clamp(readInteger(optionList.getValue(baseKey + "size"), 1), kMinSize, kMaxSize);
    color = std::clamp(readInteger(optionList.getValue(baseKey + "color"), 0), 0, 255);
    alphaTreshold = std::clamp(readInteger(optionList.getValue(baseKey + "alphaTreshold"), 255), 0, 255);
    offsetX = std::clamp(readInteger(optionList.getValue(baseKey + "offsetX"), 0), -kMaxOffset, kMaxOffset);
    offsetY = std::clamp(readInteger(optionList.getValue(baseKey + "offsetY"), 0), -kMaxOffset, kMaxOffset);
    // Only the value 1 selects border; any other value, or none, selects outline.
    mode = readInteger(optionList.getValue(baseKey + "mode"), 0) == 1 ? TMode::smBorder : TMode::smOutline;
}

void TStrokeEffectRenderer::assignSettings(const TLayerEffectRenderer* other) {
    TLayerEffectRenderer::assignSettings(other);
    if (const auto* stroke = dynamic_cast<const TStrokeEffectRenderer*>(other)) {
        size = stroke->size;
        color = stroke->color;
        alphaTreshold = stroke->alphaTreshold;
        offsetX = stroke->offsetX;
        offsetY = stroke->offsetY;
        mode = stroke->mode;
    }
}

int32_t TStrokeEffectRenderer::effectiveSize() const {
    return std::clamp(size, kMinSize, kMaxSize);
}

TPoint TStrokeEffectRenderer::effectiveOffset() const {
    return TPoint{std::clamp(offsetX, -kMaxOffset, kMaxOffset), std::clamp(offsetY, -kMaxOffset, kMaxOffset)};
}

TRectangle TStrokeEffectRenderer::getRequiredArea(const TRectangle& baseArea) const {
    if (baseArea.isEmpty() || FLayer == nullptr || !FLayer->hasFrames()) return baseArea;
    const TPoint offset = effectiveOffset();
    // The area grows by twice the brush size plus the offset, so that pixels whose strokes reach
    // into the base area are included; for example, size 5 and offset (3, 0) give growX 16 and
    // growY 10.
    const int32_t growX = 2 * (effectiveSize() + std::abs(offset.x));
    const int32_t growY = 2 * (effectiveSize() + std::abs(offset.y));
    const auto clamp32 = [](int64_t v) {
        // Clamping to half the int32 range keeps the edges and sizes computed in 64 bits within
        // what later additions can hold.
        return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
    };
    TRectangle area = TRectangle::fromValues(
        clamp32(int64_t(baseArea.left) - growX), clamp32(int64_t(baseArea.top) - growY),
        clamp32(int64_t(baseArea.width) + 2 * growX), clamp32(int64_t(baseArea.height) + 2 * growY));
    // The grown area never reaches beyond the layer's frame.
    area.clip(FLayer->getFramePlanes()->getSizeAsRectangle());
    return area;
}

bool TStrokeEffectRenderer::frameSizeExceedsLimit() const {
    if (FLayer == nullptr || !FLayer->hasFrames()) return false;
    const TFramePlanes& planes = *FLayer->getFramePlanes();
    // The product is taken in 64 bits so that large frames cannot overflow before they are
    // compared with the limit.
    return int64_t(planes.getWidth()) * planes.getHeight() > kMaxFramePixels;
}

bool TStrokeEffectRenderer::prepareStroke() {
    if (FLayer == nullptr || !FLayer->hasFrames()) return false;
    const TFramePlanes& planes = *FLayer->getFramePlanes();
    // The hidden project is made once and is given the layer project's settings at that time.
    if (!FRenderProject) {
        FRenderProject = std::make_unique<TProject>(true);
        if (FLayerProject != nullptr)
            FRenderProject->getProjectSettings().assign(FLayerProject->getProjectSettings(), false);
    }
    const int32_t diameter = effectiveSize();
    const uint8_t strokeIndex = static_cast<uint8_t>(std::clamp(color, 0, 255));
    if (!FStrokeBrush) FStrokeBrush = std::make_unique<TBitmapBrush>();
    // The circle is built again only when the diameter changes.
    if (FStrokeBrush->getWidth() != diameter || FStrokeBrush->getHeight() != diameter) {
        if (!FStrokeBrush->createCircle(diameter, diameter)) return false;
        // The circle comes in the drawing colours; the stroke's own follows.
        FStrokeBrush->setColors(strokeIndex, strokeIndex);
    }
    // A colour change alone only recolours the existing brush.
    if (FStrokeBrush->getColor() != strokeIndex) FStrokeBrush->setColors(strokeIndex, strokeIndex);

    const bool alpha = planes.contains(kAlpha);
    if (alpha != FRenderProject->isAlphaEnabled()) {
        const int32_t bits =
            FLayerProject != nullptr ? FLayerProject->getProjectSettings().getChannels().alphaBits : 8;
        // Enabling alpha can fail or leave the state unchanged; both cases stop the preparation.
        if (!FRenderProject->enableAlpha(alpha, bits) || FRenderProject->isAlphaEnabled() != alpha)
            return false;
    }
    if (FRenderProject->getWidth() != planes.getWidth() ||
        FRenderProject->getHeight() != planes.getHeight()) {
        if (!FRenderProject->setSize(planes.getWidth(), planes.getHeight(), 1)) return false;
        // After resizing, the backup frames are refreshed so that they match the new size.
        FRenderProject->backupActiveFrameData();
    }
    // The planes used by applyEffect must all exist; the alpha planes matter only when the layer
    // has alpha.
    if (FRenderProject->getSelectedFramePlane(kColor) == nullptr ||
        FRenderProject->getPlaneBackupFrame(kColor) == nullptr ||
        (alpha && (FRenderProject->getSelectedFramePlane(kAlpha) == nullptr ||
                   FRenderProject->getPlaneBackupFrame(kAlpha) == nullptr)))
        return false;
    if (!FPaintModeDrawHandler) {
        FPaintModeDrawHandler = std::make_unique<TPaintModeDrawHandler>();
        FPaintModeDrawHandler->setOpacity255(255);
    }
    FPaintModeDrawHandler->prepare(FRenderProject.get(), FStrokeBrush.get(), TPoint{0, 0},
                                   TPaintMode::PMSingleColor, false, false);
    // The effect paints the same whatever the pen or the paint-mode options
    // of the user's own strokes say.
    FPaintModeDrawHandler->setPaintMode(TPaintMode::PMSingleColor);
    FPaintModeDrawHandler->setPaintModeSettings(nullptr);
    return true;
}

// Runs under the same lock as applyEffect, so preparing never overlaps a band's painting.
void TStrokeEffectRenderer::prepareApplication(int32_t, int32_t) {
    if (FLayer == nullptr || !FLayer->hasFrames() || frameSizeExceedsLimit()) return;
    const std::lock_guard<std::mutex> lock(FStrokeLock);
    prepareStroke();
}

// Detection always reads the layer's own frames; painting goes into the
// hidden project's copy, which the bands take turns with.
void TStrokeEffectRenderer::applyEffect(TBaseBitmap& destBitmap, int32_t destX, int32_t destY,
                                        const TRectangle& areaInProject, int32_t frameIndex,
                                        bool useLayerOpacity, int32_t) {
    if (FLayer == nullptr || !FLayer->hasFrames() || frameSizeExceedsLimit()) return;
    const int32_t transparent = FLayer->getTransparentColor();
    // A layer without a transparent index gets no stroke.
    if (transparent < 0) return;
    const TFramePlanes& planes = *FLayer->getFramePlanes();
    const TFrame* colorFrame = planes.getFrame(kColor, frameIndex);
    const TFrame* alphaFrame = planes.getFrame(kAlpha, frameIndex);
    if (colorFrame == nullptr) return;
    const TRectangle r = getRequiredArea(areaInProject);
    if (r.isEmpty()) return;
    const int32_t w = colorFrame->getWidth();
    const int32_t h = colorFrame->getHeight();

    // Everything from here on uses the hidden project, the brush and the handler, which all bands
    // share.
    const std::lock_guard<std::mutex> lock(FStrokeLock);
    if (!prepareStroke()) return;
    TFrame* renderColor = FRenderProject->getSelectedFramePlane(kColor);
    TFrame* renderAlpha = alphaFrame != nullptr ? FRenderProject->getSelectedFramePlane(kAlpha) : nullptr;
    TFrame* backupColor = FRenderProject->getPlaneBackupFrame(kColor);
    TFrame* backupAlpha = alphaFrame != nullptr ? FRenderProject->getPlaneBackupFrame(kAlpha) : nullptr;
    // If the hidden project's size still differs from the frame, the copy and the detection below
    // would not line up, so nothing is drawn.
    if (renderColor->getWidth() != w || renderColor->getHeight() != h) return;
    // The frame's area R, with the frame's colour tables, as the stroke's start.
    std::vector<uint8_t> row(size_t(r.width));
    // Both the working and the backup planes get the layer's pixels for R, so the handler starts
    // from the layer's content inside the draw limit.
    for (int32_t y = r.top; y < r.top + r.height; ++y) {
        colorFrame->getPixels(r.left, y, row.data(), r.width);
        renderColor->setPixels(r.left, y, row.data(), r.width);
        backupColor->setPixels(r.left, y, row.data(), r.width);
        if (renderAlpha != nullptr) {
            alphaFrame->getPixels(r.left, y, row.data(), r.width);
            renderAlpha->setPixels(r.left, y, row.data(), r.width);
            backupAlpha->setPixels(r.left, y, row.data(), r.width);
        }
    }
    *renderColor->getRgbTablePtr() = *colorFrame->getRgbTablePtr();
    if (renderAlpha != nullptr) *renderAlpha->getRgbTablePtr() = *alphaFrame->getRgbTablePtr();
    // Painting is limited to R, so strokes from pixels near R's edge do not spread beyond the area
    // that is copied back.
    FPaintModeDrawHandler->setDrawLimit(r);

    // A pixel is transparent below the alpha threshold, or without an alpha
    // plane where it has the transparent index.
    const uint8_t* test =
        alphaFrame != nullptr ? alphaFrame->Picture.getPointer() : colorFrame->Picture.getPointer();
    auto isTransparent = [&](int32_t x, int32_t y) {
        const uint8_t v = test[size_t(y) * size_t(w) + size_t(x)];
        // With an alpha plane the threshold is compared with the raw alpha index; for example, a
        // threshold of 255 makes every level below 255 count as transparent.
        return alphaFrame != nullptr ? v < alphaTreshold : v == transparent;
    };
    // Moving the brush by half its size centres the circle on the pixel; for example, size 5 gives
    // half 2, so the brush's top-left corner is 2 pixels up and left of the pixel, then shifted by
    // the offset.
    const int32_t half = effectiveSize() / 2;
    const TPoint offset = effectiveOffset();
    // In border mode wanted is true: opaque centres with a transparent neighbour are stroked. In
    // outline mode wanted is false: transparent centres with an opaque neighbour are stroked.
    const bool wanted = mode == TMode::smBorder;
    for (int32_t y = r.top; y < r.top + r.height; ++y)
        for (int32_t x = r.left; x < r.left + r.width; ++x) {
            // A centre is a transparent pixel next to an opaque one (outline)
            // or an opaque pixel next to a transparent one (border); only
            // neighbours inside the frame count, and the row above R is absent.
            if (isTransparent(x, y) == wanted) continue;
            const bool hit = (x > 0 && isTransparent(x - 1, y) == wanted) ||
                             (x < w - 1 && isTransparent(x + 1, y) == wanted) ||
                             (y > r.top && isTransparent(x, y - 1) == wanted) ||
                             (y + 1 < h && isTransparent(x, y + 1) == wanted);
            if (hit) FPaintModeDrawHandler->paintBrush(TPoint{x - half + offset.x, y - half + offset.y});
        }

    // Only the part of the requested area that lies inside R is drawn back; outside R the hidden
    // project holds no copied pixels.
    TRectangle area = areaInProject;
    area.clip(r);
    if (!area.isEmpty()) {
        TIndexedBitmapSimpleTransparency simple;
        TIndexedBitmapAlphaTransparency withAlpha;
        const TBaseBitmap* view = &simple;
        if (renderAlpha != nullptr) {
            TByteArray8 gray{};
            for (int i = 0; i < 256; ++i)
                gray[i] = (*renderAlpha->getRgbTablePtr())[i].red;
            withAlpha.setDataSource(renderColor->Picture.getPointer(), renderAlpha->Picture.getPointer(), w,
                                    h, *renderColor->getRgbTablePtr(), gray);
            view = &withAlpha;
        } else {
            simple.setDataSource(renderColor->Picture.getPointer(), w, h, *renderColor->getRgbTablePtr(),
                                 transparent);
        }
        // The layer's opacity in percent is scaled to 0..255 only when the caller asks for it;
        // otherwise the stroke is drawn fully opaque.
        const int32_t layerOpacity = useLayerOpacity ? FLayer->getOpacity() * 255 / 100 : 255;
        destBitmap.combinePixels(destX + area.left - areaInProject.left, destY + area.top - areaInProject.top,
                                 area.width, area.height, *view, area.left, area.top, layerOpacity);
    }
    // The modification map over R is cleared, so the next call starts from a fresh map for this
    // area.
    FRenderProject->getModificationMap().fill(r, false);
}

// Index add.

TIndexAddEffectRenderer::TIndexAddEffectRenderer(TProjectLayer* layer, TProject* project)
    : TLayerEffectRenderer(layer, project) {
    FTopLevel = true;
    FRenderOnFlatten = true;
    FSkipLayerRendering = true;
}

std::string TIndexAddEffectRenderer::getCaption() const {
    return getText("STRING_CONST.layers.effectRenderer.caption.indexAddEffectRenderer");
}

void TIndexAddEffectRenderer::writeSerializedOptions(TEffectOptionList& optionList,
                                                     const std::string& baseKey) const {
    TLayerEffectRenderer::writeSerializedOptions(optionList, baseKey);
    optionList.putValue(baseKey + "grouping", minusOneOrZero(grouping));
    optionList.putValue(baseKey + "groupSize", std::to_string(groupSize));
    optionList.putValue(baseKey + "groupStart", std::to_string(groupStart));
    optionList.putValue(baseKey + "replacePalette", minusOneOrZero(replacePalette));
    optionList.putValue(baseKey + "addIndices", minusOneOrZero(addIndices));
    optionList.putValue(baseKey + "paletteFileName", paletteFileName);
    optionList.putValue(baseKey + "usePaletteFile", minusOneOrZero(usePaletteFile));
}

void TIndexAddEffectRenderer::readSerializedOptions(const TEffectOptionList& optionList,
                                                    const std::string& baseKey) {
    TLayerEffectRenderer::readSerializedOptions(optionList, baseKey);
    // Missing keys keep the current values here, unlike the stroke, which falls back to fixed
    // defaults.
    grouping = readBoolean(optionList.getValue(baseKey + "grouping"), grouping);
    // A group holds at most every entry (0 stands for all of them) and starts at an entry.
    groupSize = std::clamp(readInteger(optionList.getValue(baseKey + "groupSize"), groupSize), 0, 256);
    groupStart = std::clamp(readInteger(optionList.getValue(baseKey + "groupStart"), groupStart), 0, 255);
    replacePalette = readBoolean(optionList.getValue(baseKey + "replacePalette"), replacePalette);
    addIndices = readBoolean(optionList.getValue(baseKey + "addIndices"), addIndices);
    paletteFileName = optionList.getValue(baseKey + "paletteFileName");
    usePaletteFile = readBoolean(optionList.getValue(baseKey + "usePaletteFile"), usePaletteFile);
}

void TIndexAddEffectRenderer::assignSettings(const TLayerEffectRenderer* other) {
    TLayerEffectRenderer::assignSettings(other);
    if (const auto* add = dynamic_cast<const TIndexAddEffectRenderer*>(other)) {
        addIndices = add->addIndices;
        grouping = add->grouping;
        groupSize = add->groupSize;
        groupStart = add->groupStart;
        replacePalette = add->replacePalette;
        paletteFileName = add->paletteFileName;
        usePaletteFile = add->usePaletteFile;
    }
}

void TIndexAddEffectRenderer::loadPaletteFile(bool force) {
    std::lock_guard<std::mutex> lock(FPaletteLock);
    // The loaded flag is set before any attempt, so a failed load is not tried again until force
    // is passed.
    if (!usePaletteFile || (FPaletteLoaded && !force)) return;
    FPaletteLoaded = true;
    FPaletteValid = false;
    FError.clear();
    // An empty file name leaves the palette marked invalid but records no error.
    if (paletteFileName.empty()) return;
    // Any palette format the registry knows, judged by the file's content.
    TFileAccessorManager* formats = getFileAccessorManager();
    std::string error;
    TPaletteFileAccessor* reader =
        formats != nullptr ? formats->getMatchingPaletteFileAccessor(paletteFileName, error) : nullptr;
    if (reader == nullptr) {
        FError = error.empty() ? getText("STRING_CONST.general.error.fileNotOpened") : error;
        return;
    }
    TRGBTable8 palette{};
    if (!reader->loadFromFile(paletteFileName, palette)) {
        FError = reader->lastError();
        return;
    }
    FPalette = palette;
    FPaletteValid = true;
}

void TIndexAddEffectRenderer::prepareApplication(int32_t, int32_t) {
    if (replacePalette && usePaletteFile && !paletteFileName.empty()) loadPaletteFile(false);
}

int32_t TIndexAddEffectRenderer::calculateIndex(int32_t a, int32_t b) const {
    if (!addIndices) return b;
    // Without grouping the indices wrap at 256; for example, 200 + 100 gives 44.
    if (!grouping) return (a + b) & 0xFF;
    // A size of 0 (or one that makes no sense) stands for one group of all entries.
    const int32_t g = groupSize <= 0 ? 256 : groupSize;
    const int32_t s = groupStart;
    // p is b's offset within its group, plus the start, and q is the start of a's group relative
    // to the start. For example, start 8, size 16, a = 35 and b = 30 give p = 6 + 8 = 14 and q =
    // 16, so the result is 30: entry 6 of the group of a that begins at 24.
    const int32_t p = std::max(b - s, 0) % g + s;
    const int32_t q = (a - s) - (a - s) % g;
    // The double modulo keeps the result in 0..255 even when q is negative.
    return ((p + q) % 256 + 256) % 256;
}

void TIndexAddEffectRenderer::applyEffect(TBaseBitmap& destBitmap, int32_t destX, int32_t destY,
                                          const TRectangle& areaInProject, int32_t frameIndex, bool,
                                          int32_t) {
    if (destX >= destBitmap.getWidth() || destY >= destBitmap.getHeight()) return;
    if (FLayer == nullptr || !FLayer->hasFrames() || FLayer->getLayerStack() == nullptr) return;
    const TProjectLayerStack& stack = *FLayer->getLayerStack();
    const auto layers =
        stack.getLayers(TFrameLayerSelection::flsVisible,
                        {TProjectLayer::TLayerType::ltMultiFrame, TProjectLayer::TLayerType::ltSingleFrame},
                        {TProjectLayerStack::TFilterOption::foIncludeLayersOfSelectedGroups});
    const auto own = std::find(layers.begin(), layers.end(), FLayer);
    // The partner is the layer after this one in the visible list; when this layer is not in the
    // list, the first layer is used.
    const auto partnerIt = own == layers.end() ? layers.begin() : own + 1;
    if (partnerIt == layers.end()) return;
    const TProjectLayer* partner = *partnerIt;
    if (!partner->hasFrames()) return;

    const TFramePlanes& ownPlanes = *FLayer->getFramePlanes();
    const TFramePlanes& partnerPlanes = *partner->getFramePlanes();
    const TFrame* ownColor = ownPlanes.getFrame(kColor, frameIndex);
    const TFrame* partnerColor = partnerPlanes.getFrame(kColor, frameIndex);
    if (ownColor == nullptr || partnerColor == nullptr) return;
    const TFrame* ownAlpha = ownPlanes.getFrame(kAlpha, frameIndex);
    const TFrame* partnerAlpha = partnerPlanes.getFrame(kAlpha, frameIndex);
    const bool withAlpha = ownAlpha != nullptr && partnerAlpha != nullptr;

    // Replacing the palette uses this layer's colours; otherwise the partner's colours are used.
    const TRGBTable8* palette = replacePalette ? ownColor->getRgbTablePtr() : partnerColor->getRgbTablePtr();
    // The loaded file palette replaces that table only when a load succeeded and left no error;
    // otherwise the frame's table stays.
    if (replacePalette && usePaletteFile && !paletteFileName.empty() && FPaletteValid && FError.empty())
        palette = &FPalette;

    TRectangle area = areaInProject;
    area.clip(ownPlanes.getSizeAsRectangle());
    area.clip(partnerPlanes.getSizeAsRectangle());
    // The destination position follows any clipping of the area.
    const int32_t offsetX = area.left - areaInProject.left;
    const int32_t offsetY = area.top - areaInProject.top;
    if (area.isEmpty()) return;
    std::vector<TPixelARGB> row(static_cast<size_t>(area.width));
    const int32_t ownTransparent = FLayer->getTransparentColor();
    const int32_t partnerTransparent = partner->getTransparentColor();
    for (int32_t r = 0; r < area.height; ++r) {
        const int32_t y = area.top + r;
        const int32_t dy = destY + offsetY + r;
        int32_t runX = destX + offsetX, count = area.width, skip = 0;
        if (!clipRun(destBitmap, runX, dy, count, skip)) continue;
        // The destination row is read first, so pixels skipped below keep their current colour,
        // while the others are overwritten with setPixels, not blended.
        destBitmap.getPixels(runX, dy, count, row.data() + skip);
        // Both frames are read at the same project position; the row stride of each comes from
        // that frame's own width.
        const size_t base = size_t(y) * size_t(ownColor->getWidth()) + size_t(area.left);
        const size_t partnerBase = size_t(y) * size_t(partnerColor->getWidth()) + size_t(area.left);
        for (int32_t i = skip; i < skip + count; ++i) {
            const uint8_t a = ownColor->Picture.getPointer()[base + i];
            const uint8_t b = partnerColor->Picture.getPointer()[partnerBase + i];
            uint8_t alpha = 255;
            if (withAlpha) {
                const uint8_t ownLevel = ownAlpha->Picture.getPointer()[base + i];
                const uint8_t partnerLevel = partnerAlpha->Picture.getPointer()[partnerBase + i];
                // A pixel whose alpha index is 0 in either layer keeps the destination colour.
                if (ownLevel == 0 || partnerLevel == 0) continue;
                alpha = (*ownAlpha->getRgbTablePtr())[partnerLevel].red;
            } else if (a == ownTransparent || b == partnerTransparent) {
                continue;
            }
            const TRGBTableEntry& e = (*palette)[calculateIndex(a, b)];
            row[i] = TPixelARGB::fromChannels(alpha, e.red, e.green, e.blue);
        }
        destBitmap.setPixels(runX, dy, count, row.data() + skip);
    }
}

// Drop shadow.

TDropShadowEffectRenderer::TDropShadowEffectRenderer(TProjectLayer* layer, TProject* project)
    : TLayerEffectRenderer(layer, project) {
    FRenderOnFlatten = true;
}

std::string TDropShadowEffectRenderer::getCaption() const {
    return getText("STRING_CONST.layers.effectRenderer.caption.dropShadowEffectRenderer");
}

void TDropShadowEffectRenderer::writeSerializedOptions(TEffectOptionList& optionList,
                                                       const std::string& baseKey) const {
    TLayerEffectRenderer::writeSerializedOptions(optionList, baseKey);
    optionList.putValue(baseKey + "displayOffset.x", std::to_string(displayOffset.x));
    optionList.putValue(baseKey + "displayOffset.y", std::to_string(displayOffset.y));
    optionList.putValue(baseKey + "opacity", std::to_string(opacity));
    // The colour is written as uppercase hexadecimal of its low 24 bits.
    char hex[16];
    std::snprintf(hex, sizeof(hex), "%04X", static_cast<unsigned>(color & 0xFFFFFFu));
    optionList.putValue(baseKey + "color", hex);
}

void TDropShadowEffectRenderer::readSerializedOptions(const TEffectOptionList& optionList,
                                                      const std::string& baseKey) {
    TLayerEffectRenderer::readSerializedOptions(optionList, baseKey);
    // Numbers beyond what the settings pane offers are brought to its ends.
    displayOffset.x = std::clamp(readInteger(optionList.getValue(baseKey + "displayOffset.x"), 0),
                                 -kMaxDisplayOffset, kMaxDisplayOffset);
    displayOffset.y = std::clamp(readInteger(optionList.getValue(baseKey + "displayOffset.y"), 0),
                                 -kMaxDisplayOffset, kMaxDisplayOffset);
    opacity = std::clamp(readInteger(optionList.getValue(baseKey + "opacity"), 100), 0, 100);
    // Every character shifts 4 bits in; characters that are not hexadecimal
    // digits add 0. The colour keeps its 24 bits.
    uint32_t value = 0;
    // For example, "FF8000" gives 0xFF8000; any digits beyond the sixth push the leading ones out,
    // and the mask keeps the last six.
    for (char c : optionList.getValue(baseKey + "color")) {
        uint32_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = uint32_t(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = uint32_t(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            digit = uint32_t(c - 'a' + 10);
        value = value << 4 | digit;
    }
    color = value & 0xFFFFFFu;
}

void TDropShadowEffectRenderer::assignSettings(const TLayerEffectRenderer* other) {
    TLayerEffectRenderer::assignSettings(other);
    if (const auto* shadow = dynamic_cast<const TDropShadowEffectRenderer*>(other)) {
        displayOffset = shadow->displayOffset;
        opacity = shadow->opacity;
        color = shadow->color;
    }
}

TRectangle TDropShadowEffectRenderer::getRequiredArea(const TRectangle& baseArea) const {
    TRectangle area = baseArea;
    // A shadow pixel at a position comes from the layer pixel one offset back, so the needed area
    // is the base area moved by the offset.
    area.move(displayOffset.x, displayOffset.y);
    return area;
}

void TDropShadowEffectRenderer::applyEffect(TBaseBitmap& destBitmap, int32_t destX, int32_t destY,
                                            const TRectangle& areaInProject, int32_t frameIndex, bool,
                                            int32_t) {
    if (destX >= destBitmap.getWidth() || destY >= destBitmap.getHeight()) return;
    if (FLayer == nullptr || !FLayer->hasFrames() || areaInProject.isEmpty()) return;
    const TFramePlanes& planes = *FLayer->getFramePlanes();
    const TFrameView view(planes, frameIndex, FLayer->getTransparentColor());
    if (view.get() == nullptr) return;
    const int32_t w = planes.getWidth();
    const int32_t h = planes.getHeight();
    // Opacity in percent is scaled to 0..255; for example, 50 gives 127.
    const int32_t o = opacity * 255 / 100;
    const uint32_t rgb = color & 0xFFFFFFu;
    std::vector<TPixelARGB> source(static_cast<size_t>(areaInProject.width));
    std::vector<TPixelARGB> output(static_cast<size_t>(areaInProject.width));
    for (int32_t r = 0; r < areaInProject.height; ++r) {
        // Row sy of the layer supplies destination row r; rows that fall outside the frame draw
        // nothing.
        const int64_t sy = int64_t(areaInProject.top) + r - displayOffset.y;
        if (sy < 0 || sy >= h) continue;
        const int64_t firstSx = int64_t(areaInProject.left) - displayOffset.x;
        if (firstSx >= w) continue;
        // Only the columns of the layer inside the frame are read; source[0] holds column
        // readFrom.
        const int64_t readFrom = std::max<int64_t>(firstSx, 0);
        const int64_t lastSx = firstSx + areaInProject.width - 1;
        const int64_t readTo = std::min<int64_t>(lastSx, w - 1);
        if (readTo >= readFrom)
            view.get()->getPixels(static_cast<int32_t>(readFrom), static_cast<int32_t>(sy),
                                  static_cast<int32_t>(readTo - readFrom + 1), source.data());
        for (int32_t i = 0; i < areaInProject.width; ++i) {
            const int64_t sx = firstSx + i;
            uint32_t value = 0;
            if (sx >= 0 && sx < w) {
                const uint32_t alpha = source[static_cast<size_t>(sx - readFrom)].alpha();
                // Each shadow pixel takes the layer pixel's alpha and the shadow's RGB; fully
                // transparent pixels stay 0.
                if (alpha != 0) value = alpha << 24 | rgb;
            }
            output[static_cast<size_t>(i)] = TPixelARGB(value);
        }
        int32_t runX = destX, count = areaInProject.width, skip = 0;
        // The row is clipped to the destination and blended with the scaled shadow opacity.
        if (clipRun(destBitmap, runX, destY + r, count, skip))
            destBitmap.combinePixels(runX, destY + r, count, output.data() + skip, o);
    }
}

std::unique_ptr<TLayerEffectRenderer> createLayerEffectRenderer(const std::string& identifier,
                                                                TProjectLayer* layer, TProject* project) {
    if (identifier == TExternalProjectEffectRenderer::kTypeIdentifier)
        return std::make_unique<TExternalProjectEffectRenderer>(layer, project);
    if (identifier == TStrokeEffectRenderer::kTypeIdentifier)
        return std::make_unique<TStrokeEffectRenderer>(layer, project);
    if (identifier == TIndexAddEffectRenderer::kTypeIdentifier)
        return std::make_unique<TIndexAddEffectRenderer>(layer, project);
    if (identifier == TDropShadowEffectRenderer::kTypeIdentifier)
        return std::make_unique<TDropShadowEffectRenderer>(layer, project);
    // An unknown identifier gives no renderer.
    return nullptr;
}

} // namespace qv
