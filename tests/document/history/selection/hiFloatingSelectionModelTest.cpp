// Random sequences of the floating-selection steps a user takes (lift by cut
// or copy, arrow moves, turns, Enter, Delete, Escape, paste, undo, redo) over
// two layers and three frames, each step checked byte for byte against a
// plain model of the layers and the floating pixels written from what the
// steps are meant to do.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "appframe/apDefaultShortCuts.h"
#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apMenuModel.h"
#include "core/apBooleanMap.h"
#include "document/history/hiUndoOperationFixture.h"
#include "document/history/pixels/hiCanvasOperations.h"
#include "document/history/selection/hiFloatingSelectionCreateOperation.h"
#include "document/history/selection/hiPasteToFloatingSelectionOperation.h"
#include "document/project/apTimeLine.h"
#include "document/selection/apFloatingPixelDefinition.h"
#include "document/selection/apFloatingSelectionUtils.h"
#include "document/selection/apFrameClipboard.h"
#include "document/history/hiProcessedOperationUiConnector.h"
#include "pixeldata/apItemSelection.h"

namespace {

using qv::TPoint;
using qv::TRectangle;
using qvtest::TBytes;

// The frames of one floating layer in the model.
struct TPlainFloatingLayer {
    // -1 until observe or the model sets it from the layer.
    int32_t transparent = -1;
    std::vector<TBytes> colour; // per floating frame
    std::vector<TBytes> alpha;  // per floating frame; empty without an alpha plane
    bool operator==(const TPlainFloatingLayer&) const = default;
};

// A default-constructed value means no floating selection: inactive, zero size, empty mask and no
// layers. observe returns exactly this for an inactive definition, and the model resets to
// TPlainFloat{}, so the two compare equal.
struct TPlainFloat {
    bool active = false;
    // Top-left of the float's area in picture pixels; after moves or turns it may lie partly or
    // wholly outside the picture.
    TPoint offset{};
    int32_t width = 0;
    int32_t height = 0;
    TBytes mask;                        // 0 or 1 per pixel, row by row
    std::vector<int32_t> projectFrames; // the project frame of each floating frame
    // Keyed by layer id, so comparing two floats does not depend on the order in which the pixel
    // data lists its layers.
    std::map<std::string, TPlainFloatingLayer> layers;
    bool operator==(const TPlainFloat&) const = default;
};

// Everything the steps change: every layer's colour and alpha bytes per
// frame, and the floating selection.
struct TPlainState {
    std::vector<std::vector<TBytes>> colour; // [layer][frame - 1]
    std::vector<std::vector<TBytes>> alpha;
    TPlainFloat floating;
    bool operator==(const TPlainState&) const = default;
};

// What the model keeps beside each state of its history.
struct TPlainStep {
    // The project state expected at this step's history position.
    TPlainState state;
    // The floating selection came from a paste; else from a lift.
    bool pasted = false;
    // The history position of the step that made the floating selection.
    int32_t maker = 0;
};

// Lists each part in which the two states differ, to explain a failed equality. It indexes b with
// a's layer and frame counts, so both must come from the same project. Floating layers are walked
// from a's side; one only in b shows up through the count line.
std::string describe(const TPlainState& a, const TPlainState& b) {
    std::string text;
    for (size_t l = 0; l < a.colour.size(); ++l)
        for (size_t f = 0; f < a.colour[l].size(); ++f) {
            if (a.colour[l][f] != b.colour[l][f])
                text += "colour of layer " + std::to_string(l) + " frame " + std::to_string(f + 1) + "; ";
            if (a.alpha[l][f] != b.alpha[l][f])
                text += "alpha of layer " + std::to_string(l) + " frame " + std::to_string(f + 1) + "; ";
        }
    const TPlainFloat& x = a.floating;
    const TPlainFloat& y = b.floating;
    if (x.active != y.active) text += "floating active; ";
    if (x.offset != y.offset) text += "floating offset; ";
    if (x.width != y.width || x.height != y.height) text += "floating size; ";
    if (x.mask != y.mask) text += "floating mask; ";
    if (x.projectFrames != y.projectFrames) text += "floating frame mapping; ";
    if (x.layers.size() != y.layers.size()) text += "floating layer count; ";
    for (const auto& [id, layer] : x.layers) {
        auto other = y.layers.find(id);
        if (other == y.layers.end()) {
            text += "floating layer " + id + " missing; ";
            continue;
        }
        if (layer.transparent != other->second.transparent) text += "floating transparent colour; ";
        if (layer.colour != other->second.colour) text += "floating colours; ";
        if (layer.alpha != other->second.alpha) text += "floating alpha; ";
    }
    return text;
}

class TFloatingSelectionModelTest : public qvtest::TUndoOperationTest {
protected:
    // The project part factories are saved and the floating-selection part is registered before
    // the base SetUp runs, so it is in place during that SetUp. TearDown restores the saved
    // factories after the base teardown. Shortcuts are loaded from the default main menu so that
    // press can find keys by name. Every layer is selected because the model lifts every layer.
    void SetUp() override {
        FSaved = qv::getProjectPartFactories();
        qv::registerFloatingSelectionProjectPart();
        TUndoOperationTest::SetUp();
        qv::createShortcutSets();
        FMenu = qv::createDefaultMainMenu();
        qv::defaultShortcuts().loadFromMenu(*FMenu);
        qv::activeShortcuts().assign(qv::defaultShortcuts());
        for (qv::TProjectLayer* each : layers())
            each->setIsSelected(true);
    }
    // Undoes SetUp in reverse: shortcut sets first, then the base fixture, then the saved
    // factories.
    void TearDown() override {
        qv::freeShortcutSets();
        TUndoOperationTest::TearDown();
        qv::setProjectPartFactories(FSaved);
    }

