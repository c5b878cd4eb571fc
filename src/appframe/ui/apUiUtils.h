#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QPoint>
#include <QString>
#include <QStringList>

#include "appframe/apUiUtils.h"
#include "core/apColorTypes.h"
#include "core/apGlobalDefinitions.h"

class QCheckBox;
class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QRadioButton;
class QScrollBar;
class QSlider;
class QSpinBox;
class QWidget;

namespace qv {

class TBaseForm;
class TRegistryIniFile;

// Drives the combo box that chooses which layers an operation uses: all,
// selected, visible, current, and with predefined selections allowed also
// predefined. Each item carries its TFrameLayerSelection as its data.
class TLayerComboboxDriver {
public:
    TLayerComboboxDriver(QComboBox* combobox, bool allowPredefined);

    TFrameLayerSelection getSelection() const;
    // Selects the item carrying the value, else the first item.
    void setSelection(TFrameLayerSelection selection);
    bool getAllowChange() const { return FAllowChange; }
    // Also enables or disables the combo box.
    void setAllowChange(bool allow);
    bool getPredefined() const { return FAllowPredefined; }

private:
    QComboBox* FCombobox;
    bool FAllowChange = true;
    bool FAllowPredefined;
};

class TColorDialogUtil {
public:
    // The label shows the index; the swatch shows the table entry.
    static void printColorIndexed(QWidget* shape, QLabel* indexLabel, const TRGBTable8& rgbTable,
                                  int32_t colorIndex);
    // The label shows six upper-case hexadecimal digits, red first; the
    // swatch shows the colour.
    static void printColor(QWidget* shape, QLabel* colorLabel, TColorRGB color);
    // Opens the single-colour editor on an RGB value 0xRRGGBB (pick list
    // "colorEdit.picks.general"); true, with the new value, when it changed.
    static bool selectColor(uint32_t& color);

    // The single-colour editor selectColor opens: it answers the edited colour
    // on OK, else the given one. The colour windows provide it and start-up
    // installs it; selectColor without one is a fault (std::logic_error).
    using TSingleColorEditor = TColorBGR (*)(TColorBGR color, const std::string& pickListName,
                                             QWidget* owner);
    static void setSingleColorEditor(TSingleColorEditor editor);

    // Opens the palette pop-up below the control on the table; true, with the
    // clicked index, when one was chosen.
    static bool selectColorPaletteEntry(const TRGBTable8& palette, int32_t& colorIndex, QWidget* control);
    // The pop-up selectColorPaletteEntry opens, installed at start-up like
    // the editor; without one it is a fault (std::logic_error).
    using TPaletteEntryPicker = bool (*)(const TRGBTable8& palette, int32_t& colorIndex, QWidget* control);
    static void setPaletteEntryPicker(TPaletteEntryPicker picker);
};

class TDialogUtil {
public:
    // The widget itself when it is a form (a TBaseForm or a top-level
    // window), else its first parent that is one; none without.
    static QWidget* getRootForm(QWidget* control);
    // The file types of a filter text ("description|mask|…") in the form a
    // file dialog takes: "description (mask …)", masks separated by spaces.
    static QStringList fileDialogNameFilters(const std::string& fileFilterPattern);
    // Replaces the file types of the dialog by those of the filter text.
    static void fillFileDialogFilter(QFileDialog& filterToFill, const std::string& fileFilterPattern);
};

// The values of a dialog's check boxes, radio buttons, spin boxes, edit boxes
// and combo boxes, stored under "Dialogs" in the section named by the form's
// class (and "-classifier"), one value per control named by its object name.
// Controls that are disabled themselves are skipped with what they hold.
// Without a settings object the Dialogs key is opened for the call.
void saveDialogControlValues(QWidget* form, TRegistryIniFile* settings, const std::string& classifier);
// Restores them and runs each control's handlers as a user change would:
// clicked for buttons, valueChanged and editingFinished for spin boxes,
// textChanged and editingFinished for edit boxes, currentIndexChanged for
// combo boxes.
void loadDialogControlValues(QWidget* form, TRegistryIniFile* settings, const std::string& classifier);
// The settings section of a form: its class name, then "-" and the classifier.
std::string dialogSectionName(const QWidget* form, const std::string& classifier);

// Setters that change a control without running its change handlers.
void setCheckBoxCheckedSilently(QCheckBox* checkBox, bool checked);
void setRadioButtonCheckedSilently(QRadioButton* radioButton, bool checked);
void setSpinEditValueSilently(QSpinBox* spinEdit, int32_t value);

// A spin box of the parent with the object name (which the stored dialog
// values use), its range and its value.
QSpinBox* createNamedSpinBox(QWidget* parent, const char* name, int32_t minimum, int32_t maximum,
                             int32_t value);
void setEditTextSilently(QLineEdit* edit, const QString& text);
void setTrackBarPositionSilently(QSlider* trackBar, int32_t position);
void setScrollBarPositionSilently(QScrollBar* scrollBar, int32_t position);

// False when the control or one of its parents is hidden or disabled; else
// focuses the first direct child in the tab order that takes focus by Tab,
// or, failing that, the first child that succeeds recursively.
bool focusFirstTabStopControl(QWidget* control);
// The largest bottom (right) edge of the visible child widgets; 0 without.
int32_t getControlsBottom(const QWidget* container);
int32_t getControlsRight(const QWidget* panel);
// Stacks the visible controls in the given order into a gapless column below
// the first visible one.
void stackControlsVertically(const std::vector<QWidget*>& controls);
// Sets the position clamped to the scroll bar's range.
void setScrollBarPositionClamped(QScrollBar* scrollBar, int32_t position);
// The widget under the mouse, none when there is none.
QWidget* getWindowUnderCursor();
// The active modal form, else the form whose window lies under the mouse.
TBaseForm* getFormUnderCursor();
// The colour of the screen pixel at the point (red in the lowest byte), or
// nothing when the screen cannot be read (Wayland without X, off-screen).
std::optional<TColorBGR> getScreenPixelColor(QPoint point);
// Values from 0xFF000000 name a system colour by the low bits; the colour
// of the palette role standing for it. Other values unchanged.
uint32_t resolveSystemColor(uint32_t color);

// One remembered mouse capture for the whole program.
void setMouseCapture(QWidget* window);
void releaseMouseCapture();
QWidget* getMouseCaptureWindow();

// True when the clipboard can be used; up to three attempts with 500 ms waits
// that keep the interface alive.
bool openClipboardWithRetry();

// Whether the preference turns DPI scaling off.
bool isDpiScalingOff();
// The logical pixels per inch of the screen showing the widget, 0 when none.
int32_t getScreenPixelsPerInch(const QWidget* widget);
// Pixels per inch of the form's screen / 96 (1 without a screen or with
// scaling off).
double getDpiScaleFactor(const QWidget* form);
// The value scaled to the control's screen, truncated; unchanged without a
// control or screen, or with scaling off.
int32_t scaleForDpi(const QWidget* control, int32_t value);

} // namespace qv
