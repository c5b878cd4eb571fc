#pragma once

#include <cstdint>
#include <string>

#include <QFrame>

class QCheckBox;
class QComboBox;
class QSpinBox;

namespace qv {

class TFrameRangeAndLayerSelection;
class TProject;

// The export settings of a project: flattened or one file per layer, the
// background, effects, the scale and the frames and layers to export. The
// series dialog embeds it; the export settings dialog shows it on its own.
class TFrameFrameExportSettings : public QFrame {
    Q_OBJECT
public:
    // inDialog: the scale goes up to 600 (10 embedded), and a stored range
    // gives way to the timeline's selection when it is the whole animation
    // or one frame.
    explicit TFrameFrameExportSettings(QWidget* parent = nullptr, bool inDialog = false);

    // Fills the controls from the project's export settings.
    void initialize(TProject& project);
    // Stores the settings into the project; false (after the message) when
    // the combination cannot be exported.
    bool finalize();
    // The error text finalize would show; empty when the settings may be stored.
    std::string check() const;

    QComboBox* comboBoxLayerMerging = nullptr;
    QCheckBox* CheckBoxFlattenToBackgroundColor = nullptr;
    QCheckBox* CheckBoxIncludeEffects = nullptr;
    QCheckBox* checkBoxScaleToPixelSize = nullptr;
    QSpinBox* spinEditZoomScale = nullptr;
    TFrameRangeAndLayerSelection* frameRangeAndLayerSelection = nullptr;

    // -1, or the one frame that is exported.
    int32_t singleFrameIdx = -1;
    bool allowFrameRangeSelectionChange = true;
    bool allowLayerSelectionChange = true;

private:
    TProject* FProject = nullptr;
    bool FInDialog;
};

} // namespace qv
