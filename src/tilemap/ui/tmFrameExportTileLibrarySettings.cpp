/*
 * Provides the frame that chooses how an export writes the tile library picture. The combo box
 * starts with two fixed entries: a tile set picture (index 0) and one picture per tile (index 1).
 * initialize appends one entry per connected project when the group has more than one member, each
 * carrying its project id as item data. initialize also keeps a copy of the engine's export
 * settings. getSettings returns that copy with the frame's three choices applied, so it reflects
 * the project only after initialize has run.
 */
#include "tilemap/ui/tmFrameExportTileLibrarySettings.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QSpinBox>

#include <algorithm>

#include "appframe/ui/apUiUtils.h"
#include "document/project/prProject.h"
#include "tilemap/tmConnectedMapProjects.h"

namespace qv {

TFrameExportTileLibrarySettings::TFrameExportTileLibrarySettings(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("FrameExportTileLibrarySettings"));
    labelTileSetType = new QLabel(QStringLiteral("Tile set image:"), this);
    labelTileSetType->setObjectName(QStringLiteral("labelTileSetType"));
    ComboBoxTileLibraryImageType = new QComboBox(this);
    ComboBoxTileLibraryImageType->setObjectName(QStringLiteral("ComboBoxTileLibraryImageType"));
    ComboBoxTileLibraryImageType->addItems(
        {QStringLiteral("Default tile set image"), QStringLiteral("One image file per tile")});
    labelTilesPerLineCaption = new QLabel(QStringLiteral("Max. tiles per line:"), this);
    labelTilesPerLineCaption->setObjectName(QStringLiteral("labelTilesPerLineCaption"));
    // Starts at 1..256 with the value 256; initialize later lowers the maximum according to the
    // tile width.
    spinEditMaxTilesPerLine = createNamedSpinBox(this, "spinEditMaxTilesPerLine", 1, 256, 256);
    spinEditMaxTilesPerLine->setMaximumWidth(spinEditMaxTilesPerLine->fontMetrics().horizontalAdvance(
                                                 QStringLiteral("0000000")) +
                                             40);
    labelTileSetType->setBuddy(ComboBoxTileLibraryImageType);
    labelTilesPerLineCaption->setBuddy(spinEditMaxTilesPerLine);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(labelTileSetType, 0, 0);
    grid->addWidget(ComboBoxTileLibraryImageType, 0, 1);
    grid->addWidget(labelTilesPerLineCaption, 1, 0);
    grid->addWidget(spinEditMaxTilesPerLine, 1, 1, Qt::AlignLeft);
    grid->setColumnStretch(1, 1);

    connect(ComboBoxTileLibraryImageType, &QComboBox::currentIndexChanged, this,
            [this] { ComboBoxTileLibraryImageTypeChange(); });
}

void TFrameExportTileLibrarySettings::initialize(TProject* project) {
    FProject = project;
    // Entries left from an earlier initialize are removed first, so calling it again does not
    // stack project entries behind the two fixed ones.
    while (ComboBoxTileLibraryImageType->count() > 2)
        ComboBoxTileLibraryImageType->removeItem(2);
    TTileMapEngine* engine = project != nullptr ? project->getTileMapEngine() : nullptr;
    if (engine == nullptr) return;
    const TConnectedMapProjects& group = engine->getConnectedMapProjects();
    if (group.getCount() > 1)
        for (const auto& entry : group.projects()) {
            QString label = QString::fromStdString(entry->projectFilename);
            // Uses the project's short label when the engine finds the connected project;
            // otherwise the label stays the stored file name.
            if (TProject* member = engine->findConnectedProject(entry->projectId))
                label = QString::fromStdString(
                    member->getFilenameShortLabel(TFileNameLabelMode::fnlmImageAnimIfNoProject));
            ComboBoxTileLibraryImageType->addItem(label, QString::fromStdString(entry->projectId));
        }
    // The picture stays at most 32,768 pixels wide.
    spinEditMaxTilesPerLine->setMaximum(std::max(1, 32768 / std::max(1, engine->getTileWidth())));
    FInitialExportSettings = engine->getExportSettings();
    int index = 0;
    // One picture per tile takes precedence over a stored project id. An id not found among the
    // appended project entries falls back to index 0, the tile set picture.
    if (FInitialExportSettings.oneImageFilePerTile) {
        index = 1;
    } else if (!FInitialExportSettings.tileLibraryProjectUid.empty()) {
        const int found =
            ComboBoxTileLibraryImageType->findData(QString::fromStdString(FInitialExportSettings.tileLibraryProjectUid));
        index = found >= 2 ? found : 0;
    }
    ComboBoxTileLibraryImageType->setCurrentIndex(index);
    // Called directly because setCurrentIndex emits currentIndexChanged only when the index
    // changes; without this call the enabled state could stay stale.
    ComboBoxTileLibraryImageTypeChange();
    // Set after the maximum was lowered, so the spin box clamps a stored limit that is too large.
    // For example, 256 with 256-pixel tiles becomes 128 (32768 / 256), but stays 256 with 64-pixel
    // tiles (limit 512).
    spinEditMaxTilesPerLine->setValue(FInitialExportSettings.limitTilesPerLineInLibrary);
}

void TFrameExportTileLibrarySettings::ComboBoxTileLibraryImageTypeChange() {
    // Only the tile set picture uses tiles per line, so the count is disabled for the per-tile and
    // connected-project choices.
    const bool sheet = ComboBoxTileLibraryImageType->currentIndex() == 0;
    labelTilesPerLineCaption->setEnabled(sheet);
    spinEditMaxTilesPerLine->setEnabled(sheet);
}

TExportSettings TFrameExportTileLibrarySettings::getSettings() const {
    TExportSettings settings = FInitialExportSettings;
    const int index = ComboBoxTileLibraryImageType->currentIndex();
    settings.limitTilesPerLineInLibrary = spinEditMaxTilesPerLine->value();
    // Index 1 sets the per-tile flag, and only indices 2 and up carry a project id; each choice
    // clears the other. So at most one of the two alternatives to the tile set picture is set.
    settings.oneImageFilePerTile = index == 1;
    settings.tileLibraryProjectUid =
        index >= 2 ? ComboBoxTileLibraryImageType->itemData(index).toString().toStdString() : std::string();
    return settings;
}

} // namespace qv
