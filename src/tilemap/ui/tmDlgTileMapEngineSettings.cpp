/*
 * A modal dialog for a project's tile-mapping settings. The constructor builds and lays out the
 * widgets, and every show reloads them from `project`. The colour of tile 0 lives in FTile0Color
 * (0 to 255). updateColorDisplay is the one place that turns it into the swatch, the index text
 * and the warning icon, and the swatch label opens a palette picker through the event filter. OK
 * either applies the values to the project's active engine or converts the project into a tile-map
 * project. `project` must be set before showing; while it is null, showing and OK leave the
 * controls and the project untouched.
 */
#include "tilemap/ui/tmDlgTileMapEngineSettings.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "appframe/laLanguageManagement.h"
#include "appframe/ui/rsVisualResources.h"
#include "canvas/apDrawingFramework.h"
#include "colourui/ui/apDlgBasicColorPalette.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "events/ui/apAppEventQueue.h"
#include "mainwindow/apTileMapEngineSettings.h"
#include "pixeldata/apFrame.h"
#include "tilemap/tmTileMapEngine.h"

namespace qv {

namespace {

// Passes one update event with the given element set to the application event queue's process
// call. If no queue exists, nothing happens.
void processUiUpdateNow(TUiUpdateElementsSet elements) {
    if (TAppEventQueue* queue = getAppEventQueue()) queue->process(std::make_unique<TUiUpdateEvent>(elements));
}

} // namespace

TDlgTileMapEngineSettings::TDlgTileMapEngineSettings(QWidget* owner)
    : TBaseForm(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("DlgTileMapEngineSettings"));
    setWindowTitle(QStringLiteral("Tile Mapping Settings"));
    setModal(true);
    setBorderStyle(TFormBorderStyle::bsDialog);

    lblTileWidth = new QLabel(QStringLiteral("Tile width:"), this);
    lblTileWidth->setObjectName(QStringLiteral("lblTileWidth"));
    spinTileWidth = new QSpinBox(this);
    spinTileWidth->setObjectName(QStringLiteral("spinTileWidth"));
    // Both spins share the same limits. The 16 is only a placeholder, because FormShow overwrites
    // it from the project on every show.
    spinTileWidth->setRange(kMinTileSize, kMaxTileSizeInDialog);
    spinTileWidth->setValue(16);
    lblTileWidth->setBuddy(spinTileWidth);
    lblTileHeight = new QLabel(QStringLiteral("Tile height:"), this);
    lblTileHeight->setObjectName(QStringLiteral("lblTileHeight"));
    spinTileHeight = new QSpinBox(this);
    spinTileHeight->setObjectName(QStringLiteral("spinTileHeight"));
    spinTileHeight->setRange(kMinTileSize, kMaxTileSizeInDialog);
    spinTileHeight->setValue(16);
    lblTileHeight->setBuddy(spinTileHeight);

