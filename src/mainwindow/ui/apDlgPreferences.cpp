/*
 * Builds the tabbed preferences dialog over the global preferences object, and applies or discards
 * the edits. FormShow copies the preferences and fills the controls with FLoading set, so change
 * handlers ignore these programmatic updates. done restores that copy on any close other than OK,
 * unless all settings were reset. Transparency pattern and mouse button edits go into preferences
 * as soon as they are made, while OkBtnClick collects the check boxes, spin boxes, scaling and pen
 * choice. File type associations are read only when their page is first opened, and written on OK
 * only after one has changed.
 */
#include "mainwindow/ui/apDlgPreferences.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>

#include "appframe/laLanguageManagement.h"
#include "colourui/ui/apDlgSingleColorEdit.h"
#include "core/apColorTypes.h"
#include "core/apLogging.h"
#include "core/apSystemCompatibility.h"
#include "document/project/prProjectSettings.h"
#include "events/ui/apAppEventQueue.h"
#include "mainwindow/ui/apExtCtrls.h"
#include "mainwindow/ui/prFrameProjectSettings.h"
#include "platform/apRegistryTools.h"
#include "platform/apSettingsStore.h"
#include "tools/framework/apInputUtils.h"

namespace qv {

namespace prefsDialog {

// Size of the transparency preview label; it is used both to fix the label and to draw the pattern
// into it.
constexpr int32_t kPreviewWidth = 128;
constexpr int32_t kPreviewHeight = 64;

// The file types the program can be made to open, in list order.
const char* const kFileTypeEntries[] = {
    "Autodesk FLC (*.flc)",
    "Autodesk FLI (*.fli)",
    "GIF (*.gif)",
    "Deluxe Paint image (*.iff)",
    "Deluxe Paint image (*.lbm)",
    "Dr. Halo (*.cut)",
    "PC Paintbrush (*.pcx)",
    "PNG (*.png)",
    "Quillavine project (*.qvp)",
    "Sprites (*.spr)",
    "Truevision Targa (*.tga)",
    "Windows bitmap (*.bmp)",
};

// Creates a named check box on the page, appends it to the given layout, and returns it for the
// caller's field.
QCheckBox* addCheckBox(QWidget* parent, QLayout* layout, const char* name, const QString& caption) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    layout->addWidget(box);
    return box;
}

// Only the range is set here; the values come later from FormShow.
QSpinBox* makeSpin(QWidget* parent, const char* name, int minimum, int maximum) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QString::fromLatin1(name));
    spin->setRange(minimum, maximum);
    return spin;
}

QWidget* makePage(QTabWidget* pages, const char* name, const QString& caption) {
    auto* page = new QWidget(pages);
    page->setObjectName(QString::fromLatin1(name));
    pages->addTab(page, caption);
    return page;
}

// Only the low 24 bits of a stored colour are read, as a TColorBGR; the top byte never affects
// what is shown.
QRgb rgbOfSetting(int32_t value) {
    const TColorBGR bgr(uint32_t(value) & 0xFFFFFFu);
    return qRgb(bgr.red(), bgr.green(), bgr.blue());
}

// The button shows the colour as a 24 by 14 pixel swatch icon.
void showSwatch(QPushButton* button, int32_t value) {
    QPixmap swatch(24, 14);
    swatch.fill(QColor(rgbOfSetting(value)));
    button->setIcon(QIcon(swatch));
    button->setIconSize(swatch.size());
}

// False when no TSystemCompatibility instance exists; otherwise whatever getWineWrapped reports.
bool runsUnderCompatibilityLayer() {
    const TSystemCompatibility* compatibility = TSystemCompatibility::instance();
    return compatibility != nullptr && compatibility->getWineWrapped();
}

} // namespace prefsDialog

