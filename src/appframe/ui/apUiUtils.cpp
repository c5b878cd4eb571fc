/*
 * Gathers the dialog helpers shared by the program's forms. A layer combo driver stores each
 * selection as item data. Colour display and picking go through editors installed by callback.
 * Named controls are walked to save and load their values under a per-form section of the Dialogs
 * settings. Other helpers set values with signals blocked, measure and stack child controls, query
 * the cursor, screen and palette, keep one remembered mouse-capture window, retry the clipboard,
 * and scale pixel sizes to the screen's DPI.
 */
#include "appframe/ui/apUiUtils.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QWidget>
#include <stdexcept>

#include "appframe/apSystemPresets.h"
#include "appframe/apSystemUtils.h"
#include "appframe/laLanguageManagement.h"
#include "appframe/ui/laLanguageManagement.h"
#include "appframe/ui/suBaseForm.h"
#include "core/apStringUtils.h"
#include "platform/apSettingsStore.h"

namespace qv {

namespace {

QString toQ(const std::string& text) {
    // The byte count is passed, so no terminator is searched and embedded zero bytes stay.
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

void setSwatchColor(QWidget* shape, int red, int green, int blue) {
    if (!shape) return;
    QPalette palette = shape->palette();
    palette.setColor(QPalette::Window, QColor(red, green, blue));
    shape->setPalette(palette);
    // Without auto-fill the Window colour would not be painted behind the widget.
    shape->setAutoFillBackground(true);
}

// The kinds of control whose values a dialog remembers.
bool isValueControl(const QObject* object) {
    // Any QAbstractButton counts, push buttons included, so walkControls neither visits them nor
    // looks inside them.
    return qobject_cast<const QAbstractButton*>(object) || qobject_cast<const QSpinBox*>(object) ||
           qobject_cast<const QLineEdit*>(object) || qobject_cast<const QComboBox*>(object);
}

bool isRememberedControl(const QObject* object) {
    // Only these five kinds are saved and loaded; a push button is a value control but not a
    // remembered one.
    return qobject_cast<const QRadioButton*>(object) || qobject_cast<const QCheckBox*>(object) ||
           qobject_cast<const QSpinBox*>(object) || qobject_cast<const QLineEdit*>(object) ||
           qobject_cast<const QComboBox*>(object);
}

bool hasControlName(const QObject* object) {
    const QString name = object->objectName();
    // The name is the settings key, so unnamed controls and Qt's own "qt_" children have nothing
    // to be stored under.
    return !name.isEmpty() && !name.startsWith(QLatin1String("qt_"));
}

// Visits the remembered controls below the object in creation order. A
// control that is disabled itself is skipped with everything it holds; the
// inner parts of the controls are never visited.
template <typename Visit> void walkControls(QObject* object, const Visit& visit) {
    // An editable combo box holds a line edit, but the walk stops at the combo box, so only the
    // combo box's index is stored.
    for (QObject* child : object->children()) {
        if (auto* widget = qobject_cast<QWidget*>(child); widget && isRememberedControl(widget)) {
            // A control disabled only through its parent does not carry WA_ForceDisabled, so the
            // controls inside a disabled group box are still visited.
            if (widget->testAttribute(Qt::WA_ForceDisabled)) continue;
            if (hasControlName(widget)) visit(widget);
            continue;
        }
        if (isValueControl(child)) continue;
        walkControls(child, visit);
    }
}

// The Dialogs key, opened for one call when the caller passes no settings.
struct TDialogsSettings {
    // With no settings given, the Dialogs key is opened and owned here for the length of one save
    // or load.
    explicit TDialogsSettings(TRegistryIniFile* given) : ini(given) {
        if (!ini) {
            own = TBaseForm::openDialogsRegistry();
            ini = own.get();
        }
    }
    std::unique_ptr<TRegistryIniFile> own;
    TRegistryIniFile* ini;
};

QPointer<QWidget>& mouseCaptureWindow() {
    // QPointer empties itself when the window is destroyed, so releasing after that does nothing.
    static QPointer<QWidget> window;
    return window;
}

} // namespace

// --- TLayerComboboxDriver ---

TLayerComboboxDriver::TLayerComboboxDriver(QComboBox* combobox, bool allowPredefined)
    : FCombobox(combobox), FAllowPredefined(allowPredefined) {
    // Each item carries its selection as int data; the predefined entry is added last, and only
    // when allowed.
    FCombobox->setEditable(false);
    FCombobox->clear();
    auto add = [&](const char* key, TFrameLayerSelection value) {
        FCombobox->addItem(toQ(getText(key)), int(value));
    };
    add("STRING_CONST.layerSelection.all", TFrameLayerSelection::flsAll);
    add("STRING_CONST.layerSelection.selected", TFrameLayerSelection::flsSelected);
    add("STRING_CONST.layerSelection.visible", TFrameLayerSelection::flsVisible);
    add("STRING_CONST.layerSelection.current", TFrameLayerSelection::flsCurrent);
    if (allowPredefined) add("STRING_CONST.layerSelection.predefined", TFrameLayerSelection::flsPredefined);
    FCombobox->setCurrentIndex(0);
}

TFrameLayerSelection TLayerComboboxDriver::getSelection() const {
    const QVariant data = FCombobox->currentData();
    // With no current item, e.g. an emptied combo box, the selection reads as flsAll.
    return data.isValid() ? TFrameLayerSelection(data.toInt()) : TFrameLayerSelection::flsAll;
}

void TLayerComboboxDriver::setSelection(TFrameLayerSelection selection) {
    const int index = FCombobox->findData(int(selection));
    // A selection not in the list, such as flsPredefined when it was not allowed, falls back to
    // the first item, flsAll.
    FCombobox->setCurrentIndex(index >= 0 ? index : 0);
}

void TLayerComboboxDriver::setAllowChange(bool allow) {
    FAllowChange = allow;
    FCombobox->setEnabled(allow);
}

// --- TColorDialogUtil ---

void TColorDialogUtil::printColorIndexed(QWidget* shape, QLabel* indexLabel, const TRGBTable8& rgbTable,
                                         int32_t colorIndex) {
    if (indexLabel) indexLabel->setText(QString::number(colorIndex));
    // Only the low byte picks the entry: an index of 260 shows "260" but paints entry 4.
    const TRGBTableEntry& entry = rgbTable[std::size_t(colorIndex & 0xFF)];
    setSwatchColor(shape, entry.red, entry.green, entry.blue);
}

void TColorDialogUtil::printColor(QWidget* shape, QLabel* colorLabel, TColorRGB color) {
    // The top byte is dropped before the hex text is made, so only the colour channels show.
    if (colorLabel) colorLabel->setText(toQ(intToHexText(color.value & 0xFFFFFF, 3)));
    setSwatchColor(shape, color.red(), color.green(), color.blue());
}

namespace {

TColorDialogUtil::TSingleColorEditor gSingleColorEditor = nullptr;

} // namespace

void TColorDialogUtil::setSingleColorEditor(TSingleColorEditor editor) {
    // A plain function pointer is stored; passing null uninstalls it, and selectColor then throws.
    gSingleColorEditor = editor;
}

namespace {
TColorDialogUtil::TPaletteEntryPicker gPaletteEntryPicker = nullptr;
} // namespace

void TColorDialogUtil::setPaletteEntryPicker(TPaletteEntryPicker picker) {
    gPaletteEntryPicker = picker;
}

bool TColorDialogUtil::selectColorPaletteEntry(const TRGBTable8& palette, int32_t& colorIndex,
                                               QWidget* control) {
    if (gPaletteEntryPicker == nullptr) throw std::logic_error("no palette entry picker is installed");
    return gPaletteEntryPicker(palette, colorIndex, control);
}

bool TColorDialogUtil::selectColor(uint32_t& color) {
    // Without an installed editor this throws a std::logic_error rather than returning false.
    if (gSingleColorEditor == nullptr) throw std::logic_error("no single-colour editor is installed");
    const TColorRGB before(color & 0xFFFFFFu);
    const TColorBGR edited =
        gSingleColorEditor(TColorBGR::fromChannels(before.red(), before.green(), before.blue()),
                           "colorEdit.picks.general", nullptr);
    // The editor works in BGR, so the channels are swapped on the way in and out.
    const uint32_t after = TColorRGB::fromChannels(edited.red(), edited.green(), edited.blue()).value;
    // On no change the caller's value is left whole, top byte included; after a change it holds
    // only the 24 colour bits, e.g. 0xFF123456 edited to red becomes 0x0000FF in RGB order.
    if (after == before.value) return false;
    color = after;
    return true;
}

// --- TDialogUtil ---

QWidget* TDialogUtil::getRootForm(QWidget* control) {
    // The search starts at the control itself: a control that is a window or a TBaseForm is its
    // own root; null gives null.
    for (QWidget* w = control; w; w = w->parentWidget())
        if (qobject_cast<TBaseForm*>(w) || w->isWindow()) return w;
    return nullptr;
}

QStringList TDialogUtil::fileDialogNameFilters(const std::string& fileFilterPattern) {
    QStringList filters;
    for (const TFileTypeFilter& filter : splitFileDialogFilter(fileFilterPattern)) {
        QString masks = toQ(filter.mask);
        // Semicolon-separated masks become space-separated, as Qt's filters expect, e.g.
        // "*.png;*.jpg" under "Images" becomes "Images (*.png *.jpg)".
        masks.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << toQ(filter.displayName) + QStringLiteral(" (") + masks.simplified() + QLatin1Char(')');
    }
    return filters;
}

void TDialogUtil::fillFileDialogFilter(QFileDialog& filterToFill, const std::string& fileFilterPattern) {
    filterToFill.setNameFilters(fileDialogNameFilters(fileFilterPattern));
}

// --- Dialog control values ---

std::string dialogSectionName(const QWidget* form, const std::string& classifier) {
    std::string section = TQtTranslatableComponent::classNameOf(form);
    // With the classifier "export" the section becomes the class name followed by "-export", so
    // one form class can keep several value sets.
    if (!classifier.empty()) section += "-" + classifier;
    return section;
}

void saveDialogControlValues(QWidget* form, TRegistryIniFile* settings, const std::string& classifier) {
    if (!form) return;
    TDialogsSettings dialogs(settings);
    const std::string section = dialogSectionName(form, classifier);
    walkControls(form, [&](QWidget* control) {
        const std::string name = control->objectName().toStdString();
        if (auto* radio = qobject_cast<QRadioButton*>(control))
            dialogs.ini->writeInteger(section, name, radio->isChecked() ? 1 : 0);
        else if (auto* check = qobject_cast<QCheckBox*>(control))
            dialogs.ini->writeInteger(section, name, check->isChecked() ? 1 : 0);
        else if (auto* spin = qobject_cast<QSpinBox*>(control))
            dialogs.ini->writeInteger(section, name, spin->value());
        else if (auto* edit = qobject_cast<QLineEdit*>(control))
            dialogs.ini->writeString(section, name, edit->text().toStdString());
        else if (auto* combo = qobject_cast<QComboBox*>(control))
            dialogs.ini->writeInteger(section, name, combo->currentIndex());
    });
    // Only settings opened here are written out; settings passed in are left for the caller to
    // write.
    if (dialogs.own) dialogs.own->updateFile();
}

void loadDialogControlValues(QWidget* form, TRegistryIniFile* settings, const std::string& classifier) {
    if (!form) return;
    // A spin box value equal to this marker counts as missing.
    constexpr int32_t cNoValue = -1234567;
    TDialogsSettings dialogs(settings);
    const std::string section = dialogSectionName(form, classifier);
    walkControls(form, [&](QWidget* control) {
        const std::string name = control->objectName().toStdString();
        if (auto* radio = qobject_cast<QRadioButton*>(control)) {
            // A stored 0 does not uncheck the button, and clicked is sent for every radio button
            // whether a value was stored or not, so its handler runs with the state it ends in.
            if (dialogs.ini->readInteger(section, name, 0) != 0) radio->setChecked(true);
            emit radio->clicked(radio->isChecked());
        } else if (auto* check = qobject_cast<QCheckBox*>(control)) {
            setCheckBoxCheckedSilently(
                check, dialogs.ini->readInteger(section, name, check->isChecked() ? 1 : 0) != 0);
            emit check->clicked(check->isChecked());
        } else if (auto* spin = qobject_cast<QSpinBox*>(control)) {
            const int32_t value = dialogs.ini->readInteger(section, name, cNoValue);
            if (value != cNoValue) {
                // Not silent: valueChanged is sent when the value differs, and editingFinished
                // follows in every case.
                spin->setValue(value);
                emit spin->editingFinished();
            }
        } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            const std::string text = dialogs.ini->readString(section, name, "");
            // An edit saved with empty text counts as missing on load and keeps its current text.
            if (!text.empty()) {
                setEditTextSilently(edit, toQ(text));
                emit edit->textChanged(edit->text());
                emit edit->editingFinished();
            }
        } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
            const int32_t index = dialogs.ini->readInteger(section, name, -1);
            // An index beyond the current item count, e.g. a stored 7 for a five-item list, is
            // ignored.
            if (index >= 0 && index < combo->count()) {
                {
                    const QSignalBlocker blocker(combo);
                    combo->setCurrentIndex(index);
                }
                // The set is blocked and the signal sent by hand, so handlers run once even when
                // the index did not change.
                emit combo->currentIndexChanged(index);
            }
        }
    });
}

