/*
 * Builds and drives the project settings frame. The constructor lays out three tab pages of check
 * boxes and spin boxes and a save-as-default button; the projectSettingsFrame helpers give each
 * control its parent, object name, range and starting value. initialize copies the frame's own
 * projectSettings into the controls, and finalize copies them back. A caller therefore sets
 * projectSettings and defaultSettingsMode, calls initialize, and calls finalize before reading the
 * settings. Button1Click finalizes and then stores the result as the defaults.
 */
#include "mainwindow/ui/prFrameProjectSettings.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <exception>
#include <string>

#include "appframe/apSystemPresets.h"
#include "core/apLogging.h"
#include "events/ui/apAppEventQueue.h"
#include "mainwindow/apResizeProjectSizes.h"

namespace qv {

namespace projectSettingsFrame {

// The box is owned by parent, so Qt deletes it with its parent. checked gives only the state
// before initialize overwrites it.
QCheckBox* makeCheck(QWidget* parent, const char* name, const char* caption, bool checked = false) {
    auto* box = new QCheckBox(QString::fromUtf8(caption), parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setChecked(checked);
    return box;
}

// The range is set before the value so the value is clamped to [minimum, maximum]. If the value
// came first, QSpinBox's default range of 0..99 would cut a start value of 32000 down to 99. The
// least width of 70 leaves room for five-digit values.
QSpinBox* makeSpin(QWidget* parent, const char* name, int minimum, int maximum, int value) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QString::fromLatin1(name));
    spin->setRange(minimum, maximum);
    spin->setValue(value);
    spin->setMinimumWidth(70);
    return spin;
}

// The buddy ties the label to the control it names, so a mnemonic in the caption would move focus
// there.
QLabel* makeLabel(QWidget* parent, const char* caption, QWidget* buddy) {
    auto* label = new QLabel(QString::fromUtf8(caption), parent);
    label->setBuddy(buddy);
    return label;
}

} // namespace projectSettingsFrame

using namespace projectSettingsFrame;