TDlgPreferences::TDlgPreferences(QWidget* owner)
    : TBaseForm(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("DlgPreferences"));
    setWindowTitle(QStringLiteral("Preferences"));
    setModal(true);
    setBorderStyle(TFormBorderStyle::bsDialog);

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    // Every page's tab in sight: the dialog is as wide as the tab row.
    PageControl->setUsesScrollButtons(false);

    // General behaviour.
    TabSheetMiscellaneous =
        prefsDialog::makePage(PageControl, "TabSheetMiscellaneous", QStringLiteral("Miscellaneous"));
    {
        auto* page = new QVBoxLayout(TabSheetMiscellaneous);
        autoMove = prefsDialog::addCheckBox(TabSheetMiscellaneous, page, "autoMove",
                                            QStringLiteral("Tool windows move along with the main window"));
        NewOnStartup =
            prefsDialog::addCheckBox(TabSheetMiscellaneous, page, "NewOnStartup",
                                     QStringLiteral("Create a new project at start when no file is opened"));
        SingleDot = prefsDialog::addCheckBox(TabSheetMiscellaneous, page, "SingleDot",
                                             QStringLiteral("Paint dotted after picking up a brush"));
        UpdateMagnify = prefsDialog::addCheckBox(TabSheetMiscellaneous, page, "UpdateMagnify",
                                                 QStringLiteral("Update the magnifier while drawing"));
        CheckBoxCoordinatesStartWithOne =
            prefsDialog::addCheckBox(TabSheetMiscellaneous, page, "CheckBoxCoordinatesStartWithOne",
                                     QStringLiteral("Coordinates count from 1"));
        CheckBoxStartupTips = prefsDialog::addCheckBox(TabSheetMiscellaneous, page, "CheckBoxStartupTips",
                                                       QStringLiteral("Show a tip at start"));
        checkBoxShowSplashScreen =
            prefsDialog::addCheckBox(TabSheetMiscellaneous, page, "checkBoxShowSplashScreen",
                                     QStringLiteral("Show the splash window at start"));
        checkBoxCheckForUpdates =
            prefsDialog::addCheckBox(TabSheetMiscellaneous, page, "checkBoxCheckForUpdates",
                                     QStringLiteral("Check for a new version once a day"));
        checkBoxUseWebSiteHelp =
            prefsDialog::addCheckBox(TabSheetMiscellaneous, page, "checkBoxUseWebSiteHelp",
                                     QStringLiteral("Open the online help pages"));
        checkBoxDisableAltMenu =
            prefsDialog::addCheckBox(TabSheetMiscellaneous, page, "checkBoxDisableAltMenu",
                                     QStringLiteral("The Alt key alone does not open the menu"));
        checkBoxEnableMultiThreading =
            prefsDialog::addCheckBox(TabSheetMiscellaneous, page, "checkBoxEnableMultiThreading",
                                     QStringLiteral("Render large areas on several cores (experimental)"));
        auto* numbers = new QFormLayout();
        numbers->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
        // New projects zoom from 1 to 32, and the brush size step runs from 1 to 50 percent.
        DefaultZoomSpin = prefsDialog::makeSpin(TabSheetMiscellaneous, "DefaultZoomSpin", 1, 32);
        numbers->addRow(QStringLiteral("Zoom of new projects:"), DefaultZoomSpin);
        BrushScaleSpin = prefsDialog::makeSpin(TabSheetMiscellaneous, "BrushScaleSpin", 1, 50);
        BrushScaleSpin->setSuffix(QStringLiteral(" %"));
        numbers->addRow(QStringLiteral("Brush size step:"), BrushScaleSpin);
        page->addLayout(numbers);
        page->addStretch(1);
        auto* resets = new QHBoxLayout();
        btnResetHints = new QPushButton(QStringLiteral("Show All Hints Again"), TabSheetMiscellaneous);
        btnResetHints->setObjectName(QStringLiteral("btnResetHints"));
        btnResetEntireSettings =
            new QPushButton(QStringLiteral("Reset All Settings..."), TabSheetMiscellaneous);
        btnResetEntireSettings->setObjectName(QStringLiteral("btnResetEntireSettings"));
        // Not auto-default, so focusing a reset button never makes Enter press it; Enter goes to
        // OK through keyPressEvent. The colour buttons and OK/Cancel below are set up the same
        // way.
        for (QPushButton* button : {btnResetHints, btnResetEntireSettings}) {
            button->setAutoDefault(false);
            resets->addWidget(button);
        }
        resets->addStretch(1);
        page->addLayout(resets);
    }

    // Display.
    TabSheetDisplay = prefsDialog::makePage(PageControl, "TabSheetDisplay", QStringLiteral("Display"));
    {
        auto* page = new QVBoxLayout(TabSheetDisplay);
        checkBoxUseDarkSkin = prefsDialog::addCheckBox(TabSheetDisplay, page, "checkBoxUseDarkSkin",
                                                       QStringLiteral("Dark theme (after a restart)"));
        checkBoxLargeMouseCursor =
            prefsDialog::addCheckBox(TabSheetDisplay, page, "checkBoxLargeMouseCursor",
                                     QStringLiteral("Large mouse cursors (after a restart)"));
        auto* dpi = new QFormLayout();
        dpi->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
        comboBoxDpiSetting = new QComboBox(TabSheetDisplay);
        comboBoxDpiSetting->setObjectName(QStringLiteral("comboBoxDpiSetting"));
        // The item order follows the TDpiAwareness numbering. OkBtnClick casts the index straight
        // to that type, and FormShow clamps the stored value to 0..2.
        comboBoxDpiSetting->addItems({QStringLiteral("No scaling"), QStringLiteral("Scale per monitor"),
                                      QStringLiteral("Scale by the system")});
        dpi->addRow(QStringLiteral("Screen scaling (after a restart):"), comboBoxDpiSetting);
        page->addLayout(dpi);

        auto* pattern = new QGroupBox(QStringLiteral("Transparency pattern"), TabSheetDisplay);
        pattern->setObjectName(QStringLiteral("groupBoxTransparencyPattern"));
        auto* grid = new QGridLayout(pattern);
        btnTransparencyColor1 = new QPushButton(QStringLiteral("Color 1..."), pattern);
        btnTransparencyColor1->setObjectName(QStringLiteral("btnTransparencyColor1"));
        btnTransparencyColor2 = new QPushButton(QStringLiteral("Color 2..."), pattern);
        btnTransparencyColor2->setObjectName(QStringLiteral("btnTransparencyColor2"));
        comboBoxTransparencyPatternSize = new QComboBox(pattern);
        comboBoxTransparencyPatternSize->setObjectName(QStringLiteral("comboBoxTransparencyPatternSize"));
        // Item i stands for squares of 1 << (i + 2) pixels, that is 4, 8, 16 and 32;
        // squareSizeIndex maps a stored size back to an item.
        comboBoxTransparencyPatternSize->addItems({QStringLiteral("4 x 4"), QStringLiteral("8 x 8"),
                                                   QStringLiteral("16 x 16"), QStringLiteral("32 x 32")});
        imageTransparencyPattern = new QLabel(pattern);
        imageTransparencyPattern->setObjectName(QStringLiteral("imageTransparencyPattern"));
        imageTransparencyPattern->setFixedSize(prefsDialog::kPreviewWidth, prefsDialog::kPreviewHeight);
        imageTransparencyPattern->setFrameShape(QFrame::Box);
        grid->addWidget(btnTransparencyColor1, 0, 0);
        grid->addWidget(btnTransparencyColor2, 1, 0);
        grid->addWidget(new QLabel(QStringLiteral("Square size:"), pattern), 2, 0);
        grid->addWidget(comboBoxTransparencyPatternSize, 3, 0);
        // The preview spans all four rows beside the buttons, and column 2 takes the spare width.
        grid->addWidget(imageTransparencyPattern, 0, 1, 4, 1);
        grid->setColumnStretch(2, 1);
        page->addWidget(pattern);
        page->addStretch(1);
        for (QPushButton* button : {btnTransparencyColor1, btnTransparencyColor2})
            button->setAutoDefault(false);
    }

    // File formats.
    TabSheetFileFormats =
        prefsDialog::makePage(PageControl, "TabSheetFileFormats", QStringLiteral("File Formats"));
    {
        auto* page = new QVBoxLayout(TabSheetFileFormats);
        auto* quality = new QFormLayout();
        quality->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
        // The JPEG writer takes 1 to 100; 0 would leave it to its own default.
        JPEGQualitySpin = prefsDialog::makeSpin(TabSheetFileFormats, "JPEGQualitySpin", 1, 100);
        quality->addRow(QStringLiteral("JPEG quality:"), JPEGQualitySpin);
        page->addLayout(quality);
        JPEGProgressive = prefsDialog::addCheckBox(TabSheetFileFormats, page, "JPEGProgressive",
                                                   QStringLiteral("Write progressive JPEG files"));
        PNGProgressive = prefsDialog::addCheckBox(TabSheetFileFormats, page, "PNGProgressive",
                                                  QStringLiteral("Write interlaced PNG files"));
        checkBoxTgaCompressed = prefsDialog::addCheckBox(TabSheetFileFormats, page, "checkBoxTgaCompressed",
                                                         QStringLiteral("Compress TGA files"));
        page->addStretch(1);
    }

    // Mouse buttons and pen.
    tabSheetCursorControls =
        prefsDialog::makePage(PageControl, "tabSheetCursorControls", QStringLiteral("Mouse and Pen"));
    {
        auto* page = new QVBoxLayout(tabSheetCursorControls);
        auto* buttons = new QGroupBox(QStringLiteral("Mouse buttons"), tabSheetCursorControls);
        auto* form = new QFormLayout(buttons);
        comboBoxMouseButtons = new QComboBox(buttons);
        comboBoxMouseButtons->setObjectName(QStringLiteral("comboBoxMouseButtons"));
        // Chooses whose settings the controls below show and edit. Item 0 is the middle button,
        // and items 1 and 2 are the extra buttons, as chosenMouseButton reads them.
        comboBoxMouseButtons->addItems({QStringLiteral("Middle button"), QStringLiteral("Extra button 1"),
                                        QStringLiteral("Extra button 2")});
        form->addRow(QStringLiteral("Button:"), comboBoxMouseButtons);
        comboBoxMouseButtonBehavior = new QComboBox(buttons);
        comboBoxMouseButtonBehavior->setObjectName(QStringLiteral("comboBoxMouseButtonBehavior"));
        // Index 0 maps to mbbKeyStroke and 1 to mbbDisabled; no item exists for any other
        // behaviour.
        comboBoxMouseButtonBehavior->addItems({QStringLiteral("Key stroke"), QStringLiteral("Disabled")});
        form->addRow(QStringLiteral("Action:"), comboBoxMouseButtonBehavior);
        auto makeHotkey = [buttons](const char* name) {
            auto* hotkey = new THotkey(buttons);
            hotkey->setObjectName(QString::fromLatin1(name));
            return hotkey;
        };
        hotKeyMouseButton = makeHotkey("hotKeyMouseButton");
        hotKeyMouseButtonShift = makeHotkey("hotKeyMouseButtonShift");
        hotKeyMouseButtonCtrl = makeHotkey("hotKeyMouseButtonCtrl");
        hotKeyMouseButtonAlt = makeHotkey("hotKeyMouseButtonAlt");
        hotKeyMouseButtonAltGr = makeHotkey("hotKeyMouseButtonAltGr");
        form->addRow(QStringLiteral("Key:"), hotKeyMouseButton);
        form->addRow(QStringLiteral("With Shift:"), hotKeyMouseButtonShift);
        form->addRow(QStringLiteral("With Ctrl:"), hotKeyMouseButtonCtrl);
        form->addRow(QStringLiteral("With Alt:"), hotKeyMouseButtonAlt);
        form->addRow(QStringLiteral("With AltGr:"), hotKeyMouseButtonAltGr);
        checkBoxHotKeyAndLBM = new QCheckBox(QStringLiteral("Also acts as the left button"), buttons);
        checkBoxHotKeyAndLBM->setObjectName(QStringLiteral("checkBoxHotKeyAndLBM"));
        form->addRow(checkBoxHotKeyAndLBM);
        page->addWidget(buttons);

        auto* pen = new QGroupBox(QStringLiteral("Pen input"), tabSheetCursorControls);
        auto* penLayout = new QVBoxLayout(pen);
        radioButtonWinTabTablet = new QRadioButton(QStringLiteral("Tablet driver"), pen);
        radioButtonWinTabTablet->setObjectName(QStringLiteral("radioButtonWinTabTablet"));
        radioButtonWinApiTablet = new QRadioButton(QStringLiteral("System pen input"), pen);
        radioButtonWinApiTablet->setObjectName(QStringLiteral("radioButtonWinApiTablet"));
        penLayout->addWidget(radioButtonWinTabTablet);
        penLayout->addWidget(radioButtonWinApiTablet);
        page->addWidget(pen);
        page->addStretch(1);
    }

    // Defaults of new projects.
    TabSheetProjectDefaults =
        prefsDialog::makePage(PageControl, "TabSheetProjectDefaults", QStringLiteral("Project Defaults"));
    {
        auto* page = new QVBoxLayout(TabSheetProjectDefaults);
        frameProjectSettings = new TFrameProjectSettings(TabSheetProjectDefaults);
        page->addWidget(frameProjectSettings);
        // The frame gets the stored project defaults and its default mode before initialize, which
        // then works on both.
        loadDefaultProjectSettings(frameProjectSettings->projectSettings);
        frameProjectSettings->defaultSettingsMode = true;
        frameProjectSettings->initialize();
    }

    // File types.
    TabSheetFileTypes = prefsDialog::makePage(PageControl, "TabSheetFileTypes", QStringLiteral("File Types"));
    {
        auto* page = new QVBoxLayout(TabSheetFileTypes);
        page->addWidget(
            new QLabel(QStringLiteral("Open these file types with Quillavine:"), TabSheetFileTypes));
        CheckListBoxFileTypes = new QListWidget(TabSheetFileTypes);
        CheckListBoxFileTypes->setObjectName(QStringLiteral("CheckListBoxFileTypes"));
        // Each entry of kFileTypeEntries becomes a checkable row, unchecked until loadFileTypes
        // reads the real associations. extensionOfEntry reads the three letters after "*.", and
        // every entry in the list has a three-letter extension.
        for (const char* entry : prefsDialog::kFileTypeEntries) {
            auto* item = new QListWidgetItem(QString::fromLatin1(entry), CheckListBoxFileTypes);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
        page->addWidget(CheckListBoxFileTypes);
    }

    OkBtn = new QPushButton(QStringLiteral("OK"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setAutoDefault(false);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    auto* buttonRow = new QHBoxLayout();
    buttonRow->addStretch(1);
    buttonRow->addWidget(OkBtn);
    buttonRow->addWidget(btnCancel);
    auto* root = new QVBoxLayout(this);
    root->addWidget(PageControl, 1);
    root->addLayout(buttonRow);

    connect(OkBtn, &QPushButton::clicked, this, &TDlgPreferences::OkBtnClick);
    // Cancel goes through reject to done, which puts the backed-up preferences back.
    connect(btnCancel, &QPushButton::clicked, this, &TDlgPreferences::reject);
    connect(btnResetEntireSettings, &QPushButton::clicked, this,
            &TDlgPreferences::btnResetEntireSettingsClick);
    connect(btnResetHints, &QPushButton::clicked, this, &TDlgPreferences::btnResetHintsClick);
    connect(btnTransparencyColor1, &QPushButton::clicked, this, [this] { btnTransparencyColorClick(false); });
    connect(btnTransparencyColor2, &QPushButton::clicked, this, [this] { btnTransparencyColorClick(true); });
    connect(comboBoxTransparencyPatternSize, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Skips the programmatic index set in FormShow and the -1 of an emptied box. Example:
        // index 2 stores 1 << 4 = 16.
        if (FLoading || index < 0) return;
        preferences.transparencyPatternSquareSize = int32_t(1) << (index + 2);
        changeNeedsRestart = true;
        drawPreview();
    });
    // clicked is emitted only for user clicks, not for setChecked in FormShow, so no FLoading
    // check is needed. The warning appears on each click that checks the box while a compatibility
    // layer is reported.
    connect(checkBoxUseDarkSkin, &QCheckBox::clicked, this, [this](bool checked) {
        changeNeedsRestart = true;
        if (checked && prefsDialog::runsUnderCompatibilityLayer())
            showMessagePopup(getText("STRING_CONST.wine.darkSkinWarning"), TMsgDlgType::mtWarning,
                             {TMsgDlgBtn::mbOK});
    });
    connect(checkBoxLargeMouseCursor, &QCheckBox::clicked, this, [this] { changeNeedsRestart = true; });
    connect(comboBoxDpiSetting, &QComboBox::currentIndexChanged, this, [this] {
        // currentIndexChanged also fires for FormShow's setCurrentIndex, hence the FLoading check.
        if (!FLoading) changeNeedsRestart = true;
    });
    connect(comboBoxMouseButtons, &QComboBox::currentIndexChanged, this, [this] {
        // Switching the button reloads all the controls from that button's own settings.
        if (!FLoading) showMouseButtonSettings();
    });
    connect(comboBoxMouseButtonBehavior, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The -1 set for a behaviour with no list entry is skipped, so merely showing such a
        // button never overwrites its behaviour.
        if (FLoading || index < 0) return;
        chosenMouseButton().behavior =
            index == 0 ? TMouseButtonBehavior::mbbKeyStroke : TMouseButtonBehavior::mbbDisabled;
        updateMouseButtonControls();
    });
    // Pairs each hotkey control with the TMouseButtonSettings member it edits, so one loop wires
    // all five controls.
    const struct {
        THotkey* control;
        uint16_t TMouseButtonSettings::*field;
    } strokes[] = {
        {hotKeyMouseButton, &TMouseButtonSettings::keyStroke},
        {hotKeyMouseButtonShift, &TMouseButtonSettings::keyStrokeShift},
        {hotKeyMouseButtonCtrl, &TMouseButtonSettings::keyStrokeCtrl},
        {hotKeyMouseButtonAlt, &TMouseButtonSettings::keyStrokeAlt},
        {hotKeyMouseButtonAltGr, &TMouseButtonSettings::keyStrokeAltGr},
    };
    for (const auto& stroke : strokes) {
        THotkey* control = stroke.control;
        auto field = stroke.field;
        // Each change is written at once into whichever button is chosen at that moment, not the
        // one chosen when the lambda was made.
        control->setOnChange([this, control, field] { chosenMouseButton().*field = control->getHotKey(); });
    }
    connect(checkBoxHotKeyAndLBM, &QCheckBox::clicked, this,
            [this](bool checked) { chosenMouseButton().additionalLMB = checked; });
    connect(PageControl, &QTabWidget::currentChanged, this, [this] {
        // File associations are read the first time the File Types page becomes current. A dialog
        // closed without visiting the page never reads or writes them.
        if (PageControl->currentWidget() == TabSheetFileTypes) loadFileTypes();
    });
    connect(CheckListBoxFileTypes, &QListWidget::itemChanged, this, [this](QListWidgetItem* changed) {
        // Ignores the check changes that loadFileTypes and this handler itself make.
        if (FLoading) return;
        fileTypesChanged = true;
        // Extensions of one MIME type are one association on the desktop:
        // their marks move together.
        const std::string mimeType =
            TRegistryTools::mimeTypeOfExtension(extensionOfEntry(changed->text().toStdString()));
        // FLoading is raised while partner rows are set, so their itemChanged signals return at
        // once instead of each starting this loop again.
        FLoading = true;
        for (int i = 0; i < CheckListBoxFileTypes->count(); ++i) {
            QListWidgetItem* item = CheckListBoxFileTypes->item(i);
            if (item != changed &&
                TRegistryTools::mimeTypeOfExtension(extensionOfEntry(item->text().toStdString())) == mimeType)
                item->setCheckState(changed->checkState());
        }
        FLoading = false;
    });

    TBaseForm::FormCreate();
    // Sized to fit all pages; unlike the number dialog, the size is not fixed.
    adjustSize();
}

