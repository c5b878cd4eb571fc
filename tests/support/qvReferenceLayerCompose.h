#pragma once

// The layer renderer's composite written one pixel at a time, the way the
// renderer composed before its row loops: each layer's index looked up in
// its frame's table (or its alpha level taken from the alpha frame), then
// laid onto the result by the plain combine step at the layer's opacity,
// through the layer's blend mode. Effects are applied through the layers'
// own effect objects, below and above the pixels, as the renderer orders
// them. The reference the renderer's byte-for-byte tests compare with.

#include <cstdint>
#include <vector>

#include "canvas/laLayerEffectRenderer.h"
#include "core/apGlobalDefinitions.h"
#include "document/layers/laLayerEffectStack.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "pixeldata/apBaseBitmap.h"
#include "pixeldata/apBlendModes.h"
#include "pixeldata/apColorBlending.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"

namespace qvtest {

// The combine step for one pixel: overlay o laid onto base b at the opacity
// (1..255) through the blend mode (null for none).
inline uint32_t referenceCombinePixel(uint32_t b, uint32_t o, uint32_t opacity,
                                      const qv::TColorBlend* blend) {
    using qv::apGlobalDefinitions::alphaMultiply;
    using qv::apGlobalDefinitions::alphaUnion;
    uint32_t a = o >> 24;
    if (a == 0) return b;
    if (opacity < 255) a = alphaMultiply(uint8_t(a), uint8_t(opacity));
    const uint32_t baseAlpha = b >> 24;
    if (baseAlpha == 0) return a << 24 | (o & 0x00FFFFFFu);
    uint32_t c = o & 0x00FFFFFFu;
    if (blend != nullptr) {
        if (const uint8_t* table = blend->getChannelTable()) {
            auto channel = [&](int shift) {
                return uint32_t(table[((b >> shift) & 0xFFu) << 8 | ((o >> shift) & 0xFFu)]) << shift;
            };
            c = channel(16) | channel(8) | channel(0);
        } else {
            qv::TColorRGB blended(o & 0x00FFFFFFu);
            blend->getBlendValue(qv::TColorRGB(b & 0x00FFFFFFu), blended);
            c = blended.value & 0x00FFFFFFu;
        }
    }
    if (a == 255) return c | 0xFF000000u;
    // Each channel moved from the base toward c by a / 256 (wrapping as the
    // packed arithmetic wraps), alpha joined.
    const uint32_t rb =
        ((b & 0x00FF00FFu) + ((((c & 0x00FF00FFu) - (b & 0x00FF00FFu)) * a) >> 8)) & 0x00FF00FFu;
    const uint32_t g =
        ((b & 0x0000FF00u) + ((((c & 0x0000FF00u) - (b & 0x0000FF00u)) * a) >> 8)) & 0x0000FF00u;
    return uint32_t(alphaUnion(uint8_t(baseAlpha), uint8_t(a))) << 24 | rb | g;
}

// What the renderer composes for frame frameIndex of the visible layers of
// the stack over the area (clipped to the project), laid at (dx, dy) of
// out. Covers the background, blend modes, opacities with groups, alpha
// planes and effects; no onion skin, overlays or brush preview.
inline void referenceCompose(qv::TProjectLayerStack& stack, int32_t frameIndex, const qv::TRectangle& inArea,
                             qv::TBaseBitmap& out, int32_t dx, int32_t dy) {
    using qv::TFrameContainerType;
    qv::TRectangle area = inArea;
    area.clip(stack.getSizeAsRectangle());
    if (area.isEmpty()) return;
    uint32_t background = 0x00FFFFFFu;
    if (stack.backGroundMode == qv::TLayerBackgroundMode::lbmColor)
        background = 0xFF000000u | (stack.backgroundColor & 0xFFFFFFu);
    if (stack.backGroundMode == qv::TLayerBackgroundMode::lbmPaletteIndex) {
        const qv::TProjectLayer* active = stack.getActiveLayerWithFrames();
        background = 0xFF000000u;
        if (active != nullptr) {
            const auto& e =
                (*active->getFramePlanes()->getRootRGBTablePtr())[stack.backgroundColorIndex & 0xFF];
            background = qv::TPixelARGB::fromChannels(255, e.red, e.green, e.blue).value;
        }
    }
    out.fill(qv::TRectangle::fromValues(dx, dy, area.width, area.height), qv::TPixelARGB(background));

    const bool alphaEnabled = stack.getEnabledPlanes().contains(TFrameContainerType::fctAlpha);
    const qv::TPlaneTypeSet visible = stack.getVisiblePlanes();
    const bool effectsShown = visible == stack.getEnabledPlanes();
    for (int32_t i = stack.getCount() - 1; i >= 0; --i) {
        qv::TProjectLayer& layer = *stack.getLayer(i);
        if (!layer.isEffectivelyVisible()) continue;
        std::vector<qv::TLayerEffectRenderer*> effects;
        if (layer.supportsEffects() && effectsShown && layer.getEffectStack()->getEnableEffects() &&
            layer.getEffectStack()->isAnyEffectEnabled())
            effects = layer.getEffectStack()->getEnabledEffectRenderers();
        bool skipPixels = false;
        for (qv::TLayerEffectRenderer* effect : effects) {
            skipPixels = skipPixels || effect->isSkipLayerRendering();
            effect->prepareApplication(frameIndex, 0);
        }
        auto applyEffects = [&](bool topLevel) {
            for (auto it = effects.rbegin(); it != effects.rend(); ++it)
                if ((*it)->isTopLevel() == topLevel)
                    (*it)->applyEffect(out, dx, dy, area, frameIndex, true, 0);
        };
        const qv::TColorBlend* blend = qv::findLayerBlendMode(layer.getBlendModeId());
        out.setBlendMode(nullptr);
        applyEffects(false);
        out.setBlendMode(blend);
        const int32_t opacity = qv::TProjectLayer::opacityPercentTo255(layer.calculateEffectiveOpacity());
        const qv::TFrame* color =
            layer.hasFrames()
                ? layer.getFramePlanes()->getFrame(TFrameContainerType::fctIndexedColor, frameIndex)
                : nullptr;
        const qv::TFrame* alpha =
            layer.hasFrames() ? layer.getFramePlanes()->getFrame(TFrameContainerType::fctAlpha, frameIndex)
                              : nullptr;
        if (!skipPixels && color != nullptr && opacity > 0) {
            const bool withAlpha = alphaEnabled && visible.contains(TFrameContainerType::fctIndexedColor) &&
                                   visible.contains(TFrameContainerType::fctAlpha) && alpha != nullptr;
            const bool alphaOnly = alphaEnabled && !visible.contains(TFrameContainerType::fctIndexedColor) &&
                                   visible.contains(TFrameContainerType::fctAlpha) && alpha != nullptr;
            const int32_t transparent = alphaEnabled ? -1 : layer.getTransparentColor();
            for (int32_t y = 0; y < area.height; ++y)
                for (int32_t x = 0; x < area.width; ++x) {
                    const int32_t px = area.left + x, py = area.top + y;
                    uint32_t o;
                    if (withAlpha) {
                        const uint8_t level = (*alpha->getRgbTablePtr())[alpha->getPixel(px, py)].red;
                        const auto& e = (*color->getRgbTablePtr())[color->getPixel(px, py)];
                        o = level == 0 ? 0x00FFFFFFu
                                       : qv::TPixelARGB::fromChannels(level, e.red, e.green, e.blue).value;
                    } else {
                        const qv::TFrame& shown = alphaOnly ? *alpha : *color;
                        const uint8_t index = shown.getPixel(px, py);
                        const auto& e = (*shown.getRgbTablePtr())[index];
                        o = qv::TPixelARGB::fromChannels(index == transparent ? 0 : 255, e.red, e.green,
                                                         e.blue)
                                .value;
                    }
                    qv::TPixelARGB p;
                    out.getPixel(dx + x, dy + y, p);
                    out.setPixel(dx + x, dy + y,
                                 qv::TPixelARGB(referenceCombinePixel(p.value, o, uint32_t(opacity), blend)));
                }
        }
        applyEffects(true);
        out.setBlendMode(nullptr);
    }
}

} // namespace qvtest
