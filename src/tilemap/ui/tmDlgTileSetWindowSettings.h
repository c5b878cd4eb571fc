#pragma once

// How the tile set window shows the library of a project: a fixed column
// count (the same number that limits tiles per line in an exported library
// image) and the marks of duplicated and empty tiles. OK writes them into
// the project's engine and passes them to the connected projects.

#include "appframe/ui/suBaseForm.h"

class QCheckBox;
class QPushButton;
class QSpinBox;

namespace qv {

class TProject;

class TDlgTileSetWindowSettings : public TBaseForm {
    Q_OBJECT
public:
    explicit TDlgTileSetWindowSettings(QWidget* owner = nullptr);

    void FormShow();
    void btnOkClick();

    // Set by the caller before showing; not owned.
    TProject* project = nullptr;

    QCheckBox* checkBoxUseFixedTileColumns = nullptr;
    QSpinBox* spinEditTileColumns = nullptr;
    QCheckBox* checkBoxMarkDuplicates = nullptr;
    QCheckBox* checkBoxMarkEmptyTiles = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace qv