QImage TDlgPreferences::drawTransparencyPattern(int32_t width, int32_t height, int32_t squareSize,
                                                int32_t color1, int32_t color2) {
    // Width, height and square size are raised to at least 1, so zero or negative arguments still
    // give a valid image and no division by zero.
    QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
    const int32_t size = std::max(squareSize, 1);
    const QRgb first = prefsDialog::rgbOfSetting(color1);
    const QRgb second = prefsDialog::rgbOfSetting(color2);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] = ((x / size + y / size) % 2 == 0) ? first : second;
    }
    return image;
}

int32_t TDlgPreferences::squareSizeIndex(int32_t squareSize) {
    // Sizes at or below 4, and at or above 32, go to the two ends of the four-entry scale.
    if (squareSize <= 4) return 0;
    if (squareSize >= 32) return 3;
    // The nearest entry on the doubling scale.
    const double steps = std::log2(double(squareSize)) - 2.0;
    // Example: 12 gives log2 12 - 2 ≈ 1.58, rounded to 2 (16 pixels); 11 gives ≈ 1.46, rounded to
    // 1 (8 pixels).
    return std::clamp(int32_t(std::lround(steps)), 0, 3);
}

std::string TDlgPreferences::extensionOfEntry(const std::string& entry) {
    // Takes the three characters after the first "*.": "PNG (*.png)" gives "png". An entry without
    // "*." gives an empty string, and a longer extension would be cut to three letters.
    const size_t mask = entry.find("*.");
    if (mask == std::string::npos) return {};
    return entry.substr(mask + 2, 3);
}

