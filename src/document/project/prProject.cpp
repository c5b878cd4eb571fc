/*
 * Implements the project: its layer stack, timeline, operation history, pixel selection, stencil,
 * and optional parts built through a process-wide factory table. The project keeps backup copies
 * of the active frame's colour and alpha planes; restores, stencil updates and anti-aliasing read
 * from these copies. The constructor registers the project as live and builds the core parts.
 * create() then hooks an event handler and a layer-change callback and fills in defaults.
 * Frame-count changes go to the layer stack first, then to the tile maps, rolling back on failure,
 * and only then to delays, the timeline and the export range. The current-project pointer, factory
 * table, counters and clock are shared by all projects.
 */
#include "document/project/prProject.h"
#include "document/project/prLiveProjects.h"
#include "document/project/prUnnamedProjectCounter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>
#include <system_error>
#include <vector>

#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "core/apBooleanMap.h"
#include "core/apStringUtils.h"
#include "core/apSymmetry.h"
#include "document/history/hiFrameModificationProcessing.h"
#include "document/history/hiOperationHistory.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apGridSettings.h"
#include "document/project/apTimeLine.h"
#include "document/selection/apPixelSelection.h"
#include "document/selection/apStencil.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apColorConstraintProcessor.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/apGradientCollection.h"
#include "platform/apGuid.h"
#include "tilemap/tmTileMapEngine.h"

