/*
 * Builds the project resize dialog in code, keeps its four size fields in step with a
 * TResizeProjectSizes model, and on OK resizes the project. Each field's change is passed to
 * FSizes, then showSizes writes the model's values back to all four fields and sets whether OK is
 * enabled. FormShow runs on each show the application makes: it resets the scale choices, loads
 * the stored choices and rebuilds FSizes from the project, counting in tiles when tile mapping is
 * on. btnOkClick lets the model pick one of three outcomes, turns the method controls into
 * resizeMode and sampleMode, stores the choices, and then performResize changes the project as one
 * combined history operation.
 */
#include "mainwindow/ui/apDlgResizeProject.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

#include "appframe/apSharedGlobalUIValues.h"
#include "appframe/laLanguageManagement.h"
#include "appframe/ui/apUiUtils.h"
#include "core/apLogging.h"
#include "document/history/hiOperationHistory.h"
#include "document/project/prProject.h"
#include "events/ui/apAppEventQueue.h"
#include "mainwindow/suProcessingUtilities.h"
#include "platform/apSettingsStore.h"
#include "tilemap/tmTileMapEngineServices.h"
#include "tools/framework/apBitmapBrush.h"

namespace qv {

namespace resizeProjectDialog {

// One anchor button: its object name, the text shown on it, and the resize mode that becomes its
// id in anchorButtons.
struct TAnchor {
    const char* name;
    const char* glyph;
    TScaling::TResizeMode mode;
};

// The order is row by row over a 3×3 grid: entry i goes to row i / 3 and column i % 3, so entry 4
// lands in the middle. The constructor pairs each entry with the member pointer at the same index
// in its targets array, so both lists must keep this order.
constexpr TAnchor kAnchors[] = {
    {"btnTopLeft", "\xE2\x86\x96", TScaling::TResizeMode::rsmTopLeft},
    {"btnTopCenter", "\xE2\x86\x91", TScaling::TResizeMode::rsmTopCenter},
    {"btnTopRight", "\xE2\x86\x97", TScaling::TResizeMode::rsmTopRight},
    {"btnLeftCenter", "\xE2\x86\x90", TScaling::TResizeMode::rsmLeftCenter},
    {"btnCenter", "\xE2\x97\x8F", TScaling::TResizeMode::rsmCenter},
    {"btnRightCenter", "\xE2\x86\x92", TScaling::TResizeMode::rsmRightCenter},
    {"btnBottomLeft", "\xE2\x86\x99", TScaling::TResizeMode::rsmBottomLeft},
    {"btnBottomCenter", "\xE2\x86\x93", TScaling::TResizeMode::rsmBottomCenter},
    {"btnBottomRight", "\xE2\x86\x98", TScaling::TResizeMode::rsmBottomRight},
};

// The range starts at 1, so no field can hold zero or a negative size. QSpinBox clamps anything
// outside 1..kMaxFieldValue. The widgets are made before any connect, so this first setValue
// reaches no handler.
QSpinBox* makeSpin(QWidget* parent, const char* name, int value) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QString::fromLatin1(name));
    spin->setRange(1, TResizeProjectSizes::kMaxFieldValue);
    spin->setValue(value);
    spin->setMinimumWidth(110);
    return spin;
}

// The action is added to the menu with the given caption and object name, and the action is
// returned so its triggered signal can be connected.
QAction* makeItem(QMenu* menu, const char* name, const QString& caption) {
    QAction* item = menu->addAction(caption);
    item->setObjectName(QString::fromLatin1(name));
    return item;
}

} // namespace resizeProjectDialog

using namespace resizeProjectDialog;

