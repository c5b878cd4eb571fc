/*
 * Runs the modal dialog that edits how the tile set window lays out and marks a project's tile
 * library. Each time the dialog is shown, FormShow copies the current values from the project's
 * tile-map engine into the controls. OK, by button or Return/Enter, writes them back to the
 * engine, forwards them, and ends with mrOk. Cancel ends with mrCancel and changes nothing. The
 * caller sets project before showing; without a project or engine the controls keep their defaults
 * and OK only closes the dialog.
 */
#include "tilemap/ui/tmDlgTileSetWindowSettings.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "document/project/prProject.h"
#include "tilemap/tmTileMapEngine.h"

namespace qv {

TDlgTileSetWindowSettings::TDlgTileSetWindowSettings(QWidget* owner)
    : TBaseForm(owner,
                Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("DlgTileSetWindowSettings"));
    setWindowTitle(QStringLiteral("Tile Set Window Settings"));
    setModal(true);
    setBorderStyle(TFormBorderStyle::bsDialog);

    checkBoxUseFixedTileColumns = new QCheckBox(QStringLiteral("Fixed number of tile columns:"), this);
    checkBoxUseFixedTileColumns->setObjectName(QStringLiteral("checkBoxUseFixedTileColumns"));
    spinEditTileColumns = new QSpinBox(this);
    spinEditTileColumns->setObjectName(QStringLiteral("spinEditTileColumns"));
    // The column count is limited to 1..256. The 20 is only a starting value, which FormShow
    // replaces with the engine's value whenever there is an engine.
    spinEditTileColumns->setRange(1, 256);
    spinEditTileColumns->setValue(20);
    checkBoxMarkDuplicates = new QCheckBox(QStringLiteral("Mark duplicated tiles"), this);
    checkBoxMarkDuplicates->setObjectName(QStringLiteral("checkBoxMarkDuplicates"));
    checkBoxMarkEmptyTiles = new QCheckBox(QStringLiteral("Mark empty tiles"), this);
    checkBoxMarkEmptyTiles->setObjectName(QStringLiteral("checkBoxMarkEmptyTiles"));
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto* columns = new QHBoxLayout();
    columns->addWidget(checkBoxUseFixedTileColumns);
    columns->addWidget(spinEditTileColumns);
    columns->addStretch(1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* root = new QVBoxLayout(this);
    root->addLayout(columns);
    root->addWidget(checkBoxMarkDuplicates);
    root->addWidget(checkBoxMarkEmptyTiles);
    root->addSpacing(8);
    root->addLayout(buttons);

    connect(btnOk, &QPushButton::clicked, this, &TDlgTileSetWindowSettings::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });

    // Runs once all controls and layouts exist. adjustSize then fits the dialog to its layout, and
    // setFixedSize keeps it at exactly that size.
    TBaseForm::FormCreate();
    adjustSize();
    setFixedSize(size());
}

// The base form's show handling runs first; the controls are then refilled, so each showing of the
// same dialog object reads the engine afresh.
void TDlgTileSetWindowSettings::showEvent(QShowEvent* event) {
    TBaseForm::showEvent(event);
    FormShow();
}

void TDlgTileSetWindowSettings::FormShow() {
    const TTileMapEngine* engine = project != nullptr ? project->getTileMapEngine() : nullptr;
    if (engine == nullptr) return;
    const TTileSetDisplaySettings& display = engine->getTileSetDisplaySettings();
    checkBoxUseFixedTileColumns->setChecked(display.useFixedTileColumns);
    // The column count is not a display setting: it is the export settings' tiles-per-line limit,
    // so the window grid and the exported library picture share one number.
    spinEditTileColumns->setValue(engine->getExportSettings().limitTilesPerLineInLibrary);
    checkBoxMarkDuplicates->setChecked(display.markDuplicateTiles);
    checkBoxMarkEmptyTiles->setChecked(display.markEmptyTiles);
}

void TDlgTileSetWindowSettings::btnOkClick() {
    TTileMapEngine* engine = project != nullptr ? project->getTileMapEngine() : nullptr;
    if (engine != nullptr) {
        // Each settings group is copied from the engine and only the edited fields are replaced,
        // so every other field passes through unchanged.
        TTileSetDisplaySettings display = engine->getTileSetDisplaySettings();
        display.useFixedTileColumns = checkBoxUseFixedTileColumns->isChecked();
        display.markDuplicateTiles = checkBoxMarkDuplicates->isChecked();
        display.markEmptyTiles = checkBoxMarkEmptyTiles->isChecked();
        engine->setTileSetDisplaySettings(display);
        TExportSettings exportSettings = engine->getExportSettings();
        exportSettings.limitTilesPerLineInLibrary = spinEditTileColumns->value();
        engine->setExportSettings(exportSettings);
        // Both forward calls come after both setters, so whatever they pass on already holds the
        // new values.
        engine->forwardExportSettings();
        engine->forwardSettings();
    }
    setModalResult(mrOk);
}

void TDlgTileSetWindowSettings::keyPressEvent(QKeyEvent* event) {
    // Return and the keypad Enter are routed through the OK button's click, so the dialog commits
    // exactly as with a mouse click. Other keys go to the base form.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        btnOk->click();
        event->accept();
        return;
    }
    TBaseForm::keyPressEvent(event);
}

} // namespace qv