    qv::TFloatingPixelDefinition& floating() { return *FProject->getFloatingPixelDefinition(); }
    // Row-major index into the kWidth by kHeight picture.
    int32_t pixelIndex(int32_t x, int32_t y) const { return y * kWidth + x; }

    // The project as it is, in the model's terms.
    TPlainState observe() {
        // Frames 1 to kFrames of each layer, in layers() order, so that model index [l][f - 1]
        // matches layer l and frame f.
        TPlainState state;
        for (qv::TProjectLayer* each : layers()) {
            state.colour.emplace_back();
            state.alpha.emplace_back();
            for (int32_t f = 1; f <= kFrames; ++f) {
                state.colour.back().push_back(framePixels(*frame(each, kColour, f)));
                state.alpha.back().push_back(framePixels(*frame(each, kAlpha, f)));
            }
        }
        const qv::TFloatingPixelDefinition& definition = floating();
        TPlainFloat& plain = state.floating;
        plain.active = definition.isActive();
        // An inactive definition leaves floating at its default, equal to TPlainFloat{}.
        if (!plain.active) return state;
        plain.offset = definition.getOffset();
        plain.width = definition.getSize().x;
        plain.height = definition.getSize().y;
        plain.mask.resize(size_t(plain.width) * size_t(plain.height));
        for (int32_t y = 0; y < plain.height; ++y)
            definition.getSelectionMap()->getAsBytes(0, y, plain.width,
                                                     plain.mask.data() + size_t(y) * size_t(plain.width));
        // The bytes hold each pixel's bit; the model holds 0 or 1.
        for (uint8_t& bit : plain.mask)
            bit = bit != 0;
        const qv::TFloatingPixelData& data = *definition.getPixelData();
        // projectFrames[i - 1] is the project frame of floating frame i.
        for (int32_t i = 1; i <= data.getFrameCount(); ++i)
            plain.projectFrames.push_back(data.getProjectFrameIndex(i));
        for (const auto& layer : data.getLayers()) {
            TPlainFloatingLayer& target = plain.layers[layer->getLayerId()];
            target.transparent = layer->getFrameProvider()->getTransparentColorIndex();
            qv::TFramePlanes* planes = layer->getFrameProvider()->getSourceFramePlanes();
            for (int32_t i = 1; i <= planes->getFrameCount(); ++i) {
                target.colour.push_back(framePixels(*planes->getFrame(kColour, i)));
                // Alpha frames are added only where the planes have an alpha plane. A pasted
                // float, built from colour alone, keeps an empty alpha list, as the model's paste
                // does.
                if (const qv::TFrame* alpha = planes->getFrame(kAlpha, i))
                    target.alpha.push_back(framePixels(*alpha));
            }
        }
        return state;
    }

    // ---- the model ------------------------------------------------------