// FSizes starts at 128×128, the spin fields' starting values, so the model and the fields agree
// before FormShow replaces the model with one built from the project.
TDlgResizeProject::TDlgResizeProject(QWidget* owner)
    : TBaseForm(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      FSizes(std::make_unique<TResizeProjectSizes>(128, 128)) {
    setObjectName(QStringLiteral("DlgResizeProject"));
    setWindowTitle(QStringLiteral("Resize Project"));
    setModal(true);
    setBorderStyle(TFormBorderStyle::bsDialog);

    groupBoxSize = new QGroupBox(QStringLiteral("New size"), this);
    groupBoxSize->setObjectName(QStringLiteral("groupBoxSize"));
    labelWidth = new QLabel(QStringLiteral("Width:"), groupBoxSize);
    labelWidth->setObjectName(QStringLiteral("labelWidth"));
    labelHeight = new QLabel(QStringLiteral("Height:"), groupBoxSize);
    labelHeight->setObjectName(QStringLiteral("labelHeight"));
    spinEditWidth = makeSpin(groupBoxSize, "spinEditWidth", 128);
    spinEditHeight = makeSpin(groupBoxSize, "spinEditHeight", 128);
    labelWidth->setBuddy(spinEditWidth);
    labelHeight->setBuddy(spinEditHeight);
    labelWidthUnit = new QLabel(QStringLiteral("pixels"), groupBoxSize);
    labelWidthUnit->setObjectName(QStringLiteral("labelWidthUnit"));
    labelHeightUnit = new QLabel(QStringLiteral("pixels"), groupBoxSize);
    labelHeightUnit->setObjectName(QStringLiteral("labelHeightUnit"));
    // The 1 is only a starting value. The first showSizes writes the model's percentages into
    // these fields.
    spinEditWidthPercent = makeSpin(groupBoxSize, "spinEditWidthPercent", 1);
    spinEditHeightPercent = makeSpin(groupBoxSize, "spinEditHeightPercent", 1);
    for (QSpinBox* percent : {spinEditWidthPercent, spinEditHeightPercent})
        percent->setSuffix(QStringLiteral(" %"));
    checkBoxAspectRatio = new QCheckBox(QStringLiteral("Keep aspect ratio"), groupBoxSize);
    checkBoxAspectRatio->setObjectName(QStringLiteral("checkBoxAspectRatio"));
    // The adjustments work on the field that had the focus: the button
    // must not take it.
    btnAdjust = new QToolButton(groupBoxSize);
    btnAdjust->setObjectName(QStringLiteral("btnAdjust"));
    btnAdjust->setText(QStringLiteral("Adjust \u25BE"));
    btnAdjust->setFocusPolicy(Qt::NoFocus);
    popupMenuAdjustments = new QMenu(this);
    popupMenuAdjustments->setObjectName(QStringLiteral("popupMenuAdjustments"));
    menuItemSetFrameSize =
        makeItem(popupMenuAdjustments, "menuItemSetFrameSize", QStringLiteral("Project Size"));
    menuItemSetBrushSize =
        makeItem(popupMenuAdjustments, "menuItemSetBrushSize", QStringLiteral("Brush Size"));
    popupMenuAdjustments->addSeparator();
    menuItemDouble = makeItem(popupMenuAdjustments, "menuItemDouble", QStringLiteral("Double"));
    menuItemTriple = makeItem(popupMenuAdjustments, "menuItemTriple", QStringLiteral("Triple"));
    menuItemHalf = makeItem(popupMenuAdjustments, "menuItemHalf", QStringLiteral("Half"));
    menuItemDivideByThree =
        makeItem(popupMenuAdjustments, "menuItemDivideByThree", QStringLiteral("Divide by Three"));
    popupMenuAdjustments->addSeparator();
    menuItemAddBrushWidth =
        makeItem(popupMenuAdjustments, "menuItemAddBrushWidth", QStringLiteral("Add Brush Width"));
    menuItemAddBrushHeight =
        makeItem(popupMenuAdjustments, "menuItemAddBrushHeight", QStringLiteral("Add Brush Height"));
    menuItemAddFrameWidth =
        makeItem(popupMenuAdjustments, "menuItemAddFrameWidth", QStringLiteral("Add Project Width"));
    menuItemAddFrameHeight =
        makeItem(popupMenuAdjustments, "menuItemAddFrameHeight", QStringLiteral("Add Project Height"));

    auto* sizes = new QGridLayout(groupBoxSize);
    sizes->addWidget(labelWidth, 0, 0);
    sizes->addWidget(spinEditWidth, 0, 1);
    sizes->addWidget(labelWidthUnit, 0, 2);
    sizes->addWidget(spinEditWidthPercent, 0, 3);
    sizes->addWidget(labelHeight, 1, 0);
    sizes->addWidget(spinEditHeight, 1, 1);
    sizes->addWidget(labelHeightUnit, 1, 2);
    sizes->addWidget(spinEditHeightPercent, 1, 3);
    sizes->addWidget(checkBoxAspectRatio, 2, 1, 1, 2);
    sizes->addWidget(btnAdjust, 2, 3, Qt::AlignRight);
    sizes->setColumnStretch(2, 1);

    groupBoxMethod = new QGroupBox(QStringLiteral("Method"), this);
    groupBoxMethod->setObjectName(QStringLiteral("groupBoxMethod"));
    radioScaleImage = new QRadioButton(QStringLiteral("Scale the pictures"), groupBoxMethod);
    radioScaleImage->setObjectName(QStringLiteral("radioScaleImage"));
    radioScaleImage->setChecked(true);
    // btnOkClick turns index i into TResizeMode(i), so these items must follow the first values of
    // that enum in order. Index 0 is the only choice without resampling.
    ComboboxScaleMode = new QComboBox(groupBoxMethod);
    ComboboxScaleMode->setObjectName(QStringLiteral("ComboboxScaleMode"));
    ComboboxScaleMode->addItems({QStringLiteral("Simple (drop or repeat pixels)"),
                                 QStringLiteral("Resample, keep the palette"),
                                 QStringLiteral("Resample, one optimized palette"),
                                 QStringLiteral("Resample, optimized palette per frame")});
    // btnOkClick maps index i to TSampleMode(i + 1), so this list must follow the enum's order
    // from its value 1 onward.
    comboBoxResampleAlgorithm = new QComboBox(groupBoxMethod);
    comboBoxResampleAlgorithm->setObjectName(QStringLiteral("comboBoxResampleAlgorithm"));
    comboBoxResampleAlgorithm->addItems(
        {QStringLiteral("Bilinear"), QStringLiteral("Bicubic"), QStringLiteral("Lanczos")});
    CheckBoxDither = new QCheckBox(QStringLiteral("Dither"), groupBoxMethod);
    CheckBoxDither->setObjectName(QStringLiteral("CheckBoxDither"));
    // The box stays disabled until a resampling choice (index above 0) lets
    // ComboboxScaleModeChange enable it.
    CheckBoxDither->setEnabled(false);
    RadioReposition = new QRadioButton(QStringLiteral("Keep the pixels, place them at:"), groupBoxMethod);
    RadioReposition->setObjectName(QStringLiteral("RadioReposition"));

    auto* anchorPanel = new QFrame(groupBoxMethod);
    anchorPanel->setObjectName(QStringLiteral("panelAnchors"));
    auto* anchors = new QGridLayout(anchorPanel);
    anchors->setContentsMargins(0, 0, 0, 0);
    anchors->setSpacing(2);
    // Each button's id is its TResizeMode value, so checkedId maps back to a mode; with exclusive
    // set, pressing one button releases the one pressed before.
    anchorButtons = new QButtonGroup(this);
    anchorButtons->setExclusive(true);
    QToolButton** targets[] = {&btnTopLeft,     &btnTopCenter,  &btnTopRight,     &btnLeftCenter, &btnCenter,
                               &btnRightCenter, &btnBottomLeft, &btnBottomCenter, &btnBottomRight};
    // The loop runs nine times, once for each entry of kAnchors and each pointer in targets.
    for (int i = 0; i < 9; ++i) {
        auto* button = new QToolButton(anchorPanel);
        button->setObjectName(QString::fromLatin1(kAnchors[i].name));
        button->setText(QString::fromUtf8(kAnchors[i].glyph));
        button->setCheckable(true);
        button->setFixedSize(28, 28);
        anchorButtons->addButton(button, int(kAnchors[i].mode));
        anchors->addWidget(button, i / 3, i % 3);
        *targets[i] = button;
    }
    // The middle anchor is pressed by default, which also matches what getRepositionMode returns
    // when nothing is pressed.
    btnCenter->setChecked(true);

    auto* method = new QGridLayout(groupBoxMethod);
    method->addWidget(radioScaleImage, 0, 0, 1, 2);
    method->addWidget(ComboboxScaleMode, 1, 1);
    method->addWidget(comboBoxResampleAlgorithm, 2, 1);
    method->addWidget(CheckBoxDither, 3, 1);
    method->addWidget(RadioReposition, 4, 0, 1, 2);
    method->addWidget(anchorPanel, 5, 1, Qt::AlignLeft);
    method->setColumnMinimumWidth(0, 16);
    method->setColumnStretch(1, 1);

    panelButtons = new QFrame(this);
    panelButtons->setObjectName(QStringLiteral("panelButtons"));
    btnOk = new QPushButton(QStringLiteral("OK"), panelButtons);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setAutoDefault(false);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), panelButtons);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout(panelButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);

    auto* root = new QVBoxLayout(this);
    root->addWidget(groupBoxSize);
    root->addWidget(groupBoxMethod);
    root->addStretch(1);
    root->addWidget(panelButtons);

    // Each size field updates the model, then showSizes rewrites the other fields without emitting
    // signals, so these handlers never call each other. For example, with the aspect ratio kept,
    // typing a new width also sets the height and both percentages.
    connect(spinEditWidth, &QSpinBox::valueChanged, this, [this](int value) {
        FSizes->setWidth(value);
        showSizes();
    });
    connect(spinEditHeight, &QSpinBox::valueChanged, this, [this](int value) {
        FSizes->setHeight(value);
        showSizes();
    });
    connect(spinEditWidthPercent, &QSpinBox::valueChanged, this, [this](int value) {
        FSizes->setWidthPercent(value);
        showSizes();
    });
    connect(spinEditHeightPercent, &QSpinBox::valueChanged, this, [this](int value) {
        FSizes->setHeightPercent(value);
        showSizes();
    });
    // Only clicks reach the model, not changes made in code such as restored settings. FormShow
    // therefore copies the box's state into a new model itself.
    connect(checkBoxAspectRatio, &QCheckBox::clicked, this,
            [this](bool checked) { FSizes->setKeepAspect(checked); });
    // currentIndexChanged also fires for changes made in code, so it passes false. activated fires
    // only for a user's choice, and that choice also selects the scale option.
    connect(ComboboxScaleMode, &QComboBox::currentIndexChanged, this,
            [this] { ComboboxScaleModeChange(false); });
    connect(comboBoxResampleAlgorithm, &QComboBox::currentIndexChanged, this,
            [this] { ComboboxScaleModeChange(false); });
    connect(ComboboxScaleMode, &QComboBox::activated, this, [this] { ComboboxScaleModeChange(true); });
    connect(comboBoxResampleAlgorithm, &QComboBox::activated, this,
            [this] { ComboboxScaleModeChange(true); });
    // Pressing any anchor switches the method to repositioning.
    connect(anchorButtons, &QButtonGroup::buttonClicked, this, [this] { RadioReposition->setChecked(true); });
    // The menu opens just below the button's bottom-left corner.
    connect(btnAdjust, &QToolButton::clicked, this,
            [this] { popupMenuAdjustments->popup(btnAdjust->mapToGlobal(QPoint(0, btnAdjust->height()))); });

    // project is set by the opener and may be null; these items then do nothing.
    connect(menuItemSetFrameSize, &QAction::triggered, this, [this] {
        if (project) setSizeFromPixels(project->getWidth(), project->getHeight());
    });
    connect(menuItemSetBrushSize, &QAction::triggered, this, [this] {
        if (const TBitmapBrush* brush = getCurrentBrush())
            setSizeFromPixels(brush->getWidth(), brush->getHeight());
    });
    connect(menuItemDouble, &QAction::triggered, this, [this] { multiplySize(2.0); });
    connect(menuItemTriple, &QAction::triggered, this, [this] { multiplySize(3.0); });
    connect(menuItemHalf, &QAction::triggered, this, [this] { multiplySize(0.5); });
    // Divides by three using the model's kOneThird factor.
    connect(menuItemDivideByThree, &QAction::triggered, this,
            [this] { multiplySize(double(TResizeProjectSizes::kOneThird)); });
    connect(menuItemAddBrushWidth, &QAction::triggered, this, [this] {
        if (const TBitmapBrush* brush = getCurrentBrush()) addToWidth(brush->getWidth());
    });
    connect(menuItemAddBrushHeight, &QAction::triggered, this, [this] {
        if (const TBitmapBrush* brush = getCurrentBrush()) addToHeight(brush->getHeight());
    });
    connect(menuItemAddFrameWidth, &QAction::triggered, this, [this] {
        if (project) addToWidth(project->getWidth());
    });
    connect(menuItemAddFrameHeight, &QAction::triggered, this, [this] {
        if (project) addToHeight(project->getHeight());
    });
    connect(btnOk, &QPushButton::clicked, this, &TDlgResizeProject::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });

    // FormCreate runs once all child widgets exist. The size the layout asks for then becomes
    // fixed, so the user cannot resize the dialog.
    TBaseForm::FormCreate();
    adjustSize();
    setFixedSize(size());
}

