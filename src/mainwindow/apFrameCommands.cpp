/*
 * Carries out the frame and animation commands on a project: moving the active frame, setting the
 * playback range, changing the frame count, deleting frame ranges, using the spare frame,
 * cropping, editing delays and turning colour cycling into a new animation. Each command that
 * changes frames builds a history record and calls store() before touching the project, then
 * appends the record only after the change succeeded, so a failed change leaves no undo step.
 * Errors are shown through the application event queue. TFrameDelayEdit keeps the state of one
 * delay edit across enter, change, and exit or revert calls. planColorCyclingAnimation computes
 * the sizes that createAnimationFromColorCycling then renders.
 */
#include "mainwindow/apFrameCommands.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <numeric>
#include <stdexcept>

#include "appframe/laLanguageManagement.h"
#include "document/history/frames/hiDelayChangeOperation.h"
#include "document/history/frames/hiFrameRangeSelectionChange.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/layers/hiMultiLayerOperation.h"
#include "document/history/pixels/hiFrameOperation.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "document/selection/apPixelSelection.h"
#include "events/apAppEventQueue.h"
#include "mainwindow/suProcessingUtilities.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"
#include "pixeldata/apItemSelection.h"
#include "projectfile/prProjectManager.h"

namespace qv {

namespace framecommands {

// The indexed-colour plane is the one colour cycling reads frames, palettes and gradients from.
constexpr TFrameContainerType kFcColor = TFrameContainerType::fctIndexedColor;

// Shows a modal error with only an OK button through the application event queue; when no queue
// exists the message is silently dropped.
void fcErrorBox(const std::string& text) {
    if (TAppEventQueue* queue = getAppEventQueue()) {
        TMessagePopupEvent box(text, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        queue->process(&box, false);
    }
}

// Queues a refresh of the given interface elements; does nothing without an event queue.
void fcUiUpdate(TUiUpdateElementsSet elements) {
    if (TAppEventQueue* queue = getAppEventQueue())
        queue->process(std::make_unique<TUiUpdateEvent>(elements));
}

// Clamps a frame number into 1 .. frame count. The max with 1 keeps the upper bound at least the
// lower one even for a project with 0 frames, as std::clamp requires. Example: 10 frames, 0
// becomes 1 and 12 becomes 10.
int32_t fcClampFrame(const TProject& project, int32_t frame) {
    return std::clamp(frame, 1, std::max(project.getFrameCount(), 1));
}

// Greatest common divisor and least common multiple in 64 bits; 0 when the
// multiple leaves them.
int64_t fcLcm(int64_t a, int64_t b) {
    // Non-positive inputs also give 0, so callers treat them like an overflow.
    if (a <= 0 || b <= 0) return 0;
    const int64_t g = std::gcd(a, b);
    const int64_t factor = a / g;
    // Dividing a by the gcd first keeps the product small; the check stops factor * b from passing
    // int64 max. Example: lcm(4, 6): g 2, factor 2, result 12.
    if (factor > std::numeric_limits<int64_t>::max() / b) return 0;
    return factor * b;
}

// x / 100 rounded to the nearest integer, halves to even.
int64_t fcDivideBy100HalvesToEven(int64_t x) {
    int64_t quotient = x / 100;
    const int64_t remainder = x % 100;
    // Example: 250 gives quotient 2 and remainder 50, and 2 is even, so 2; 350 gives 3, which is
    // odd, so 4; 251 gives 3. Only positive x is passed here, where truncation toward zero matches
    // flooring.
    if (remainder > 50 || (remainder == 50 && (quotient & 1) != 0)) ++quotient;
    return quotient;
}

} // namespace framecommands

using namespace framecommands;

// ---------------------------------------------------------------------------
// Navigation

bool TFrameCommands::stepFrame(TProject& project, bool forward) {
    if (project.getFrameCount() < 2) return false;
    const int32_t before = project.getActiveFrameIndex();
    if (forward)
        project.selectNextFrame();
    else
        project.selectPreviousFrame();
    // Compares indexes because the select call may leave the frame where it was; the result tells
    // the caller whether anything moved.
    return project.getActiveFrameIndex() != before;
}

void TFrameCommands::gotoPlaybackStart(TProject& project) {
    // The stored playback start may lie beyond the current frame count, so it is clamped before
    // use.
    project.setActiveFrameIndex(fcClampFrame(project, project.getTimeLine().getPlaybackRangeStart()));
}

void TFrameCommands::gotoPlaybackEnd(TProject& project) {
    project.setActiveFrameIndex(fcClampFrame(project, project.getTimeLine().getPlaybackRangeEnd()));
}

bool TFrameCommands::gotoKeyFrame(TProject& project, bool next) {
    if (project.getFrameCount() < 2) return false;
    TTimeLine& timeLine = project.getTimeLine();
    const int32_t frame = next ? timeLine.findNextKeyFramedIndex(project.getActiveFrameIndex())
                               : timeLine.findPreviousKeyFramedIndex(project.getActiveFrameIndex());
    // A result outside 1 .. frame count means no key frame was found; the active frame stays.
    if (frame < 1 || frame > project.getFrameCount()) return false;
    project.setActiveFrameIndex(frame);
    return true;
}

bool TFrameCommands::gotoMainKeyFrame(TProject& project) {
    const int32_t frame = project.getTimeLine().getMainKeyFrameIndex();
    if (frame < 1 || frame > project.getFrameCount()) return false;
    project.setActiveFrameIndex(frame);
    return true;
}

// ---------------------------------------------------------------------------
// Playback range

void TFrameCommands::setPlaybackRange(TProject& project, int32_t first, int32_t last) {
    first = fcClampFrame(project, first);
    // The end is clamped and then raised to the start. Example: 10 frames, (8, 3) becomes 8 .. 8
    // and (0, 20) becomes 1 .. 10.
    last = std::max(fcClampFrame(project, last), first);
    TOperationHistory& history = project.getOperationHistory();
    auto change = std::make_unique<TFrameRangeSelectionChange>(&history, "");
    change->execute(first, last);
    // A range equal to the current one reports no changes and adds no undo step.
    if (change->getContainsChanges()) history.append(std::move(change));
}

void TFrameCommands::markPlaybackStart(TProject& project) {
    const TTimeLine& timeLine = project.getTimeLine();
    const int32_t active = project.getActiveFrameIndex();
    // The end stays unless the active frame lies after it. Example: range 3 .. 5 with active frame
    // 7 becomes 7 .. 7.
    setPlaybackRange(project, active, std::max(timeLine.getPlaybackEndFrame(), active));
}

void TFrameCommands::markPlaybackEnd(TProject& project) {
    const TTimeLine& timeLine = project.getTimeLine();
    const int32_t active = project.getActiveFrameIndex();
    // The start stays unless the active frame lies before it, which keeps start not after end.
    setPlaybackRange(project, std::min(timeLine.getPlaybackStartFrame(), active), active);
}

void TFrameCommands::setPlaybackStartDirectly(TProject& project, int32_t frame) {
    // Writes the timeline directly, with no history record.
    project.getTimeLine().setPlaybackStartFrame(fcClampFrame(project, frame));
}

void TFrameCommands::setPlaybackEndDirectly(TProject& project, int32_t frame) {
    project.getTimeLine().setPlaybackEndFrame(fcClampFrame(project, frame));
}

// ---------------------------------------------------------------------------
// Frame count and ranges

bool TFrameCommands::setNumberOfFrames(TProject& project, int32_t count) {
    const int32_t old = project.getFrameCount();
    if (count < 1 || count > TProject::kMaxFrameCount) {
        fcErrorBox(getText("STRING_CONST.0011"));
        return false;
    }
    // The same count is no change and no step.
    if (count == old) return true;
    // Any running tool is cancelled before frames are added or removed.
    TProcessingUtil::cancelAnyTooling(&project, true, false, false);
    TOperationHistory& history = project.getOperationHistory();
    bool done = false;
    if (count < old) {
        // The deletion covers frames count + 1 .. old. Example: old 10, count 6 removes 4 frames
        // starting at frame 7. The record is stored before the count shrinks so that it captures
        // the frames' data.
        auto removal = std::make_unique<TMultiLayerOperation>(&history, "", count + 1, old - count,
                                                              TMultiLayerOperationType::mlotDeleteFrame);
        // A record that cannot be written has been reported; nothing changes.
        if (removal->store()) {
            project.setFrameCount(count);
            history.append(std::move(removal));
            done = true;
        }
    } else {
        // The insertion record covers frames old + 1 .. count and is stored before the project
        // grows.
        auto insertion = std::make_unique<TMultiLayerOperation>(&history, "", old + 1, count - old,
                                                                TMultiLayerOperationType::mlotInsertFrame);
        if (insertion->store()) {
            bool grown = false;
            // Growing can fail by returning false or by throwing bad_alloc; both take the same
            // path, where the count is restored if it moved and the unappended record is
            // discarded.
            try {
                grown = project.setFrameCount(count);
            } catch (const std::bad_alloc&) {
                grown = false;
            }
            if (!grown) {
                if (project.getFrameCount() != old) project.setFrameCount(old);
                fcErrorBox(getText("STRING_CONST.000D"));
            } else {
                history.append(std::move(insertion));
                // The new frames start empty in the animation layers.
                for (int32_t frame = old + 1; frame <= count; ++frame)
                    project.getLayerStack().clearFrame(frame, false);
                done = true;
            }
        }
    }
    // Reached on every path after the count checks, success or failure.
    history.closeCombinedOperation();
    if (done) {
        project.setUnsavedChanges(true);
        // The unsaved flag and the frame backup are only touched when the count changed.
        project.backupActiveFrameData();
    }
    return done;
}

bool TFrameCommands::deleteFrameRange(TProject& project, int32_t first, int32_t last) {
    const int32_t frames = project.getFrameCount();
    // Both ends are clipped into the project. Example: 10 frames, 1 .. 10 gives count 10, cut to
    // 9, so frames 1 .. 9 go and frame 10 stays; 12 .. 15 gives last 10 and count -1, which is
    // refused.
    first = std::max(first, 1);
    last = std::min(last, frames);
    int32_t count = last - first + 1;
    // A project keeps one frame: the last of a range over all frames stays.
    if (count >= frames) count = frames - 1;
    TProcessingUtil::cancelAnyTooling(&project, true, false, false);
    TOperationHistory& history = project.getOperationHistory();
    bool done = false;
    if (count <= 0) {
        fcErrorBox(getText("STRING_CONST.general.error.notPossible"));
    } else {
        auto removal = std::make_unique<TMultiLayerOperation>(&history, "", first, count,
                                                              TMultiLayerOperationType::mlotDeleteFrame);
        if (removal->store()) {
            project.removeFrames(first, count);
            history.append(std::move(removal));
            project.setUnsavedChanges(true);
            project.backupActiveFrameData();
            done = true;
        }
    }
    history.closeCombinedOperation();
    return done;
}

// ---------------------------------------------------------------------------
// Spare frame

bool TFrameCommands::copySpareFrameToActiveFrame(TProject& project) {
    // Needs an active layer that holds frames; otherwise nothing is reported.
    TProjectLayer* layer = project.getLayerStack().getActiveLayer();
    if (layer == nullptr || !layer->hasFrames()) return false;
    if (!project.createSpareFrame()) {
        fcErrorBox(getText("STRING_CONST.0162"));
        return false;
    }
    const int32_t frame = project.getActiveFrameIndex();
    TOperationHistory& history = project.getOperationHistory();
    // The record covers the active frame of this layer and is written before the copy overwrites
    // it.
    auto record = std::make_unique<TFrameOperation>(&history, "", frame, layer->getId());
    // The record was reported when it could not be written; nothing changes.
    if (!record->store()) return false;
    // A failed copy returns false without a message and without appending the record.
    if (!project.copySpareFrameToFrame(layer, frame)) return false;
    history.append(std::move(record));
    project.setUnsavedChanges(true);
    project.backupActiveFrameData();
    return true;
}

bool TFrameCommands::deleteSpareFrame(TProject& project) {
    // With no spare frame nothing is deleted and false is returned.
    if (!project.isSpareFrameEnabled()) return false;
    project.deleteSpareFrame();
    return true;
}

// ---------------------------------------------------------------------------
// Crop

bool TFrameCommands::cropToSelection(TProject& project) {
    TPixelSelection& selection = project.getPixelSelection();
    if (!selection.getActive() || selection.isEmpty()) return false;
    TBooleanMap* map = selection.getMap();
    if (map == nullptr) return false;
    // The crop area is the project rectangle's overlay with the selection map's minimal area; an
    // empty result means nothing to crop.
    const TRectangle area = project.getSizeAsRectangle().getOverlay(map->getMinArea());
    if (area.isEmpty()) return false;
    TOperationHistory& history = project.getOperationHistory();
    auto record = std::make_unique<TMultiLayerOperation>(&history, "");
    // The record is stored before the combined operation opens; if it cannot be written, nothing
    // changes.
    if (!record->store()) return false;
    history.openCombinedOperation();
    // On failure the combined operation is still closed, and the stored record is dropped without
    // being appended.
    if (!project.crop(area)) {
        history.closeCombinedOperation();
        fcErrorBox(getText("STRING_CONST.000D"));
        return false;
    }
    history.append(std::move(record));
    // The selection is switched off after the crop.
    selection.setActive(false);
    history.closeCombinedOperation();
    project.setUnsavedChanges(true);
    project.backupActiveFrameData();
    return true;
}

// ---------------------------------------------------------------------------
// Delays

std::vector<int32_t> TFrameCommands::allDelayTargetFrames(const TProject& project) {
    const TTimeLine& timeLine = project.getTimeLine();
    std::vector<int32_t> frames;
    // With fewer than 2 selected frames the contiguous selected range is expanded frame by frame.
    // Example: range 3 .. 5 gives {3, 4, 5}.
    if (timeLine.getSelection().getNumSelected() < 2) {
        for (int32_t frame = timeLine.getSelectedRangeStart(); frame <= timeLine.getSelectedRangeEnd();
             ++frame)
            frames.push_back(frame);
    } else {
        frames = timeLine.getSelectedFrames();
    }
    return frames;
}

void TFrameCommands::copyActiveDelayToFrames(TProject& project, const std::vector<int32_t>& frames) {
    // Delays are indexed by the 1-based frame number; the active index is clamped before the
    // lookup.
    const uint16_t delay = project.delays[size_t(fcClampFrame(project, project.getActiveFrameIndex()))];
    TOperationHistory& history = project.getOperationHistory();
    // The record is stored before any delay is written, so it holds the old delays.
    auto record = std::make_unique<TDelayChangeOperation>(&history, "");
    record->store();
    bool changed = false;
    for (int32_t frame : frames)
        if (frame >= 1 && frame <= project.getFrameCount() && project.delays[size_t(frame)] != delay) {
            project.delays[size_t(frame)] = delay;
            changed = true;
        }
    // When no delay changed the record is discarded, and no undo step or unsaved flag follows.
    if (!changed) return;
    history.append(std::move(record));
    project.setUnsavedChanges(true);
}

int32_t frameDelayDisplayValue(uint16_t delay, bool useFps) {
    if (!useFps) return delay;
    if (delay == 0) return 100;
    // Integer division, so this is the whole number of frames per second. Example: delay 40 gives
    // 25000 / 1000 = 25, and delay 30 gives 33333 / 1000 = 33.
    return int32_t((1000000 / int32_t(delay)) / 1000);
}

bool frameDelayFromDisplayValue(int32_t value, bool useFps, uint16_t& delay) {
    if (value < 0) return false;
    if (useFps) {
        if (value == 0) return false;
        // Integer division. Example: 25 fps gives 40 ms and 3 fps gives 333 ms; values above 1000
        // give 0.
        delay = uint16_t(1000 / value);
        return true;
    }
    // Milliseconds are capped at 64,000.
    delay = uint16_t(std::min(value, 64000));
    return true;
}

void TFrameDelayEdit::enter(TProject& project) {
    // The edited frame is fixed here; later changes write to it even if the active frame moves.
    FFrame = fcClampFrame(project, project.getActiveFrameIndex());
    FRemembered = project.delays[size_t(FFrame)];
    FEditing = true;
}

bool TFrameDelayEdit::change(TProject& project, int32_t value, bool useFps) {
    uint16_t delay = 0;
    // An invalid value neither changes the delay nor starts an edit; a valid one starts an edit if
    // none runs.
    if (!frameDelayFromDisplayValue(value, useFps, delay)) return false;
    if (!FEditing) enter(project);
    project.delays[size_t(FFrame)] = delay;
    return true;
}

bool TFrameDelayEdit::exit(TProject& project) {
    if (!FEditing) return false;
    // The edit ends before any check, so every exit closes it.
    FEditing = false;
    // A frame removed during the edit gives no undo step.
    if (FFrame > project.getFrameCount()) return false;
    const uint16_t typed = project.delays[size_t(FFrame)];
    if (typed == FRemembered) return false;
    // The record keeps the delays from before the edit.
    project.delays[size_t(FFrame)] = FRemembered;
    TOperationHistory& history = project.getOperationHistory();
    auto record = std::make_unique<TDelayChangeOperation>(&history, "");
    record->store();
    // The typed delay is set again after the record captured the remembered one, so undo restores
    // the delay from before the edit.
    project.delays[size_t(FFrame)] = typed;
    history.append(std::move(record));
    project.setUnsavedChanges(true);
    return true;
}

bool TFrameDelayEdit::revert(TProject& project) {
    // Reverting keeps the edit open; a later exit then finds no change and records nothing.
    if (!FEditing || FFrame > project.getFrameCount()) return false;
    project.delays[size_t(FFrame)] = FRemembered;
    return true;
}

// ---------------------------------------------------------------------------
// Colour cycling

TColorCyclingPlan planColorCyclingAnimation(const std::vector<TCyclingGradientInfo>& gradients) {
    TColorCyclingPlan plan;
    int64_t speedSum = 0;
    int64_t stepsLcm = 1;
    int64_t speedsLcm = 1;
    bool overflow = false;
    for (size_t i = 0; i < gradients.size(); ++i) {
        const TCyclingGradientInfo& gradient = gradients[i];
        // Gradients that are not cycling or have a non-positive speed are skipped and do not count
        // in the plan.
        if (!gradient.cycling || gradient.speed <= 0) continue;
        plan.gradientIndexes.push_back(int32_t(i));
        speedSum += gradient.speed;
        // length * 100 / speed, halves to even; at least one step.
        const int64_t numerator = int64_t(std::max(gradient.length, 0)) * 100;
        int64_t steps = numerator / gradient.speed;
        const int64_t twice = (numerator % gradient.speed) * 2;
        // Example: length 3, speed 200: numerator 300, steps 1, twice 200 equals the speed and 1
        // is odd, so steps becomes 2.
        if (twice > gradient.speed || (twice == gradient.speed && (steps & 1) != 0)) ++steps;
        // A length of 0 would give 0 steps; it counts as 1.
        steps = std::max<int64_t>(steps, 1);
        // After an overflow the multiples are no longer updated, but indexes and the speed sum are
        // still collected.
        if (!overflow) {
            stepsLcm = fcLcm(stepsLcm, steps);
            speedsLcm = fcLcm(speedsLcm, gradient.speed);
            overflow = stepsLcm == 0 || speedsLcm == 0;
        }
    }
    // Speeds that take part are positive, so a zero sum means no gradient took part.
    if (speedSum == 0) {
        plan.result = TColorCyclingPlan::TResult::crNoCyclingGradient;
        return plan;
    }
    // Set in advance so that every return below reports too many frames unless the range check
    // passes.
    plan.result = TColorCyclingPlan::TResult::crTooManyFrames;
    if (overflow || stepsLcm > std::numeric_limits<int64_t>::max() / speedsLcm) {
        plan.frameCount = -1;
        return plan;
    }
    plan.stepsLcm = stepsLcm;
    plan.speedsLcm = speedsLcm;
    // Example: steps 5 and 2 give stepsLcm 10, speeds 300 and 200 give speedsLcm 600; 6000 / 100
    // gives 60 frames with a delay of 1000 / 600 = 1 ms.
    plan.frameCount = fcDivideBy100HalvesToEven(stepsLcm * speedsLcm);
    plan.frameDelay = uint16_t(std::min<int64_t>(1000 / speedsLcm, 65535));
    // Refused plans still carry the computed multiples and count. Example: stepsLcm 1 and
    // speedsLcm 40 give 0 frames.
    if (plan.frameCount < 1 || plan.frameCount >= 10000) return plan;
    plan.result = TColorCyclingPlan::TResult::crOk;
    return plan;
}

TProject* createAnimationFromColorCycling(TProject& project, const TColorCyclingPlan& plan) {
    if (plan.result != TColorCyclingPlan::TResult::crOk) return nullptr;
    TProjectManager* manager = getProjectManager();
    const TFrame* source = project.getSelectedFramePlane(kFcColor);
    if (manager == nullptr || source == nullptr) return nullptr;
    const int32_t frames = int32_t(plan.frameCount);
    TProject* animation =
        manager->createNewProject(project.getWidth(), project.getHeight(), frames, false, true);
    if (animation == nullptr) return nullptr;
    TProjectLayer* layer = animation->getLayerStack().getActiveLayerWithFrames();
    if (layer == nullptr) {
        // A project without a layer holding frames is deleted again through the manager.
        manager->deleteProject(animation);
        return nullptr;
    }
    animation->setFileName(nextUntitledName());
    animation->setTransparentColorIndex(project.getTransparentColorIndex());
    layer->setCaption(nextUntitledName());
    TFrameContainer* colors = layer->getFramePlanes()->getPlane(kFcColor);
    // Working palette, copied from the source and scrolled step by step; frame 1 keeps it
    // unscrolled.
    TRGBTable8 running = *source->getRgbTablePtr();
    for (int32_t j = 1; j <= frames; ++j) {
        TFrame& target = *colors->getFrame(j);
        // Only the area the source and the target frames share is copied.
        for (int32_t y = 0; y < source->getHeight() && y < target.getHeight(); ++y)
            for (int32_t x = 0; x < source->getWidth() && x < target.getWidth(); ++x)
                target.setPixel(x, y, source->getPixel(x, y));
        target.setPalette(running, TFramePaletteStorageMode::fpsOverrideBackup);
        animation->delays[size_t(j)] = plan.frameDelay;
    }
    colors->setPalettesEqual(false);
    animation->getLayerStack().setLayerColorPalettesEqual(false);
    TGradientCollection& gradients = project.getGradients(kFcColor);
    // One counter per gradient in the collection; all accumulate speed, but only gradients listed
    // in the plan scroll.
    std::vector<int64_t> counters(size_t(gradients.getCount()), 0);
    for (int32_t j = 2; j <= frames; ++j) {
        for (int32_t i = 0; i < gradients.getCount(); ++i) {
            const TGradient& gradient = *gradients.getGradient(i);
            counters[size_t(i)] += gradient.speed;
            const bool takesPart = std::find(plan.gradientIndexes.begin(), plan.gradientIndexes.end(), i) !=
                                   plan.gradientIndexes.end();
            // A gradient scrolls once each time its counter reaches speedsLcm. Example: speedsLcm
            // 600 and speed 200 scroll at frames 4, 7, 10 and so on.
            if (takesPart && counters[size_t(i)] >= plan.speedsLcm) {
                counters[size_t(i)] -= plan.speedsLcm;
                gradient.scrollGradientColors(running);
            }
        }
        animation->setColorPalette(layer->getId(), j, running, TFramePaletteStorageMode::fpsOverrideBackup,
                                   true);
    }
    // After all palettes are set, equality is recomputed by scanning the frames instead of being
    // assumed.
    colors->setPalettesEqual(colors->scanIfPalettesEqual());
    animation->getLayerStack().updateLayerColorPalettesEqualByScan();
    animation->setActiveFrameIndex(1);
    animation->setUnsavedChanges(true);
    animation->backupActiveFrameData();
    return animation;
}

} // namespace qv
