#pragma once

// The paint-mode tab of the tool options window: the transparency lock, the
// halftone pattern with its eight level slots (a strip of previews in the
// drawing colours, a selector around the active slot and a zoom window on
// the slot under the mouse) and the halftone switches, and the list of the
// formula paint mode's formulas. It keeps no copy of the settings: every
// control writes into the process-wide paint-mode settings between a
// "before" and an "after" update event, and the frame reloads from those
// events, its own included.

#include <QWidget>

#include <cstdint>
#include <string>

#include "events/apAppEventQueue.h"
#include "toolwindows/ui/apFrameToolSettings.h"

class QAction;
class QCheckBox;
class QComboBox;
class QMenu;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimer;

namespace qv {

class TFramePaintModeOptions;
class THalftonePatternZoomWindow;
class TImage32View;
struct TFormula;

class TFramePaintModeSettingsAppEventHandler : public TAppEventHandler {
public:
    explicit TFramePaintModeSettingsAppEventHandler(TFramePaintModeOptions& frame) : FFrame(frame) {}
    bool canProcess(const TAppEvent& event) override;
    void process(TAppEvent& event) override;

private:
    TFramePaintModeOptions& FFrame;
};

// The strip of the eight halftone slot previews; its mouse events go to the
// frame. The selector frame inside it lets the mouse through.
class THalftoneSlotStrip : public QWidget {
public:
    THalftoneSlotStrip(TFramePaintModeOptions& frame, QWidget* parent);
    TImage32View* view = nullptr;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    TFramePaintModeOptions& FFrame;
};

class TFramePaintModeOptions : public TFrameToolSettings {
    Q_OBJECT
public:
    explicit TFramePaintModeOptions(QWidget* owner = nullptr);
    ~TFramePaintModeOptions() override;

    void initialize() override;
    // Loads the controls from the paint-mode settings without their handlers.
    void updateSettings() override;
    void placeDitherPatternSelector();
    void updateHalftonePattern();
    void updateFormulaList();

    // The strip's handlers (x in strip pixels).
    void stripMouseDown(int32_t x);
    void stripMouseMove(int32_t x);
    void stripRightMouseUp(QPoint globalPosition);
    void stripMouseEnter();
    void stripMouseLeave();

    void resetHalftonePatternScales();
    // False, with the error shown and nothing changed, when the brush holds
    // no repeating halftone pattern.
    bool useBrushAsPattern();
    void btnSelectHalftonePatternClick();
    void btnAddFormulaClick();
    void btnEditFormulaClick();
    void btnDeleteFormulaClick();
    // Saves the pattern levels into the pattern library's settings file now
    // (what the save timer does 1000 ms after the last level change).
    void timerPatternSettingsUpdateTimer();

    THalftonePatternZoomWindow* getZoomWindow() const { return halftonePatternZoomWindow; }
    // How often the strip was drawn; how often the levels were written.
    int32_t getStripRenderCount() const { return FStripRenderCount; }
    int32_t getPatternSettingsSaveCount() const { return FPatternSettingsSaveCount; }

    QFrame* panelPreserveTransparency = nullptr;
    QCheckBox* checkBoxTransparencyLockEnabled = nullptr;
    QRadioButton* radioButtonLockTransparency = nullptr;
    QRadioButton* radioButtonLockImage = nullptr;
    QFrame* Panel3 = nullptr;
    THalftoneSlotStrip* imageHalftonePatterns = nullptr;
    QFrame* shapeDitherSelection = nullptr;
    QSpinBox* spinEditHalftoneScale = nullptr;
    QPushButton* btnSelectHalftonePattern = nullptr;
    QCheckBox* CheckBoxDither = nullptr;
    QCheckBox* CheckBoxInverseDither = nullptr;
    QFrame* Panel4 = nullptr;
    QComboBox* comboBoxFormulas = nullptr;
    QPushButton* btnAddFormula = nullptr;
    QPushButton* btnEditFormula = nullptr;
    QPushButton* btnDeleteFormula = nullptr;
    QMenu* popupMenuHalftonePatterns = nullptr;
    QAction* miResetHalftonePatternScales = nullptr;
    QAction* miUseBrushAsPattern = nullptr;
    QTimer* timerPatternSettingsUpdate = nullptr;
    QTimer* timerShowPatternZoomWindow = nullptr;
    QTimer* timerHidePatternZoomWindow = nullptr;

    static constexpr int kStripWidth = 256;
    static constexpr int kStripHeight = 32;

private:
    void sendPaintModeUpdate(TUiUpdateElements element);
    void showZoomSlot(int32_t slot);
    void spinEditHalftoneScaleChange();
    void formulaChosen(int index);
    // Saves the formula list; a failure is shown and answered false.
    bool saveFormulas();

    THalftonePatternZoomWindow* halftonePatternZoomWindow = nullptr;
    TFramePaintModeSettingsAppEventHandler* FPaintModeHandler = nullptr;
    TAppEventQueue* FPaintModeEventQueue = nullptr;
    int32_t FStripRenderCount = 0;
    int32_t FPatternSettingsSaveCount = 0;
};

} // namespace qv
