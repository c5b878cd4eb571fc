/*
 * Builds brushes from project pixels and changes the colours of existing brushes. A
 * TBrushGrabContext takes from the project what a grab needs (layer stack, alpha settings,
 * transparent index, selection, stencil, selected time range), so getFromRectangleArea can copy a
 * rectangle over a run of frames into new brush planes. It reads from one layer or from several
 * layers merged frame by frame, and picks the transparent index by the pickup mode.
 * grabSelectedFramesAsBrush runs that grab over the whole stack for the selected range, reports a
 * failure as a notification, settles the transparent index and posts a redefinition event; the
 * project overloads only build the context and forward.
 */
#include "tools/framework/apBrushUtils.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <vector>

#include "appframe/apDlgNotification.h"
#include "appframe/apSharedGlobalUIValues.h"
#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "document/selection/apPixelSelection.h"
#include "document/selection/apStencil.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apBrushEvents.h"

namespace qv {

namespace {

using TLayerType = TProjectLayer::TLayerType;
using TFilterOption = TProjectLayerStack::TFilterOption;
constexpr TFrameContainerType kColor = TFrameContainerType::fctIndexedColor;
constexpr TFrameContainerType kAlpha = TFrameContainerType::fctAlpha;

// Falls back to index 0 when no shared UI values exist; used for the second-colour pickup mode and
// as a transparent index when a layer has none.
int32_t backgroundDrawingColor() {
    const TSharedGlobalUIValues* values = getSharedGlobalUIValues();
    return values != nullptr ? values->getBackgroundDrawingColor() : 0;
}

// Frame number f (any integer) brought into 1 .. count.
int32_t wrapFrame(int64_t f, int32_t count) {
    // A non-positive count gives frame 1. Otherwise, for example, f 0 with count 5: (0 - 1) % 5 is
    // -1, raised to 4, so the result is 5; f 7 gives 6 % 5 = 1, so 2.
    if (count <= 0) return 1;
    int64_t r = (f - 1) % count;
    if (r < 0) r += count;
    return int32_t(r + 1);
}

// Stacks the layers (listed top first) frame by frame into target, bottom
// layer first, each by its visible pixels: project frame first + k for
// target frame targetFirst + k. It stands in for the layer processing's
// merge, which will add blend modes and opacity.
void mergeLayersForBrush(const std::vector<TProjectLayer*>& layers, TFramePlanes& target, int32_t firstFrame,
                         int32_t lastFrame, int32_t targetFirstFrame) {
    // A mask the size of the target is cleared for each layer frame, so marks from the previous
    // frame do not carry over. A failed resize is thrown as bad_alloc, which the caller's try
    // block turns into a false result.
    TBooleanMap mask;
    if (!mask.resize(target.getWidth(), target.getHeight(), false)) throw std::bad_alloc();
    // Walking the list from its end paints the bottom layer first, so each upper layer's visible
    // pixels are combined over the layers below it.
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        TFramePlanes* planes = (*it)->getFramePlanes();
        if (planes == nullptr) continue;
        for (int32_t f = firstFrame; f <= lastFrame; ++f) {
            // Frames a layer does not have are skipped, and the target frame keeps what lower
            // layers or the clear put there.
            if (f < 1 || f > planes->getFrameCount()) continue;
            mask.clear();
            planes->maskTransparentPixels(f, mask, (*it)->getTransparentColor());
            planes->combine(f, mask, target, targetFirstFrame + f - firstFrame, 0, 0);
        }
    }
}

// The highest index that no listed frame uses, or -1.
int32_t findUnusedColorDownwards(const std::vector<const TFrame*>& frames) {
    // Each byte of every listed picture marks its index as used.
    std::array<bool, 256> used{};
    for (const TFrame* frame : frames) {
        const uint8_t* p = frame->Picture.getPointer();
        const size_t n = size_t(frame->getWidth()) * size_t(frame->getHeight());
        for (size_t i = 0; i < n; ++i)
            used[p[i]] = true;
    }
    // Scans from 255 downwards, so the highest free index wins; -1 comes only when all 256 indices
    // appear.
    for (int32_t i = 255; i >= 0; --i) {
        if (!used[size_t(i)]) return i;
    }
    return -1;
}

} // namespace