void TDlgPreferences::showEvent(QShowEvent* event) {
    TBaseForm::showEvent(event);
    // FormShow runs after the base show, and only for shows the program triggers.
    if (!event->spontaneous()) FormShow();
}

void TDlgPreferences::keyPressEvent(QKeyEvent* event) {
    if (clickOnEnter(event, OkBtn)) return;
    TBaseForm::keyPressEvent(event);
}

void TDlgPreferences::FormShow() {
    const TPreferences& p = preferences;
    // done puts this backup back on Cancel. FBackupTaken keeps done from restoring before any
    // backup exists.
    preferencesBackup = p;
    FBackupTaken = true;
    FLoading = true;
    autoMove->setChecked(p.autoMove);
    NewOnStartup->setChecked(p.NewOnStartup);
    SingleDot->setChecked(p.SingleDot);
    UpdateMagnify->setChecked(p.UpdateMagnify);
    // The spin boxes show a stored value beyond their range as the nearest end.
    DefaultZoomSpin->setValue(p.DefaultZoom);
    BrushScaleSpin->setValue(p.BrushScale);
    CheckBoxCoordinatesStartWithOne->setChecked(p.coordinatesStartWithOne);
    CheckBoxStartupTips->setChecked(p.showStartupTips);
    checkBoxShowSplashScreen->setChecked(p.showSplashScreen);
    checkBoxCheckForUpdates->setChecked(p.checkForUpdates);
    checkBoxUseWebSiteHelp->setChecked(p.useWebSiteHelp);
    checkBoxDisableAltMenu->setChecked(p.disableAltMenu);
    checkBoxEnableMultiThreading->setChecked(p.enableMultiThreading);
    checkBoxUseDarkSkin->setChecked(p.useDarkSkin);
    checkBoxLargeMouseCursor->setChecked(p.doubleCoursorSize);
    // A stored scaling value out of range shows as the nearest item.
    comboBoxDpiSetting->setCurrentIndex(std::clamp(int(p.dpiAwareness), 0, 2));
    comboBoxTransparencyPatternSize->setCurrentIndex(squareSizeIndex(p.transparencyPatternSquareSize));
    JPEGQualitySpin->setValue(p.JPEGQuality);
    JPEGProgressive->setChecked(p.JPEGProgressive);
    PNGProgressive->setChecked(p.PNGProgressive);
    checkBoxTgaCompressed->setChecked(p.TgaCompressed);
    // Both buttons are set so that exactly one is checked; any tablet type other than ttWinTab
    // shows as system pen input.
    radioButtonWinTabTablet->setChecked(p.tabletType == TTabletType::ttWinTab);
    radioButtonWinApiTablet->setChecked(p.tabletType != TTabletType::ttWinTab);
    // Under FLoading this index change does not reach showMouseButtonSettings, so that is called
    // explicitly once the flag is cleared.
    comboBoxMouseButtons->setCurrentIndex(0);
    FLoading = false;
    prefsDialog::showSwatch(btnTransparencyColor1, p.transparencyPatternColor1);
    prefsDialog::showSwatch(btnTransparencyColor2, p.transparencyPatternColor2);
    // Swatches, preview and mouse controls are refreshed from the live preferences after loading,
    // since OkBtnClick never reads the pattern and mouse values from controls.
    drawPreview();
    showMouseButtonSettings();
    // Each show starts on the first page.
    PageControl->setCurrentWidget(TabSheetMiscellaneous);
}