    int32_t layerPosition(const std::string& id) {
        // Returns -1 for an id no layer has; modelPlace then skips that floating layer.
        const std::vector<qv::TProjectLayer*> all = layers();
        for (size_t l = 0; l < all.size(); ++l)
            if (all[l]->getId() == id) return int32_t(l);
        return -1;
    }

    // Lifts the mask's pixels of every layer in the frames into a new float.
    void modelLift(TPlainState& state, const TBytes& selection, const std::vector<int32_t>& frames,
                   bool cut) {
        // Bounding box of the selected pixels. It starts inverted, but chooseLiftSource guarantees
        // at least one pixel. Example: selected pixels at (2, 1) and (4, 3) give offset (2, 1),
        // width 3 and height 3.
        int32_t left = kWidth, top = kHeight, right = -1, bottom = -1;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                if (selection[size_t(pixelIndex(x, y))]) {
                    left = std::min(left, x);
                    top = std::min(top, y);
                    right = std::max(right, x);
                    bottom = std::max(bottom, y);
                }
        TPlainFloat lifted;
        lifted.active = true;
        lifted.offset = TPoint{left, top};
        lifted.width = right - left + 1;
        lifted.height = bottom - top + 1;
        // The mask is the selection cropped to the box, row by row.
        for (int32_t y = top; y <= bottom; ++y)
            for (int32_t x = left; x <= right; ++x)
                lifted.mask.push_back(selection[size_t(pixelIndex(x, y))]);
        lifted.projectFrames = frames;
        const std::vector<qv::TProjectLayer*> all = layers();
        for (size_t l = 0; l < all.size(); ++l) {
            TPlainFloatingLayer& target = lifted.layers[all[l]->getId()];
            const int32_t transparent = all[l]->getTransparentColor();
            target.transparent = transparent;
            // One floating frame per lifted frame, in order. Masked pixels take the layer's bytes;
            // unmasked ones get the layer's transparent colour and alpha 0.
            for (int32_t f : frames) {
                TBytes colour, alpha;
                size_t k = 0;
                for (int32_t y = top; y <= bottom; ++y)
                    for (int32_t x = left; x <= right; ++x, ++k) {
                        const size_t at = size_t(pixelIndex(x, y));
                        colour.push_back(lifted.mask[k] ? state.colour[l][size_t(f - 1)][at]
                                                        : uint8_t(transparent));
                        alpha.push_back(lifted.mask[k] ? state.alpha[l][size_t(f - 1)][at] : 0);
                    }
                target.colour.push_back(colour);
                target.alpha.push_back(alpha);
                // A copy leaves the layers alone. A cut then clears the selected pixels of this
                // frame to the transparent colour and alpha 0, after they have been read.
                if (!cut) continue;
                for (int32_t y = top; y <= bottom; ++y)
                    for (int32_t x = left; x <= right; ++x)
                        if (selection[size_t(pixelIndex(x, y))]) {
                            state.colour[l][size_t(f - 1)][size_t(pixelIndex(x, y))] = uint8_t(transparent);
                            state.alpha[l][size_t(f - 1)][size_t(pixelIndex(x, y))] = 0;
                        }
            }
        }
        // Replaces the float; a lift is only drawn when none is active.
        state.floating = lifted;
    }

