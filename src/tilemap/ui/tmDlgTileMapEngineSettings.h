#pragma once

#include <cstdint>

#include "appframe/ui/suBaseForm.h"

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace qv {

class TProject;

// The tile-mapping settings of a project: tile size, the colour of tile 0
// (the library's background colour and the maps' transparent colour) and
// whether tiles may be placed mirrored. For a tile-map project OK applies
// the changed settings (the tile size is fixed then); for another project
// OK turns it into a tile-map project of the chosen tile size, growing the
// canvas to whole tiles first. Cancel changes nothing.
class TDlgTileMapEngineSettings : public TBaseForm {
    Q_OBJECT
public:
    explicit TDlgTileMapEngineSettings(QWidget* owner = nullptr);

    void FormCreate();
    void FormShow();
    void ShapeTransparentColorMouseUp();
    void btnOkClick();
    // The swatch, the index and the warning icon for FTile0Color.
    void updateColorDisplay();
    int32_t getTile0Color() const { return FTile0Color; }
    void setTile0Color(int32_t color);

    // Set by the caller before showing.
    TProject* project = nullptr;

    QLabel* lblTileWidth = nullptr;
    QSpinBox* spinTileWidth = nullptr;
    QLabel* lblTileHeight = nullptr;
    QSpinBox* spinTileHeight = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QCheckBox* CheckBoxMirrorX = nullptr;
    QCheckBox* CheckBoxMirrorY = nullptr;
    QLabel* label2 = nullptr;
    QLabel* ShapeTransparentColor = nullptr;
    QLabel* labelTransparentColorIndex = nullptr;
    QLabel* imageWarning = nullptr;
    QFrame* bevel2 = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int32_t FInitialTile0Color = 0;
    int32_t FTile0Color = 0;
};

} // namespace qv
