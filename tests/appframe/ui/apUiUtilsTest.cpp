/*
 * Tests the UI helpers: saving and loading dialog control values, silent setters, the layer combo
 * box driver, colour printing, file-filter parsing and root-form lookup, measuring and stacking
 * controls, scroll clamping, first-tab-stop focus, DPI scaling, system colour resolution and mouse
 * capture. TDlgValues holds one control of each remembered kind, each with an object name; the
 * stored values are keyed by that name, in a section named after the class plus an optional
 * suffix, as the round-trip test reads back.
 */
#include "appframe/ui/apUiUtils.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>

#include "appframe/apSystemPresets.h"
#include "appframe/ui/suBaseForm.h"
#include "platform/apSettingsStore.h"
#include "settingsFolderFixture.h"

namespace qv {

// A dialog with one control of every remembered kind.
class TDlgValues : public TBaseForm {
    Q_OBJECT
public:
    // radioSecond starts checked and spinDisabled starts disabled, giving a design to fall back on
    // and a control the store must skip.
    TDlgValues() {
        radioFirst = make<QRadioButton>("radioFirst");
        radioSecond = make<QRadioButton>("radioSecond");
        radioSecond->setChecked(true);
        checkKeep = make<QCheckBox>("checkKeep");
        spinSize = make<QSpinBox>("spinSize");
        // The wide range admits −1234567, so a spin box still at 5 in the marker test shows the
        // loader refused the value, not that the spin box clamped it.
        spinSize->setRange(-2000000, 2000000);
        editName = make<QLineEdit>("editName");
        comboMode = make<QComboBox>("comboMode");
        comboMode->addItems({"a", "b", "c"});
        spinDisabled = make<QSpinBox>("spinDisabled");
        spinDisabled->setEnabled(false);
    }
    // Creates the control as a child of the form, so the form owns and frees it.
    template <typename T> T* make(const char* name) {
        auto* control = new T(this);
        control->setObjectName(name);
        return control;
    }
    QRadioButton* radioFirst;
    QRadioButton* radioSecond;
    QCheckBox* checkKeep;
    QSpinBox* spinSize;
    QLineEdit* editName;
    QComboBox* comboMode;
    QSpinBox* spinDisabled;
};

namespace {

using TDialogControlValues = TSettingsFolderTest;

TEST_F(TDialogControlValues, roundTripThroughTheDialogsKey) {
    {
        TDlgValues dialog;
        dialog.radioFirst->setChecked(true);
        dialog.checkKeep->setChecked(true);
        dialog.spinSize->setValue(42);
        dialog.editName->setText("sprite");
        dialog.comboMode->setCurrentIndex(2);
        dialog.spinDisabled->setValue(7);
        dialog.storeToRegistry("resize");
    }
    auto ini = TBaseForm::openDialogsRegistry();
    EXPECT_EQ(ini->readInteger("TDlgValues-resize", "spinSize", 0), 42);
    EXPECT_EQ(ini->readString("TDlgValues-resize", "editName", ""), "sprite");
    // The disabled control was not stored at all.
    EXPECT_FALSE(ini->valueExists("TDlgValues-resize", "spinDisabled"));

    TDlgValues restored;
    QSignalSpy clicked(restored.checkKeep, &QCheckBox::clicked);
    QSignalSpy toggled(restored.checkKeep, &QCheckBox::toggled);
    QSignalSpy edited(restored.editName, &QLineEdit::editingFinished);
    QSignalSpy changed(restored.comboMode, &QComboBox::currentIndexChanged);
    restored.loadFromRegistry("resize");
    EXPECT_TRUE(restored.radioFirst->isChecked());
    EXPECT_TRUE(restored.checkKeep->isChecked());
    EXPECT_EQ(restored.spinSize->value(), 42);
    EXPECT_EQ(restored.editName->text(), "sprite");
    EXPECT_EQ(restored.comboMode->currentIndex(), 2);
    // The handlers run once each, as for a user change; the check box itself
    // is set silently.
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(toggled.count(), 0);
    EXPECT_EQ(edited.count(), 1);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(TDialogControlValues, missingAndMarkerValuesLeaveTheDesign) {
    auto ini = TBaseForm::openDialogsRegistry();
    // An empty suffix reads the bare TDlgValues section, so these writes land where
    // loadDialogControlValues looks.
    ini->writeInteger("TDlgValues", "radioSecond", 0);
    ini->writeInteger("TDlgValues", "spinSize", -1234567);
    ini->writeInteger("TDlgValues", "comboMode", 3); // beyond the items
    ini->writeString("TDlgValues", "editName", "");
    TDlgValues dialog;
    dialog.spinSize->setValue(5);
    dialog.editName->setText("designed");
    // Each stored value is one the loader refuses: 0 for the radio button, −1234567 for the spin
    // box, an index past the three items and an empty string, so every control keeps its design or
    // current value.
    loadDialogControlValues(&dialog, ini.get(), "");
    EXPECT_TRUE(dialog.radioSecond->isChecked()); // a stored 0 leaves it as designed
    EXPECT_EQ(dialog.spinSize->value(), 5);
    // The combo box stays at index 0, its first item.
    EXPECT_EQ(dialog.comboMode->currentIndex(), 0);
    EXPECT_EQ(dialog.editName->text(), "designed");
}

// Each setter changes its control while no spy sees a signal; the disabled scroll bar is moved and
// stays disabled.
TEST(SilentSetters, changeTheControlWithoutItsHandlers) {
    QCheckBox check;
    QRadioButton radio;
    QSpinBox spin;
    QLineEdit edit;
    QSlider slider;
    QScrollBar scroll;
    scroll.setRange(0, 100);
    scroll.setEnabled(false);
    QSignalSpy s1(&check, &QCheckBox::toggled), s2(&radio, &QRadioButton::toggled),
        s3(&spin, &QSpinBox::valueChanged), s4(&edit, &QLineEdit::textChanged),
        s5(&slider, &QSlider::valueChanged), s6(&scroll, &QScrollBar::valueChanged);
    setCheckBoxCheckedSilently(&check, true);
    setRadioButtonCheckedSilently(&radio, true);
    setSpinEditValueSilently(&spin, 9);
    setEditTextSilently(&edit, "x");
    setTrackBarPositionSilently(&slider, 30);
    setScrollBarPositionSilently(&scroll, 40);
    EXPECT_TRUE(check.isChecked() && radio.isChecked());
    EXPECT_EQ(spin.value(), 9);
    EXPECT_EQ(edit.text(), "x");
    EXPECT_EQ(slider.value(), 30);
    EXPECT_EQ(scroll.value(), 40);
    EXPECT_FALSE(scroll.isEnabled());
    // One sum covers all six spies: any single emission makes it non-zero.
    EXPECT_EQ(s1.count() + s2.count() + s3.count() + s4.count() + s5.count() + s6.count(), 0);
}

// The driver fills four items, or five when the predefined entry is allowed; an undefined
// selection or one not offered falls back to the first item, all layers.
TEST(TLayerComboboxDriver, offersPredefinedOnlyWhenAllowed) {
    QComboBox plain, withPredefined;
    TLayerComboboxDriver four(&plain, false);
    TLayerComboboxDriver five(&withPredefined, true);
    EXPECT_EQ(plain.count(), 4);
    EXPECT_EQ(withPredefined.count(), 5);
    EXPECT_EQ(plain.itemText(0), "All layers");
    EXPECT_EQ(four.getSelection(), TFrameLayerSelection::flsAll);
    five.setSelection(TFrameLayerSelection::flsPredefined);
    EXPECT_EQ(five.getSelection(), TFrameLayerSelection::flsPredefined);
    four.setSelection(TFrameLayerSelection::flsVisible);
    EXPECT_EQ(four.getSelection(), TFrameLayerSelection::flsVisible);
    four.setSelection(TFrameLayerSelection::flsUndefined);
    EXPECT_EQ(four.getSelection(), TFrameLayerSelection::flsAll);
    four.setSelection(TFrameLayerSelection::flsPredefined); // not offered: the first
    EXPECT_EQ(four.getSelection(), TFrameLayerSelection::flsAll);
    // Forbidding changes disables the combo box.
    four.setAllowChange(false);
    EXPECT_FALSE(plain.isEnabled());
}

TEST(TColorDialogUtil, printsHexTextRedFirstAndTheSwatch) {
    QWidget swatch;
    QLabel label;
    // The text is the hex channels, red first, and the swatch's window colour is the same colour.
    TColorDialogUtil::printColor(&swatch, &label, TColorRGB::fromChannels(0x12, 0x34, 0x56));
    EXPECT_EQ(label.text(), "123456");
    EXPECT_EQ(swatch.palette().color(QPalette::Window), QColor(0x12, 0x34, 0x56));
    TRGBTable8 table{};
    // The fourth field (99) does not change the swatch, and the indexed version prints the index
    // as text.
    table[7] = TRGBTableEntry{10, 20, 30, 99};
    TColorDialogUtil::printColorIndexed(&swatch, &label, table, 7);
    EXPECT_EQ(label.text(), "7");
    EXPECT_EQ(swatch.palette().color(QPalette::Window), QColor(10, 20, 30));
}

TEST(TDialogUtil, fillsFileTypesAndFindsTheRootForm) {
    // Descriptions and semicolon-separated pattern lists alternate between bars; a trailing
    // description with no patterns is dropped, and patterns become space-separated inside
    // parentheses.
    EXPECT_EQ(TDialogUtil::fileDialogNameFilters("Pictures|*.png;*.bmp|Dangling"),
              QStringList{"Pictures (*.png *.bmp)"});
    EXPECT_TRUE(TDialogUtil::fileDialogNameFilters("").isEmpty());
    QFileDialog dialog;
    TDialogUtil::fillFileDialogFilter(dialog, "A|*.a|B|*.b");
    EXPECT_EQ(dialog.nameFilters(), (QStringList{"A (*.a)", "B (*.b)"}));

    TBaseForm form;
    auto* panel = new QWidget(&form);
    auto* button = new QWidget(panel);
    // The lookup walks up the parents to the TBaseForm; a form is its own root and null gives
    // null.
    EXPECT_EQ(TDialogUtil::getRootForm(button), &form);
    EXPECT_EQ(TDialogUtil::getRootForm(&form), &form);
    EXPECT_EQ(TDialogUtil::getRootForm(nullptr), nullptr);
}

TEST(LayoutHelpers, measureAndStackTheVisibleControls) {
    QWidget container;
    auto* a = new QWidget(&container);
    auto* hidden = new QWidget(&container);
    auto* b = new QWidget(&container);
    a->setGeometry(5, 10, 50, 20);
    hidden->setGeometry(0, 300, 400, 20);
    hidden->hide();
    b->setGeometry(70, 100, 30, 15);
    // The hidden child is ignored: bottom is b's 100 + 15 = 115 and right is b's 70 + 30 = 100,
    // not the hidden one's 400.
    EXPECT_EQ(getControlsBottom(&container), 115);
    EXPECT_EQ(getControlsRight(&container), 100);
    // Each visible control goes right under the previous one: b's y becomes a's 10 + 20 = 30, its
    // x stays, and the hidden one is not moved.
    stackControlsVertically({a, hidden, b});
    EXPECT_EQ(b->y(), 30);
    EXPECT_EQ(b->x(), 70);
    EXPECT_EQ(hidden->y(), 300);
    QWidget empty;
    // A container with no children measures 0.
    EXPECT_EQ(getControlsBottom(&empty), 0);
}

TEST(LayoutHelpers, scrollPositionIsClampedToTheRange) {
    QScrollBar scroll;
    scroll.setRange(0, 90); // a document of 100 with a page of 10
    scroll.setPageStep(10);
    // 500 clamps to the maximum 90, and −4 to the minimum 0.
    setScrollBarPositionClamped(&scroll, 500);
    EXPECT_EQ(scroll.value(), 90);
    setScrollBarPositionClamped(&scroll, -4);
    EXPECT_EQ(scroll.value(), 0);
}

TEST(LayoutHelpers, focusGoesToTheFirstTabStop) {
    TBaseForm form;
    auto* label = new QLabel("Name", &form);
    auto* first = new QLineEdit(&form);
    auto* second = new QLineEdit(&form);
    (void)label;
    (void)second;
    form.show();
    form.activateWindow();
    // True means a control got the focus; the label is passed over, a disabled edit too, and a
    // hidden form gives false.
    EXPECT_TRUE(focusFirstTabStopControl(&form));
    EXPECT_EQ(form.focusWidget(), first);
    first->setEnabled(false);
    EXPECT_TRUE(focusFirstTabStopControl(&form));
    EXPECT_EQ(form.focusWidget(), second);
    form.hide();
    EXPECT_FALSE(focusFirstTabStopControl(&form));
}

TEST(DpiScaling, followsThePreference) {
    QWidget widget;
    // preferences is global, so its setting is saved here and restored at the end.
    const TDpiAwareness saved = preferences.dpiAwareness;
    preferences.dpiAwareness = TDpiAwareness::dpiPerMonitor;
    const int32_t ppi = getScreenPixelsPerInch(&widget);
    ASSERT_GT(ppi, 0);
    // Per-monitor awareness scales by the widget's screen pixels per inch against a base of 96; a
    // null widget and dpiNone leave the value unchanged.
    EXPECT_EQ(scaleForDpi(&widget, 154), scaleForDpi(154, ppi));
    EXPECT_DOUBLE_EQ(getDpiScaleFactor(&widget), ppi / 96.0);
    EXPECT_EQ(scaleForDpi(nullptr, 154), 154);
    preferences.dpiAwareness = TDpiAwareness::dpiNone;
    EXPECT_EQ(scaleForDpi(&widget, 154), 154);
    EXPECT_DOUBLE_EQ(getDpiScaleFactor(&widget), 1.0);
    preferences.dpiAwareness = saved;
}

TEST(SystemColors, plainColoursPassAndSystemIndexesResolve) {
    // A colour whose top byte is zero passes through; one whose top byte is 0xFF is a system
    // colour index, resolved to a plain colour below 0xFF000000, with 0x0F giving the palette's
    // button colour in BGR order.
    EXPECT_EQ(resolveSystemColor(0x00123456u), 0x00123456u);
    EXPECT_LT(resolveSystemColor(0xFF000005u), 0xFF000000u);
    EXPECT_EQ(resolveSystemColor(0xFF00000Fu),
              TColorBGR::fromChannels(QApplication::palette().color(QPalette::Button).red(),
                                      QApplication::palette().color(QPalette::Button).green(),
                                      QApplication::palette().color(QPalette::Button).blue())
                  .value);
}

TEST(MouseCapture, isRememberedUntilReleased) {
    QWidget window;
    window.show();
    setMouseCapture(&window);
    // The window passed in is remembered, and release clears it to null.
    EXPECT_EQ(getMouseCaptureWindow(), &window);
    releaseMouseCapture();
    EXPECT_EQ(getMouseCaptureWindow(), nullptr);
    releaseMouseCapture(); // nothing remembered: nothing happens
}

} // namespace
} // namespace qv

#include "apUiUtilsTest.moc"
