#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/apGlobalDefinitions.h"
#include "core/apRectangle.h"
#include "events/apAppEventQueue.h"
#include "tools/framework/apBitmapBrush.h"

namespace qv {

class TProject;

// What the main window shows of the current project, the brush and the
// shared drawing values. The main window implements it; the event handler
// below calls it.
class IMainFormStateDisplay {
public:
    virtual ~IMainFormStateDisplay() = default;
    // The UI refresh with the elements of an update event.
    virtual void uiRefresh(TUiUpdateElementsSet elements) = 0;
    virtual void setBrushSizeDisplay(int32_t /*size*/) {}
    virtual void addBrushTipToHistory(TBrushType /*shape*/, int32_t /*width*/, int32_t /*height*/) {}
    virtual void updateBrushTransparencyMenus() {}
    virtual void updateShortcutHints() {}
    // The warning (or, for a text key of an error, the error) that a tile
    // change was taken back.
    virtual void showTileChangeRevertedWarning(const std::string& /*textKey*/) {}
    // Moves the focus off the frame-delay edit when it has it, so that the
    // edit is committed before the active frame changes.
    virtual void commitFrameDelayEdit() {}
    virtual void updateProjectTabCaption(TProject& /*project*/) {}
    virtual void updateApplicationTitle() {}
    virtual void printCurrentColor(int32_t /*colorIndex*/, int32_t /*alphaIndex*/) {}
    // The resize-project command.
    virtual void runResizeProjectCommand() {}
};

// The main window's one listener on the application event queue.
class TMainFormAppEventHandler : public TAppEventHandler {
public:
    explicit TMainFormAppEventHandler(IMainFormStateDisplay& display) : FDisplay(display) {}
    bool canProcess(const TAppEvent& event) override;
    void process(TAppEvent& event) override;

private:
    IMainFormStateDisplay& FDisplay;
};

// The display operations of the main window that the UI refresh runs.
enum class TMainFormDisplayOperation {
    doForegroundColorSelector,
    doBackgroundColorSelector,
    doGradientDisplay,
    doOpacityControls,
    doPixelSelectionDisplay,
    doPlaneDependentControls,
    doPaintModeLabel,
    doProjectSettings,
    doTileMappingControls,
    doLayerDependentFunctions,
    doPatternDrawingState,
    doAnimationControls,
    doRecentFilesMenu,
    // A forced switch to the current project: everything again.
    doForcedProjectSwitch
};
using TMainFormDisplayOperations = TEnumSet<TMainFormDisplayOperation>;

// Menu items and controls with the enabled (or visible, or checked) state
// they are to take.
using TEntryStates = std::vector<std::pair<std::string, bool>>;

// What the main window's controls show of a project, computed without a
// window. Every operation answers the state without a project for null.
class TMainFormStateDisplay {
public:
    TMainFormStateDisplay() = delete;

    // The display operations for the elements of a UI update.
    static TMainFormDisplayOperations displayOperations(TUiUpdateElementsSet elements, bool hasProject);

    // The colour displays may show a forced-transparent colour as such.
    static bool canShowTransparency(const TProject* project);
    // The opacity controls are shown only for a drawing tool that paints
    // alpha on the colour plane of a project with an alpha plane.
    static bool areOpacityControlsVisible(const TProject* project, bool drawToolSupportingAlpha);
    // The menu items that need an active layer with frames.
    static TEntryStates layerDependentEntries(const TProject* project);
    static TEntryStates brushTransparencyEntries(const TProject* project, bool brushHasAlpha);
    static TEntryStates stereoDrawingEntries(const TProject* project);
    // The paint modes and gradient buttons that work on the colour plane only.
    static TEntryStates planeSpecificEntries(const TProject* project);
    // Whether the paint mode works on the alpha plane; other modes give way
    // to Paint when the alpha plane is edited.
    static bool isPaintModeAllowedOnAlpha(TPaintMode mode);
    static bool isAlphaPlaneEdited(const TProject* project);

    // The paint-mode label: the mode's menu caption without accelerators,
    // the halftone level, dithering and the transparency lock.
    static std::string paintModeLabel(const std::string& menuCaption, TPaintMode mode, int32_t halftoneLevel,
                                      bool ditherWhileDrawing, bool transparencyLock, bool imageLock);
};

// Brush tips: shape in bits 28 to 31, width in bits 16 to 27, height in bits 0 to 11.
// Only sides up to kMaxBrushTipCodeSide fit; larger tips have no code.
inline constexpr int32_t kMaxBrushTipCodeSide = 0xFFF;
bool isBrushTipCodable(int32_t width, int32_t height);
uint32_t encodeBrushTip(TBrushType shape, int32_t width, int32_t height);
void decodeBrushTip(uint32_t tag, TBrushType& shape, int32_t& width, int32_t& height);
// Where a tip is drawn in a square picture of the size: scaled down to fit,
// proportionally, each side at least 1, centred.
TRectangle brushTipPictureArea(int32_t size, int32_t width, int32_t height);
// "Round 5x5" and the like.
std::string getBrushTipCaption(TBrushType shape, int32_t width, int32_t height);

// The ten most recent tips that are not among the fixed tips, newest first.
class TBrushTipHistory {
public:
    static constexpr int32_t cCapacity = 10;
    explicit TBrushTipHistory(std::vector<uint32_t> fixedTips = {}) : FFixedTips(std::move(fixedTips)) {}
    // Only round and square tips that have a code are kept (a larger tip
    // checks nothing and stays out). Answers whether the tip is new.
    bool add(TBrushType shape, int32_t width, int32_t height);
    const std::vector<uint32_t>& getTips() const { return FTips; }
    // The tip that is checked: the last one added or found.
    uint32_t getChecked() const { return FChecked; }

private:
    std::vector<uint32_t> FFixedTips;
    std::vector<uint32_t> FTips;
    uint32_t FChecked = 0;
};

// The fixed tips of the brush-tip menu: five round, then five square ones.
std::vector<uint32_t> fixedBrushTips();

} // namespace qv
