#pragma once

// The pen tablet page of the tool options window: for each value the pen's
// pressure can steer (brush size, brush scale, halftone, paint-mode amount,
// gradient, animation frame, opacity) whether it does and between which
// minimum and maximum; the usable pressure range, dragged on a bar; what the
// pen's eraser end does; and the pressure of the pen, live. Its values live
// in the application presets' pen tablet settings only: every edit writes
// there at once, and whoever changes them elsewhere sends a UI update with
// uePenPressureSettings.

#include <QFrame>

#include <array>
#include <cstdint>

#include "appframe/apSystemPresets.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QScrollArea;
class QSpinBox;
class QTabWidget;
class QWidget;

namespace qv {

class TAppEventQueue;
class TBitmapBrush;

class TFramePenTabletSettings : public QFrame {
    Q_OBJECT
public:
    // The rows, top to bottom.
    enum TRow { rBrushSize, rBrushScale, rHalftone, rModeScale, rGradient, rAnimBrush, rOpacity, kRowCount };
    // Space between the range bar's background and its ends, in pixels.
    static constexpr int32_t kRangeInset = 4;

    explicit TFramePenTabletSettings(QWidget* owner = nullptr);
    ~TFramePenTabletSettings() override;

    // Once, after creation: registers the event handler, attaches the spin
    // edits' track bars and loads the values.
    void initialize();
    // The live pressure (0 to 1).
    void updatePressure(double pressure);
    void updateLockLabelInfo();
    // The controls from the settings, without running their handlers.
    void loadSettings();
    void updateEnabledStates();
    // A new brush: the animation range starts at 1 and ends at its frame count.
    void updateAnimBrushRange(const TBitmapBrush* brush);
    void updatePressureRangeShape();
    // A drag on the range bar to x (in the bar background's coordinates).
    void dragPressureRange(int32_t x);

    QCheckBox* rowCheckBox(TRow row) const { return FRows[size_t(row)].check; }
    QSpinBox* rowMinEdit(TRow row) const { return FRows[size_t(row)].minEdit; }
    QSpinBox* rowMaxEdit(TRow row) const { return FRows[size_t(row)].maxEdit; }

    QTabWidget* pageControl = nullptr;
    QWidget* tabSheetPressure = nullptr;
    QWidget* TabSheet1 = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* comboBoxEraser = nullptr;
    QFrame* Panel1 = nullptr;
    QFrame* shapePressure = nullptr;
    QFrame* shapeSelectedPressureRangeBackground = nullptr;
    QFrame* shapeSelectedPressureRange = nullptr;
    QLabel* labelLockInfo = nullptr;
    QLabel* labelMaxLockEnabled = nullptr;
    QScrollArea* scrollBox = nullptr;
    QCheckBox* checkBoxUseGradientHalftone = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class THandler;
    struct TRowControls {
        QCheckBox* check = nullptr;
        QSpinBox* minEdit = nullptr;
        QSpinBox* maxEdit = nullptr;
        TPenPressureSetting TPenTabletSettings::*field = nullptr;
        // Which edits make the brush follow the settings afresh.
        bool resetOnCheck = false;
        bool resetOnMin = false;
    };

    void rowChecked(TRow row, bool checked);
    void rowEdited(TRow row, bool minimum, int value);
    static void sendReset();

    std::array<TRowControls, kRowCount> FRows{};
    QString intitialLabelLockCaption;
    THandler* dialogEventHandler = nullptr;
    TAppEventQueue* FHandlerQueue = nullptr;
};

} // namespace qv