// The context keeps pointers into the project, so it is usable only while the project lives. A
// channel setting of zero or fewer alpha bits is read as 8.
TBrushGrabContext TBrushGrabContext::fromProject(TProject& project) {
    TBrushGrabContext context;
    context.layerStack = &project.getLayerStack();
    context.alphaEnabled = project.isAlphaEnabled();
    const int32_t alphaBits = project.getProjectSettings().getChannels().alphaBits;
    context.alphaBits = alphaBits > 0 ? alphaBits : 8;
    context.transparentColorIndex = project.getTransparentColorIndex();
    context.pixelSelection = &project.getPixelSelection();
    context.stencil = &project.getStencil();
    const TTimeLine& timeLine = project.getTimeLine();
    context.selectedRangeStart = timeLine.getSelectedRangeStart();
    context.selectedRangeEnd = timeLine.getSelectedRangeEnd();
    return context;
}

// An empty area returns true and leaves the brush untouched. A missing stack, an invalid brush
// size, fewer than one frame or no layer with frame planes return false. The frame count is capped
// at the brush maximum, the first frame is raised to 1, and alpha is dropped when the project has
// none.
bool TBrushUtils::getFromRectangleArea(TBitmapBrush& brush, const TBrushGrabContext& context,
                                       const TRectangle& area, int32_t firstProjectFrame, int32_t NumFrames,
                                       bool includeAlpha, const TBooleanMap* mask,
                                       TBrushPickupTransparencyMode transparencyMode,
                                       TFrameLayerSelection layerSelection) {
    if (area.isEmpty()) return true;
    TProjectLayerStack* stack = context.layerStack;
    if (stack == nullptr) return false;
    if (!TBitmapBrush::isValidBrushSize(area.width, area.height)) return false;
    if (NumFrames < 1) return false;
    NumFrames = std::min(NumFrames, TBitmapBrush::kMaxFrameCount);
    firstProjectFrame = std::max(firstProjectFrame, 1);
    if (!context.alphaEnabled) includeAlpha = false;

    const TLayerTypeSet frameLayers{TLayerType::ltMultiFrame, TLayerType::ltSingleFrame};
    std::vector<TProjectLayer*> layers;
    // With visible layers asked and more than one layer selected, only the selected layers that
    // are visible are used. Otherwise the asked selection is taken as is; members of selected
    // groups are included in both cases.
    if (layerSelection == TFrameLayerSelection::flsVisible && stack->getSelection().getNumSelected() > 1)
        layers = stack->getLayers(TFrameLayerSelection::flsSelected, frameLayers,
                                  {TFilterOption::foVisible, TFilterOption::foIncludeLayersOfSelectedGroups});
    else
        layers =
            stack->getLayers(layerSelection, frameLayers, {TFilterOption::foIncludeLayersOfSelectedGroups});
    // Layers without frame planes cannot give pixels, so they go before the first layer is chosen
    // for the palette and the transparent colour.
    std::erase_if(layers, [](const TProjectLayer* layer) { return layer->getFramePlanes() == nullptr; });
    if (layers.empty()) return false;
    TProjectLayer* firstLayer = layers.front();
    const int32_t layerTransparent = firstLayer->getTransparentColor();
    const TFrameContainerType mainPlane = stack->getMainEditPlane();

    try {
        // The root table of the first layer gives the brush's palette, or the default palette when
        // it has none.
        TPlaneTypeSet brushPlanes{kColor};
        if (includeAlpha) brushPlanes.include(kAlpha);
        const TRGBTable8* rootTable = firstLayer->getFramePlanes()->getRootRGBTablePtr();
        std::unique_ptr<TFramePlanes> planes = TBitmapBrush::createPlanes(
            area.width, area.height, NumFrames, brushPlanes, rootTable ? *rootTable : getDefaultPalette(), 0);
        if (!planes) return false;

        // The source: one layer's planes, or the layers merged frame by frame.
        TFramePlanes* source = firstLayer->getFramePlanes();
        int32_t sourceStart = firstProjectFrame;
        std::unique_ptr<TFramePlanes> merged;
        // The merged planes have the stack's size but only NumFrames frames, so merged frame k
        // holds brush frame k and the source then starts at 1.
        if (layers.size() > 1) {
            merged = std::make_unique<TFramePlanes>(false);
            if (!merged->setDimensions(stack->getEnabledPlanes(), stack->getWidth(), stack->getHeight(),
                                       NumFrames))
                return false;
            const int32_t frameCount = std::max(stack->getFrameCount(), 1);
            merged->clearFrames(layerTransparent >= 0 ? layerTransparent : 0);
            if (TFrameContainer* alpha = merged->getPlane(kAlpha)) {
                for (TFrame* frame : alpha->distinctFrames())
                    frame->setGrayPalette(context.alphaBits);
            }
            // Requested frames are merged in runs that stop at the project's last frame. Example:
            // 10 project frames, first frame 9, NumFrames 4: k 0 gives f 9 and run min(4, 2) = 2,
            // filling merged 1..2 from project 9..10; k 2 gives f wrapFrame(11, 10) = 1 and run 2,
            // filling merged 3..4 from project 1..2.
            for (int32_t k = 0; k < NumFrames;) {
                const int32_t f = wrapFrame(int64_t(firstProjectFrame) + k, frameCount);
                const int32_t run = std::min(NumFrames - k, frameCount - f + 1);
                for (int32_t i = 0; i < run; ++i) {
                    // Each merged frame takes its palettes from the first layer's matching frame,
                    // clamped to that layer's last frame.
                    if (const TFrame* table =
                            source->getFrame(kColor, std::min(f + i, source->getFrameCount())))
                        merged->getFrame(kColor, k + 1 + i)->setPalettes(*table);
                }
                mergeLayersForBrush(layers, *merged, f, f + run - 1, k + 1);
                k += run;
            }
            source = merged.get();
            sourceStart = 1;
        }
        const int32_t sourceCount = source->getFrameCount();
        if (sourceCount < 1) return false;
        // Maps brush frame k to a source frame, wrapping. Example: a single layer with 3 frames
        // and start 2 gives frames 2, 3, 1 for k 1, 2, 3.
        const auto sourceFrameOf = [&](int32_t k) {
            return wrapFrame(int64_t(sourceStart) + k - 1, sourceCount);
        };
        // The main edit plane is read when the source has it, otherwise the colour plane.
        const TFrameContainerType pickPlane = source->contains(mainPlane) ? mainPlane : kColor;

        // The transparent index by the mode; -1 while undecided.
        int32_t t = -1;
        switch (transparencyMode) {
        case TBrushPickupTransparencyMode::bptSecondColor:
            t = backgroundDrawingColor();
            break;
        case TBrushPickupTransparencyMode::bptLayer:
            // An alpha main plane makes 0 transparent; otherwise the layer's colour, which may be
            // -1.
            t = mainPlane == kAlpha ? 0 : layerTransparent;
            break;
        // The four corners of the first source frame must agree. On the alpha plane the expected
        // value is 0, not the top-left pixel. Example: corners 3, 3, 3, 7 leave t at -1.
        case TBrushPickupTransparencyMode::bptAuto: {
            const TFrame* first = source->getFrame(pickPlane, sourceFrameOf(1));
            const int32_t right = area.left + area.width - 1;
            const int32_t bottom = area.top + area.height - 1;
            t = pickPlane == kAlpha ? 0 : first->getPixel(area.left, area.top);
            if (first->getPixel(right, area.top) != t || first->getPixel(right, bottom) != t ||
                first->getPixel(area.left, bottom) != t)
                t = -1;
            break;
        }
        case TBrushPickupTransparencyMode::bptNoTransparency:
            t = -1;
            break;
        }

        // The caller's mask is copied and not modified; a failed copy returns false.
        std::unique_ptr<TBooleanMap> maskCopy;
        if (mask != nullptr) {
            maskCopy = mask->createCopy();
            if (!maskCopy) return false;
        }
        // The stencil narrows the mask only when there is a mask, the pixel selection is active,
        // the stencil is enabled and the preset autoUpdateStencilOnSwitch is set.
        const bool stencilApplies = maskCopy && context.pixelSelection != nullptr &&
                                    context.pixelSelection->getActive() && context.stencil != nullptr &&
                                    context.stencil->isEnabled(true) && appPresets.autoUpdateStencilOnSwitch;

        // With a mask the pixels left out must show an index that none of
        // the copied pixels has: the highest one no source frame uses.
        if (maskCopy && !includeAlpha && t == -1) {
            std::vector<const TFrame*> frames;
            // Frames 1 .. min(NumFrames, sourceCount) of sourceFrameOf already reach every source
            // frame the copy will read, since later k wrap back onto them.
            for (int32_t k = 1; k <= std::min(NumFrames, sourceCount); ++k)
                frames.push_back(source->getFrame(pickPlane, sourceFrameOf(k)));
            t = findUnusedColorDownwards(frames);
        }

        const int32_t width = area.width;
        // One row buffer serves both the colour and the alpha copy.
        std::vector<uint8_t> row(static_cast<size_t>(width)), maskRow(static_cast<size_t>(width));
        for (int32_t k = 1; k <= NumFrames; ++k) {
            const int32_t s = sourceFrameOf(k);
            const TFrame* sourceFrame = source->getFrame(pickPlane, s);
            TFrame* brushFrame = planes->getFrame(kColor, k);
            brushFrame->setPalettes(*sourceFrame);

            const TBooleanMap* frameMask = maskCopy.get();
            std::unique_ptr<TBooleanMap> stencilMask;
            // Each frame gets a fresh copy of the mask, narrowed by the stencil against colour
            // frame s, then ANDed with the mask so the stencil can only remove pixels.
            if (stencilApplies) {
                stencilMask = maskCopy->createCopy();
                if (!stencilMask) return false;
                context.stencil->applyToMask(*stencilMask, *source->getFrame(kColor, s));
                stencilMask->logicAnd(stencilMask->getSize(), *maskCopy);
                frameMask = stencilMask.get();
            }

            // Pixels the mask leaves out keep this fill: the chosen index, else the layer's
            // transparent colour, else 0.
            const int32_t fill = t >= 0 ? t : (layerTransparent >= 0 ? layerTransparent : 0);
            brushFrame->fill(uint8_t(fill));
            const TFrame* sourceAlpha = includeAlpha ? source->getFrame(kAlpha, s) : nullptr;
            TFrame* brushAlpha = includeAlpha ? planes->getFrame(kAlpha, k) : nullptr;
            // Alpha starts at 0 everywhere, so pixels the mask leaves out stay clear in the alpha
            // plane.
            if (brushAlpha != nullptr) {
                if (sourceAlpha != nullptr) brushAlpha->setPalettes(*sourceAlpha);
                brushAlpha->fill(0);
            }
            for (int32_t j = 0; j < area.height; ++j) {
                const uint8_t* bytes = nullptr;
                // The mask row is zeroed, then read at the area's position and passed with each
                // row; without a mask bytes stays null.
                if (frameMask != nullptr) {
                    std::fill(maskRow.begin(), maskRow.end(), 0);
                    frameMask->getAsBytes(area.left, area.top + j, width, maskRow.data());
                    bytes = maskRow.data();
                }
                sourceFrame->getPixels(area.left, area.top + j, row.data(), width);
                brushFrame->setPixels(0, j, row.data(), width, bytes);
                if (brushAlpha != nullptr && sourceAlpha != nullptr) {
                    sourceAlpha->getPixels(area.left, area.top + j, row.data(), width);
                    brushAlpha->setPixels(0, j, row.data(), width, bytes);
                }
            }
        }

        // Put the new picture in place, then settle the transparent index.
        if (!brush.replaceFramePlanes(std::move(planes))) return false;
        // The alpha bit depth comes from the context only when alpha was copied.
        if (includeAlpha) brush.FAlphaBitDepth = context.alphaBits;
        // An index still undecided or outside 0..255 is replaced by a colour the brush finds
        // unused in all its frames.
        if (t < 0 || t > 255) t = brush.findUnusedColorInAllFrames();
        brush.FTransparentColor = uint8_t(t);
        brush.FBrushtype = TBrushType::BtPicture;
        // Frame indices start at 1, so the brush is left on its first frame.
        brush.FCurrentFrameIndex = 1;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool TBrushUtils::getFromRectangleArea(TBitmapBrush& brush, TProject& project, const TRectangle& area,
                                       int32_t firstProjectFrame, int32_t NumFrames, bool includeAlpha,
                                       const TBooleanMap* mask, TBrushPickupTransparencyMode transparencyMode,
                                       TFrameLayerSelection layerSelection) {
    return getFromRectangleArea(brush, TBrushGrabContext::fromProject(project), area, firstProjectFrame,
                                NumFrames, includeAlpha, mask, transparencyMode, layerSelection);
}

TFrameLayerSelection TBrushUtils::getBrushPickupLayerSelection(const TBitmapBrush* /*brush*/,
                                                               const TProject* /*project*/) {
    // Both arguments are ignored; the result is the global pickup setting.
    return brushPickupLayerSelection;
}

uint8_t TBrushUtils::getColorToUseOnCutOutArea(bool projectHasAlpha,
                                               TBrushPickupTransparencyMode transparencyMode,
                                               const TProjectLayer& layer, uint8_t transparentColor) {
    // With project alpha, the layer's transparent colour wins when it lies in 0..255. Without
    // alpha, no-transparency mode gives the background drawing colour; every other case returns
    // the given colour.
    if (projectHasAlpha) {
        // A layer without a transparent colour leaves the given one.
        const int32_t layerTransparent = layer.getTransparentColor();
        return layerTransparent >= 0 && layerTransparent <= 255 ? uint8_t(layerTransparent)
                                                                : transparentColor;
    }
    if (transparencyMode == TBrushPickupTransparencyMode::bptNoTransparency)
        return uint8_t(backgroundDrawingColor());
    return transparentColor;
}

uint8_t TBrushUtils::getColorToUseOnCutOutArea(const TProject& project,
                                               TBrushPickupTransparencyMode transparencyMode,
                                               const TProjectLayer& layer, uint8_t transparentColor) {
    return getColorToUseOnCutOutArea(project.isAlphaEnabled(), transparencyMode, layer, transparentColor);
}

bool TBrushUtils::grabSelectedFramesAsBrush(TBitmapBrush& brush, const TBrushGrabContext& context) {
    TProjectLayerStack* stack = context.layerStack;
    bool done = false;
    if (stack != nullptr) {
        // The mask is the pixel selection's map only while the selection is active. The grab
        // covers the whole stack rectangle and the selected time range on the current layer, e.g.
        // range 3..7 asks for 5 frames.
        const TBooleanMap* mask = context.pixelSelection != nullptr && context.pixelSelection->getActive()
                                      ? context.pixelSelection->getMap()
                                      : nullptr;
        const bool includeAlpha = stack->getPlaneEditMode() == TPlaneEditMode::pemColorAndAlpha;
        done = getFromRectangleArea(brush, context, stack->getSizeAsRectangle(), context.selectedRangeStart,
                                    context.selectedRangeEnd - context.selectedRangeStart + 1, includeAlpha,
                                    mask, TBrushPickupTransparencyMode::bptLayer,
                                    TFrameLayerSelection::flsCurrent);
    }
    TAppEventQueue* queue = getAppEventQueue();
    // This covers both a missing stack and a failed grab: an error notification is shown and the
    // brush is not announced.
    if (!done) {
        if (queue != nullptr)
            queue->process(std::make_unique<TNotificationDisplayEvent>(TNotificationKind::nkError,
                                                                       getText("STRING_CONST.0016"), 20000));
        return false;
    }
    // The stack is non-null here, because success needs it.
    const TProjectLayer* active = stack->getActiveLayer();
    // An active layer without a transparent colour, or no active layer at all, makes the
    // background drawing colour the new transparent index; otherwise the project's index is used.
    const int32_t newTransparent = active == nullptr || active->getTransparentColor() == -1
                                       ? backgroundDrawingColor()
                                       : context.transparentColorIndex;
    if (newTransparent >= 0 && newTransparent <= 255 && newTransparent != brush.getTransparentColor()) {
        // The pixels left out by the grab show the old transparent index:
        // they move to the new one so that they stay transparent.
        if (!brush.isAlphaEnabled())
            brush.getFramePlanes().getPlane(kColor)->replace(brush.getTransparentColor(),
                                                             uint8_t(newTransparent));
        brush.setTransColor(uint8_t(newTransparent));
    }
    // Receivers learn of the new brush only after a successful grab.
    if (queue != nullptr) queue->process(std::make_unique<TBrushRedefinitionEvent>(&brush));
    return true;
}

bool TBrushUtils::grabSelectedFramesAsBrush(TBitmapBrush& brush, TProject& project) {
    return grabSelectedFramesAsBrush(brush, TBrushGrabContext::fromProject(project));
}

void TBrushUtils::shade(TProject& project, TBitmapBrush& brush, bool up) {
    TGradientCollection& gradients = project.getGradients();
    // A non-custom brush moves its colour to the selected gradient's cycled next or previous index
    // and keeps its transparent index. Nothing changes without a gradient or with an index outside
    // 0..255.
    if (!brush.isCustom()) {
        TGradient* gradient = gradients.getSelectedGradient();
        if (gradient == nullptr) return;
        const int32_t color =
            up ? gradient->getCycledNextPaletteIndex(false) : gradient->getCycledPreviousPaletteIndex(false);
        if (color < 0 || color > 255) return;
        brush.setColors(uint8_t(color), brush.getTransparentColor());
        return;
    }
    // One lookup per index: where each colour moves.
    TIntArray8 map;
    // Entries stay -1 for the transparent index and for colours no multi-shade gradient contains.
    map.fill(-1);
    for (int32_t index = 0; index < 256; ++index) {
        if (index == brush.getTransparentColor()) continue;
        if (const TGradient* gradient = gradients.findFirstMultiShadeGradientWithColor(index)) {
            const int32_t moved = gradient->getNeighbourPaletteIndex(index, up ? 1 : -1);
            if (moved >= 0 && moved <= 255) map[size_t(index)] = moved;
        }
    }
    // Only the colour plane is remapped; each distinct frame is visited once, so a frame shared by
    // several positions is mapped a single time.
    for (TFrame* frame : brush.getFramePlanes().getPlane(kColor)->distinctFrames())
        frame->applyMapping(map);
}

} // namespace qv
