#pragma once

// The settings frames of the tool families beside the line frame, and the
// mouse-wheel frame of the control tab. Each writes the record field its
// control names at once; the events a frame sends and the events it reloads
// on are given with each class.

#include <memory>

#include "toolwindows/ui/apFrameToolSettings.h"

class QButtonGroup;
class QComboBox;
class QPushButton;
class QTimer;

namespace qv {

class TLayerComboboxDriver;

// Continuous freehand drawing: pixel-perfect strokes and the two animated
// brush switches. Animation painting sends {continuous, line, dotted} with
// no sender; reloads on the continuous painting element.
class TFrameContinuousPaintSettings : public TFrameToolSettings {
    Q_OBJECT
public:
    explicit TFrameContinuousPaintSettings(QWidget* owner = nullptr);
    void initialize() override;
    void updateSettings() override;

    QCheckBox* checkBoxPixelPerfectDrawing = nullptr;
    QCheckBox* checkBoxStampAnimBrush = nullptr;
    QCheckBox* checkBoxAnimPainting = nullptr;

protected:
    bool acceptsEvent(const TAppEvent& event) const override;
};

// Dotted freehand drawing: a minimum dot space or dots aligned to the brush
// size, and the two animated brush switches. Reloads the two switches on
// the dotted painting element.
class TFrameSingleDotSpacing : public TFrameToolSettings {
    Q_OBJECT
public:
    explicit TFrameSingleDotSpacing(QWidget* owner = nullptr);
    void initialize() override;
    void updateSettings() override;

    QRadioButton* radioButtonDotSpace = nullptr;
    QSpinBox* spinEditDotSpace = nullptr;
    QRadioButton* radioButtonBrushSizeAligned = nullptr;
    QCheckBox* checkBoxStampAnimBrush = nullptr;
    QCheckBox* checkBoxAnimPainting = nullptr;

protected:
    bool acceptsEvent(const TAppEvent& event) const override;
};

// The spray tool: radius, pressure, airbrush or brush dots, flat spreading.
// Reloads pressure, radius and flat on the spray element.
class TFrameSpraySettings : public TFrameToolSettings {
    Q_OBJECT
public:
    explicit TFrameSpraySettings(QWidget* owner = nullptr);
    void initialize() override;
    void updateSettings() override;

    QSpinBox* RadiusSpin = nullptr;
    QSpinBox* PressureSpin = nullptr;
    QRadioButton* Airbrush = nullptr;
    QRadioButton* Pixelbrush = nullptr;
    QCheckBox* checkBoxFlat = nullptr;

protected:
    bool acceptsEvent(const TAppEvent& event) const override;

private:
    void sprayTypeClick();
};

// The colour picker: which layers, pick once, what is picked.
class TFramePipette : public TFrameToolSettings {
    Q_OBJECT
public:
    explicit TFramePipette(QWidget* owner = nullptr);
    void initialize() override;

    QComboBox* comboboxLayerSelection = nullptr;
    QCheckBox* checkBoxPickOnce = nullptr;
    QComboBox* comboBoxPickMode = nullptr;
};

// Rectangular and polygonal brush pick-up: the layers merged (with a
// warning when the merged brush may get other colours), transparency,
// frames grabbed as animated brush, handle, trim and auto close. Reloads on
// the brush pick-up element from another sender.
class TFrameBrushPickup : public TFrameToolSettings {
    Q_OBJECT
public:
    static constexpr int kWarningRefreshMs = 3000;

    explicit TFrameBrushPickup(QWidget* owner = nullptr);
    ~TFrameBrushPickup() override;
    void initialize() override;
    void updateSettings() override;
    void updateAllowedControls() override;
    // The warning icon shown when the chosen layers may not merge into the
    // colours they show; nothing without a current project.
    void updateLayerMergeWarning();

    bool autoCloseOptionAvailable = false;
    bool assignBrushHandleOptionAvailable = false;

