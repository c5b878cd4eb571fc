/*
 * A modal dialog that creates a new tile map project tied to a base project. Map size and number
 * of maps come from the spin boxes; tile size, mirror permissions, transparency or alpha mode and
 * palette come from the base project and its tile map engine. The caller sets baseProject (and may
 * set projectManager) before showing it; on OK, btnOkClick builds a preset, has the manager create
 * and configure the project and leaves it in newProject. Control values are loaded from the
 * dialogs registry when shown and stored back on every close.
 */
#include "tilemap/ui/tmDlgCreateNewConnectedTileMapProject.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <filesystem>

#include "appframe/laLanguageManagement.h"
#include "appframe/ui/apUiUtils.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/project/prProjectSettings.h"
#include "document/project/prUnnamedProjectCounter.h"
#include "events/ui/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "platform/apSettingsStore.h"
#include "projectfile/apProjectConfigurations.h"
#include "projectfile/prProjectManager.h"
#include "tilemap/tmTileMapEngine.h"

namespace qv {

namespace {

QSpinBox* makeSpin(QWidget* parent, const char* name, int maximum, int value) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QString::fromLatin1(name));
    // The range starts at 1, so no size or frame count can be zero.
    spin->setRange(1, maximum);
    spin->setValue(value);
    spin->setMinimumWidth(90);
    return spin;
}

} // namespace

TDlgCreateNewConnectedTileMapProject::TDlgCreateNewConnectedTileMapProject(QWidget* owner)
    : TBaseForm(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("DlgCreateNewConnectedTileMapProject"));
    setWindowTitle(QStringLiteral("New Connected Tile Map Project"));
    setModal(true);
    setBorderStyle(TFormBorderStyle::bsDialog);

    editProjectName = new QLineEdit(this);
    editProjectName->setObjectName(QStringLiteral("editProjectName"));
    editProjectName->setPlaceholderText(QStringLiteral("Project Name"));
    // Up to 32768 tiles per side; isValid also limits the size in pixels.
    spinEditMapWidth = makeSpin(this, "spinEditMapWidth", 32768, 300);
    spinEditMapHeight = makeSpin(this, "spinEditMapHeight", 32768, 300);
    spinEditFrameCount = makeSpin(this, "spinEditFrameCount", kMaxFrames, 1);
    auto* labelProjectWidth = new QLabel(QStringLiteral("Map width (tiles):"), this);
    labelProjectWidth->setObjectName(QStringLiteral("labelProjectWidth"));
    auto* labelProjectHeight = new QLabel(QStringLiteral("Map height (tiles):"), this);
    labelProjectHeight->setObjectName(QStringLiteral("labelProjectHeight"));
    auto* labelFrames = new QLabel(QStringLiteral("Maps (frames):"), this);
    labelFrames->setObjectName(QStringLiteral("labelFrames"));
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto* grid = new QGridLayout();
    grid->addWidget(labelProjectWidth, 0, 0);
    grid->addWidget(spinEditMapWidth, 0, 1);
    grid->addWidget(labelProjectHeight, 1, 0);
    grid->addWidget(spinEditMapHeight, 1, 1);
    grid->addWidget(labelFrames, 2, 0);
    grid->addWidget(spinEditFrameCount, 2, 1);
    grid->setColumnStretch(2, 1);
    auto* bvl1 = new QFrame(this);
    bvl1->setObjectName(QStringLiteral("bvl1"));
    bvl1->setFrameShape(QFrame::HLine);
    bvl1->setFrameShadow(QFrame::Sunken);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* root = new QVBoxLayout(this);
    root->addWidget(editProjectName);
    root->addLayout(grid);
    root->addStretch(1);
    root->addWidget(bvl1);
    root->addLayout(buttons);

    // Every value change re-checks whether OK may be pressed.
    for (QSpinBox* spin : {spinEditMapWidth, spinEditMapHeight, spinEditFrameCount})
        connect(spin, &QSpinBox::valueChanged, this, [this] { updateOkButton(); });
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });

    TBaseForm::FormCreate();
    resize(360, 200);
}

bool TDlgCreateNewConnectedTileMapProject::isValid() const {
    // Without a base project or its engine nothing is valid, which also keeps btnOkClick from
    // dereferencing them.
    const TTileMapEngine* engine = baseProject != nullptr ? baseProject->getTileMapEngine() : nullptr;
    if (engine == nullptr) return false;
    // Products are taken in 64 bits before the comparison with kMaxMapPixels; e.g. 300 tiles of
    // width 16 make 4800 pixels. The frame count must also stay below 10000, besides the spin box
    // limit.
    return int64_t(spinEditMapWidth->value()) * engine->getTileWidth() <= kMaxMapPixels &&
           int64_t(spinEditMapHeight->value()) * engine->getTileHeight() <= kMaxMapPixels &&
           spinEditFrameCount->value() < 10000;
}

std::string TDlgCreateNewConnectedTileMapProject::proposedName() const {
    // Example: base file "forest.qvp" and counter 3 give "forest - " plus the untitled text and "
    // 3"; without a base project the name starts with " - ".
    const std::string base =
        baseProject != nullptr ? std::filesystem::path(baseProject->getFileName()).stem().string() : std::string();
    return base + " - " + getText("STRING_CONST.UNTITLED") + " " + std::to_string(getUnnamedProjectCounter());
}

