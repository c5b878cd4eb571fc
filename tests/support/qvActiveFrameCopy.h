#pragma once

// Whether a project's active-frame copy, as the stroke recorder reads it
// (getPlaneBackupFrame), holds the active frame of the active layer: size,
// pixels and current colour table of the colour plane, and of the alpha
// plane while alpha is on. A group as the active layer takes no stroke and
// is not compared.

#include <cstdint>
#include <string>
#include <vector>

#include "core/apGlobalDefinitions.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "pixeldata/apFrame.h"

namespace qvtest {

// Empty when the copy equals the active frame, else what differs.
inline std::string activeFrameCopyDifferences(const qv::TProject& project) {
    const qv::TProjectLayer* layer = project.getLayerStack().getActiveLayer();
    if (layer == nullptr || !layer->hasFrames()) return {};
    std::string text;
    std::vector<qv::TFrameContainerType> planes{qv::TFrameContainerType::fctIndexedColor};
    if (project.isAlphaEnabled()) planes.push_back(qv::TFrameContainerType::fctAlpha);
    for (qv::TFrameContainerType plane : planes) {
        const std::string name = plane == qv::TFrameContainerType::fctAlpha ? "alpha" : "colour";
        const qv::TFrame* frame = project.getSelectedFramePlane(plane);
        const qv::TFrame* copy = project.getPlaneBackupFrame(plane);
        if (frame == nullptr) continue;
        if (copy == nullptr) {
            text += "no " + name + " copy; ";
            continue;
        }
        if (copy->getWidth() != frame->getWidth() || copy->getHeight() != frame->getHeight()) {
            text += name + " copy of " + std::to_string(copy->getWidth()) + "x" +
                    std::to_string(copy->getHeight()) + " for a frame of " +
                    std::to_string(frame->getWidth()) + "x" + std::to_string(frame->getHeight()) + "; ";
            continue;
        }
        int32_t wrong = 0;
        for (int32_t y = 0; y < frame->getHeight(); ++y)
            for (int32_t x = 0; x < frame->getWidth(); ++x)
                if (copy->getPixel(x, y) != frame->getPixel(x, y)) ++wrong;
        if (wrong != 0) text += std::to_string(wrong) + " " + name + " pixels differ; ";
        int32_t entries = 0;
        for (size_t i = 0; i < frame->getRgbTablePtr()->size(); ++i) {
            const qv::TRGBTableEntry& a = (*frame->getRgbTablePtr())[i];
            const qv::TRGBTableEntry& b = (*copy->getRgbTablePtr())[i];
            if (a.red != b.red || a.green != b.green || a.blue != b.blue) ++entries;
        }
        if (entries != 0) text += std::to_string(entries) + " " + name + " table entries differ; ";
    }
    return text;
}

} // namespace qvtest