// Returns a reference into the global preferences, so callers edit the stored settings directly.
TMouseButtonSettings& TDlgPreferences::chosenMouseButton() {
    TMouseButtonsSettings& buttons = preferences.mouseButtonSettings;
    // Any index other than 1 or 2, including -1, selects the middle button.
    switch (comboBoxMouseButtons->currentIndex()) {
    case 1:
        return buttons.extra1;
    case 2:
        return buttons.extra2;
    default:
        return buttons.middle;
    }
}

void TDlgPreferences::showMouseButtonSettings() {
    const TMouseButtonSettings& button = chosenMouseButton();
    // Set while the controls are filled, so the behaviour handler does not write back into the
    // settings.
    FLoading = true;
    // The list offers key stroke and disabled; a button that draws the
    // second action shows neither, rather than the previous button's choice.
    switch (button.behavior) {
    case TMouseButtonBehavior::mbbKeyStroke:
        comboBoxMouseButtonBehavior->setCurrentIndex(0);
        break;
    case TMouseButtonBehavior::mbbDisabled:
        comboBoxMouseButtonBehavior->setCurrentIndex(1);
        break;
    default:
        comboBoxMouseButtonBehavior->setCurrentIndex(-1);
        break;
    }
    hotKeyMouseButton->setHotKey(button.keyStroke);
    hotKeyMouseButtonShift->setHotKey(button.keyStrokeShift);
    hotKeyMouseButtonCtrl->setHotKey(button.keyStrokeCtrl);
    hotKeyMouseButtonAlt->setHotKey(button.keyStrokeAlt);
    hotKeyMouseButtonAltGr->setHotKey(button.keyStrokeAltGr);
    checkBoxHotKeyAndLBM->setChecked(button.additionalLMB);
    FLoading = false;
    // Runs after the flag is cleared, to enable or disable the key controls for the behaviour just
    // shown.
    updateMouseButtonControls();
}

