#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "colourui/apColorRemover.h"
#include "colourui/suPaletteEditDisplay.h"
#include "core/apGlobalDefinitions.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apColorTable.h"
#include "pixeldata/suBitmapStatistics.h"
#include "platform/apShiftState.h"

namespace qv {

class TGradient;
class TProject;

// The pages of the palette window's edit area, in tab order.
enum class TFloatingPalettePage { fppRGB, fppHSL, fppEdit, fppContrast, fppStencil };
enum class TColorDragMode { cdmSelect, cdmDrag };
enum class TQuickPaletteAction { qpaNone, qpaRampRGB, qpaRampHSL, qpaSwap, qpaCopy };
// The orders of the palette window's sorts.
enum class TPaletteSortOrder { psoBrightness, psoHue, psoSaturation, psoColor, psoPopularity, psoAppearance };

// The four switches of the palette window's extra-functions menu.
struct TFloatingPaletteSwitches {
    bool autoActivateWebColorEdit = false;
    bool autoApplyColorMovementsToPixels = true;
    bool autoSelectFirstColor = true;
    bool autoCommitMovement = true;
};

// The palette window without its widgets: the grid with its selection and
// moves, the palette being edited beside the one taken from the project, the
// live preview into the project and the store that makes an edit one undo
// step together with the renumbered pixels. The window turns mouse and keys
// into the calls below and paints the grid; everything it shows is read
// from here, so that a test can drive the same cycle without widgets.
//
// The palette taken from the project (the active frame's current and backup
// tables) is the base of every step: the preview writes only the current
// table; the store first puts the taken state back, records it, then writes
// the new palette, so that one undo restores palette and pixels together.
class TFloatingPaletteEditCycle {
public:
    TFloatingPaletteEditCycle();
    ~TFloatingPaletteEditCycle();
    TFloatingPaletteEditCycle(const TFloatingPaletteEditCycle&) = delete;
    TFloatingPaletteEditCycle& operator=(const TFloatingPaletteEditCycle&) = delete;

    // What the window does for the cycle. Each may be empty.
    // The 100 ms preview timer starts (it then calls previewTimerFired).
    std::function<void()> startPreviewTimer;
    std::function<void()> stopPreviewTimer;
    // The 300 ms stencil timer starts (restarts) or stops.
    std::function<void()> startStencilTimer;
    std::function<void()> stopStencilTimer;
    // An error for the user, shown once.
    std::function<void(const std::string& text)> showError;
    // Whether to replace an existing file.
    std::function<bool(const std::string& fileName)> confirmOverwrite;
    // Whether every tile-map project connected to the project is loaded; the
    // default asks the tile-map engine.
    std::function<bool(TProject& project)> connectedProjectsLoaded;

    TPaletteEditDisplay& display() { return FDisplay; }
    const TPaletteEditDisplay& display() const { return FDisplay; }
    const TColorTable& currentPalette() const { return FCurrentPalette; }
    TColorTable& currentPalette() { return FCurrentPalette; }
    const TRGBTable8& undoPalette() const { return FUndoPalette; }
    TProject* project() const { return FProject; }
    TFloatingPaletteSwitches switches;

    // ---- Loading
    // Reloads from the project (null: no project; the grid shows the shared
    // colour table). A change of project or active frame cancels what is pending.
    void loadDataFromProject(TProject* project);
    // The palette being edited and the undo base := the active frame's tables.
    void takePaletteFromProject();
    bool isAlphaPaletteMode() const { return FAlphaPaletteMode; }
    TChannelBitDepthSettings channelBits() const { return FChannelBits; }

    // ---- Pages and areas
    TFloatingPalettePage page() const { return FPage; }
    bool isEditArea() const { return FEditArea; }
    // Finalizes what is pending, then shows the page: its render options and
    // selection mode.
    void setPage(TFloatingPalettePage page);
    void setEditArea(bool editArea);
    // The selection mode of the edit and of the contrast page.
    TColorSelectionMode editSelectionMode = TColorSelectionMode::csmFloating;
    TColorSelectionMode contrastSelectionMode = TColorSelectionMode::csmFloating;
    void setPageSelectionMode(TColorSelectionMode mode);
    // The transport mode of a drag (the checked drag action).
    TColorTransportMode dragTransportMode = TColorTransportMode::ctmMove;

