#pragma once

#include "appframe/ui/suBaseForm.h"
#include "document/project/prProject.h"

class QKeyEvent;
class QLabel;
class QPushButton;
class QRadioButton;

namespace qv {

// Asks how colours are mapped when a merge cannot keep the layers' palette
// indexes: by best match to the existing colours, or with a new palette.
class TDlgAskLayerFlatteningOptions : public TBaseForm {
    Q_OBJECT
public:
    explicit TDlgAskLayerFlatteningOptions(QWidget* owner = nullptr);

    void OkBtnClick();
    // Enter clicks OK.
    void FormKeyPress(QKeyEvent* event);

    QLabel* labelQuestion = nullptr;
    QRadioButton* radioUseDestinationLayerPalette = nullptr;
    QRadioButton* radioUseOptimizedPalette = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* btnCancel = nullptr;
    TLayerFlatteningOption selectedOption = TLayerFlatteningOption::lfoUseDestinationLayerPalette;

    // Shows the dialog modally; false for Cancel or the close box.
    static bool execute(TLayerFlatteningOption& selected);
    // Makes the merge commands ask through this dialog.
    static void registerDialog();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace qv