void TDlgPreferences::updateMouseButtonControls() {
    // The key controls are enabled only for key stroke; Disabled and the blank entry both grey
    // them out.
    const bool keyStroke = comboBoxMouseButtonBehavior->currentIndex() == 0;
    for (QWidget* control :
         std::initializer_list<QWidget*>{hotKeyMouseButton, hotKeyMouseButtonShift, hotKeyMouseButtonCtrl,
                                         hotKeyMouseButtonAlt, hotKeyMouseButtonAltGr, checkBoxHotKeyAndLBM})
        control->setEnabled(keyStroke);
}

void TDlgPreferences::drawPreview() {
    // Draws from the values stored in preferences rather than from the controls, so it reflects a
    // new colour or size as soon as it is stored.
    imageTransparencyPattern->setPixmap(QPixmap::fromImage(drawTransparencyPattern(
        prefsDialog::kPreviewWidth, prefsDialog::kPreviewHeight, preferences.transparencyPatternSquareSize,
        preferences.transparencyPatternColor1, preferences.transparencyPatternColor2)));
}

void TDlgPreferences::btnTransparencyColorClick(bool secondColor) {
    int32_t& value =
        secondColor ? preferences.transparencyPatternColor2 : preferences.transparencyPatternColor1;
    TColorBGR edited;
    {
        // The editor lives in its own scope, so it is gone before the stored value and the swatch
        // change.
        TDlgSingleColorEdit editor(this, nullptr, "colorEdit.picks.rulers");
        editor.setSelectedColor(TColorBGR(uint32_t(value) & 0xFFFFFFu));
        if (editor.showModal() != mrOk) return;
        edited = editor.getSelectedColor();
    }
    const uint32_t old = uint32_t(value);
    // Keeps the stored top byte and replaces only the colour bits. Example: an old 0xAB123456 and
    // an edited 0x00654321 give 0xAB654321.
    const uint32_t updated = (old & 0xFF000000u) | (edited.value & 0xFFFFFFu);
    // Cancel and an unchanged colour both return without setting changeNeedsRestart.
    if (updated == old) return;
    value = int32_t(updated);
    changeNeedsRestart = true;
    prefsDialog::showSwatch(secondColor ? btnTransparencyColor2 : btnTransparencyColor1, value);
    drawPreview();
}