// --- Silent setters ---

void setCheckBoxCheckedSilently(QCheckBox* checkBox, bool checked) {
    const QSignalBlocker blocker(checkBox);
    checkBox->setChecked(checked);
}

void setRadioButtonCheckedSilently(QRadioButton* radioButton, bool checked) {
    const QSignalBlocker blocker(radioButton);
    radioButton->setChecked(checked);
}

QSpinBox* createNamedSpinBox(QWidget* parent, const char* name, int32_t minimum, int32_t maximum,
                             int32_t value) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QString::fromLatin1(name));
    spin->setRange(minimum, maximum);
    spin->setValue(value);
    return spin;
}

void setSpinEditValueSilently(QSpinBox* spinEdit, int32_t value) {
    const QSignalBlocker blocker(spinEdit);
    spinEdit->setValue(value);
}

void setEditTextSilently(QLineEdit* edit, const QString& text) {
    const QSignalBlocker blocker(edit);
    edit->setText(text);
}

void setTrackBarPositionSilently(QSlider* trackBar, int32_t position) {
    const QSignalBlocker blocker(trackBar);
    trackBar->setValue(position);
}

void setScrollBarPositionSilently(QScrollBar* scrollBar, int32_t position) {
    const bool enabled = scrollBar->isEnabled();
    {
        const QSignalBlocker blocker(scrollBar);
        scrollBar->setValue(position);
    }
    // The enabled state read before the change is set again afterwards.
    scrollBar->setEnabled(enabled);
}

