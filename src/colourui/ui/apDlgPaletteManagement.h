#pragma once

#include <string>

#include "appframe/ui/suBaseForm.h"

class QLineEdit;
class QPushButton;

namespace qv {

// Seam: the palette library dialog of the palette windows, with the least
// the effect panes need until it is built: a file name field preset from
// selectedPaletteFile, a button that browses for a file, OK and Cancel.
// After OK selectedPaletteFile holds the chosen file.
class TDlgPaletteManagement : public TBaseForm {
    Q_OBJECT
public:
    explicit TDlgPaletteManagement(QWidget* owner = nullptr);

    std::string selectedPaletteFile;

    QLineEdit* editFileName;
    QPushButton* btnBrowse;
    QPushButton* OKBtn;
    QPushButton* BtnCancel;

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace qv