void TDlgCreateNewConnectedTileMapProject::updateOkButton() {
    btnOk->setEnabled(isValid());
}

void TDlgCreateNewConnectedTileMapProject::loadFromRegistry(const std::string& classifier) {
    const std::unique_ptr<TRegistryIniFile> ini = openDialogsRegistry();
    loadDialogControlValues(this, ini.get(), classifier);
}

void TDlgCreateNewConnectedTileMapProject::storeToRegistry(const std::string& classifier) {
    const std::unique_ptr<TRegistryIniFile> ini = openDialogsRegistry();
    saveDialogControlValues(this, ini.get(), classifier);
    // The values reach the file only here, not on loading.
    ini->updateFile();
}

void TDlgCreateNewConnectedTileMapProject::showEvent(QShowEvent* event) {
    TBaseForm::showEvent(event);
    // Spontaneous shows come from the window system, for instance a restore, so only shows
    // requested by the program reload the values.
    if (!event->spontaneous()) FormShow();
}

void TDlgCreateNewConnectedTileMapProject::FormShow() {
    // The stored values are loaded first and the name is replaced afterwards, so a remembered name
    // does not carry over; the OK state is refreshed for the loaded sizes.
    loadFromRegistry("");
    editProjectName->setText(QString::fromStdString(proposedName()));
    updateOkButton();
}

void TDlgCreateNewConnectedTileMapProject::done(int result) {
    // Stored on every close, whether by OK or by cancel.
    storeToRegistry("");
    TBaseForm::done(result);
}

void TDlgCreateNewConnectedTileMapProject::keyPressEvent(QKeyEvent* event) {
    // Enter presses OK when clickOnEnter takes the key; other keys go to the base form.
    if (clickOnEnter(event, btnOk)) return;
    TBaseForm::keyPressEvent(event);
}

void TDlgCreateNewConnectedTileMapProject::btnOkClick() {
    // Checked again here, so the base project and engine dereferenced below are known to exist.
    updateOkButton();
    if (!isValid()) return;
    TProjectManager* manager = projectManager != nullptr ? projectManager : getProjectManager();
    TTileMapEngine& engine = *baseProject->getTileMapEngine();
    TProjectPreset preset;
    preset.projectType = TProjectType::ptTileMap;
    // Alpha projects carry the library's background colour index; others carry the base project's
    // transparent colour index.
    if (baseProject->isAlphaEnabled()) {
        preset.transparencyPresetMode = TTransparencyPresetMode::tpmAlpha;
        preset.backgroundPresetMode = TBackgroundPresetMode::bpmGivenIndex;
        preset.backgroundColorIndex = engine.getTileLibrary().getBackgroundColor();
    } else {
        preset.transparencyPresetMode = TTransparencyPresetMode::tpmGivenIndex;
        preset.transparencyColorIndex = baseProject->getTransparentColorIndex();
    }
    preset.title = editProjectName->text().toStdString();
    preset.canvasWidth = spinEditMapWidth->value();
    preset.canvasHeight = spinEditMapHeight->value();
    preset.frameCount = spinEditFrameCount->value();
    preset.tileWidth = engine.getTileWidth();
    preset.tileHeight = engine.getTileHeight();
    preset.tileMirrorX = engine.isAllowMirrorX();
    preset.tileMirrorY = engine.isAllowMirrorY();
    // The palette is copied from the indexed-colour frame at the active frame of the active layer,
    // if that layer has frames; otherwise the preset keeps its own palette.
    if (const TProjectLayer* layer = baseProject->getLayerStack().getActiveLayer(); layer && layer->hasFrames())
        if (const TFrame* frame = layer->getFramePlanes()->getFrame(TFrameContainerType::fctIndexedColor,
                                                                    baseProject->getActiveFrameIndex()))
            preset.paletteData = *frame->getRgbTablePtr();
    TProjectSettings settings;
    settings.assign(baseProject->getProjectSettings(), false);
    // With no manager there is no project, and the error path below runs.
    newProject = manager != nullptr ? manager->createNewProject() : nullptr;
    bool configured = false;
    if (newProject != nullptr) {
        try {
            // Running out of memory while configuring counts as a failure; other exceptions are
            // not caught here.
            configured = manager->configure(*newProject, preset, settings);
        } catch (const std::bad_alloc&) {
            configured = false;
        }
    }
    if (!configured) {
        // A half-made project is deleted and newProject cleared, so the caller sees no project
        // after the error.
        if (newProject != nullptr) manager->deleteProject(newProject);
        newProject = nullptr;
        showMessagePopup(getText("STRING_CONST.000D"), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        setModalResult(mrCancel);
        return;
    }
    // The counter advances only after success, so the number shown in the name is used once.
    advanceUnnamedProjectCounter();
    // A name without ".qvp" keeps no folder: the first save asks where the
    // file goes, so that no file of that name is replaced unasked.
    newProject->setFileName(
        (std::filesystem::path(baseProject->getFileName()).parent_path() / preset.title).string());
    setModalResult(mrOk);
}

} // namespace qv
