#pragma once

#include <string>

#include "appframe/ui/suBaseForm.h"

class QGroupBox;
class QKeyEvent;
class QPushButton;
class QRadioButton;

namespace qv {

class TProject;

// Puts the tiles of a picture into the library of a tile-map project:
// overwrite, append all or append only new tiles, and the picture's colours
// taken over, mapped to the project's palette or chosen in the colour import
// dialog. The choices are kept in the settings. The caller sets project and
// fileName; OK closes with OK after an import, with Cancel otherwise.
class TDlgImportTileLibrary : public TBaseForm {
    Q_OBJECT
public:
    explicit TDlgImportTileLibrary(QWidget* owner = nullptr);
    ~TDlgImportTileLibrary() override;

    TProject* project = nullptr;
    std::string fileName;

    void btnOkClick();

    QGroupBox* grp1 = nullptr;
    QRadioButton* radioButtonOverwriteTiles = nullptr;
    QRadioButton* radioButtonPlainAppendTiles = nullptr;
    QRadioButton* radioButtonAppendNewTiles = nullptr;
    QGroupBox* grp2 = nullptr;
    QRadioButton* radioButtonOverwriteColors = nullptr;
    QRadioButton* radioButtonKeepCurrentColors = nullptr;
    QRadioButton* radioButtonImportColors = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace qv