TFrameProjectSettings::TFrameProjectSettings(QWidget* owner) : QFrame(owner) {
    setObjectName(QStringLiteral("FrameProjectSettings"));
    pageControl = new QTabWidget(this);
    pageControl->setObjectName(QStringLiteral("pageControl"));

    tabGeneral = new QWidget(pageControl);
    tabGeneral->setObjectName(QStringLiteral("tabGeneral"));
    CheckBoxUseFps = makeCheck(tabGeneral, "CheckBoxUseFps", "Show frame delays as frames per second");
    CheckboxSaveImageWithLeastColors = makeCheck(tabGeneral, "CheckboxSaveImageWithLeastColors",
                                                 "Save BMP, PNG, ICO and GIF with the fewest bits per pixel");
    CheckBoxExpandDelayForAVI = makeCheck(tabGeneral, "CheckBoxExpandDelayForAVI",
                                          "Expand frame delays into repeated frames in AVI", true);
    CheckBoxSaveTrueColorWithPalette = makeCheck(tabGeneral, "CheckBoxSaveTrueColorWithPalette",
                                                 "Save a palette file beside true-colour files");
    CheckBoxAutoBackupFiles = makeCheck(tabGeneral, "CheckBoxAutoBackupFiles", "Keep backup files:");
    // This start value matters beyond the constructor: initialize passes the spin's current value
    // to fromSetting along with the stored setting.
    SpinEditAutoBackupFiles = makeSpin(tabGeneral, "SpinEditAutoBackupFiles", 1, 5, 1);
    SpinEditAutoBackupTime = makeSpin(tabGeneral, "SpinEditAutoBackupTime", 0, 999, 1);
    labelAutoBackupTime = makeLabel(tabGeneral, "Minutes between backups:", SpinEditAutoBackupTime);
    checkBoxStoreThumbnailPreview = makeCheck(tabGeneral, "checkBoxStoreThumbnailPreview",
                                              "Store a thumbnail picture in the project file", true);
    panelPixelSize = new QFrame(tabGeneral);
    panelPixelSize->setObjectName(QStringLiteral("panelPixelSize"));
    spinEditPixelWidth = makeSpin(panelPixelSize, "spinEditPixelWidth", 1, 20, 1);
    spinEditPixelHeight = makeSpin(panelPixelSize, "spinEditPixelHeight", 1, 20, 1);
    auto* pixelSize = new QHBoxLayout(panelPixelSize);
    pixelSize->setContentsMargins(0, 0, 0, 0);
    pixelSize->addWidget(makeLabel(panelPixelSize, "Pixel size:", spinEditPixelWidth));
    pixelSize->addWidget(spinEditPixelWidth);
    // A multiplication sign separates width and height.
    pixelSize->addWidget(new QLabel(QStringLiteral("\u00D7"), panelPixelSize));
    pixelSize->addWidget(spinEditPixelHeight);
    pixelSize->addStretch(1);

    // Full-width check boxes span both columns, and captions sit in column 0 with their spin boxes
    // in column 1. Column 1 and the empty row 8 take the spare space, which keeps the controls
    // packed at the top left.
    auto* general = new QGridLayout(tabGeneral);
    general->addWidget(CheckBoxUseFps, 0, 0, 1, 2);
    general->addWidget(CheckboxSaveImageWithLeastColors, 1, 0, 1, 2);
    general->addWidget(CheckBoxExpandDelayForAVI, 2, 0, 1, 2);
    general->addWidget(CheckBoxSaveTrueColorWithPalette, 3, 0, 1, 2);
    general->addWidget(CheckBoxAutoBackupFiles, 4, 0);
    general->addWidget(SpinEditAutoBackupFiles, 4, 1, Qt::AlignLeft);
    general->addWidget(labelAutoBackupTime, 5, 0);
    general->addWidget(SpinEditAutoBackupTime, 5, 1, Qt::AlignLeft);
    general->addWidget(checkBoxStoreThumbnailPreview, 6, 0, 1, 2);
    general->addWidget(panelPixelSize, 7, 0, 1, 2);
    general->setRowStretch(8, 1);
    general->setColumnStretch(1, 1);
    pageControl->addTab(tabGeneral, QStringLiteral("General"));

    tabCursor = new QWidget(pageControl);
    tabCursor->setObjectName(QStringLiteral("tabCursor"));
    // A hot spot coordinate allows 32 positions per axis, 0 to 31.
    CursorHotSpotXSpin = makeSpin(tabCursor, "CursorHotSpotXSpin", 0, 31, 0);
    CursorHotSpotYSpin = makeSpin(tabCursor, "CursorHotSpotYSpin", 0, 31, 0);
    auto* cursor = new QGridLayout(tabCursor);
    cursor->addWidget(makeLabel(tabCursor, "Hot spot x:", CursorHotSpotXSpin), 0, 0);
    cursor->addWidget(CursorHotSpotXSpin, 0, 1, Qt::AlignLeft);
    cursor->addWidget(makeLabel(tabCursor, "Hot spot y:", CursorHotSpotYSpin), 1, 0);
    cursor->addWidget(CursorHotSpotYSpin, 1, 1, Qt::AlignLeft);
    cursor->setRowStretch(2, 1);
    cursor->setColumnStretch(1, 1);
    pageControl->addTab(tabCursor, QStringLiteral("Cursor and Icon"));

    tabGif = new QWidget(pageControl);
    tabGif->setObjectName(QStringLiteral("tabGif"));
    CheckboxLoopGif = makeCheck(tabGif, "CheckboxLoopGif", "Loop the animation, times (0 = forever):");
    // The loop count is a 16-bit field of the GIF file.
    GifLoopSpin = makeSpin(tabGif, "GifLoopSpin", 0, 65535, 32000);
    CheckboxOptimizeGifColors = makeCheck(tabGif, "CheckboxOptimizeGifColors",
                                          "Optimize each image's colours (local colour tables)", true);
    auto* gif = new QGridLayout(tabGif);
    gif->addWidget(CheckboxLoopGif, 0, 0);
    gif->addWidget(GifLoopSpin, 0, 1, Qt::AlignLeft);
    gif->addWidget(CheckboxOptimizeGifColors, 1, 0, 1, 2);
    gif->setRowStretch(2, 1);
    gif->setColumnStretch(1, 1);
    pageControl->addTab(tabGif, QStringLiteral("GIF"));

    panelButtons = new QFrame(this);
    panelButtons->setObjectName(QStringLiteral("panelButtons"));
    Button1 = new QPushButton(QStringLiteral("Save as Default"), panelButtons);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setAutoDefault(false);
    Button1->setToolTip(QStringLiteral("Every new project starts with these settings"));
    auto* buttons = new QHBoxLayout(panelButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(Button1);
    buttons->addStretch(1);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(pageControl, 1);
    root->addWidget(panelButtons);

    // The lambda drops Button1Click's bool result, which a clicked connection has no use for.
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
}

// Reads only the frame's own copy, so the caller must fill projectSettings first. In
// default-settings mode the save button and the pixel size panel are hidden. Every call brings the
// General page back to the front.
void TFrameProjectSettings::initialize() {
    const TProjectSettings& s = projectSettings;
    CheckBoxUseFps->setChecked(s.getUseFps());
    CheckboxSaveImageWithLeastColors->setChecked(s.getSaveImageWithLeastColors());
    CheckBoxExpandDelayForAVI->setChecked(s.getExpandDelayForAVI());
    CheckBoxSaveTrueColorWithPalette->setChecked(s.getSaveTrueColorWithPalette());
    // The stored setting and the spin's current value go in together. The result yields both the
    // check box state and the count to show.
    const TAutoBackupFields backups =
        TAutoBackupFields::fromSetting(s.getAutoBackupFiles(), SpinEditAutoBackupFiles->value());
    CheckBoxAutoBackupFiles->setChecked(backups.enabled);
    SpinEditAutoBackupFiles->setValue(backups.count);
    SpinEditAutoBackupTime->setValue(s.getAutoBackupTime());
    checkBoxStoreThumbnailPreview->setChecked(s.getStoreThumbnail());
    spinEditPixelWidth->setValue(s.getPixelSize().x);
    spinEditPixelHeight->setValue(s.getPixelSize().y);
    CursorHotSpotXSpin->setValue(s.getCursorHotSpotX());
    CursorHotSpotYSpin->setValue(s.getCursorHotSpotY());
    CheckboxLoopGif->setChecked(s.getLoopGif());
    GifLoopSpin->setValue(s.getGifLoopCount());
    CheckboxOptimizeGifColors->setChecked(s.getOptimizeGifColors());
    panelButtons->setVisible(!defaultSettingsMode);
    panelPixelSize->setVisible(!defaultSettingsMode);
    pageControl->setCurrentWidget(tabGeneral);
}

// Writes only into the frame's copy. Nothing reaches a project until the caller copies
// projectSettings out.
void TFrameProjectSettings::finalize() {
    TProjectSettings& s = projectSettings;
    // interpretText commits text typed into a spin box but not yet accepted. Without it, value()
    // could return the last committed number instead of what the user sees.
    for (QSpinBox* spin : findChildren<QSpinBox*>())
        spin->interpretText();
    s.setUseFps(CheckBoxUseFps->isChecked());
    s.setSaveImageWithLeastColors(CheckboxSaveImageWithLeastColors->isChecked());
    s.setExpandDelayForAVI(CheckBoxExpandDelayForAVI->isChecked());
    s.setSaveTrueColorWithPalette(CheckBoxSaveTrueColorWithPalette->isChecked());
    // The check box and the count go back as one setting, the reverse of fromSetting in
    // initialize.
    s.setAutoBackupFiles(
        TAutoBackupFields{CheckBoxAutoBackupFiles->isChecked(), SpinEditAutoBackupFiles->value()}
            .toSetting());
    s.setAutoBackupTime(SpinEditAutoBackupTime->value());
    s.setStoreThumbnail(checkBoxStoreThumbnailPreview->isChecked());
    // The pixel size is written even in default-settings mode, where its panel is hidden. It then
    // keeps whatever initialize loaded into those spins.
    s.setPixelSize(spinEditPixelWidth->value(), spinEditPixelHeight->value());
    s.setCursorHotSpotX(CursorHotSpotXSpin->value());
    s.setCursorHotSpotY(CursorHotSpotYSpin->value());
    s.setLoopGif(CheckboxLoopGif->isChecked());
    s.setGifLoopCount(GifLoopSpin->value());
    s.setOptimizeGifColors(CheckboxOptimizeGifColors->isChecked());
}

// Finalizes first so the stored defaults match the controls rather than the copy from the last
// initialize. A std::exception from storing is logged, shown as an error message and turned into
// false. The frame's copy keeps the finalized values either way.
bool TFrameProjectSettings::Button1Click() {
    finalize();
    try {
        saveDefaultProjectSettings(projectSettings);
    } catch (const std::exception& error) {
        log(std::string("default project settings not stored: ") + error.what(), true);
        showMessagePopup(std::string("The default project settings could not be stored:\n") + error.what(),
                         TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        return false;
    }
    return true;
}

} // namespace qv