// --- Layout and cursor helpers ---

bool focusFirstTabStopControl(QWidget* control) {
    if (!control) return false;
    // A control that is hidden or disabled, itself or through any parent, cannot take focus, and
    // the result is false.
    for (QWidget* w = control; w; w = w->parentWidget())
        if (w->isHidden() || !w->isEnabled()) return false;
    auto canFocus = [control](QWidget* w) {
        return w->parentWidget() == control && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(control) &&
               w->isEnabled();
    };
    // The tab order of the window is its focus chain.
    for (QWidget* w = control->nextInFocusChain(); w && w != control; w = w->nextInFocusChain()) {
        if (canFocus(w)) {
            w->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    // If no direct child takes focus, the children's own children are tried in creation order,
    // skipping separate windows.
    for (QObject* child : control->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w && !w->isWindow() && focusFirstTabStopControl(w)) return true;
    }
    return false;
}

int32_t getControlsBottom(const QWidget* container) {
    int32_t bottom = 0;
    for (QObject* child : container->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        // Children hidden only because the container is not shown still count; with children
        // ending at 30 and 65, the result is 65, and 0 without any.
        if (w && !w->isWindow() && w->isVisibleTo(container)) bottom = std::max(bottom, w->y() + w->height());
    }
    return bottom;
}

int32_t getControlsRight(const QWidget* panel) {
    int32_t right = 0;
    for (QObject* child : panel->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w && !w->isWindow() && w->isVisibleTo(panel)) right = std::max(right, w->x() + w->width());
    }
    return right;
}