    // Writes the float into its layers: on each project frame the first
    // floating frame that lies there (the one shown), its opaque masked
    // pixels within the picture.
    void modelPlace(TPlainState& state) {
        const TPlainFloat& plain = state.floating;
        for (const auto& [id, layer] : plain.layers) {
            const int32_t l = layerPosition(id);
            if (l < 0) continue;
            for (int32_t p = 1; p <= kFrames; ++p) {
                size_t i = 0;
                // Picks the first floating frame mapped to project frame p; a project frame with
                // none stays unchanged. Example: projectFrames {2, 2, 3} puts floating frame 0 on
                // project frame 2 and floating frame 2 on frame 3.
                while (i < plain.projectFrames.size() && plain.projectFrames[i] != p)
                    ++i;
                if (i == plain.projectFrames.size()) continue;
                for (int32_t y = 0; y < plain.height; ++y)
                    for (int32_t x = 0; x < plain.width; ++x) {
                        const size_t k = size_t(y * plain.width + x);
                        const int32_t px = plain.offset.x + x;
                        const int32_t py = plain.offset.y + y;
                        // Unmasked pixels, and pixels moved outside the picture, are skipped.
                        if (!plain.mask[k] || px < 0 || py < 0 || px >= kWidth || py >= kHeight) continue;
                        // Without alpha frames a pixel is opaque when its colour differs from the
                        // layer's transparent index; with them, when its alpha is non-zero. An
                        // opaque pixel writes its colour and its alpha, or 255 when the float has
                        // none. startSequence keeps alpha at 0 or 255, so this copying matches
                        // placing.
                        const bool opaque = layer.alpha.empty() ? layer.colour[i][k] != layer.transparent
                                                                : layer.alpha[i][k] != 0;
                        if (!opaque) continue;
                        state.colour[size_t(l)][size_t(p - 1)][size_t(pixelIndex(px, py))] =
                            layer.colour[i][k];
                        state.alpha[size_t(l)][size_t(p - 1)][size_t(pixelIndex(px, py))] =
                            layer.alpha.empty() ? 255 : layer.alpha[i][k];
                    }
            }
        }
        // Placing ends the float; plain refers to state.floating, so the reset comes after the
        // loop.
        state.floating = TPlainFloat{};
    }

    // Turns the float about the centre of its area; new(x', y') from the
    // old pixels of a quarter turn to the left, a half turn or a quarter
    // turn to the right.
    static void modelTurn(TPlainFloat& plain, qv::TRotationMode mode) {
        // A quarter turn swaps width and height.
        const int32_t w = plain.width, h = plain.height;
        const bool quarter = mode != qv::TRotationMode::rm180;
        const int32_t nw = quarter ? h : w, nh = quarter ? w : h;
        auto turn = [&](const TBytes& source) {
            TBytes result(source.size());
            for (int32_t y = 0; y < nh; ++y)
                for (int32_t x = 0; x < nw; ++x) {
                    int32_t ox = 0, oy = 0;
                    // Example for rm90 with w 3 and h 2: the new area is 2 wide and 3 high, and
                    // new (0, 0) takes old (2, 0), the old top-right pixel.
                    switch (mode) {
                    case qv::TRotationMode::rm90:
                        ox = w - 1 - y;
                        oy = x;
                        break;
                    case qv::TRotationMode::rm180:
                        ox = w - 1 - x;
                        oy = h - 1 - y;
                        break;
                    case qv::TRotationMode::rm270:
                        ox = y;
                        oy = h - 1 - x;
                        break;
                    }
                    // Source rows are the old width w long.
                    result[size_t(y * nw + x)] = source[size_t(oy * w + ox)];
                }
            return result;
        };
        plain.mask = turn(plain.mask);
        for (auto& [id, layer] : plain.layers) {
            for (TBytes& frameBytes : layer.colour)
                frameBytes = turn(frameBytes);
            for (TBytes& frameBytes : layer.alpha)
                frameBytes = turn(frameBytes);
        }
        // The centre is taken with integer halves of the old size, and the new offset keeps it.
        // Example: a 3 by 2 float at (10, 10) has centre (11, 11); turned to 2 by 3, its offset is
        // (10, 10). A 4 by 1 float at (0, 0) turned to 1 by 4 lands at (2, -2).
        const TPoint centre{plain.offset.x + w / 2, plain.offset.y + h / 2};
        plain.width = nw;
        plain.height = nh;
        plain.offset = TPoint{centre.x - nw / 2, centre.y - nh / 2};
    }

    // ---- the steps ------------------------------------------------------

    // Presses the key of the named shortcut.
    bool press(const char* name) {
        // A shortcut of 0 means the name has no key, which is reported as a failure. The low 8
        // bits are passed as the key, and the shift and ctrl bits become the shift state. Returns
        // what processKeyToggle returns.
        const qv::TShortCut shortCut = qv::activeShortcuts().findByName(name).shortCut;
        EXPECT_NE(shortCut, 0) << name;
        qv::TShiftState shift;
        if (shortCut & qv::scShift) shift.include(qv::TShiftStateItem::ssShift);
        if (shortCut & qv::scCtrl) shift.include(qv::TShiftStateItem::ssCtrl);
        return qv::TFloatingSelectionUtils::processKeyToggle(FProject.get(), nullptr,
                                                             uint16_t(shortCut & 0xFF), shift, true);
    }

