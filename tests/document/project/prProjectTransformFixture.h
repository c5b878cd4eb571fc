/*
 * Snapshots and builds projects for the size and transformation tests. takeShot walks every layer
 * with frames, every frame index and every plane, then the selection, the modification map, the
 * spare planes and the fixed background, and puts it all into one TProjectShot. The shot's
 * defaulted equality lets a test compare a whole project before and after an operation in one
 * assertion. The TProjectTransformTest fixture saves the global project-part factories and canvas
 * modification services in SetUp before registering the pattern draw part, and TearDown puts them
 * back. A test calls build, then optionally addProjectSizedParts, then takes shots around the
 * operation it checks.
 */
#pragma once

// A 30 x 20 project of three frames with an animation layer, a group and an
// image layer, colour and alpha planes of random pixels, the pattern draw
// processor installed, and a size-aware snapshot of every project-sized
// part: layers, modification map, pixel selection, spare frame and fixed
// background.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "core/apBooleanMap.h"
#include "document/history/hiFrameModificationProcessing.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/selection/apPixelSelection.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "support/qvSettingsFolderTest.h"
#include "document/project/apPatternDrawProcessor.h"

namespace qvtest {

using TBytes = std::vector<uint8_t>;

// Copies the frame row by row into one buffer of width times height bytes, with row y starting at
// y times width; a 30 x 20 frame gives 600 bytes, with row 2 at offset 60.
inline TBytes shotFramePixels(const qv::TFrame& frame) {
    TBytes bytes(size_t(frame.getWidth()) * size_t(frame.getHeight()));
    for (int32_t y = 0; y < frame.getHeight(); ++y)
        frame.getPixels(0, y, bytes.data() + size_t(y) * size_t(frame.getWidth()), frame.getWidth());
    return bytes;
}

// Reads the map into the same row-major layout as shotFramePixels, so mask bytes can be cut and
// compared with the same helpers as pixels.
inline TBytes mapBytes(const qv::TBooleanMap& map) {
    TBytes bytes(size_t(map.getWidth()) * size_t(map.getHeight()));
    for (int32_t y = 0; y < map.getHeight(); ++y)
        map.getAsBytes(0, y, map.getWidth(), bytes.data() + size_t(y) * size_t(map.getWidth()));
    // One byte per pixel, 0 or 1, wherever the pixel lies in its byte.
    for (uint8_t& value : bytes)
        value = value ? 1 : 0;
    return bytes;
}

// Everything of a project that its size and transformation operations change.
struct TProjectShot {
    int32_t width = 0;
    int32_t height = 0;
    int32_t frames = 0;
    // Per layer with frames, per frame, per plane: size, pixels and both tables.
    std::vector<qv::TPoint> frameSizes;
    // One entry per frame and plane, in the same order as frameSizes.
    std::vector<TBytes> pixels;
    // Two entries per frame and plane, the table and then its backup, so this holds twice as many
    // entries as pixels.
    std::vector<qv::TRGBTable8> tables;
    bool selectionActive = false;
    qv::TPoint selectionSize{0, 0};
    // Stays empty unless the selection is active and has a map, so an inactive selection compares
    // equal whatever its map holds.
    TBytes mask;
    qv::TPoint modificationMapSize{0, 0};
    // Left at -1, -1 when the project has no spare planes, so an absent spare frame never compares
    // equal to a present one.
    qv::TPoint spareSize{-1, -1};
    std::vector<TBytes> spare;
    // As with spareSize, -1, -1 means there are no fixed background planes.
    qv::TPoint backgroundSize{-1, -1};
    std::vector<TBytes> background;
    // Compares every field, vector contents included, so order, sizes and bytes must all match for
    // two shots to be equal.
    friend bool operator==(const TProjectShot&, const TProjectShot&) = default;
};

// Google Test finds this overload by argument-dependent lookup and uses it in failure messages; it
// prints only the size and the frame count, not the bytes.
inline void PrintTo(const TProjectShot& shot, std::ostream* os) {
    *os << shot.width << " x " << shot.height << ", " << shot.frames << " frames";
}

// Fills the vectors in a fixed order: layers in stack order, frames 1 to the frame count, and
// planes in kAllPlaneTypes order, so two shots of one project line up entry by entry.
inline TProjectShot takeShot(qv::TProject& project) {
    TProjectShot shot;
    shot.width = project.getWidth();
    shot.height = project.getHeight();
    shot.frames = project.getFrameCount();
    for (const auto& layer : project.getLayerStack().getLayers()) {
        if (!layer->hasFrames()) continue;
        qv::TFramePlanes& planes = *layer->getFramePlanes();
        for (int32_t index = 1; index <= planes.getFrameCount(); ++index)
            for (qv::TFrameContainerType plane : qv::kAllPlaneTypes)
                if (const qv::TFrame* frame = planes.getFrame(plane, index)) {
                    shot.frameSizes.push_back(qv::TPoint{frame->getWidth(), frame->getHeight()});
                    shot.pixels.push_back(shotFramePixels(*frame));
                    shot.tables.push_back(*frame->getRgbTablePtr());
                    shot.tables.push_back(*frame->getBackupRgbTablePtr());
                }
    }
    const qv::TPixelSelection& selection = project.getPixelSelection();
    shot.selectionActive = selection.getActive();
    shot.selectionSize = selection.getSize();
    if (selection.getActive() && selection.getMap()) shot.mask = mapBytes(*selection.getMap());
    shot.modificationMapSize =
        qv::TPoint{project.getModificationMap().getWidth(), project.getModificationMap().getHeight()};
    // Records the size of the planes and frame 1 of each plane present; a null planes pointer
    // leaves the -1 size and an empty list.
    auto planesShot = [](const qv::TFramePlanes* planes, qv::TPoint& size, std::vector<TBytes>& bytes) {
        if (!planes) return;
        size = qv::TPoint{planes->getWidth(), planes->getHeight()};
        for (qv::TFrameContainerType plane : qv::kAllPlaneTypes)
            if (const qv::TFrame* frame = planes->getFrame(plane, 1)) bytes.push_back(shotFramePixels(*frame));
    };
    planesShot(project.getSpareFramePlanes(), shot.spareSize, shot.spare);
    planesShot(project.getFixedBackground(), shot.backgroundSize, shot.background);
    return shot;
}

class TProjectTransformTest : public TSettingsFolderTest {
protected:
    static constexpr qv::TFrameContainerType kColour = qv::TFrameContainerType::fctIndexedColor;
    static constexpr qv::TFrameContainerType kAlpha = qv::TFrameContainerType::fctAlpha;
    static constexpr int32_t kWidth = 30;
    static constexpr int32_t kHeight = 20;
    static constexpr int32_t kFrames = 3;
    using TLayerType = qv::TProjectLayer::TLayerType;

