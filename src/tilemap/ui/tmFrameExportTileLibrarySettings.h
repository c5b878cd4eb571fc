#pragma once

#include <QFrame>

#include "tilemap/tmTileMapEngine.h"

class QComboBox;
class QLabel;
class QSpinBox;

namespace qv {

class TProject;

// The library picture of an export: one tile set picture (with the tiles
// per line), one picture per tile, or the picture of a connected project;
// embedded by the library export and the data export dialogs.
class TFrameExportTileLibrarySettings : public QFrame {
    Q_OBJECT
public:
    explicit TFrameExportTileLibrarySettings(QWidget* parent = nullptr);

    // Fills the choices from the project's engine and shows its settings.
    void initialize(TProject* project);
    // The engine's settings as initialize found them, with this frame's
    // three choices.
    TExportSettings getSettings() const;
    // Tiles per line count only for the tile set picture.
    void ComboBoxTileLibraryImageTypeChange();

    QLabel* labelTileSetType = nullptr;
    QComboBox* ComboBoxTileLibraryImageType = nullptr;
    QLabel* labelTilesPerLineCaption = nullptr;
    QSpinBox* spinEditMaxTilesPerLine = nullptr;

private:
    TExportSettings FInitialExportSettings;
    TProject* FProject = nullptr;
};

} // namespace qv