    // Fresh pixels (alpha fully on or off, so that placing copies), other
    // transparent colours, an empty history and no float.
    void startSequence() {
        if (floating().isActive()) qv::TFloatingSelectionUtils::remove(*FProject, false);
        history()->clear();
        for (qv::TProjectLayer* each : layers()) {
            // Each sequence gives every layer a new transparent index from 0 to 255.
            each->setTransparentColor(randomInt(0, 255));
            for (int32_t f = 1; f <= kFrames; ++f) {
                randomPixels(*frame(each, kColour, f), whole());
                qv::TFrame& alpha = *frame(each, kAlpha, f);
                for (int32_t y = 0; y < kHeight; ++y)
                    for (int32_t x = 0; x < kWidth; ++x)
                        alpha.setPixel(x, y, randomInt(0, 2) == 0 ? 0 : 255);
            }
        }
        FProject->setActiveFrameIndex(randomInt(1, kFrames));
        FProject->backupActiveFrameData();
    }

    // A random selection with at least one pixel, and random selected frames.
    void chooseLiftSource(TBytes& selection, std::vector<int32_t>& frames) {
        // The mask is redrawn until it is non-empty. The bytes are then copied into the model as 0
        // or 1, as observe does.
        qv::TPixelSelection& pixelSelection = FProject->getPixelSelection();
        pixelSelection.setActive(true);
        qv::TBooleanMap& map = *pixelSelection.getMap();
        do
            randomMask(map);
        while (map.isEmpty());
        pixelSelection.backup();
        selection.assign(size_t(kWidth) * size_t(kHeight), 0);
        for (int32_t y = 0; y < kHeight; ++y)
            map.getAsBytes(0, y, kWidth, selection.data() + size_t(y) * size_t(kWidth));
        for (uint8_t& bit : selection)
            bit = bit != 0;
        qv::TItemSelection& frameSelection = FProject->getTimeLine().getSelection();
        frameSelection.clear();
        frames.clear();
        // Each frame is selected with even odds. With none selected, the active frame is focused
        // and used alone, so frames is never empty and always ascending.
        for (int32_t f = 1; f <= kFrames; ++f)
            if (randomInt(0, 1) == 1) {
                frameSelection.select(f, true);
                frames.push_back(f);
            }
        if (frames.empty()) {
            frameSelection.setFocused(FProject->getActiveFrameIndex());
            frames.push_back(FProject->getActiveFrameIndex());
        }
    }

    // Clipboard content of 1 to 5 frames lying wholly inside the picture;
    // index 0 is its transparent colour, the others avoid the target
    // layer's transparent index (what becomes of such pixels is tested on
    // its own).
    std::unique_ptr<qv::TFloatingPixelDefinition> pasteContent(int32_t avoid, int32_t frameCount) {
        // 1 to 9 pixels wide and 1 to 6 high; the offset range below keeps the content inside the
        // picture.
        const int32_t width = randomInt(1, 9);
        const int32_t height = randomInt(1, 6);
        qv::TFramePlanes planes(false);
        EXPECT_TRUE(planes.setDimensions(qv::TPlaneTypeSet{kColour}, width, height, frameCount));
        for (int32_t i = 1; i <= frameCount; ++i)
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x) {
                    // About a quarter of the pixels stay 0, the content's transparent index given
                    // to setup below. The rest are 1 to 255 other than avoid; when avoid is -1 or
                    // 0, nothing is excluded.
                    int32_t value = 0;
                    if (randomInt(0, 3) != 0) do
                            value = randomInt(1, 255);
                        while (value == avoid);
                    planes.getFrame(kColour, i)->setPixel(x, y, uint8_t(value));
                }
        auto content = std::make_unique<qv::TFloatingPixelDefinition>(FProject->getUid());
        EXPECT_TRUE(content->setup(planes, 0));
        content->setOffset(TPoint{randomInt(0, kWidth - width), randomInt(0, kHeight - height)});
        return content;
    }

    qv::TProjectPartFactories FSaved;
    std::unique_ptr<qv::TMenu> FMenu;
};