    GroupBox1 = new QGroupBox(QStringLiteral("Tile mirroring"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    CheckBoxMirrorX = new QCheckBox(QStringLiteral("Allow horizontal mirroring"), GroupBox1);
    CheckBoxMirrorX->setObjectName(QStringLiteral("CheckBoxMirrorX"));
    CheckBoxMirrorY = new QCheckBox(QStringLiteral("Allow vertical mirroring"), GroupBox1);
    CheckBoxMirrorY->setObjectName(QStringLiteral("CheckBoxMirrorY"));
    auto* mirrors = new QVBoxLayout(GroupBox1);
    mirrors->addWidget(CheckBoxMirrorX);
    mirrors->addWidget(CheckBoxMirrorY);

    label2 = new QLabel(QStringLiteral("Tile 0 fill colour:"), this);
    label2->setObjectName(QStringLiteral("label2"));
    // A plain label serves as the colour swatch. Clicks reach it through the event filter
    // installed below, not through a button signal.
    ShapeTransparentColor = new QLabel(this);
    ShapeTransparentColor->setObjectName(QStringLiteral("ShapeTransparentColor"));
    ShapeTransparentColor->setFixedSize(16, 16);
    ShapeTransparentColor->setFrameShape(QFrame::Box);
    ShapeTransparentColor->setCursor(Qt::PointingHandCursor);
    ShapeTransparentColor->setToolTip(
        QStringLiteral("The colour that fills tile 0. With simple transparency this should be the transparent "
                       "colour; with alpha transparency choose an entry that holds white. Click to choose."));
    ShapeTransparentColor->installEventFilter(this);
    labelTransparentColorIndex = new QLabel(this);
    labelTransparentColorIndex->setObjectName(QStringLiteral("labelTransparentColorIndex"));
    labelTransparentColorIndex->setMinimumWidth(30);
    imageWarning = new QLabel(this);
    imageWarning->setObjectName(QStringLiteral("imageWarning"));
    imageWarning->setFixedSize(13, 13);
    imageWarning->setToolTip(
        QStringLiteral("Please choose a colour entry that is always white, else edges will flicker."));
    // Starts hidden; only updateColorDisplay decides whether it is visible.
    imageWarning->setVisible(false);

    bevel2 = new QFrame(this);
    bevel2->setObjectName(QStringLiteral("bevel2"));
    bevel2->setFrameShape(QFrame::HLine);
    bevel2->setFrameShadow(QFrame::Sunken);
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto* sizes = new QGridLayout();
    sizes->addWidget(lblTileWidth, 0, 0);
    sizes->addWidget(spinTileWidth, 0, 1);
    sizes->addWidget(lblTileHeight, 1, 0);
    sizes->addWidget(spinTileHeight, 1, 1);
    sizes->setColumnStretch(2, 1);
    auto* colour = new QHBoxLayout();
    colour->addWidget(label2);
    colour->addWidget(ShapeTransparentColor);
    colour->addWidget(labelTransparentColorIndex);
    colour->addWidget(imageWarning);
    colour->addStretch(1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* root = new QVBoxLayout(this);
    root->addLayout(sizes);
    root->addWidget(GroupBox1);
    root->addLayout(colour);
    root->addWidget(bevel2);
    root->addLayout(buttons);

    connect(btnOk, &QPushButton::clicked, this, &TDlgTileMapEngineSettings::btnOkClick);
    // Cancel only sets the modal result, so nothing typed or picked reaches the project.
    connect(btnCancel, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });

    // After FormCreate, the layout's natural size is fixed, so the dialog cannot be resized.
    FormCreate();
    TBaseForm::FormCreate();
    adjustSize();
    setFixedSize(size());
}

void TDlgTileMapEngineSettings::FormCreate() {
    // Uses entry 9 of the 13x13 image list when the list holds at least ten images; otherwise a
    // text "!" stands in.
    if (DlgVisualResources != nullptr && DlgVisualResources->imagesSingle13x13.size() > 9)
        imageWarning->setPixmap(QPixmap::fromImage(DlgVisualResources->imagesSingle13x13[9]));
    else
        imageWarning->setText(QStringLiteral("!"));
}

void TDlgTileMapEngineSettings::showEvent(QShowEvent* event) {
    TBaseForm::showEvent(event);
    // Runs on every show, so reopening the dialog discards earlier unconfirmed edits.
    FormShow();
}

void TDlgTileMapEngineSettings::FormShow() {
    if (project == nullptr) return;
    const TTileMapEngineSettingsValues values = getInitialEngineSettings(*project);
    // The tile size is only editable for a project without an active engine. Once tile mapping is
    // enabled and an engine exists, the spins show the size but are disabled.
    const bool tileMap = project->isTileMappingEnabled() && project->getTileMapEngine() != nullptr;
    spinTileWidth->setValue(values.tileWidth);
    spinTileHeight->setValue(values.tileHeight);
    spinTileWidth->setEnabled(!tileMap);
    spinTileHeight->setEnabled(!tileMap);
    CheckBoxMirrorX->setChecked(values.mirrorX);
    CheckBoxMirrorY->setChecked(values.mirrorY);
    FInitialTile0Color = values.tile0Color;
    FTile0Color = values.tile0Color;
    updateColorDisplay();
}

void TDlgTileMapEngineSettings::setTile0Color(int32_t color) {
    // Out-of-range input is pinned, not rejected. For example, 300 becomes 255 and -3 becomes 0.
    FTile0Color = std::clamp(color, 0, 255);
    updateColorDisplay();
}

void TDlgTileMapEngineSettings::updateColorDisplay() {
    QColor colour(Qt::black);
    // Without an indexed-colour frame plane, the swatch stays black while the index text still
    // shows FTile0Color.
    if (project != nullptr)
        if (const TFrame* frame = project->getSelectedFramePlane(TFrameContainerType::fctIndexedColor)) {
            // Clamped again so the palette lookup never leaves entries 0 to 255, even if
            // FTile0Color were set directly.
            const TRGBTableEntry entry = (*frame->getRgbTablePtr())[size_t(std::clamp(FTile0Color, 0, 255))];
            colour = QColor(entry.red, entry.green, entry.blue);
        }
    ShapeTransparentColor->setStyleSheet(QStringLiteral("background-color: %1;").arg(colour.name()));
    labelTransparentColorIndex->setText(QString::number(FTile0Color));
    // The warning needs a project; with no project, the icon is always hidden.
    imageWarning->setVisible(project != nullptr && isTile0ColorWarningShown(*project, FTile0Color));
}

void TDlgTileMapEngineSettings::ShapeTransparentColorMouseUp() {
    if (project == nullptr) return;
    // Value-initialised so the picker still gets a full table when no indexed-colour plane exists.
    TRGBTable8 palette{};
    if (const TFrame* frame = project->getSelectedFramePlane(TFrameContainerType::fctIndexedColor))
        palette = *frame->getRgbTablePtr();
    int32_t index = FTile0Color;
    // The index changes only when the picker reports a choice. The display is refreshed either
    // way.
    if (pickPaletteEntry(palette, index, ShapeTransparentColor)) FTile0Color = index;
    updateColorDisplay();
}

bool TDlgTileMapEngineSettings::eventFilter(QObject* watched, QEvent* event) {
    // Only a left-button release on the swatch is consumed here; every other event goes to the
    // base filter.
    if (watched == ShapeTransparentColor && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        ShapeTransparentColorMouseUp();
        return true;
    }
    return TBaseForm::eventFilter(watched, event);
}

void TDlgTileMapEngineSettings::btnOkClick() {
    if (project == nullptr) return;
    TTileMapEngineSettingsValues values;
    values.tileWidth = spinTileWidth->value();
    values.tileHeight = spinTileHeight->value();
    values.mirrorX = CheckBoxMirrorX->isChecked();
    values.mirrorY = CheckBoxMirrorY->isChecked();
    values.tile0Color = FTile0Color;
    // A project whose tile mapping is disabled takes the conversion branch even if it has an
    // engine object.
    TTileMapEngine* engine = project->isTileMappingEnabled() ? project->getTileMapEngine() : nullptr;
    if (engine != nullptr) {
        // When some connected projects are not loaded, the user must answer Yes to continue. No
        // keeps the dialog open with nothing applied.
        if (!engine->isAllConnectedProjectsLoaded(false) &&
            showMessagePopup(getText("STRING_CONST.tileMapping.confirm.connectedProjectsNotLoaded"),
                             TMsgDlgType::mtError, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) != mrYes)
            return;
        // This notice is informational only; the settings are applied after it regardless.
        if (isMirrorRepairNoticeNeeded(*engine, values.mirrorX, values.mirrorY))
            showMessagePopup(getText("STRING_CONST.tileMapping.info.mirrorDisabledRepairNeeded"),
                             TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK});
        applyEngineSettings(*project, values);
    } else {
        bool resized = false;
        // An empty returned string means success. `resized` reports whether the canvas was grown,
        // which can be true even when an error is returned.
        const std::string error = convertIntoTileMapProject(*project, values, resized);
        // The broad UI refresh and the drawing-area rearrangement run before the error check, so
        // they happen whenever a resize is reported.
        if (resized) {
            processUiUpdateNow(TUiUpdateElementsSet{
                TUiUpdateElements::ueActiveFramePixelDisplay, TUiUpdateElements::ueDimensions,
                TUiUpdateElements::ueAnimationSettings, TUiUpdateElements::uePixelSelectionChanged,
                TUiUpdateElements::ueColorPalettes, TUiUpdateElements::ueProjectAttributes,
                TUiUpdateElements::ueTileLibrary});
            if (TDrawingFramework* framework = getDrawingFramework()) framework->rearrangeDrawingAreas();
        }
        if (!error.empty()) {
            // The project is as it was: the user may choose another tile size.
            showMessagePopup(error, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
            return;
        }
        // The snap grid is only refreshed after a conversion that reported no error.
        processUiUpdateNow(TUiUpdateElementsSet{TUiUpdateElements::ueSnapGridSettings});
    }
    // Reached after a successful apply or conversion; any early return above keeps the dialog
    // open.
    setModalResult(mrOk);
}

void TDlgTileMapEngineSettings::keyPressEvent(QKeyEvent* event) {
    // Return and Enter go through the OK button's click, so they take exactly the same path as a
    // mouse click, including its confirmations and early returns.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        btnOk->click();
        event->accept();
        return;
    }
    TBaseForm::keyPressEvent(event);
}

} // namespace qv