    // ---- Mouse on the grid (entries from the grid's getColorIndex)
    void mousePress(int32_t entry, TMouseButton button, TShiftState shift);
    // entry clamped to the grid, unclampedEntry not (for move offsets).
    void mouseMove(int32_t entry, int32_t unclampedEntry, TShiftState shift);
    void mouseRelease(TMouseButton button);
    int32_t latestColorClicked() const { return FLatestColorClicked; }
    TColorDragMode colorDragMode() const { return FColorDragMode; }
    // The cursor number of the program's cursor set over the grid.
    int32_t cursorNumber(int32_t hoveredEntry, bool leftButtonHeld) const;

    // ---- The edit cycle
    // The preview timer fired: the palette goes into the active frame's
    // current table and the other windows hear of it.
    void previewTimerFired();
    // One undo step when anything differs from the taken palette.
    void storePaletteChange();
    // The new palette (FCurrentPalette) with the pixels moved by the map
    // (null: none) as one undo step. False, nothing written, when the
    // pixels could not be moved.
    bool writePaletteToProject(const TIntArray8* moveMap);
    void restoreProjectPalette();
    void commitDisplayChanges();
    // OK of the edit page and Enter: store, commit. On the contrast page
    // Enter is the contrast OK (store, then the deltas and bars reset).
    void finalizePendingCEOperations();
    void cancelColorEditOperations();
    void cancelPendingOperations();
    // Deactivation, closing, page change, the remap button.
    void finalizePendingOperations();
    // OK and cancel of the edit page show while the grid has a move or pasted colours.
    bool isMovePending() const;
    bool isContrastPending() const;

    // ---- Colour editing of the foreground entry
    int32_t foregroundEntry() const { return FDisplay.getForegroundColor(); }
    // channel 0 red, 1 green, 2 blue; the value is cut to the channel's depth.
    void setChannel(int32_t channel, int32_t position);
    int32_t channelBitsOf(int32_t channel) const;
    // A line or page step of a channel bar from the position: limited to
    // 0..255, then cut to the channel's depth.
    static int32_t stepSize(int32_t bits, bool pageStep);
    int32_t steppedChannelValue(int32_t channel, int32_t position, int32_t direction, bool pageStep) const;
    void setHSL(int32_t hue, int32_t saturation, int32_t lightness);
    // The web colour field: six upper-case hex digits of the entry.
    std::string webColorText() const;
    // The field was typed: "RRGGBB" filled up with "0", any other character 0.
    void setWebColorText(const std::string& text);
    static TRGBTableEntry parseWebColor(const std::string& text, const TChannelBitDepthSettings& bits);

    // ---- Contrast page
    void setContrastDeltas(int32_t hue, int32_t saturation, int32_t brightness, int32_t contrast);
    void contrastOk();
    void contrastCancel();
    void resetContrastControls();

    // ---- Quick actions
    TQuickPaletteAction quickActionPending() const { return FQuickActionPending; }
    void setQuickAction(TQuickPaletteAction action) { FQuickActionPending = action; }
    // The waiting action with target entry; false when none waited.
    bool applyQuickAction(int32_t target);

    // ---- Palette commands the window's keys reach
    // Reverses the selected run (range mode) or mirrors each row's run;
    // the layer's transparent entry keeps its place.
    void flipColors();
    void grayColors();
    void invertColors();
    void blackenColors();
    void rampColors(bool hsl);
    void selectAllColors();
    void selectNoColors();
    void invertColorSelection();
    // Sorts the selected entries (all of them when at most one is selected);
    // the layer's transparent entry always keeps its place. With the pixels
    // following the moves, the picture keeps its look.
    void sortColors(TPaletteSortOrder order);
    // The grid marks the entries no pixel uses, or no longer.
    void setShowUnusedColors(bool show);
    bool showUnusedColors() const { return FShowUnused; }
    // Single selection mode with exactly the unused entries selected.
    void selectUnusedColors();
    // Copy and paste of palette colours as text.
    std::string getSelectedColorsAsText() const;
    // The pasted entries float over the palette as the selection until OK or
    // Enter; false (nothing changed) when the text gave no entry.
    bool pasteColorsFromText(const std::string& text);
    // A gradient of the plane whose key slots are the selected entries in
    // ascending order, its colours from the palette being edited.
    void addSelectionToGradient(TGradient& gradient) const;
    // A gradient from the selection, first half: a new gradient of the main
    // edit plane holding the selected entries; null, the limit told, when the
    // project's list is full.
    TGradient* addGradientFromSelection();
    // Second half, after the editor: kept as one undo step and selected, or
    // removed again.
    void finishGradientFromSelection(TGradient* gradient, bool keep);
    // Frees entries of the project: one undo step; false with the error
    // shown when nothing could be done.
    bool removeColors(TColorRemovalMethod method, TColorRemovalDetection detection);
    // Enabling of the edit page's commands: those that move entries need no
    // pending move, those that work on the selection also a selection.
    bool canMoveEntries() const { return !isMovePending(); }
    bool canUseSelection() const { return !isMovePending() && FDisplay.isSelectionActive(); }
    // An error for the user (showError, else a message box).
    void reportError(const std::string& text);
    // A drag runs and Alt went down or up: the preview is computed again.
    void refreshDragPreview();