TDlgResizeProject::~TDlgResizeProject() = default;

// checkedId gives -1 when no anchor is pressed, which is reported as rsmCenter.
TDlgResizeProject::TResizeMode TDlgResizeProject::getRepositionMode() const {
    const int id = anchorButtons->checkedId();
    return id < 0 ? TResizeMode::rsmCenter : TResizeMode(id);
}

void TDlgResizeProject::setRepositionMode(TResizeMode mode) {
    // button() returns null for modes with no anchor button, such as the scale modes, so those
    // calls change nothing.
    if (QAbstractButton* button = anchorButtons->button(int(mode))) button->setChecked(true);
}

// Control values are loaded first, then the anchor. The stored number is read with the current
// anchor as its default, so a missing entry keeps it.
void TDlgResizeProject::loadFromRegistry(const std::string& classifier) {
    const std::unique_ptr<TRegistryIniFile> ini = openDialogsRegistry();
    loadDialogControlValues(this, ini.get(), classifier);
    // A stored number that names no anchor leaves the one shown.
    const int32_t stored =
        ini->readInteger(dialogSectionName(this, classifier), "repositionMode", int32_t(getRepositionMode()));
    // The check treats the anchor modes as the enum values from rsmTopLeft to rsmBottomRight. A
    // value in that span with no button is still ignored by setRepositionMode.
    if (stored >= int32_t(TResizeMode::rsmTopLeft) && stored <= int32_t(TResizeMode::rsmBottomRight))
        setRepositionMode(TResizeMode(stored));
}