void stackControlsVertically(const std::vector<QWidget*>& controls) {
    const QWidget* previous = nullptr;
    for (QWidget* control : controls) {
        if (!control || control->isHidden()) continue;
        // The first shown control keeps its place; each next one keeps its x and moves to the
        // previous bottom, e.g. y 8 height 21 puts the next at 29.
        if (previous) control->move(control->x(), previous->y() + previous->height());
        previous = control;
    }
}

void setScrollBarPositionClamped(QScrollBar* scrollBar, int32_t position) {
    // A Qt scroll bar's maximum is the last position; the whole range ends a
    // page further.
    const int32_t rangeEnd = scrollBar->maximum() + scrollBar->pageStep();
    scrollBar->setValue(
        clampScrollBarPosition(position, scrollBar->minimum(), rangeEnd, scrollBar->pageStep()));
}

QWidget* getWindowUnderCursor() {
    return QApplication::widgetAt(QCursor::pos());
}

TBaseForm* getFormUnderCursor() {
    // An open modal form wins wherever the cursor is; otherwise it is the window under the cursor,
    // when that is a TBaseForm.
    if (auto* modal = qobject_cast<TBaseForm*>(QApplication::activeModalWidget())) return modal;
    QWidget* widget = getWindowUnderCursor();
    return widget ? qobject_cast<TBaseForm*>(widget->window()) : nullptr;
}