TEST_F(TFloatingSelectionModelTest, randomStepsMatchThePlainModelAfterEveryStep) {
    // Names and steps pair by index; up is negative y.
    const char* const moves[] = {"shortCutMoveObjectRight",     "shortCutMoveObjectLeft",
                                 "shortCutMoveObjectUp",        "shortCutMoveObjectDown",
                                 "shortCutMoveObjectRight10px", "shortCutMoveObjectLeft10px",
                                 "shortCutMoveObjectUp10px",    "shortCutMoveObjectDown10px"};
    const TPoint moveSteps[] = {{1, 0}, {-1, 0}, {0, -1}, {0, 1}, {10, 0}, {-10, 0}, {0, -10}, {0, 10}};
    for (int sequence = 0; sequence < 40; ++sequence) {
        startSequence();
        // steps[k] is the model at history position k, and position follows the history's
        // position.
        std::vector<TPlainStep> steps{TPlainStep{observe(), false, 0}};
        int32_t position = 0;
        ASSERT_EQ(steps[0].state.colour.size(), 2u);
        ASSERT_EQ(steps[0].state.colour[0].size(), size_t(kFrames));
        // A new step of the model: the redo tail goes.
        auto record = [&](TPlainStep step) {
            steps.resize(size_t(position) + 1);
            steps.push_back(std::move(step));
            ++position;
        };
        std::string trail;
        for (int n = 0; n < 60; ++n) {
            // A copy, since record and the escape branch resize steps.
            const TPlainStep current = steps[size_t(position)];
            const bool active = current.state.floating.active;
            ASSERT_EQ(floating().isActive(), active);
            // A step that can be taken now: lift without a float; move,
            // turn, Enter, Delete and Escape with one; paste, undo, redo,
            // or a change of the active frame any time.
            int kind = 0;
            for (;;) {
                kind = randomInt(0, 9);
                if (kind == 0   ? !active
                    : kind <= 5 ? active
                    : kind == 7 ? position > 0
                    : kind == 8 ? position + 1 < int32_t(steps.size())
                                : true)
                    break;
            }
            if (kind == 0 && !active) {
                const bool cut = randomInt(0, 1) == 1;
                trail += cut ? "cut " : "copy ";
                TBytes selection;
                std::vector<int32_t> frames;
                chooseLiftSource(selection, frames);
                // The lift operation is appended by the test. maker is position + 1, the history
                // position of that new step.
                auto lift = qv::TFloatingSelectionUtils::createFromSelection(*FProject, cut, true);
                ASSERT_NE(lift, nullptr);
                history()->append(std::move(lift));
                TPlainStep next{current.state, false, position + 1};
                modelLift(next.state, selection, frames, cut);
                record(next);
            } else if (kind == 1 && active) {
                const int m = randomInt(0, 7);
                trail += "move ";
                ASSERT_TRUE(press(moves[m]));
                // A move is its own history step; the model only shifts the offset.
                TPlainStep next = current;
                next.state.floating.offset.x += moveSteps[m].x;
                next.state.floating.offset.y += moveSteps[m].y;
                record(next);
            } else if (kind == 2 && active) {
                const auto mode = qv::TRotationMode(randomInt(0, 2));
                trail += "turn ";
                auto turn = qv::TFrameRotateOperation::execute(*FProject, mode);
                ASSERT_NE(turn, nullptr);
                history()->append(std::move(turn));
                TPlainStep next = current;
                modelTurn(next.state.floating, mode);
                record(next);
            } else if (kind == 3 && active) {
                trail += "enter ";
                ASSERT_TRUE(press("shortCutFinishOperation"));
                TPlainStep next = current;
                modelPlace(next.state);
                record(next);
            } else if (kind == 4 && active) {
                trail += "delete ";
                ASSERT_TRUE(press("shortCutRemoveFloatingObject"));
                TPlainStep next = current;
                next.state.floating = TPlainFloat{};
                record(next);
            } else if (kind == 5 && active) {
                trail += "escape ";
                ASSERT_TRUE(press("shortCutCancelOperation"));
                // Escape on a pasted float drops it as a new step. On a lifted float the history
                // returns to before the lift and drops it and everything after. Example: a lift
                // made at position 3 followed by two moves, at position 5, goes back to position 2
                // with three steps left.
                if (current.pasted) {
                    TPlainStep next = current;
                    next.state.floating = TPlainFloat{};
                    record(next);
                } else {
                    // Back to before the lift, with nothing left to redo.
                    ASSERT_GE(current.maker, 1);
                    position = current.maker - 1;
                    steps.resize(size_t(position) + 1);
                }
            } else if (kind == 9) {
                // An active-frame change alone records nothing, so the checks are skipped; it
                // still uses one of the 60 iterations.
                FProject->setActiveFrameIndex(randomInt(1, kFrames));
                continue;
            } else if (kind == 6) {
                FProject->setActiveFrameIndex(randomInt(1, kFrames));
                // The paste goes onto the active layer with frames, starting at a newly drawn
                // active frame.
                const qv::TProjectLayer* target = FProject->getLayerStack().getActiveLayerWithFrames();
                ASSERT_NE(target, nullptr);
                const int32_t transparent = target->getTransparentColor();
                const int32_t frameCount = randomInt(1, 5);
                trail += "paste" + std::to_string(frameCount) + " ";
                std::unique_ptr<qv::TFloatingPixelDefinition> content = pasteContent(transparent, frameCount);
                const TPoint offset = content->getOffset();
                qv::TFrameClipboard clipboard;
                ASSERT_TRUE(clipboard.setData(*content));
                auto paste = qv::TPasteToFloatingSelectionOperation::execute(FProject.get(), clipboard,
                                                                             whole(), false);
                ASSERT_NE(paste, nullptr);
                history()->append(std::move(paste));
                // An open combined operation is closed so that the paste counts as the one new
                // step the model records.
                if (history()->isCombinedOperationOpen()) history()->closeCombinedOperation();

                TPlainStep next = current;
                // Pasting while a float is active places the old float into the layers first.
                if (active) modelPlace(next.state);
                next.pasted = true;
                next.maker = position + 1;
                TPlainFloat& plain = next.state.floating;
                plain.active = true;
                plain.offset = offset;
                plain.width = content->getSize().x;
                plain.height = content->getSize().y;
                plain.mask.assign(size_t(plain.width) * size_t(plain.height), 1);
                const int32_t start = FProject->getActiveFrameIndex();
                TPlainFloatingLayer& layer = plain.layers[target->getId()];
                // Transparent pixels take the layer's transparent index.
                layer.transparent = transparent == -1 ? 0 : transparent;
                for (int32_t i = 1; i <= frameCount; ++i) {
                    // Floating frames go on consecutive project frames from the active one,
                    // wrapping past the last. With three frames, a start of 3 and two floating
                    // frames give 3 and 1.
                    const int32_t unwrapped = start + i - 1;
                    plain.projectFrames.push_back(unwrapped > kFrames ? unwrapped - kFrames : unwrapped);
                    TBytes colour = framePixels(*content->getPixelData()
                                                     ->getLayers()
                                                     .front()
                                                     ->getFrameProvider()
                                                     ->getSourceFramePlanes()
                                                     ->getFrame(kColour, i));
                    // The content's 0 pixels become the layer's transparent index. The model layer
                    // gets no alpha frames.
                    for (uint8_t& value : colour)
                        if (value == 0) value = uint8_t(layer.transparent);
                    layer.colour.push_back(colour);
                }
                record(next);
            } else if (kind == 7 && position > 0) {
                trail += "undo ";
                qv::TProcessedOperationUiConnector connector(FProject.get());
                ASSERT_TRUE(history()->undo(&connector));
                --position;
            } else if (kind == 8 && position + 1 < int32_t(steps.size())) {
                trail += "redo ";
                qv::TProcessedOperationUiConnector connector(FProject.get());
                ASSERT_TRUE(history()->redo(&connector));
                ++position;
            } else {
                continue;
            }
            // After each counted step the whole project must match the model, and the history's
            // position and count must match the model's. trail lists the sequence's steps for the
            // failure message.
            const TPlainState expected = steps[size_t(position)].state;
            const TPlainState actual = observe();
            ASSERT_EQ(actual, expected) << "sequence " << sequence << ": " << trail << "\n"
                                        << describe(actual, expected);
            ASSERT_EQ(history()->getPosition(), position) << trail;
            ASSERT_EQ(history()->getCount(), int32_t(steps.size())) << trail;
        }
    }
    // The fixture must record no popups over all sequences.
    EXPECT_TRUE(FPopups.empty());
}

} // namespace
