#pragma once

// The tool options window: one settings element at a time in a scroll box,
// chosen by six tabs at the bottom (the active tool's frame, paint mode,
// lock grid, symmetry, mouse control, pen), and a bar at the top while the
// current project holds floating pixels. It creates every frame once and
// keeps them for its life; frames not shown have no parent. It follows the
// tool manager through tool events only, asking it once at creation.

#include <QPointer>

#include <array>
#include <cstdint>

#include "appframe/ui/suToolingForm.h"
#include "core/apGlobalDefinitions.h"
#include "events/apAppEventQueue.h"
#include "toolwindows/apToolOptionsTable.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QTabBar;
class QWidget;

namespace qv {

class TDlgToolOptions;
class TFrameBrushPickup;
class TFrameContinuousPaintSettings;
class TFrameCropSettings;
class TFrameFillSettings;
class TFrameLockGridSettings;
class TFramePenTabletSettings;
class TFrameSymmetrySettings;
class TFrameFourPointTransformation;
class TFrameLineSettings;
class TFrameMagicWandBrushPickup;
class TFrameMagicWandSelectionSettings;
class TFrameMagnifySettings;
class TFrameMouseControl;
class TFrameMoveLayerSettings;
class TFramePaintModeOptions;
class TFramePipette;
class TFramePolygonSelectionSettings;
class TFrameShapeSelectionSettings;
class TFrameSingleDotSpacing;
class TFrameSpraySettings;

class TDlgToolOptionsAppEventHandler : public TAppEventHandler {
public:
    explicit TDlgToolOptionsAppEventHandler(TDlgToolOptions& window) : FDlgToolOptions(window) {}
    bool canProcess(const TAppEvent& event) override;
    void process(TAppEvent& event) override;

private:
    TDlgToolOptions& FDlgToolOptions;
};

class TDlgToolOptions : public TToolingForm {
    Q_OBJECT
public:
    explicit TDlgToolOptions(QWidget* owner = nullptr);
    ~TDlgToolOptions() override;

    int32_t getPreferredHeight(int32_t precalculated) override;
    // The tool tab's frame for the tool, with the frame's options set.
    void setActiveToolSettingsElement(TToolIdentifier toolId);
    // Puts the element of the tab into the scroll box (only while shown).
    void showSettingsElement(int32_t tab);
    void selectTab(int32_t tab);
    void updateFloatingSelectionPanel();

    QWidget* getCurrentSettingsElement() const { return FCurrentSettingsElement; }
    QWidget* getActiveToolSettingsElement() const { return FActiveToolSettingsElement; }
    // The element a tab shows (the tool tab: the active tool's frame or the
    // no-options panel).
    QWidget* elementOfTab(int32_t tab) const;

    QWidget* panelFloatingSelection = nullptr;
    QLabel* labelHeader = nullptr;
    QPushButton* btnFixateFloatingSelection = nullptr;
    QPushButton* btnCancelFloatingSelection = nullptr;
    QScrollArea* scrollBox = nullptr;
    QWidget* panelNoToolOptionsAvailable = nullptr;
    QTabBar* tabControlOverallEditSwitch = nullptr;

    // Elements of frames that are built elsewhere; each says what it waits for.
    TFramePenTabletSettings* FFramePenTabletSettings = nullptr;

    TFramePaintModeOptions* FFramePaintModeOptions = nullptr;
    TFrameFourPointTransformation* FFrameFourPointTransformation = nullptr;
    TFrameBrushPickup* FFrameBrushPickup = nullptr;
    TFramePipette* FFramePipette = nullptr;
    TFrameContinuousPaintSettings* FFrameContinuousPaintSettings = nullptr;
    TFrameSpraySettings* FFrameSpraySettings = nullptr;
    TFrameSingleDotSpacing* FFrameSingleDotSpacing = nullptr;
    TFrameMagicWandBrushPickup* FFrameMagicWandBrushPickup = nullptr;
    TFrameLineSettings* FFrameLineSettings = nullptr;
    TFrameFillSettings* FFrameFillSettings = nullptr;
    TFrameLockGridSettings* FFrameLockGridSettings = nullptr;
    TFrameSymmetrySettings* FFrameSymmetrySettings = nullptr;
    TFrameMouseControl* FFrameMouseControl = nullptr;
    TFrameShapeSelectionSettings* FFrameShapeSelectionSettings = nullptr;
    TFramePolygonSelectionSettings* FFramePolygonSelectionSettings = nullptr;
    TFrameMagnifySettings* FFrameMagnifySettings = nullptr;
    TFrameMagicWandSelectionSettings* FFrameMagicWandSelectionSettings = nullptr;
    TFrameMoveLayerSettings* FFrameMoveLayerSettings = nullptr;
    TFrameCropSettings* FFrameCropSettings = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QWidget* frameOf(TToolSettingsFrame frame) const;
    void btnFixateFloatingSelectionClick();
    void btnCancelFloatingSelectionClick();
    void showMainMenuCheck(bool checked);

    QPointer<QWidget> FCurrentSettingsElement;
    QWidget* FActiveToolSettingsElement = nullptr;
    TDlgToolOptionsAppEventHandler* FEventHandler = nullptr;
    TAppEventQueue* FEventQueue = nullptr;
};

// The one tool options window of the program, created at start-up as a tool
// window of the main window (owner).
void createToolOptionsWindow(QWidget* owner);
void freeToolOptionsWindow();
TDlgToolOptions* getToolOptionsWindow();

} // namespace qv