void TDlgResizeProject::storeToRegistry(const std::string& classifier) {
    const std::unique_ptr<TRegistryIniFile> ini = openDialogsRegistry();
    saveDialogControlValues(this, ini.get(), classifier);
    // The anchor is written by hand because no control holds it as a single value to save.
    ini->writeInteger(dialogSectionName(this, classifier), "repositionMode", int32_t(getRepositionMode()));
    ini->updateFile();
}

// Spontaneous show events come from the window system, such as a window being restored. FormShow
// runs only when the application itself shows the dialog.
void TDlgResizeProject::showEvent(QShowEvent* event) {
    TBaseForm::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

void TDlgResizeProject::FormShow() {
    {
        // The reset happens with signals blocked, and the state is then synced by one explicit
        // call. It comes before loadFromRegistry so stored choices can override it.
        const QSignalBlocker scaleBlocker(ComboboxScaleMode);
        const QSignalBlocker algorithmBlocker(comboBoxResampleAlgorithm);
        ComboboxScaleMode->setCurrentIndex(0);
        comboBoxResampleAlgorithm->setCurrentIndex(0);
    }
    ComboboxScaleModeChange(false);
    loadFromRegistry("");
    // With tile mapping on, only repositioning is offered: scaling and its options are disabled,
    // and the unit labels say tiles instead of pixels.
    const bool tileMapped = project != nullptr && project->isTileMappingEnabled();
    if (tileMapped) {
        RadioReposition->setChecked(true);
        for (QWidget* control : std::initializer_list<QWidget*>{radioScaleImage, CheckBoxDither,
                                                                ComboboxScaleMode, comboBoxResampleAlgorithm})
            control->setEnabled(false);
        const QString tiles =
            QString::fromStdString(getText("STRING_CONST.dlgResizeProject.label.dimensionAsTiles"));
        labelWidthUnit->setText(tiles);
        labelHeightUnit->setText(tiles);
    }
    // A fresh model starts from the project's size. It uses the tile size as its unit for tile
    // maps and 1×1, meaning pixels, otherwise. With no project the previous model stays.
    if (project != nullptr) {
        FSizes = std::make_unique<TResizeProjectSizes>(project->getWidth(), project->getHeight(), tileMapped,
                                                       tileMapped ? getTileSize(*project) : TSize{1, 1});
        // A check state restored from settings never passed through the clicked handler, so it is
        // copied here.
        FSizes->setKeepAspect(checkBoxAspectRatio->isChecked());
    }
    showSizes();
    // Width gets the focus with its text selected, so typing replaces it and the adjustment menu
    // acts on width until another field is focused.
    spinEditWidth->setFocus();
    spinEditWidth->selectAll();
}

void TDlgResizeProject::showSizes() {
    const std::pair<QSpinBox*, int32_t> fields[] = {{spinEditWidth, FSizes->getWidth()},
                                                    {spinEditHeight, FSizes->getHeight()},
                                                    {spinEditWidthPercent, FSizes->getWidthPercent()},
                                                    {spinEditHeightPercent, FSizes->getHeightPercent()}};
    for (const auto& [spin, value] : fields)
        if (spin->value() != value) setSpinEditValueSilently(spin, value);
    // The model alone decides whether OK can be pressed.
    btnOk->setEnabled(FSizes->isOkEnabled());
}

void TDlgResizeProject::ComboboxScaleModeChange(bool byUser) {
    // Any index above 0 resamples. For example, index 2 shows the algorithm list and enables
    // Dither, while index 0 hides the list and disables Dither.
    const bool resampling = ComboboxScaleMode->currentIndex() > 0;
    // Dither also stays off while the scale combo is disabled, as in the tile-map state.
    CheckBoxDither->setEnabled(resampling && ComboboxScaleMode->isEnabled());
    comboBoxResampleAlgorithm->setVisible(resampling);
    if (byUser) radioScaleImage->setChecked(true);
}

TResizeProjectSizes::TFocusedDimension TDlgResizeProject::focusedDimension() const {
    using D = TResizeProjectSizes::TFocusedDimension;
    const QWidget* focused = focusWidget();
    const auto holds = [focused](const QWidget* field) {
        // The focus may sit on a child of the spin box, such as its text field, hence the ancestor
        // test.
        return focused != nullptr && (focused == field || field->isAncestorOf(focused));
    };
    if (holds(spinEditWidth) || holds(spinEditWidthPercent)) return D::fdWidth;
    if (holds(spinEditHeight) || holds(spinEditHeightPercent)) return D::fdHeight;
    return D::fdNone;
}

void TDlgResizeProject::multiplySize(double factor) {
    // When neither dimension's field holds the focus, the model returns false; an error is shown
    // and the fields are not refreshed.
    if (!FSizes->multiplySize(factor, focusedDimension())) {
        showMessagePopup(getText("STRING_CONST.dlgResizeProject.selectDimensionToAdjust"),
                         TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        return;
    }
    showSizes();
}

void TDlgResizeProject::addToWidth(int32_t pixels) {
    FSizes->addToWidth(pixels);
    showSizes();
}

void TDlgResizeProject::addToHeight(int32_t pixels) {
    FSizes->addToHeight(pixels);
    showSizes();
}

void TDlgResizeProject::setSizeFromPixels(int32_t width, int32_t height) {
    FSizes->setSizeFromPixels(width, height);
    showSizes();
}

void TDlgResizeProject::keyPressEvent(QKeyEvent* event) {
    // Enter is OK only while OK is enabled (a disabled button ignores the click).
    if (clickOnEnter(event, btnOk)) return;
    TBaseForm::keyPressEvent(event);
}

void TDlgResizeProject::btnOkClick() {
    // Values typed but not yet confirmed count.
    for (QSpinBox* spin : {spinEditWidth, spinEditHeight, spinEditWidthPercent, spinEditHeightPercent})
        spin->interpretText();
    // The model picks one of three outcomes. okKeepOpen leaves the dialog open, okCancelUnchanged
    // closes it as Cancel, and only okResize goes on.
    switch (FSizes->getOkAction()) {
    case TResizeProjectSizes::TOkAction::okKeepOpen:
        return;
    case TResizeProjectSizes::TOkAction::okCancelUnchanged:
        setModalResult(mrCancel);
        return;
    case TResizeProjectSizes::TOkAction::okResize:
        break;
    }
    // Scaling uses the combo indices, while repositioning uses the pressed anchor with no
    // sampling.
    if (radioScaleImage->isChecked()) {
        resizeMode = TResizeMode(ComboboxScaleMode->currentIndex());
        sampleMode = TSampleMode(comboBoxResampleAlgorithm->currentIndex() + 1);
    } else {
        resizeMode = getRepositionMode();
        sampleMode = TSampleMode::smNone;
    }
    try {
        storeToRegistry("");
    } catch (const std::exception& error) {
        // The choices are only remembered; the resize goes on without them.
        log(std::string("resize dialog values not stored: ") + error.what(), true);
        showMessagePopup(std::string("The choices of this dialog could not be stored:\n") + error.what(),
                         TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
    }
    // A resize that fails leaves the project as it was and is no OK.
    setModalResult(performResize() ? mrOk : mrCancel);
}

// Fails at once without a project. Active tools are cancelled before the pixels change.
bool TDlgResizeProject::performResize() {
    if (project == nullptr) return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TProcessingUtil::cancelAnyTooling(project, true, false, false);
    const TSize pixels = FSizes->getSizeInPixels();
    const TSharedGlobalUIValues* values = getSharedGlobalUIValues();
    // The background colour fills new area; it is 0 when no shared values exist.
    const int32_t fillColor = values != nullptr ? values->getBackgroundColor() : 0;
    const bool done =
        TProcessingUtil::resize(*project, pixels.cx, pixels.cy, resizeMode, sampleMode,
                                CheckBoxDither->isEnabled() && CheckBoxDither->isChecked(), fillColor, true);
    // The combined history operation is closed whether or not the resize succeeded, so later edits
    // do not join it.
    project->getOperationHistory().closeCombinedOperation();
    QApplication::restoreOverrideCursor();
    // The project is marked unsaved only after a successful resize; a failure shows an error
    // instead.
    if (done)
        project->setUnsavedChanges(true);
    else
        showMessagePopup(getText("STRING_CONST.0016"), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
    return done;
}

} // namespace qv
