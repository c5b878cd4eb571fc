#pragma once

// A project built with several layers and frames for the palette engines'
// tests, with the application event queue, and snapshots of everything
// those engines may change: pixels and colour tables of every frame of every
// plane, and every layer's transparent index.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/history/hiOperationHistory.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFrameContainer.h"
#include "pixeldata/apFramePlanes.h"
#include "support/qvSettingsFolderTest.h"
#include "support/qvTestCanvasProject.h"

namespace qvtest {

struct TProjectBytes {
    std::vector<std::vector<uint8_t>> pixels;
    std::vector<qv::TRGBTable8> tables;
    std::vector<int32_t> transparent;
    friend bool operator==(const TProjectBytes&, const TProjectBytes&) = default;
};

class TPaletteProjectTest : public TSettingsFolderTest {
protected:
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        qv::createAppEventQueue();
        FProject = std::make_unique<qv::TProject>();
    }
    void TearDown() override {
        FProject.reset();
        qv::freeAppEventQueue();
        TSettingsFolderTest::TearDown();
    }

    qv::TProjectLayerStack& stack() { return FProject->getLayerStack(); }
    qv::TProjectLayer& layer(int32_t position) { return *stack().getLayer(position); }
    qv::TFrameContainer& colours(int32_t position) {
        return *layer(position).getFramePlanes()->getPlane(qv::TFrameContainerType::fctIndexedColor);
    }
    qv::TFrame& frame(int32_t position, int32_t index) { return *colours(position).getFrame(index); }

    // Every frame position of every layer with frames (an image layer's one
    // frame at each position), both planes, in stack order.
    template <class F> void forEachFrame(F visit) {
        for (const auto& l : stack().getLayers()) {
            if (!l->hasFrames()) continue;
            for (qv::TFrameContainerType plane : qv::kAllPlaneTypes) {
                qv::TFrameContainer* container = l->getFramePlanes()->getPlane(plane);
                if (container == nullptr) continue;
                for (int32_t i = 1; i <= container->getFrameCount(); ++i)
                    visit(*l, plane, *container->getFrame(i));
            }
        }
    }
    TProjectBytes snapshot() {
        TProjectBytes bytes;
        forEachFrame([&bytes](qv::TProjectLayer&, qv::TFrameContainerType, qv::TFrame& f) {
            const size_t count = size_t(f.getWidth()) * size_t(f.getHeight());
            bytes.pixels.emplace_back(f.Picture.getPointer(), f.Picture.getPointer() + count);
            bytes.tables.push_back(*f.getRgbTablePtr());
        });
        for (const auto& l : stack().getLayers())
            bytes.transparent.push_back(l->getTransparentColor());
        return bytes;
    }
    // What every pixel of the colour plane shows: its colour, or 1 << 24 for
    // a pixel of its layer's transparent index.
    std::vector<uint32_t> shownColours() {
        std::vector<uint32_t> shown;
        forEachFrame([&shown](qv::TProjectLayer& l, qv::TFrameContainerType plane, qv::TFrame& f) {
            if (plane != qv::TFrameContainerType::fctIndexedColor) return;
            const size_t count = size_t(f.getWidth()) * size_t(f.getHeight());
            for (size_t i = 0; i < count; ++i) {
                const uint8_t p = f.Picture.getPointer()[i];
                if (p == l.getTransparentColor()) {
                    shown.push_back(1u << 24);
                    continue;
                }
                const qv::TRGBTableEntry& e = (*f.getRgbTablePtr())[p];
                shown.push_back(uint32_t(e.red) << 16 | uint32_t(e.green) << 8 | e.blue);
            }
        });
        return shown;
    }
    bool undo() { return FProject->getOperationHistory().undo(nullptr); }
    bool redo() { return FProject->getOperationHistory().redo(nullptr); }

    std::unique_ptr<qv::TProject> FProject;
};

} // namespace qvtest