    // ---- Stencil page
    int32_t stencilTolerance = 0;
    void stencilPress(int32_t entry, TMouseButton button);
    void stencilDrag(int32_t entry, TMouseButton button);
    // The coalesced rebuild of the pixel selection from the stencil.
    void stencilUpdate();
    void invertStencil();
    void clearStencil();
    // False (and the error shown) when the file could not be read; nothing changes then.
    bool loadStencil(const std::string& fileName);
    // The name with ".stn" in place of any extension.
    static std::string stencilFileName(const std::string& chosen);
    bool saveStencil(const std::string& chosenName);
    int32_t stencilUpdateCount() const { return FStencilUpdates; }

    // ---- Status
    std::string colorDetailsText(int32_t entry);
    static int32_t preferredHeight(int32_t precalculated);
    TBitmapStatistics& statistics() { return FStatistics; }
    bool statisticsUpToDate = false;
    void updateStatistics();

    // ---- Drawing colours
    void setForegroundDrawingColor(int32_t entry);
    void setBackgroundDrawingColor(int32_t entry);
    // The grid's markers follow the shared drawing colours; true when either changed.
    bool followDrawingColors();

    // Whether the event is one this window takes: updates from others about
    // the palettes or the selection, and every drawing-colour change.
    bool acceptsEvent(const TAppEvent& event) const;

private:
    TPaletteEditDisplay FDisplay;
    TColorTable FCurrentPalette;
    TRGBTable8 FUndoPalette{};
    TRGBTable8 FUndoBackupPalette{};
    TProject* FProject = nullptr;
    int32_t FCurrentFrameIdx = -1;
    TFloatingPalettePage FPage = TFloatingPalettePage::fppRGB;
    bool FEditArea = false;
    bool FAlphaPaletteMode = false;
    TChannelBitDepthSettings FChannelBits;
    int32_t FDragStartColor = 0;
    int32_t FDragStartMovement = 0;
    TColorDragMode FColorDragMode = TColorDragMode::cdmSelect;
    int32_t FLatestColorClicked = 0;
    int32_t FCtrlSelectStartColor = 0;
    bool FLeftHeld = false;
    bool FRightHeld = false;
    bool FMiddleHeld = false;
    TQuickPaletteAction FQuickActionPending = TQuickPaletteAction::qpaNone;
    TBitmapStatistics FStatistics;
    int32_t FStencilUpdates = 0;
    bool FShowUnused = false;

    void sendPaletteUpdate();
    void applyPaletteToProject();
    void applyPageOptions();
    void refreshMarks();
    // A flip never moves the layer's transparent entry: the map and the
    // palette (from before) are rearranged around it when it did.
    void keepTransparentEntry(TIntArray8& map, const TRGBTable8& before);
    void startDrag();
    bool connectedLoaded();
};

// Reloads the palette window on the updates of others and follows the
// drawing colours.
class TDlgFloatingPaletteAppEventHandler : public TAppEventHandler {
public:
    TDlgFloatingPaletteAppEventHandler(TFloatingPaletteEditCycle& cycle,
                                       std::function<void(bool reload)> refresh)
        : FCycle(cycle), FRefresh(std::move(refresh)) {}
    bool canProcess(const TAppEvent& event) override { return FCycle.acceptsEvent(event); }
    void process(TAppEvent& event) override;

private:
    TFloatingPaletteEditCycle& FCycle;
    std::function<void(bool reload)> FRefresh;
};

} // namespace qv
