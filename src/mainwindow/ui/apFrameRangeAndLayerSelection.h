#pragma once

#include <cstdint>
#include <memory>

#include <QFrame>

#include "core/apGlobalDefinitions.h"

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace qv {

class TLayerComboboxDriver;
class TProject;

// Picks the frames (first and last) and the layers an operation covers: two
// spin edits capped at the frame count, buttons for all frames, the
// timeline's selection and the current frame, and the layer combo box.
class TFrameRangeAndLayerSelection : public QFrame {
    Q_OBJECT
public:
    explicit TFrameRangeAndLayerSelection(QWidget* parent = nullptr);
    ~TFrameRangeAndLayerSelection() override;

    // Fills the controls from the public fields and the project.
    void initialize(TProject& project);
    // Reads the spin edits back into firstFrame and lastFrame: values below
    // 1 become 1, a reversed range is turned round.
    void finalize();
    TFrameLayerSelection GetlayerSelection() const;
    void setLayerSelection(TFrameLayerSelection selection);

    void btnAllClick();
    void btnRangeClick();
    void btnCurrentClick();

    QSpinBox* FirstFrameSpin = nullptr;
    QSpinBox* LastFrameSpin = nullptr;
    QPushButton* btnAll = nullptr;
    QPushButton* btnRange = nullptr;
    QPushButton* btnCurrent = nullptr;
    QLabel* labelLayers = nullptr;
    QComboBox* comboboxLayerSelection = nullptr;

    int32_t firstFrame = 0;
    int32_t lastFrame = 0;
    bool autoSelectRange = true;
    bool allowFrameRangeSelectionChange = true;
    bool allowLayerSelectionChange = true;
    bool preferCurrentFrame = false;
    bool displayLayerSelection = true;

private:
    TProject* FProject = nullptr;
    TFrameLayerSelection FLayerSelection = TFrameLayerSelection::flsVisible;
    std::unique_ptr<TLayerComboboxDriver> FLayerDriver;
};

} // namespace qv