namespace qv {

namespace {

// Set only through setCurrentProject. The destructor of the project it points at clears it, so
// getCurrentProject does not hand out that project after it is destroyed.
TProject* gCurrentProject = nullptr;
// Filled by setProjectPartFactories. Entries may be empty. An empty factory leaves its part absent
// (see makePart). An empty query makes the stereo, floating-selection and brush checks answer
// false, and makes getWidth/getHeight fall back to the layer stack.
TProjectPartFactories gFactories;
// Running number of the projects of the process; 0 at start.
std::atomic<int32_t> gProjectCounter{0};
// Starts at 1, so the first untitled name ends in " 1". nextUntitledName post-increments it.
std::atomic<int32_t> gUnnamedProjectCounter{1};

// Milliseconds from the monotonic clock. Wall-clock changes therefore cannot make the backup
// interval in rotateBackups run backwards or jump.
uint64_t steadyMilliseconds() {
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}
// Read by rotateBackups. setClock replaces it and falls back to steadyMilliseconds on null. No
// assignment here makes it null.
TProject::TClock gClock = &steadyMilliseconds;

// A missing factory yields noProjectPart<T>(). Callers therefore test the part before use, as the
// isStereoDrawingEnabled-style checks do.
template <class T> TProjectPartPtr<T> makePart(TProjectPartPtr<T> (*factory)(TProject&), TProject& project) {
    return factory ? factory(project) : noProjectPart<T>();
}

// Drops the directory part, e.g. "dir/sub/pic.png" becomes "pic.png".
std::string bareName(const std::string& name) {
    return std::filesystem::path(name).filename().string();
}

// Keeps the active-frame backup in step with pixel changes made outside the
// painting flow.
class TProjectEventHandler : public TAppEventHandler {
public:
    explicit TProjectEventHandler(TProject* project) : FProject(project) {}
    // Only frame-modification events for this very project are accepted. Each open project has its
    // own handler, and each ignores the others' edits.
    bool canProcess(const TAppEvent& event) override {
        const auto* modification = dynamic_cast<const TFrameModificationEvent*>(&event);
        return modification && modification->getProject() == FProject;
    }
    // The static_cast depends on canProcess having accepted the event. Events that do not ask for
    // backup processing leave the backup alone.
    void process(TAppEvent& event) override {
        auto& modification = static_cast<TFrameModificationEvent&>(event);
        if (!modification.getProcessActiveFrameBackup()) return;
        using TCoverage = TFrameModificationEvent::TCoverage;
        const TCoverage coverage = modification.getCoverage();
        // An event limited to one layer, or to one frame of a layer, matters only when that layer
        // is the active one.
        if ((coverage == TCoverage::coDefinedFrame || coverage == TCoverage::coAllFramesOfLayer) &&
            modification.getLayerId() != FProject->getActiveLayerId())
            return;
        // A single-frame event for a frame other than the active one is ignored. All-frames and
        // wider events fall through and refresh the active frame.
        if (coverage == TCoverage::coDefinedFrame &&
            modification.getFrameIndex() != FProject->getActiveFrameIndex())
            return;
        TProjectLayer* layer = FProject->getLayerStack().getActiveLayer();
        // Events for other frames of the layer refresh the active frame's backup.
        const int32_t frameIdx = coverage == TCoverage::coDefinedFrame ? modification.getFrameIndex()
                                                                       : FProject->getActiveFrameIndex();
        // Only the colour and alpha planes are backed up. Each plane copies just its own modified
        // area, and an empty area copies nothing.
        for (auto plane : {TFrameContainerType::fctIndexedColor, TFrameContainerType::fctAlpha}) {
            if (!modification.getPixelModifiedPlanes().contains(plane)) continue;
            const TRectangle area = modification.getPixelModifiedArea(plane);
            if (!area.isEmpty()) FProject->backupFrameData(layer, frameIdx, area, plane);
        }
    }

private:
    TProject* FProject;
};

// Default stack factory for the public constructor. Other constructors can pass their own.
std::unique_ptr<TProjectLayerStack> createDefaultStack(TProject* project) {
    return std::make_unique<TProjectLayerStack>(project);
}

} // namespace

// The table is copied. Parts are built from it only when a project is constructed, but queries
// such as getPatternSize or isStereoDrawingEnabled read gFactories at call time. Existing projects
// therefore see new query functions at once.
void setProjectPartFactories(const TProjectPartFactories& factories) {
    gFactories = factories;
}

const TProjectPartFactories& getProjectPartFactories() {
    return gFactories;
}

// Passing null restores the steady clock instead of storing null.
void TProject::setClock(TClock clock) {
    gClock = clock ? clock : &steadyMilliseconds;
}

// ---------------------------------------------------------------------------
// Creation and destruction

TProject::TProject(bool hiddenUsageMode)
    : TProject(TWithLayerStack{}, &createDefaultStack, hiddenUsageMode) {}

// Builds the parts that create() needs: it sets the layer stack's callback, sizes the selection
// and modification map from the stack, and may add shared canvas elements to FCanvasElementStack.
TProject::TProject(TWithLayerStack, std::unique_ptr<TProjectLayerStack> (*createStack)(TProject*),
                   bool hiddenUsageMode) {
    // Registered before anything else, so the project has its live number for its whole lifetime.
    registerLiveProject(this);
    FUid = createGuidText();
    FFileVersion = 8.0f;
    FBrushContainer = makePart(gFactories.createBrushContainer, *this);
    // Slot 0 holds the colour gradients and slot 1 the alpha gradients. getGradients(plane)
    // indexes by the same rule.
    FGradients[0] = std::make_unique<TGradientCollection>(TFrameContainerType::fctIndexedColor);
    FGradients[1] = std::make_unique<TGradientCollection>(TFrameContainerType::fctAlpha);
    FPlayback = makePart(gFactories.createPlayback, *this);
    // The stack receives this half-built project. Width, height and frame count are read from it
    // from here on.
    FLayerStack = createStack(this);
    FPixelSelection = std::make_unique<TPixelSelection>();
    FCanvasElementStack = makePart(gFactories.createCanvasElementStack, *this);
    create(hiddenUsageMode);
}

void TProject::create(bool hiddenUsageMode) {
    // The queue owns the handler once added, and FEventHandler keeps a raw pointer for removal in
    // the destructor. Without a queue the handler is destroyed at the end of this scope.
    // FEventHandler is then cleared so the destructor does not try to remove it.
    auto handler = std::make_unique<TProjectEventHandler>(this);
    FEventHandler = handler.get();
    if (auto* queue = getAppEventQueue())
        queue->addHandler(std::move(handler));
    else
        FEventHandler = nullptr;

    // Switching layers makes the old layer's modification map meaningless. The map is cleared, and
    // the new layer's active frame is copied into the backups.
    FLayerStack->setOnActiveLayerChangedCallback([this](TProjectLayer*) {
        clearModificationMap();
        backupActiveFrameData();
    });

    // Hidden-usage projects skip the floating pixel definition and the shared canvas elements.
    // Shared elements are added only when a canvas element stack was built.
    if (!hiddenUsageMode) {
        FFloatingPixelDefinition = makePart(gFactories.createFloatingPixelDefinition, *this);
        if (gFactories.addSharedCanvasElements && FCanvasElementStack)
            gFactories.addSharedCanvasElements(*this);
    }

    FStereoDrawProcessor = makePart(gFactories.createStereoDrawProcessor, *this);
    gridSettings = std::make_unique<TGridSettings>();
    // Defaults are loaded first. The grid is then forced off, and its line definitions are
    // computed from the resulting settings.
    loadDefaultProjectSettings(FProjectSettings, gridSettings.get());
    gridSettings->enabled = false;
    calculateGridLineDefinitions(*gridSettings);
    initColorGradients();
    initAlphaGradients();

    FTimeLine = std::make_unique<TTimeLine>(this);
    // A new project starts with one frame in its timeline.
    FTimeLine->setFrameCount(1);
    FSymmetry = std::make_unique<TSymmetry>();

    // -1 means no playback frame. getActiveFrameIndexWithPlayback uses the value only when it is
    // above 0.
    FPlaybackFrame = -1;
    // Delays are indexed by frame number, starting at 1. Slot 0 is set too because insertFrames
    // copies delays[before - 1] into new frames, which reads slot 0 when inserting before frame 1.
    delays[0] = 20;
    delays[1] = 20;
    spriteSheetRows = 0;

    FProjectSettings.setChannels(8, 8, 8, 8);
    FProjectSettings.setTileWindowZoomFactor(2.0f);
    FProjectSettings.setPixelSize(1, 1);

    // firstFrame and lastFrame both -1 means no export range. removeFrames returns early on
    // exactly that pair, and insertFrames never moves a -1 bound.
    frameExportSettings.firstFrame = -1;
    frameExportSettings.lastFrame = -1;
    frameExportSettings.layerSelection = TFrameLayerSelection::flsVisible;
    frameExportSettings.flattenLayers = true;
    frameExportSettings.flattenToBackgroundColor = false;
    frameExportSettings.includeEffects = true;
    frameExportSettings.scalePixelSize = true;
    frameExportSettings.zoomValue = 1;
    frameExportSettings.defined = false;
    frameExportSettings.imageSeriesExportFolder = appPresets.animationSaveAsSingleImagesFolder;
    frameExportSettings.imageSeriesExportFileType = "png";

    FOperationHistory = std::make_unique<TOperationHistory>(this);
    // Atomic pre-increment: the first project of the process gets 1, the next 2, and so on.
    integerId = ++gProjectCounter;

    FModificationMap = std::make_unique<TBooleanMap>();
    // The modification map and the selection take the layer stack's size at this point.
    FModificationMap->resize(getWidth(), getHeight(), false);
    FPixelSelection->resize(TPoint{getWidth(), getHeight()});
    FStencil = std::make_unique<TStencil>();
    FFixedBackground.reset();
    FLockgrid = std::make_unique<TSnapGrid>();
    FColorConstraintSettings = std::make_unique<TColorConstraintSettings>();
    bitmapFont = makePart(gFactories.createBitmapFont, *this);
    FPatternDrawProcessor = makePart(gFactories.createPatternDrawProcessor, *this);

    // Starts from a value-initialised settings object, then sets the active frame to 100 and one
    // frame back and one forward to 50.
    lightTableSettings = TLightTableSettings{};
    lightTableSettings.activeFrame = {true, 100};
    lightTableSettings.backwardFrames[0] = {true, 50};
    lightTableSettings.forwardFrames[0] = {true, 50};
    lightTableSettings.backwardLayerColor = TColorBGR::fromChannels(0, 128, 0);
    lightTableSettings.backwardLayerColorEnabled = true;
    lightTableSettings.forwardLayerColor = TColorBGR::fromChannels(255, 0, 0);
    lightTableSettings.forwardLayerColorEnabled = true;

    // Goes through setActiveFrameIndex, which sends the before and after events, focuses the
    // timeline and fills the backups. It does nothing if the index already equals 1.
    setActiveFrameIndex(1);
}

TProject::~TProject() {
    // From here isLiveProject is false for this project's number. Records held by other projects'
    // histories stop treating it as open.
    unregisterLiveProject(this);
    if (gCurrentProject == this) gCurrentProject = nullptr;
    // No backups from layer changes while the parts go.
    FLayerStack->setOnActiveLayerChangedCallback(nullptr);
    releaseFixedBackground();
    FSymmetry.reset();
    FCanvasElementStack.reset();
    gridSettings.reset();
    FPatternDrawProcessor.reset();
    FStereoDrawProcessor.reset();
    bitmapFont.reset();
    FLockgrid.reset();
    FLayerStack.reset();
    FTimeLine.reset();
    FOperationHistory.reset();
    FModificationMap.reset();
    FPixelSelection.reset();
    FStencil.reset();
    FTileMapEngine.reset();
    FBrushContainer.reset();
    FIndicatorLayer.reset();
    FColorConstraintSettings.reset();
    FFloatingPixelDefinition.reset();
    FGradients[0].reset();
    FGradients[1].reset();
    FBackupColorFrame.reset();
    FBackupAlphaFrame.reset();
    FSpareFrame.reset();
    FPlayback.reset();
    // The handler is removed only if one was added, and only if a queue still exists at this
    // point.
    if (FEventHandler)
        if (auto* queue = getAppEventQueue()) queue->removeHandler(FEventHandler);
}

// The localised "untitled" text plus the counter, e.g. "<text> 3". The counter then moves to 4.
std::string nextUntitledName() {
    return getText("STRING_CONST.UNTITLED") + " " + std::to_string(gUnnamedProjectCounter++);
}

// The number the next untitled name will use.
int32_t getUnnamedProjectCounter() {
    return gUnnamedProjectCounter.load();
}

// Skips one number without building a name.
void advanceUnnamedProjectCounter() {
    ++gUnnamedProjectCounter;
}

// ---------------------------------------------------------------------------
// Size and frames

int32_t TProject::getWidth(bool givePatternSizeIfEnabled) const {
    // With pattern drawing on and a size query available, the pattern's size replaces the
    // picture's. Callers pass false to get the picture's size regardless.
    if (givePatternSizeIfEnabled && isPatternDrawingEnabled() && gFactories.getPatternSize)
        return gFactories.getPatternSize(*FPatternDrawProcessor).x;
    return FLayerStack->getWidth();
}

int32_t TProject::getHeight(bool givePatternSizeIfEnabled) const {
    if (givePatternSizeIfEnabled && isPatternDrawingEnabled() && gFactories.getPatternSize)
        return gFactories.getPatternSize(*FPatternDrawProcessor).y;
    return FLayerStack->getHeight();
}

TRectangle TProject::getSizeAsRectangle(bool givePatternSizeIfEnabled) const {
    return TRectangle::fromValues(0, 0, getWidth(givePatternSizeIfEnabled),
                                  getHeight(givePatternSizeIfEnabled));
}

int32_t TProject::getFrameCount() const {
    return FLayerStack->getFrameCount();
}

bool TProject::setFrameCount(int32_t newFrameCount) {
    const int32_t old = getFrameCount();
    if (newFrameCount == old) return true;
    // The count must stay within 1..kMaxFrameCount. An unchanged count succeeds without touching
    // anything.
    if (newFrameCount < 1 || newFrameCount > kMaxFrameCount) return false;
    // The layers change all together or not at all; when they cannot, the
    // timeline, its playback range and the active frame stay as they are.
    if (!FLayerStack->setFrameCount(newFrameCount)) return false;
    // The tile maps follow the frames; when they cannot, neither do the frames.
    if (TTileMapEngine* engine = isTileMappingEnabled() ? FTileMapEngine.get() : nullptr) {
        bool mapsFollow = true;
        if (newFrameCount < old) {
            // The engine is kept one map above the frame count, e.g. 5 frames means 6 maps.
            // Shrinking trims the maps to that count.
            mapsFollow = engine->setLayerTileMapCount(std::string(), newFrameCount + 1);
        } else {
            // Growing inserts maps old+1..new one at a time and stops at the first failure. After
            // a failure the maps are trimmed back to old+1, as before the call.
            for (int32_t i = old + 1; mapsFollow && i <= newFrameCount; ++i)
                mapsFollow = engine->insertMap(i, false);
            if (!mapsFollow) engine->setLayerTileMapCount(std::string(), old + 1);
        }
        if (!mapsFollow) {
            // The layers go back to the old count, so layers and maps still agree when false is
            // returned.
            FLayerStack->setFrameCount(old);
            return false;
        }
    }
    // New frames inherit the delay of the frame before them. Going from 3 to 5 frames copies
    // delays[3] into delays[4], then delays[4] into delays[5].
    for (int32_t i = old + 1; i <= getFrameCount(); ++i)
        delays[size_t(i)] = delays[size_t(i - 1)];
    // When shrinking cuts off the active frame, the last remaining frame becomes active, with the
    // usual events and backup.
    if (FActiveFrameIndex >= getFrameCount()) setActiveFrameIndex(getFrameCount());
    FTimeLine->setFrameCount(getFrameCount());
    return true;
}

bool TProject::insertFrame(int32_t frameIndexToInsertBefore, bool copyPrevious) {
    return insertFrames(frameIndexToInsertBefore, 1, copyPrevious);
}

bool TProject::insertFrames(int32_t before, int32_t count, bool copyPrevious) {
    const int32_t old = getFrameCount();
    // before may be old+1, which appends at the end.
    if (count < 1 || before < 1 || before > old + 1 || old + count > kMaxFrameCount) return false;
    // The layer stack takes every inserted frame out again when one layer fails.
    bool ok = count == 1 ? FLayerStack->insertFrame(before, copyPrevious)
                         : FLayerStack->insertFrames(before, count, copyPrevious);
    // If the stack reports success but the count is wrong, the frames are reset to the old count
    // and the call fails.
    if (ok && getFrameCount() != old + count) {
        FLayerStack->setFrameCount(old);
        ok = false;
    }
    if (!ok) return false;
    // The tile maps follow; when they cannot, the frames go again.
    if (TTileMapEngine* engine = isTileMappingEnabled() ? FTileMapEngine.get() : nullptr) {
        if (!engine->insertMaps(before, count, copyPrevious)) {
            // Frames already added to the layers are taken out again, so layers and tile maps stay
            // in step.
            FLayerStack->removeFrames(before, count);
            return false;
        }
    }
    const int32_t n = getFrameCount();
    // Delays shift up starting from the end, so none is overwritten before it is read. Example:
    // old=4, before=2, count=2 gives n=6. Then 6←4, 5←3, 4←2, and the loop below sets 2 and 3 from
    // delays[1].
    for (int32_t i = n; i >= before + count; --i)
        delays[size_t(i)] = delays[size_t(i - count)];
    for (int32_t i = before; i < before + count; ++i)
        delays[size_t(i)] = delays[size_t(before - 1)];
    FTimeLine->insertEntries(before, count);

    auto& range = frameExportSettings;
    // One frame: each bound at or after the insertion point moves up by one. A range ending on the
    // old last frame also grows when a frame is appended behind it. Example: range 2..4 with 4
    // frames; inserting before 3 gives 2..5, and appending gives 2..5.
    if (count == 1) {
        if (range.firstFrame >= before) ++range.firstFrame;
        if (range.lastFrame >= before)
            ++range.lastFrame;
        else if (range.lastFrame > 0 && before == n && range.lastFrame == old)
            ++range.lastFrame;
    } else {
        // Several frames: a range starting at frame 1 keeps its start. The end moves when it is at
        // or after the insertion point, or when it was the old last frame and the frames were
        // appended.
        if (range.firstFrame >= before && range.firstFrame > 1) range.firstFrame += count;
        if (range.lastFrame > 0 && (range.lastFrame >= before || (range.lastFrame == old && old < before)))
            range.lastFrame += count;
    }
    return true;
}

void TProject::removeFrames(int32_t from, int32_t count) {
    const int32_t old = getFrameCount();
    if (from < 1 || from > old || count < 1) return;
    // count is cut to the frames from from to the end, and at least one frame always remains.
    // Example: 3 frames, from=1, count=5 gives min(5,3)=3, then 2.
    count = std::min(count, old - from + 1);
    // The last frame stays.
    if (count >= old) count = old - 1;
    if (count < 1) return;
    FLayerStack->removeFrames(from, count);
    if (TTileMapEngine* engine = isTileMappingEnabled() ? FTileMapEngine.get() : nullptr)
        engine->deleteMaps(from, count);
    // Delays after the removed block move down by count, keeping each surviving frame's delay.
    for (int32_t i = from + count; i <= old; ++i)
        delays[size_t(i - count)] = delays[size_t(i)];
    FTimeLine->deleteEntries(from, count);
    const int32_t n = getFrameCount();
    // The active index is clamped directly, without setActiveFrameIndex's events or backup
    // refresh.
    if (n < FActiveFrameIndex) FActiveFrameIndex = n;

    auto& range = frameExportSettings;
    if (range.firstFrame == -1 && range.lastFrame == -1) return;
    // The end bound: an end on the old last frame follows to the new last frame. An end inside the
    // removed block moves to the frame before it. An end after the block shifts down by count.
    if (range.lastFrame == old)
        range.lastFrame = n;
    else if (range.lastFrame >= from && range.lastFrame < from + count)
        range.lastFrame = from - 1;
    else if (range.lastFrame >= from + count)
        range.lastFrame -= count;
    // The start bound: a start inside the block, or on the first frame after it, becomes from,
    // which is where that frame now sits. A start later than that shifts down.
    if (range.firstFrame >= from && range.firstFrame <= from + count)
        range.firstFrame = from;
    else if (range.firstFrame > from + count)
        range.firstFrame -= count;
    // A range left empty becomes the whole animation. Example: 5 frames, range 2..2, removing
    // frame 2 gives end 1 and start 2, so the range resets to 1..4.
    if (range.lastFrame < range.firstFrame) {
        range.firstFrame = 1;
        range.lastFrame = n;
    }
}

// ---------------------------------------------------------------------------
// Active frame

void TProject::sendProjectEvent(int32_t element) {
    // Without an event queue the event is simply not sent.
    if (auto* queue = getAppEventQueue()) {
        TProjectEvent event(TProjectEventElementsSet{TProjectEventElements(element)}, this);
        queue->process(&event, false);
    }
}

void TProject::setActiveFrameIndex(int32_t frameIndex) {
    // Out-of-range or unchanged indices are ignored, with no events. The before-event fires while
    // the old frame is still active. The backup is refreshed before the after-event, so listeners
    // see the new frame's copy.
    if (frameIndex == FActiveFrameIndex || frameIndex <= 0 || frameIndex > getFrameCount()) return;
    sendProjectEvent(int32_t(TProjectEventElements::peBeforeActiveFrameChange));
    FTimeLine->getSelection().setFocused(frameIndex);
    FActiveFrameIndex = frameIndex;
    backupActiveFrameData();
    sendProjectEvent(int32_t(TProjectEventElements::peActiveFrameChanged));
}

int32_t TProject::getActiveFrameIndexWithPlayback() const {
    // During playback the frame being shown takes the place of the edited one.
    return FPlaybackRunning && FPlaybackFrame > 0 ? FPlaybackFrame : FActiveFrameIndex;
}

void TProject::selectNextFrame() {
    int32_t v = FActiveFrameIndex + 1;
    // With limited navigation the index wraps within the timeline's playback range. Otherwise it
    // wraps over all frames, e.g. from frame 5 of 5 to frame 1.
    if (appPresets.limitFrameNavigation) {
        if (v > FTimeLine->getPlaybackRangeEnd()) v = FTimeLine->getPlaybackRangeStart();
    } else if (v > getFrameCount()) {
        v = 1;
    }
    setActiveFrameIndex(v);
}

void TProject::selectPreviousFrame() {
    int32_t v = FActiveFrameIndex - 1;
    if (appPresets.limitFrameNavigation) {
        if (v < FTimeLine->getPlaybackRangeStart()) v = FTimeLine->getPlaybackRangeEnd();
    } else if (FActiveFrameIndex <= 1) {
        v = getFrameCount();
    }
    setActiveFrameIndex(v);
}

// Wraps a 1-based index into 1..limit. With limit 5: 7 gives 2, 0 gives 5, -1 gives 4, -5 gives 5.
// Negation is done in 64 bits so INT32_MIN does not overflow. A limit below 1 returns the index
// unchanged.
int32_t TProject::wrapIndex(int32_t index, int32_t limit) const {
    if (limit < 1) return index;
    if (index > limit) return ((index - 1) % limit) + 1;
    if (index <= 0) return limit - ((-int64_t(index)) % limit);
    return index;
}

int32_t TProject::calculateDeltaFrameIndex(int32_t frameIndex, int32_t delta) const {
    // The sum is clamped to the int32 range before wrapping, so a huge delta cannot overflow.
    // Example: frame 3 with delta -4 in 5 frames gives -1, which wraps to 4.
    return wrapIndex(int32_t(std::clamp<int64_t>(int64_t(frameIndex) + delta, INT32_MIN, INT32_MAX)),
                     getFrameCount());
}

TFrameSettings& TProject::getActiveFrameSettings() const {
    return FTimeLine->getFrameSettings(FActiveFrameIndex);
}

// ---------------------------------------------------------------------------
// Layers and planes

const std::string& TProject::getActiveLayerId() const {
    // A static empty string lets a reference be returned when there is no stack or no active
    // layer.
    static const std::string none;
    TProjectLayer* layer = FLayerStack ? FLayerStack->getActiveLayer() : nullptr;
    return layer ? layer->getId() : none;
}

bool TProject::isAlphaEnabled() const {
    return FLayerStack->getEnabledPlanes().contains(TFrameContainerType::fctAlpha);
}

// Uses the active layer that has frames. A null result means no such layer exists.
TFramePlanes* TProject::getCurrentLayerPlanes() const {
    TProjectLayer* layer = FLayerStack->getActiveLayerWithFrames();
    return layer ? layer->getFramePlanes() : nullptr;
}

TFrameContainer* TProject::getSelectedLayerFrameContainer(TFrameContainerType planeType) const {
    TFramePlanes* planes = getCurrentLayerPlanes();
    return planes ? planes->getPlane(planeType) : nullptr;
}

TFrameContainer* TProject::getSelectedLayerFrameContainer() const {
    return getSelectedLayerFrameContainer(FLayerStack->getMainEditPlane());
}

TFrame* TProject::getFramePlane(int32_t idx, TFrameContainerType planeType) const {
    TFramePlanes* planes = getCurrentLayerPlanes();
    if (!planes || !planes->contains(planeType)) return nullptr;
    // The index wraps by the layer's own frame count, so 0 gives the last frame and count+1 gives
    // the first.
    return planes->getFrame(planeType, wrapIndex(idx, planes->getFrameCount()));
}

TFrame* TProject::getSelectedFramePlane() const {
    return getFramePlane(FActiveFrameIndex, FLayerStack->getMainEditPlane());
}

TFrame* TProject::getSelectedFramePlane(TFrameContainerType planeType) const {
    return getFramePlane(FActiveFrameIndex, planeType);
}

TFrame* TProject::getSelectedFramePlane(int32_t idx) const {
    return getFramePlane(idx, FLayerStack->getMainEditPlane());
}

TFrame* TProject::getCurrentAlphaPlaneFrame(bool onlyIfNotMainEditPlane) const {
    if (!isAlphaEnabled()) return nullptr;
    // With onlyIfNotMainEditPlane set, the alpha frame is returned only in colour-and-alpha edit
    // mode.
    if (onlyIfNotMainEditPlane && FLayerStack->getPlaneEditMode() != TPlaneEditMode::pemColorAndAlpha)
        return nullptr;
    return getSelectedFramePlane(TFrameContainerType::fctAlpha);
}

bool TProject::isStereoDrawingEnabled() const {
    // Both the part and its query function must exist. Otherwise stereo drawing counts as off.
    return FStereoDrawProcessor && gFactories.isStereoDrawingEnabled &&
           gFactories.isStereoDrawingEnabled(*FStereoDrawProcessor);
}

bool TProject::isStereoDrawingSmartCopyEnabled() const {
    return FStereoDrawProcessor && gFactories.isStereoDrawingSmartCopyEnabled &&
           gFactories.isStereoDrawingSmartCopyEnabled(*FStereoDrawProcessor);
}

bool TProject::isPixelSelectionEnabled() const {
    return FPixelSelection->getActive();
}

TGradientCollection& TProject::getGradients() {
    return getGradients(FLayerStack->getMainEditPlane());
}

TGradientCollection& TProject::getGradients(TFrameContainerType plane) {
    // Every plane other than alpha uses the colour collection.
    return *FGradients[plane == TFrameContainerType::fctAlpha ? 1 : 0];
}

int32_t TProject::getTransparentColorIndex() const {
    // The transparent colour belongs to the first animation layer. -1 means there is no such
    // layer.
    TProjectLayer* layer = FLayerStack->getFirstAnimationLayer();
    return layer ? layer->getTransparentColor() : -1;
}

void TProject::setTransparentColorIndex(int32_t index) {
    if (TProjectLayer* layer = FLayerStack->getFirstAnimationLayer()) layer->setTransparentColor(index);
}

bool TProject::isIndexTransparent(uint8_t index) const {
    if (isAlphaEnabled()) {
        // When alpha is on and the alpha plane is edited, index 0 is transparent. When colour is
        // edited, the first animation layer's colour decides.
        if (FLayerStack->getMainEditPlane() == TFrameContainerType::fctAlpha) return index == 0;
        return int32_t(index) == getTransparentColorIndex();
    }
    // Without alpha every layer has its own transparent colour: that of the
    // layer painting goes to (a group has none of its own).
    const TProjectLayer* layer = FLayerStack->getActiveLayerWithFrames();
    return layer && int32_t(index) == layer->getTransparentColor();
}

// ---------------------------------------------------------------------------
// File names and the unsaved state

void TProject::setFileName(const std::string& fileName) {
    std::string extension = std::filesystem::path(fileName).extension().string();
    // The extension is lowercased, so ".QVP" counts too. Project files keep their full path, and
    // other names keep only the file name. Because hasProjectFile needs a directory part, such a
    // bare name never counts as a project file.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    FFilename = extension == ".qvp" ? fileName : bareName(fileName);
}

bool TProject::hasProjectFile() const {
    const std::filesystem::path path(FFilename);
    // The error_code overload turns a missing or unreadable file into false instead of an
    // exception.
    if (!path.has_parent_path()) return false;
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// Builds a label from the bare project, animation and active-frame image names, joined by "|".
// Example with fnlmAll: project "a.qvp", no animation name, frame image "f.png", unsaved changes
// gives "a.qvp|f.png*".
std::string TProject::getFilenameShortLabel(TFileNameLabelMode mode) const {
    const std::string p = bareName(FFilename);
    const std::string a = bareName(animationFileName);
    const std::string f = bareName(FTimeLine->getFrameSettings(FActiveFrameIndex).imageFileName);
    std::string result;
    switch (mode) {
    case TFileNameLabelMode::fnlmProjectOnly:
        result = p;
        break;
    case TFileNameLabelMode::fnlmImageAnimIfNoProject:
        if (hasProjectFile()) {
            result = p;
        } else {
            result = a;
            // The "|" is added only when an animation name came before.
            if (!f.empty()) result += (result.empty() ? "" : "|") + f;
        }
        break;
    case TFileNameLabelMode::fnlmAll:
        result = p;
        if (!a.empty()) result += "|" + a;
        if (!f.empty()) result += "|" + f;
        break;
    }
    // Falls back to the project name when the chosen parts are all empty.
    if (result.empty()) result = p;
    if (getUnsavedChanges()) result += "*";
    return result;
}

bool TProject::getUnsavedChanges() const {
    if (FUnsavedChanges) return true;
    // Unsaved brushes count as unsaved project changes, but only when the brush part and its query
    // both exist.
    return FBrushContainer && gFactories.isBrushContainerUnsaved &&
           gFactories.isBrushContainerUnsaved(*FBrushContainer);
}

void TProject::setUnsavedChanges(bool value) {
    FUnsavedChanges = value;
    // Saved here: undoing or redoing away from this step makes it unsaved again.
    if (!value && FOperationHistory && !FOperationHistory->isAtSavedPosition())
        FOperationHistory->setSavedPosition();
    sendProjectEvent(int32_t(TProjectEventElements::peUnsavedChangesStateChanged));
}

void TProject::rotateBackups() {
    const int32_t n = FProjectSettings.getAutoBackupFiles();
    if (n < 1 || !hasProjectFile()) return;
    const int64_t now = int64_t(gClock());
    // The setting is in minutes and becomes milliseconds: 5 gives 300000.
    const int64_t interval = int64_t(FProjectSettings.getAutoBackupTime()) * 60000;
    // Skips until a full interval has passed since the last rotation.
    if (now - interval < int64_t(FLastBackupTime)) return;
    const std::filesystem::path file(FFilename);
    // Number 0 is the project file itself. Number k of 1 or more sits beside it as
    // "<name>-backup#k.qvp", e.g. "dir/a.qvp" with k=2 gives "dir/a-backup#2.qvp".
    auto backupName = [&](int32_t k) {
        if (k == 0) return file;
        std::filesystem::path name = file;
        name.replace_extension();
        return std::filesystem::path(name.string() + "-backup#" + std::to_string(k) + ".qvp");
    };
    // Copies from the oldest slot down, so each file moves one step before it is overwritten. With
    // n=3: #2 to #3, #1 to #2, then the project file to #1. Missing sources are skipped and copy
    // errors ignored.
    for (int32_t b = n; b >= 1; --b) {
        std::error_code ignored;
        if (std::filesystem::exists(backupName(b - 1), ignored))
            std::filesystem::copy_file(backupName(b - 1), backupName(b),
                                       std::filesystem::copy_options::overwrite_existing, ignored);
    }
    // The time is recorded even if copies failed, so the next try waits a full interval.
    FLastBackupTime = uint64_t(now);
}

void TProject::clearModificationMap() {
    FModificationMap->clear();
}

TRectangle TProject::antiAlias(int32_t frameIdx, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const auto smooth = getCanvasModificationServices().antiAliasFrameArea;
    TProjectLayer* layer = FLayerStack->getActiveLayer();
    // An empty rectangle comes back when the service is absent, there is no active layer with
    // frames, the index is outside the layer's frames, or the colour plane is missing.
    if (!smooth || !layer || !layer->hasFrames()) return TRectangle{};
    TFramePlanes* planes = layer->getFramePlanes();
    if (frameIdx < 1 || frameIdx > planes->getFrameCount() ||
        !planes->contains(TFrameContainerType::fctIndexedColor))
        return TRectangle{};
    TFrame* alpha = planes->contains(TFrameContainerType::fctAlpha)
                        ? planes->getFrame(TFrameContainerType::fctAlpha, frameIdx)
                        : nullptr;
    // Alpha takes part only when both the alpha frame and its backup exist. Otherwise both alpha
    // arguments are null.
    const TFrame* alphaBackup = alpha ? getPlaneBackupFrame(TFrameContainerType::fctAlpha) : nullptr;
    // The selection map is passed only while the selection is active. The two dots become the
    // area, and the service's rectangle is returned as-is.
    return smooth(planes->getFrame(TFrameContainerType::fctIndexedColor, frameIdx),
                  alphaBackup ? alpha : nullptr, getPlaneBackupFrame(TFrameContainerType::fctIndexedColor),
                  alphaBackup, FModificationMap.get(),
                  isPixelSelectionEnabled() ? getPixelSelection().getMap() : nullptr,
                  TRectangle::fromDots(x1, y1, x2, y2));
}

} // namespace qv

// ---------------------------------------------------------------------------
// Active-frame backups

namespace qv {

bool TProject::isFloatingSelectionActive() const {
    // False without a floating pixel definition, which hidden-usage projects do not create.
    return FFloatingPixelDefinition && gFactories.isFloatingSelectionActive &&
           gFactories.isFloatingSelectionActive(*FFloatingPixelDefinition);
}

// Null for a missing layer, a layer without frames, a missing plane, or an index outside 1..count.
// Unlike getFramePlane, it does not wrap.
TFrame* TProject::layerFrame(TProjectLayer* layer, TFrameContainerType plane, int32_t frameIdx) {
    if (!layer || !layer->hasFrames()) return nullptr;
    TFramePlanes* planes = layer->getFramePlanes();
    if (!planes->contains(plane) || frameIdx < 1 || frameIdx > planes->getFrameCount()) return nullptr;
    return planes->getFrame(plane, frameIdx);
}

// Creates the backups on demand and resizes them to the picture size. A failed or short resize,
// including bad_alloc, leaves the frame as it is and makes the result false. The alpha backup is
// dropped while alpha is off.
bool TProject::keepBackupsSized() {
    const int32_t width = getWidth();
    const int32_t height = getHeight();
    bool ok = true;
    auto sized = [&](std::unique_ptr<TFrame>& frame) {
        if (!frame) frame = std::make_unique<TFrame>();
        if (frame->getWidth() == width && frame->getHeight() == height) return;
        bool resized = false;
        try {
            resized = frame->resize(width, height);
        } catch (const std::bad_alloc&) {
        }
        if (!resized || frame->getWidth() != width || frame->getHeight() != height) ok = false;
    };
    sized(FBackupColorFrame);
    if (isAlphaEnabled())
        sized(FBackupAlphaFrame);
    else
        FBackupAlphaFrame.reset();
    // The tile-map backup comes with the tile-map engine.
    return ok;
}

void TProject::backupActiveFrameData() {
    backupActiveFrameData(getSizeAsRectangle());
}

void TProject::backupActiveFrameData(const TRectangle& area) {
    backupFrameData(FLayerStack->getActiveLayer(), FActiveFrameIndex, area);
}

void TProject::backupActiveFrameData(TFrameContainerType plane) {
    backupActiveFrameData(plane, getSizeAsRectangle());
}

void TProject::backupActiveFrameData(TFrameContainerType plane, const TRectangle& area) {
    backupFrameData(FLayerStack->getActiveLayer(), FActiveFrameIndex, area, plane);
}

void TProject::backupFrameData(int32_t frameIdx) {
    backupFrameData(FLayerStack->getActiveLayer(), frameIdx);
}

void TProject::backupFrameData(TProjectLayer* layer, int32_t frameIdx) {
    backupFrameData(layer, frameIdx, getSizeAsRectangle());
}

// Backs up both planes. The alpha call finds no backup while alpha is off and copies nothing.
void TProject::backupFrameData(TProjectLayer* layer, int32_t frameIdx, const TRectangle& area) {
    backupFrameData(layer, frameIdx, area, TFrameContainerType::fctIndexedColor);
    backupFrameData(layer, frameIdx, area, TFrameContainerType::fctAlpha);
}

void TProject::backupFrameData(TProjectLayer* layer, int32_t frameIdx, const TRectangle& areaToCopy,
                               TFrameContainerType plane) {
    const TRectangle area = copyIntoBackup(layer, frameIdx, areaToCopy, plane);
    // The stencil update runs only for the colour plane and only when something was copied. It
    // works on the copied area of the main edit plane's active frame.
    if (area.isEmpty() || plane != TFrameContainerType::fctIndexedColor) return;
    // Switching frames keeps a stencil-based selection in step with the new pixels.
    if (FStencil->isEnabled(true) && appPresets.autoUpdateStencilOnSwitch && FPixelSelection->getActive() &&
        FPixelSelection->getMap())
        if (TFrame* selected = getSelectedFramePlane())
            FStencil->applyToMask(*FPixelSelection->getMap(), *selected, area);
}

TRectangle TProject::copyIntoBackup(TProjectLayer* layer, int32_t frameIdx, const TRectangle& areaToCopy,
                                    TFrameContainerType plane) {
    if (!layer || !layer->hasFrames()) return TRectangle::emptyRectangle();
    // With pattern drawing on, the whole picture is copied whatever area was asked for. The area
    // is then clipped to the layer's planes.
    TRectangle area = isPatternDrawingEnabled() ? getSizeAsRectangle() : areaToCopy;
    area = area.getOverlay(layer->getFramePlanes()->getSizeAsRectangle());
    if (area.isEmpty()) return TRectangle::emptyRectangle();
    // Sizing comes first, because it may create the target frame that getPlaneBackupFrame returns.
    const bool sized = keepBackupsSized();
    TFrame* target = getPlaneBackupFrame(plane);
    TFrame* source = layerFrame(layer, plane, frameIdx);
    if (!target || !source) return TRectangle::emptyRectangle();
    // A backup that could not take the picture's size is only written where it reaches.
    if (!sized) area = area.getOverlay(target->getRectangle());
    if (area.isEmpty()) return TRectangle::emptyRectangle();
    // Pixels of the area, then only the current colour table: the backup keeps its own backup table.
    std::vector<uint8_t> row(static_cast<size_t>(area.width));
    for (int32_t y = area.top; y < area.top + area.height; ++y) {
        source->getPixels(area.left, y, row.data(), area.width);
        target->setPixels(area.left, y, row.data(), area.width);
    }
    target->setPalette(*source->getRgbTablePtr(), TFramePaletteStorageMode::fpsOnlyWriteCurrent);
    return area;
}

// Copies the whole active frame of both planes through copyIntoBackup directly, which skips the
// stencil update done by backupFrameData.
void TProject::refreshActiveFrameCopy() {
    TProjectLayer* layer = FLayerStack->getActiveLayer();
    for (TFrameContainerType plane : {TFrameContainerType::fctIndexedColor, TFrameContainerType::fctAlpha})
        copyIntoBackup(layer, FActiveFrameIndex, getSizeAsRectangle(), plane);
}

TFrame* TProject::getPlaneBackupFrame(TFrameContainerType planeType) const {
    switch (planeType) {
    case TFrameContainerType::fctIndexedColor:
        return FBackupColorFrame.get();
    case TFrameContainerType::fctAlpha:
        // The alpha backup is hidden while alpha is off. Other plane types have no backup.
        return isAlphaEnabled() ? FBackupAlphaFrame.get() : nullptr;
    default:
        return nullptr;
    }
}

TFrame* TProject::getPlaneBackupFrameSelected() const {
    return getPlaneBackupFrame(FLayerStack->getMainEditPlane());
}

// The reverse of copyIntoBackup: each plane is clipped to its backup's extent, and the current
// colour table is written back too. The backups are not resized first. A plane without a backup or
// target frame is skipped.
void TProject::restoreFrameData(TProjectLayer* layer, int32_t frameIdx, const TRectangle& areaToRestore) {
    if (!layer || !layer->hasFrames()) return;
    TRectangle area = isPatternDrawingEnabled() ? getSizeAsRectangle() : areaToRestore;
    area = area.getOverlay(layer->getFramePlanes()->getSizeAsRectangle());
    for (TFrameContainerType plane : {TFrameContainerType::fctIndexedColor, TFrameContainerType::fctAlpha}) {
        const TFrame* backup = getPlaneBackupFrame(plane);
        TFrame* target = layerFrame(layer, plane, frameIdx);
        if (!backup || !target) continue;
        const TRectangle reach = area.getOverlay(backup->getRectangle());
        if (reach.isEmpty()) continue;
        std::vector<uint8_t> row(static_cast<size_t>(reach.width));
        for (int32_t y = reach.top; y < reach.top + reach.height; ++y) {
            backup->getPixels(reach.left, y, row.data(), reach.width);
            target->setPixels(reach.left, y, row.data(), reach.width);
        }
        target->setPalette(*backup->getRgbTablePtr(), TFramePaletteStorageMode::fpsOnlyWriteCurrent);
    }
}

void TProject::restoreFramePlanes(const TRectangle& area) {
    // Turns a rectangle into inclusive corners: left 2, width 3 gives x1=2, x2=4.
    restoreFramePlanes(area.left, area.top, area.left + area.width - 1, area.top + area.height - 1);
}

void TProject::restoreFramePlanes(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    keepBackupsSized();
    // Reversed corners are swapped, then clamped to the picture. A region wholly outside the
    // picture returns without changes.
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    const int32_t width = getWidth();
    const int32_t height = getHeight();
    if (x2 < 0 || y2 < 0 || x1 >= width || y1 >= height) return;
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, width - 1);
    y2 = std::min(y2, height - 1);
    auto restore = [&](TFrameContainerType plane) {
        TFrame* backup = getPlaneBackupFrame(plane);
        TFrame* target = getSelectedFramePlane(plane);
        if (!backup || !target) return;
        // A backup that does not reach the region's far corner leaves that plane untouched, rather
        // than restoring part of it.
        if (backup->getWidth() < x2 + 1 || backup->getHeight() < y2 + 1) return;
        std::vector<uint8_t> row(static_cast<size_t>(x2 - x1 + 1));
        for (int32_t y = y1; y <= y2; ++y) {
            backup->getPixels(x1, y, row.data(), int32_t(row.size()));
            target->setPixels(x1, y, row.data(), int32_t(row.size()));
        }
    };
    restore(TFrameContainerType::fctIndexedColor);
    if (isAlphaEnabled()) restore(TFrameContainerType::fctAlpha);
}

namespace {

// Puts the backup's pixels back into target wherever the mask is clear,
// within clipped; nothing when either frame is missing or the backup does
// not cover clipped.
void restoreOutsideMask(const TBooleanMap& mask, const TRectangle& clipped, const TFrame* backup,
                        TFrame* target) {
    if (!backup || !target) return;
    // Only when clipped lies wholly inside the backup.
    if (backup->getRectangle().getOverlay(clipped) != clipped) return;
    std::vector<uint8_t> maskRow(static_cast<size_t>(clipped.width));
    std::vector<uint8_t> pixels(static_cast<size_t>(clipped.width));
    for (int32_t y = clipped.top; y < clipped.top + clipped.height; ++y) {
        mask.getAsBytes(clipped.left, y, clipped.width, maskRow.data());
        // The selection bytes are inverted, so selected pixels become 0 and the rest 1. That row
        // serves as the write mask for setPixels.
        for (auto& m : maskRow)
            m = m ? 0 : 1;
        backup->getPixels(clipped.left, y, pixels.data(), clipped.width);
        target->setPixels(clipped.left, y, pixels.data(), clipped.width, maskRow.data());
    }
}

} // namespace

void TProject::restoreNotInPixelSelection(int32_t frameIdx, const TRectangle& area) {
    if (!FPixelSelection->getActive()) return;
    TProjectLayer* layer = FLayerStack->getActiveLayerWithFrames();
    if (!layer) return;
    std::vector<TFrameContainerType> planes;
    // Editing colour restores colour, plus alpha when enabled. Editing alpha restores alpha only.
    if (FLayerStack->getMainEditPlane() == TFrameContainerType::fctIndexedColor) {
        planes.push_back(TFrameContainerType::fctIndexedColor);
        if (isAlphaEnabled()) planes.push_back(TFrameContainerType::fctAlpha);
    } else {
        planes.push_back(TFrameContainerType::fctAlpha);
    }
    // The frame index wraps by the layer's frame count, and the area is clipped to the picture
    // before backups are sized.
    const int32_t wrapped = wrapIndex(frameIdx, layer->getFramePlanes()->getFrameCount());
    TBooleanMap* mask = FPixelSelection->getMap();
    const TRectangle clipped = area.getOverlay(getSizeAsRectangle());
    if (!mask || clipped.isEmpty()) return;
    keepBackupsSized();
    for (auto plane : planes)
        restoreOutsideMask(*mask, clipped, getPlaneBackupFrame(plane), layerFrame(layer, plane, wrapped));
}

void TProject::restoreNotInPixelSelection(TProjectLayer* layer, int32_t frameIdx, const TRectangle& area) {
    // Does the same for a given layer. The colour plane is included only when colour is the main
    // edit plane, and alpha whenever it is enabled.
    if (!FPixelSelection->getActive() || !layer || !layer->hasFrames()) return;
    std::vector<TFrameContainerType> planes;
    if (FLayerStack->getMainEditPlane() == TFrameContainerType::fctIndexedColor)
        planes.push_back(TFrameContainerType::fctIndexedColor);
    if (isAlphaEnabled()) planes.push_back(TFrameContainerType::fctAlpha);
    const int32_t wrapped = wrapIndex(frameIdx, layer->getFramePlanes()->getFrameCount());
    TBooleanMap* mask = FPixelSelection->getMap();
    const TRectangle clipped = area.getOverlay(getSizeAsRectangle());
    if (!mask || clipped.isEmpty()) return;
    keepBackupsSized();
    for (auto plane : planes)
        restoreOutsideMask(*mask, clipped, getPlaneBackupFrame(plane), layerFrame(layer, plane, wrapped));
}

// ---------------------------------------------------------------------------
// Pixel selection and stencil

bool TProject::enablePixelSelection(bool enable) {
    FPixelSelection->setActive(enable);
    // Returns the resulting state, which may differ from the one requested.
    return FPixelSelection->getActive();
}

bool TProject::restorePixelSelection() {
    // After reactivating the selection, the stencil is applied again over the whole active frame
    // when stencil updates on switch are on.
    const bool result = enablePixelSelection(true);
    if (result && FStencil->isEnabled(true) && appPresets.autoUpdateStencilOnSwitch &&
        FPixelSelection->getMap())
        if (TFrame* frame = getSelectedFramePlane())
            FStencil->applyToMask(*FPixelSelection->getMap(), *frame);
    return result;
}

void TProject::backupPixelSelection() {
    FPixelSelection->backup();
}

void TProject::backupPixelSelection(const TRectangle& area) {
    // The area variant backs up only an active selection. The whole-map variant always backs up.
    if (FPixelSelection->getActive()) FPixelSelection->backup(area);
}

void TProject::restorePixelSelectionFromBackup(const TRectangle& area) {
    FPixelSelection->restoreBackup(area);
}

void TProject::applyStencilToMask() {
    // Read before the refresh below, so the state from before the call is known.
    const bool cached = FStencil->isEnabled(false);
    // A fresh look at the entries, which also refreshes the cache.
    const bool enabled = !FStencil->isEmpty();
    FStencil->setEnabled(enabled);
    FStencil->setEnabledFlagValid(true);
    // An empty stencil turns the selection off only if the stencil had been on. A selection made
    // by other means survives.
    if (!enabled) {
        if (cached) enablePixelSelection(false);
        return;
    }
    if (!enablePixelSelection(true)) return;
    keepBackupsSized();
    // The stencil is matched against the backup of the main edit plane, not the live pixels. The
    // selection is then backed up.
    TFrame* backup = getPlaneBackupFrameSelected();
    if (backup && FPixelSelection->getMap()) FStencil->applyToMask(*FPixelSelection->getMap(), *backup);
    FPixelSelection->backup();
}

// ---------------------------------------------------------------------------
// Clearing a frame

void TProject::clearFrame(int32_t index, int32_t color, int32_t alpha) {
    clearFrame(FLayerStack->getActiveLayer(), index, color, alpha);
}

void TProject::clearFrame(TProjectLayer* layer, int32_t index, int32_t color, int32_t alpha) {
    if (!layer || !layer->hasFrames()) return;
    TFramePlanes* planes = layer->getFramePlanes();
    if (index < 1 || index > planes->getFrameCount()) return;
    const bool floating = isFloatingSelectionActive();
    // With a fixed background, the frame takes the background's pixels instead of the given
    // colours. Outside an active selection, and with no floating selection, the old pixels come
    // back from the backups.
    if (FFixedBackground) {
        FFixedBackground->copyFrame(1, *planes, index);
        if (FPixelSelection->getActive() && !floating)
            restoreNotInPixelSelection(index, getSizeAsRectangle());
        return;
    }
    // Clearing is limited to the selection only while it is active and nothing floats.
    const TBooleanMap* mask = FPixelSelection->getActive() && !floating ? FPixelSelection->getMap() : nullptr;
    // -1 leaves that plane as it is. Otherwise only the value's low byte is used, e.g. 300 gives
    // 44.
    if (color != -1)
        if (TFrame* frame = layerFrame(layer, TFrameContainerType::fctIndexedColor, index))
            frame->clear(0x80000000u | uint32_t(color & 0xFF), mask);
    // The alpha plane is cleared only while alpha is enabled.
    if (isAlphaEnabled() && alpha != -1)
        if (TFrame* frame = layerFrame(layer, TFrameContainerType::fctAlpha, index))
            frame->clear(0x80000000u | uint32_t(alpha & 0xFF), mask);
}

// ---------------------------------------------------------------------------
// Spare frame

bool TProject::createSpareFrame() {
    if (FSpareFrame) return true;
    TProjectLayer* layer = FLayerStack->getActiveLayerWithFrames();
    auto spare = std::make_unique<TFramePlanes>(false);
    try {
        // One frame of the enabled planes at the picture's size. If sizing fails or allocation
        // throws, no spare frame is kept.
        if (!spare->setDimensions(FLayerStack->getEnabledPlanes(), getWidth(), getHeight(), 1)) return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    // With an active layer that has frames, the active frame is copied in and then cleared to the
    // layer's transparent colour, with a negative colour treated as 0.
    if (layer) {
        layer->getFramePlanes()->copyFrame(FActiveFrameIndex, *spare, 1);
        spare->clearFrames(std::max(layer->getTransparentColor(), 0));
    }
    // Stored only after every step succeeded.
    FSpareFrame = std::move(spare);
    return true;
}

void TProject::deleteSpareFrame() {
    FSpareFrame.reset();
}

void TProject::setSpareFramePlanes(std::unique_ptr<TFramePlanes> planes) {
    // Planes of another size are discarded, which leaves the project without a spare frame.
    if (planes && (planes->getWidth() != getWidth() || planes->getHeight() != getHeight())) planes.reset();
    FSpareFrame = std::move(planes);
}

TFrame* TProject::getSpareFrame(TFrameContainerType planeType) const {
    if (!FSpareFrame || !FSpareFrame->contains(planeType)) return nullptr;
    return FSpareFrame->getFrame(planeType, 1);
}

bool TProject::swapFrameWithSpareFrame(TProjectLayer* layer, int32_t frameIndex) {
    if (!layer || !layer->hasFrames()) return false;
    if (frameIndex < 1 || frameIndex > layer->getFramePlanes()->getFrameCount()) return false;
    // Creates the spare frame if needed. A creation failure makes the swap fail without touching
    // the layer.
    if (!createSpareFrame()) return false;
    layer->getFramePlanes()->swapFrames(frameIndex, *FSpareFrame, 1);
    return true;
}

bool TProject::copyFrameToSpareFrame(TProjectLayer* layer, int32_t frameIndex) {
    if (!layer || !layer->hasFrames()) return false;
    if (frameIndex < 1 || frameIndex > layer->getFramePlanes()->getFrameCount()) return false;
    if (!createSpareFrame()) return false;
    layer->getFramePlanes()->copyFrame(frameIndex, *FSpareFrame, 1);
    return true;
}

bool TProject::copySpareFrameToFrame(TProjectLayer* layer, int32_t frameIndex) {
    // Unlike the other two, this does not create a spare frame; it fails without one.
    if (!layer || !layer->hasFrames() || !FSpareFrame) return false;
    if (frameIndex < 1 || frameIndex > layer->getFramePlanes()->getFrameCount()) return false;
    FSpareFrame->copyFrame(1, *layer->getFramePlanes(), frameIndex);
    return true;
}

// ---------------------------------------------------------------------------
// Fixed background

bool TProject::fixBackGround(bool enable) {
    // Turning the background off always succeeds.
    if (!enable) {
        releaseFixedBackground();
        return true;
    }
    TProjectLayer* layer = FLayerStack->getActiveLayer();
    if (!layer || !layer->hasFrames()) return false;
    // An existing background is kept. It is not captured again from the current frame.
    if (FFixedBackground) return true;
    auto background = std::make_unique<TFramePlanes>(false);
    try {
        // The background has the same planes as the active layer, holds one frame, and is captured
        // from the active frame.
        if (!background->setDimensions(layer->getFramePlanes()->getFramePlanes(), getWidth(), getHeight(), 1))
            return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    layer->getFramePlanes()->copyFrame(FActiveFrameIndex, *background, 1);
    FFixedBackground = std::move(background);
    return true;
}

void TProject::releaseFixedBackground() {
    FFixedBackground.reset();
}

void TProject::restoreBackground(int32_t x, int32_t y, int32_t width, const uint8_t* maskData,
                                 uint8_t maskByte) {
    if (!FFixedBackground || width <= 0) return;
    TProjectLayer* layer = FLayerStack->getActiveLayerWithFrames();
    if (!layer) return;
    std::vector<TFrameContainerType> planes;
    // Outside colour-and-alpha mode only the main edit plane is restored. In that mode, every
    // plane the layer has is restored.
    if (FLayerStack->getPlaneEditMode() != TPlaneEditMode::pemColorAndAlpha)
        planes.push_back(FLayerStack->getMainEditPlane());
    else
        for (auto plane : {TFrameContainerType::fctIndexedColor, TFrameContainerType::fctAlpha})
            if (layer->getFramePlanes()->contains(plane)) planes.push_back(plane);
    const TBooleanMap* mask = FPixelSelection->getActive() ? FPixelSelection->getMap() : nullptr;
    std::vector<uint8_t> pixels(static_cast<size_t>(width));
    for (auto plane : planes) {
        TFrame* target = layerFrame(layer, plane, FActiveFrameIndex);
        if (!target || !FFixedBackground->contains(plane)) continue;
        TFrame* background = FFixedBackground->getFrame(plane, 1);
        if (y < 0 || y >= background->getHeight()) continue;
        // Only the part of the run inside the background is read.
        std::fill(pixels.begin(), pixels.end(), maskByte);
        for (int32_t i = 0; i < width; ++i)
            if (x + i >= 0 && x + i < background->getWidth())
                pixels[size_t(i)] = background->getPixel(x + i, y);
        target->setPixelsExclude(x, y, pixels.data(), width, maskByte, mask, maskData);
    }
}

void TProject::restoreBackground(int32_t x, int32_t y, int32_t width, const uint8_t* maskData,
                                 uint8_t maskByte, uint8_t* outColor, uint8_t* outAlpha) {
    // Writes the background into the caller's buffers, each of which must hold width bytes. Only
    // positions where maskData differs from maskByte and that lie inside the background are
    // written; all others keep their old values.
    if (!FFixedBackground || width <= 0 || !maskData) return;
    const bool editAll = FLayerStack->getPlaneEditMode() == TPlaneEditMode::pemColorAndAlpha;
    const TFrameContainerType main = FLayerStack->getMainEditPlane();
    auto read = [&](TFrameContainerType plane, uint8_t* out) {
        // A plane is read only if its buffer is given, it is being edited, and the background has
        // it.
        if (!out || !(editAll || main == plane) || !FFixedBackground->contains(plane)) return;
        TFrame* background = FFixedBackground->getFrame(plane, 1);
        if (y < 0 || y >= background->getHeight()) return;
        for (int32_t i = 0; i < width; ++i)
            if (maskData[i] != maskByte && x + i >= 0 && x + i < background->getWidth())
                out[i] = background->getPixel(x + i, y);
    };
    read(TFrameContainerType::fctIndexedColor, outColor);
    read(TFrameContainerType::fctAlpha, outAlpha);
}

// ---------------------------------------------------------------------------

TProject* getCurrentProject() {
    return gCurrentProject;
}

// Not checked against the live registry. The destructor clears the pointer when it points at the
// dying project.
void setCurrentProject(TProject* project) {
    gCurrentProject = project;
}

} // namespace qv
