#pragma once

#include "appframe/ui/suBaseForm.h"

class QFrame;
class QLabel;
class QPushButton;
class QSpinBox;

namespace qv {

class TTile;

// Edits the 16-bit code of one tile (0 .. 65535), shown also in hexadecimal.
// OK writes the code into the tile; the caller marks the connected projects
// as changed (the code is no undo step). Cancel changes nothing.
class TDlgTileSettings : public TBaseForm {
    Q_OBJECT
public:
    explicit TDlgTileSettings(QWidget* owner = nullptr);

    void FormShow();
    void spinEditCodeChange();
    void btnOkClick();

    // Set by the caller before showing; not owned.
    TTile* tile = nullptr;

    QLabel* Label1 = nullptr;
    QSpinBox* spinEditCode = nullptr;
    QLabel* lblHexCode = nullptr;
    QFrame* Bevel1 = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* Button2 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace qv
