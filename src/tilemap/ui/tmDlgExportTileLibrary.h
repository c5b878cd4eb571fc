#pragma once

#include "appframe/ui/suBaseForm.h"

class QFrame;
class QKeyEvent;
class QPushButton;
class QShowEvent;

namespace qv {

class TFrameExportTileLibrarySettings;
class TProject;

// Exports the tile library of a tile-map project as pictures: the kind of
// picture in the settings frame, the file and its format in a save dialog,
// then the engine's library export. The caller sets project and shows the
// dialog modally; it closes with OK after a written export.
class TDlgExportTileLibrary : public TBaseForm {
    Q_OBJECT
public:
    explicit TDlgExportTileLibrary(QWidget* owner = nullptr);
    ~TDlgExportTileLibrary() override;

    TProject* project = nullptr;

    void btnExportClick();
    TFrameExportTileLibrarySettings* frameSettings() const { return frameExportTileLibrarySettings; }

    QFrame* panelBottom = nullptr;
    QPushButton* btnExport = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    TFrameExportTileLibrarySettings* frameExportTileLibrarySettings = nullptr;
};

} // namespace qv
