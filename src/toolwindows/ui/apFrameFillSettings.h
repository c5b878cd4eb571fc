#pragma once

// The settings frame of the filled shape tools and the flood fill: the fill
// mode, the flood fill's tolerance and area rules, closing polygons, and the
// halftone pattern the gradient fills dither with, with its spread. Every
// control writes the process-wide fill settings at once and announces the
// change; the frame reloads when another sender announces fill settings.

#include <QWidget>

#include "toolwindows/apFillSettingsModel.h"
#include "toolwindows/ui/apFrameToolSettings.h"

class QAction;
class QComboBox;
class QMenu;
class QPushButton;

namespace qv {

class TFrameFillSettings;
class TImage32View;

// The pattern preview; a right button released over it opens the frame's
// pattern menu.
class TFillPatternPreview : public QWidget {
public:
    TFillPatternPreview(TFrameFillSettings& frame, QWidget* parent);
    TImage32View* view = nullptr;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TFrameFillSettings& FFrame;
};

class TFrameFillSettings : public TFrameToolSettings {
    Q_OBJECT
public:
    explicit TFrameFillSettings(QWidget* owner = nullptr);

    void initialize() override;
    // Loads every control from the fill settings without running handlers.
    void updateSettings() override;
    void updateAllowedControls() override;
    void renderHalftonePattern();
    void updateSpreadVisibility();
    void updatePatternMismatchWarning();
    void updatePatternImageSize();

    // The pattern library opened on the fill pattern, offering the kinds the
    // fill mode can use; OK takes the chosen pattern.
    void btnSelectHalftonePatternClick();
    // The current brush's current frame as fill pattern; false, with the
    // error shown and nothing changed, when it makes no pattern.
    bool useBrushAsPattern();
    void patternPreviewRightMouseUp(QPoint globalPosition);

    TFillSettingsOptions options() const;

    // Set by the tool options window per tool.
    bool floodFill = false;
    bool stopOnVisibleLayersOptionAvailable = false;
    bool autoCloseOptionAvailable = false;
    bool paintModeAvailable = true;
    bool extendedEditModeAvailable = false;

    QFrame* panelExtendedEditMode = nullptr;
    QCheckBox* checkBoxExtendedEditMode = nullptr;
    QFrame* panelPaintMode = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* StyleCombo = nullptr;
    QFrame* panelTolerance = nullptr;
    QLabel* labelTolerance = nullptr;
    QSpinBox* ToleranceSpin = nullptr;
    QFrame* panelHalftonePattern = nullptr;
    QCheckBox* checkBoxUseHalftone = nullptr;
    TFillPatternPreview* imageHaftonePattern = nullptr;
    QPushButton* btnSelectHalftonePattern = nullptr;
    QLabel* labelCaptionSpread = nullptr;
    QSpinBox* spinEditHalftoneSpread = nullptr;
    QLabel* imagePatternMismatchWarning = nullptr;
    QFrame* panelIsolatedFill = nullptr;
    QCheckBox* checkBoxIsolatedFill = nullptr;
    QFrame* panelStopOnVisibleLayers = nullptr;
    QCheckBox* checkBoxStopOnVisibleLayers = nullptr;
    QFrame* panelAutoClose = nullptr;
    QCheckBox* checkBoxAutoClose = nullptr;
    QMenu* popupMenuHalftonePatterns = nullptr;
    QAction* miUseBrushAsPattern = nullptr;

protected:
    bool acceptsEvent(const TAppEvent& event) const override;

private:
    void sendFillSettingsUpdate();
    void StyleComboChange(int index);
    void spinEditHalftoneSpreadChange(int value);
    // The fill pattern (loaded on first use), or null without fill settings.
    THalftonePattern* fillPattern() const;
};

} // namespace qv
