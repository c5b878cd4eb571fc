#pragma once

#include "appframe/ui/suBaseForm.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;

namespace qv {

class TFrameExportTileLibrarySettings;
class TProject;

// Where and how the tile library and every map of a tile-map project are
// exported: library picture type and layout, map format, connected
// projects, destination folder, base name and a program run afterwards.
// Export checks the entries, stores them in the engine (and its group) and
// runs the complete export; the dialog stays open on any error.
class TDlgTileMappingDataExport : public TBaseForm {
    Q_OBJECT
public:
    explicit TDlgTileMappingDataExport(QWidget* owner = nullptr);
    ~TDlgTileMappingDataExport() override;

    TProject* project = nullptr;

    void checkBoxEnablePostProcessorClick();
    void btnSelectExportFolderClick();
    void btnSelectPostProcessorClick();
    void btnExportClick();
    TFrameExportTileLibrarySettings* frameSettings() const { return FFrameExportTileLibrarySettings; }

    QLabel* Label1 = nullptr;
    QComboBox* comboboxTileLibraryFileType = nullptr;
    QFrame* panelTileLibrarySettings = nullptr;
    QLabel* Label2 = nullptr;
    QComboBox* comboboxTileMapFileType = nullptr;
    QCheckBox* checkBoxExportConnectedProjects = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* editDestinationDirectory = nullptr;
    QPushButton* btnSelectExportFolder = nullptr;
    QLabel* labelCaptionBaseFileName = nullptr;
    QLineEdit* editBaseFileName = nullptr;
    QCheckBox* checkBoxEnablePostProcessor = nullptr;
    QLineEdit* editPostProcessorPath = nullptr;
    QPushButton* btnSelectPostProcessor = nullptr;
    QPushButton* btnExport = nullptr;
    QPushButton* Button4 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormShow();
    // An error box, then the focus on the control.
    void refuse(const char* key, QWidget* control);

    TFrameExportTileLibrarySettings* FFrameExportTileLibrarySettings = nullptr;
};

} // namespace qv