    // The globals are saved before registerPatternDrawProjectPart changes them, so TearDown can
    // restore the state from before this test.
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        FSavedFactories = qv::getProjectPartFactories();
        FSavedServices = qv::getCanvasModificationServices();
        qv::registerPatternDrawProjectPart();
        qv::createAppEventQueue();
    }
    // Undoes SetUp's steps in reverse, dropping the project while the event queue still exists.
    void TearDown() override {
        FProject.reset();
        qv::freeAppEventQueue();
        qv::setProjectPartFactories(FSavedFactories);
        qv::setCanvasModificationServices(FSavedServices);
        TSettingsFolderTest::TearDown();
    }

    // Builds the project into FProject (or the given one) with random content.
    void build(qv::TProject& project, int32_t width = kWidth, int32_t height = kHeight,
               int32_t frames = kFrames) {
        // Layers are appended before setSize so that the new layers get planes of that size. Alpha
        // is switched on before the random fill so both planes get content. backupActiveFrameData
        // comes last so the backup frames match that content;
        // cropToTheWholePictureOrOutsideItDoesNothing relies on this. An ASSERT failure here
        // returns only from build, not from the calling test.
        qv::TProjectLayerStack& stack = project.getLayerStack();
        ASSERT_NE(stack.appendLayer(TLayerType::ltGroup), nullptr);
        ASSERT_NE(stack.appendLayer(TLayerType::ltSingleFrame), nullptr);
        ASSERT_TRUE(project.setSize(width, height, frames));
        ASSERT_TRUE(project.enableAlpha(true, 8));
        for (const auto& layer : stack.getLayers()) {
            if (!layer->hasFrames()) continue;
            qv::TFramePlanes& planes = *layer->getFramePlanes();
            for (int32_t index = 1; index <= planes.getFrameCount(); ++index)
                for (qv::TFrameContainerType plane : qv::kAllPlaneTypes)
                    randomFrame(*planes.getFrame(plane, index));
        }
        project.backupActiveFrameData();
    }
    // Replaces FProject with a new project and builds it at 30 x 20 with three frames.
    void build() {
        FProject = std::make_unique<qv::TProject>();
        build(*FProject);
    }
    // Draws each pixel from 0 to 255 out of FRandom, so the content repeats exactly for the same
    // seed.
    void randomFrame(qv::TFrame& frame) {
        for (int32_t y = 0; y < frame.getHeight(); ++y)
            for (int32_t x = 0; x < frame.getWidth(); ++x)
                frame.setPixel(x, y, uint8_t(randomInt(0, 255)));
    }
    // A random pixel selection, a spare frame and a fixed background, all with content.
    void addProjectSizedParts(qv::TProject& project) {
        qv::TPixelSelection& selection = project.getPixelSelection();
        selection.setActive(true);
        ASSERT_TRUE(selection.getActive());
        // About one pixel in three is selected, because randomInt(0, 2) returns 0 in one case of
        // three.
        for (int32_t y = 0; y < project.getHeight(); ++y)
            for (int32_t x = 0; x < project.getWidth(); ++x)
                if (randomInt(0, 2) == 0) selection.getMap()->setValue(x, y);
        // Taken after the map is filled, so the backup map holds the same selection.
        selection.backup();
        // getSpareFrame can return null for a plane, so only the spare planes that exist get
        // random content.
        ASSERT_TRUE(project.createSpareFrame());
        for (qv::TFrameContainerType plane : qv::kAllPlaneTypes)
            if (qv::TFrame* frame = project.getSpareFrame(plane)) randomFrame(*frame);
        ASSERT_TRUE(project.fixBackGround(true));
    }
    // Both bounds are inclusive, because std::uniform_int_distribution draws from the closed
    // range.
    int randomInt(int low, int high) { return std::uniform_int_distribution<int>(low, high)(FRandom); }

    std::unique_ptr<qv::TProject> FProject;
    // A fixed seed makes every run build the same content, and a test can reseed it to rebuild an
    // identical project.
    std::mt19937 FRandom{20261213};

private:
    qv::TProjectPartFactories FSavedFactories;
    qv::TCanvasModificationServices FSavedServices;
};

} // namespace qvtest