    QComboBox* comboboxLayerSelection = nullptr;
    QLabel* imageWarning = nullptr;
    QComboBox* comboBoxTransparentColorDetection = nullptr;
    QSpinBox* spinEditFramesToGrab = nullptr;
    QFrame* panelHandle = nullptr;
    QCheckBox* checkBoxAutoHandle = nullptr;
    QCheckBox* checkBoxTrim = nullptr;
    QFrame* panelAutoClose = nullptr;
    QCheckBox* checkBoxAutoClose = nullptr;
    QCheckBox* checkBoxAnimBrushPickup = nullptr;
    QTimer* projectRefreshTimer = nullptr;

protected:
    bool acceptsEvent(const TAppEvent& event) const override;

private:
    std::unique_ptr<TLayerComboboxDriver> FLayerDriver;
};

// The magic-wand brush pick-up: what limits the area, and connected only.
class TFrameMagicWandBrushPickup : public TFrameToolSettings {
    Q_OBJECT
public:
    explicit TFrameMagicWandBrushPickup(QWidget* owner = nullptr);
    void initialize() override;

    QRadioButton* radioButtonTolerance = nullptr;
    QSpinBox* spinEditTolerance = nullptr;
    QRadioButton* radioButtonBackgroundColor = nullptr;
    QRadioButton* radioButtonTransparency = nullptr;
    QCheckBox* checkBoxIsolated = nullptr;

private:
    QButtonGroup* FLimitGroup = nullptr;
};

// The magnifier: relative zoom by dragging. Reloads on the magnifier element.
class TFrameMagnifySettings : public TFrameToolSettings {
    Q_OBJECT
public:
    explicit TFrameMagnifySettings(QWidget* owner = nullptr);
    void initialize() override;
    void updateSettings() override;

    QCheckBox* checkBoxRelativeZoom = nullptr;

protected:
    bool acceptsEvent(const TAppEvent& event) const override;
};

// Rectangle and oval selection: extended shape editing. Reloads on the
// selection tools element.
class TFrameShapeSelectionSettings : public TFrameToolSettings {
    Q_OBJECT
public:
    explicit TFrameShapeSelectionSettings(QWidget* owner = nullptr);
    void initialize() override;
    void updateSettings() override;

    QFrame* panelExtendedEditMode = nullptr;
    QCheckBox* checkBoxExtendedEditMode = nullptr;

protected:
    bool acceptsEvent(const TAppEvent& event) const override;
};

// Free and polygon selection: auto close. Reloads on the selection tools element.
class TFramePolygonSelectionSettings : public TFrameToolSettings {
    Q_OBJECT
public:
    explicit TFramePolygonSelectionSettings(QWidget* owner = nullptr);
    void initialize() override;
    void updateSettings() override;

    QCheckBox* checkBoxAutoClose = nullptr;

protected:
    bool acceptsEvent(const TAppEvent& event) const override;
};

// The magic-wand selection: tolerance and connected only. Reloads on the
// selection tools element from another sender.
class TFrameMagicWandSelectionSettings : public TFrameToolSettings {
    Q_OBJECT
public:
    explicit TFrameMagicWandSelectionSettings(QWidget* owner = nullptr);
    void initialize() override;
    void updateSettings() override;

    QSpinBox* spinEditTolerance = nullptr;
    QCheckBox* checkBoxIsolated = nullptr;

protected:
    bool acceptsEvent(const TAppEvent& event) const override;
};

// Moving layers: pick the layer under the cursor. Reloads on the move layer element.
class TFrameMoveLayerSettings : public TFrameToolSettings {
    Q_OBJECT
public:
    explicit TFrameMoveLayerSettings(QWidget* owner = nullptr);
    void initialize() override;
    void updateSettings() override;

    QCheckBox* checkBoxAutoSelectLayer = nullptr;

protected:
    bool acceptsEvent(const TAppEvent& event) const override;
};

// Cropping: select the smallest area that shows everything visible.
class TFrameCropSettings : public TFrameToolSettings {
    Q_OBJECT
public:
    explicit TFrameCropSettings(QWidget* owner = nullptr);
    void initialize() override;

    QPushButton* btnSelectMinimum = nullptr;
};

// The control tab: what the mouse wheel does alone and with Shift, Ctrl and Alt.
class TFrameMouseControl : public TFrameToolSettings {
    Q_OBJECT
public:
    explicit TFrameMouseControl(QWidget* owner = nullptr);
    void initialize() override;

    QComboBox* ComboBoxMouseWheel = nullptr;
    QComboBox* comboBoxMouseWheelShift = nullptr;
    QComboBox* comboBoxMouseWheelCtrl = nullptr;
    QComboBox* comboBoxMouseWheelAlt = nullptr;
};

} // namespace qv