void TDlgPreferences::loadFileTypes() {
    // Reads the associations only once per dialog object, so ticks the user has made are not
    // overwritten on later visits to the page.
    if (FFileTypesLoaded) return;
    FFileTypesLoaded = true;
    // FLoading keeps these checks from counting as user changes in the itemChanged handler.
    FLoading = true;
    for (int i = 0; i < CheckListBoxFileTypes->count(); ++i) {
        QListWidgetItem* item = CheckListBoxFileTypes->item(i);
        const bool registered =
            TRegistryTools::isFileTypeRegistered(extensionOfEntry(item->text().toStdString()));
        item->setCheckState(registered ? Qt::Checked : Qt::Unchecked);
    }
    FLoading = false;
}

void TDlgPreferences::OkBtnClick() {
    // Commits text still being typed into every spin box of the dialog, including those in the
    // project frame, before any value is read.
    for (QSpinBox* spin : findChildren<QSpinBox*>())
        spin->interpretText();
    // The project defaults go first: when they cannot be written the dialog
    // stays open and nothing is taken (the frame has told the user).
    if (!frameProjectSettings->Button1Click()) return;

    // The transparency and mouse button values are already in preferences; only the controls below
    // are copied now.
    TPreferences& p = preferences;
    p.coordinatesStartWithOne = CheckBoxCoordinatesStartWithOne->isChecked();
    p.PNGProgressive = PNGProgressive->isChecked();
    p.TgaCompressed = checkBoxTgaCompressed->isChecked();
    p.BrushScale = BrushScaleSpin->value();
    p.JPEGProgressive = JPEGProgressive->isChecked();
    p.JPEGQuality = JPEGQualitySpin->value();
    p.UpdateMagnify = UpdateMagnify->isChecked();
    p.SingleDot = SingleDot->isChecked();
    p.DefaultZoom = DefaultZoomSpin->value();
    p.autoMove = autoMove->isChecked();
    p.NewOnStartup = NewOnStartup->isChecked();
    p.showStartupTips = CheckBoxStartupTips->isChecked();
    p.showSplashScreen = checkBoxShowSplashScreen->isChecked();
    p.checkForUpdates = checkBoxCheckForUpdates->isChecked();
    p.useDarkSkin = checkBoxUseDarkSkin->isChecked();
    p.doubleCoursorSize = checkBoxLargeMouseCursor->isChecked();
    p.useWebSiteHelp = checkBoxUseWebSiteHelp->isChecked();
    p.disableAltMenu = checkBoxDisableAltMenu->isChecked();
    p.enableMultiThreading = checkBoxEnableMultiThreading->isChecked();

    // The index is clamped to 0..2, so the -1 of an emptied box becomes the first TDpiAwareness
    // value.
    const TDpiAwareness dpi = TDpiAwareness(std::clamp(comboBoxDpiSetting->currentIndex(), 0, 2));
    // A changed scaling choice also marks the windows for rearranging.
    if (dpi != p.dpiAwareness) appPresets.windowRearrangeRequired = true;
    p.dpiAwareness = dpi;

    // Whenever the tablet driver button is not checked, ttWinApi is stored.
    p.tabletType = radioButtonWinTabTablet->isChecked() ? TTabletType::ttWinTab : TTabletType::ttWinApi;
    // Compared with the backup because p.tabletType has just been overwritten; only a change calls
    // getDrawingTablet(true).
    if (p.tabletType != preferencesBackup.tabletType) TInputUtils::getDrawingTablet(true);

    // Every listed extension is written with its current check, not only the changed ones. The
    // first failure is logged and reported once and the rest are not written, but the dialog still
    // closes with OK.
    if (fileTypesChanged) {
        for (int i = 0; i < CheckListBoxFileTypes->count(); ++i) {
            const QListWidgetItem* item = CheckListBoxFileTypes->item(i);
            const std::string extension = extensionOfEntry(item->text().toStdString());
            if (!TRegistryTools::registerFileType(extension, item->checkState() == Qt::Checked)) {
                log("file type ." + extension + " could not be associated", true);
                showMessagePopup(getText("STRING_CONST.general.error.fileAssociationCouldNotBeStored"),
                                 TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
                break;
            }
        }
    }

    // One warning covers every change made while the dialog was open that takes effect only after
    // a restart.
    if (changeNeedsRestart)
        showMessagePopup(getText("STRING_CONST.warning.preferenceChangeNeedsRestart"), TMsgDlgType::mtWarning,
                         {TMsgDlgBtn::mbOK});
    setModalResult(mrOk);
}

void TDlgPreferences::done(int result) {
    // Any result other than mrOk, from Cancel or any other close, restores the backup, unless the
    // settings were reset or no backup was taken.
    if (result != mrOk && !FSettingsReset && FBackupTaken) preferences = preferencesBackup;
    TBaseForm::done(result);
}

// After confirmation, resets every global setting. When resetGlobalSettings throws, the error is
// logged and shown, and the dialog stays open with its values. On success the dialog closes as
// cancelled, and FSettingsReset makes done skip the restore.
void TDlgPreferences::btnResetEntireSettingsClick() {
    if (showMessagePopup(getText("STRING_CONST.1020"), TMsgDlgType::mtWarning,
                         {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) != mrYes)
        return;
    try {
        resetGlobalSettings();
    } catch (const std::exception& error) {
        log(std::string("settings not reset: ") + error.what(), true);
        showMessagePopup(std::string("The settings could not be reset:\n") + error.what(),
                         TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        return;
    }
    showMessagePopup(getText("STRING_CONST.1021"), TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK});
    // The values the dialog showed are not brought back.
    FSettingsReset = true;
    reject();
}

void TDlgPreferences::btnResetHintsClick() {
    // After confirmation, erases the Hints section under the settings key and writes the file. A
    // failure is logged and shown, and the dialog stays open either way.
    if (showMessagePopup(getText("STRING_CONST.102f"), TMsgDlgType::mtWarning,
                         {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) != mrYes)
        return;
    try {
        TRegistryIniFile ini(getSettingsRegistryKey());
        ini.eraseSection("Hints");
        ini.updateFile();
    } catch (const std::exception& error) {
        log(std::string("hints not reset: ") + error.what(), true);
        showMessagePopup(std::string("The hints could not be reset:\n") + error.what(), TMsgDlgType::mtError,
                         {TMsgDlgBtn::mbOK});
    }
}

} // namespace qv
