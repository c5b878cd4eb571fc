#pragma once

#include "appframe/ui/suBaseForm.h"
#include "document/selection/apBooleanMapOperations.h"

class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace qv {

class TProject;

// Asks for the width (1 .. 256 pixels) and the brush shape of a grow, shrink,
// inside-border or outside-border change of the project's pixel selection and
// applies it on OK as one undo step. The caller sets the mode and the project
// before showing it; Cancel, Escape and the close box change nothing. The
// values are remembered between openings.
class TDlgSelectionBorderModification : public TBaseForm {
    Q_OBJECT
public:
    explicit TDlgSelectionBorderModification(QWidget* owner = nullptr);

    TSelectionBorderModifcationMode modificationMode = TSelectionBorderModifcationMode::sbmmGrow;
    TProject* project = nullptr;

    // The shape the radio buttons choose.
    TShapeType getShapeType() const;

    void FormShow();
    void OKBtnClick();

    QLabel* labelSize = nullptr;
    QSpinBox* spinEditSize = nullptr;
    QRadioButton* radioButtonRoundShape = nullptr;
    QRadioButton* radioButtonSquareShape = nullptr;
    QFrame* panelButtons = nullptr;
    QFrame* Bevel1 = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* BitBtn2 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace qv