std::optional<TColorBGR> getScreenPixelColor(QPoint point) {
    QScreen* screen = QGuiApplication::screenAt(point);
    if (!screen) return std::nullopt;
    const QPoint local = point - screen->geometry().topLeft();
    // Window 0 grabs the screen itself, one pixel at the point given in that screen's own
    // coordinates.
    const QPixmap pixmap = screen->grabWindow(0, local.x(), local.y(), 1, 1);
    if (pixmap.isNull()) return std::nullopt;
    const QImage image = pixmap.toImage();
    if (image.isNull() || image.width() < 1 || image.height() < 1) return std::nullopt;
    const QColor color = image.pixelColor(0, 0);
    return TColorBGR::fromChannels(color.red(), color.green(), color.blue());
}

uint32_t resolveSystemColor(uint32_t color) {
    // Values below 0xFF000000 are plain colours and pass through unchanged.
    if (color < 0xFF000000u) return color;
    // The low bits are the index, e.g. 0xFF00000F gives 15, the button face.
    const uint32_t index = color ^ 0xFF000000u;
    const QPalette palette = QApplication::palette();
    QColor c;
    // The system colour indexes of the class library mapped to palette roles.
    switch (index) {
    case 5: // window
        c = palette.color(QPalette::Base);
        break;
    case 6: // window frame
        c = palette.color(QPalette::Shadow);
        break;
    case 7: // menu text
    case 8: // window text
        c = palette.color(QPalette::WindowText);
        break;
    case 9:  // caption text
    case 14: // highlighted text
        c = palette.color(QPalette::HighlightedText);
        break;
    case 2:  // active caption
    case 13: // highlight
        c = palette.color(QPalette::Highlight);
        break;
    case 16: // button shadow
        c = palette.color(QPalette::Dark);
        break;
    case 17: // grey text
        c = palette.color(QPalette::Disabled, QPalette::Text);
        break;
    case 18: // button text
        c = palette.color(QPalette::ButtonText);
        break;
    case 20: // button highlight
        c = palette.color(QPalette::Light);
        break;
    case 21: // dark shadow
        c = palette.color(QPalette::Shadow);
        break;
    case 22: // light
        c = palette.color(QPalette::Midlight);
        break;
    case 23: // tool tip text
        c = palette.color(QPalette::ToolTipText);
        break;
    case 24: // tool tip background
        c = palette.color(QPalette::ToolTipBase);
        break;
    case 26: // hot light
        c = palette.color(QPalette::Link);
        break;
    case 15: // button face
        c = palette.color(QPalette::Button);
        break;
    default: // desktop, menus, scroll bars and the rest
        c = palette.color(QPalette::Window);
        break;
    }
    // Any index not listed, however large, resolves to the Window colour; the result is in BGR
    // order.
    return TColorBGR::fromChannels(c.red(), c.green(), c.blue()).value;
}

void setMouseCapture(QWidget* window) {
    if (!window) return;
    window->grabMouse();
    // A new capture replaces the remembered window; releaseMouseCapture releases only the one
    // remembered here.
    mouseCaptureWindow() = window;
}

void releaseMouseCapture() {
    QPointer<QWidget>& window = mouseCaptureWindow();
    if (!window) return;
    window->releaseMouse();
    window = nullptr;
}

QWidget* getMouseCaptureWindow() {
    return mouseCaptureWindow();
}

bool openClipboardWithRetry() {
    // Qt's clipboard needs no opening; it is usable once it exists.
    return openClipboardWithRetry([] { return QGuiApplication::clipboard() != nullptr; },
                                  [](uint32_t ms) {
                                      // The wait runs a TMessageProcessingTimer for the given
                                      // milliseconds between attempts.
                                      TMessageProcessingTimer timer;
                                      timer.start();
                                      timer.waitUntil(ms, false, 200);
                                  });
}

// --- DPI ---

bool isDpiScalingOff() {
    return preferences.dpiAwareness == TDpiAwareness::dpiNone;
}

int32_t getScreenPixelsPerInch(const QWidget* widget) {
    if (!widget) return 0;
    QScreen* screen = widget->screen();
    // 0 for a null widget or one not on any screen; scaleForDpi passes that on to the scaling
    // overload.
    return screen ? qRound(screen->logicalDotsPerInch()) : 0;
}

double getDpiScaleFactor(const QWidget* form) {
    return getDpiScaleFactor(getScreenPixelsPerInch(form), isDpiScalingOff());
}

int32_t scaleForDpi(const QWidget* control, int32_t value) {
    // A null control leaves the value unscaled.
    if (!control) return value;
    return scaleForDpi(value, getScreenPixelsPerInch(control), isDpiScalingOff());
}

} // namespace qv
