/*
 * Builds the PaintMode menu and the colour controls of the upper tool bar, and connects both to
 * the paint-mode and gradient functions. addPaintModeMenuItems moves or creates one menu entry per
 * row of paintModeEntries under "miPaintMode". installPaintModeCommands then groups those actions,
 * gives each a command that selects its mode, and makes the tool-bar widgets only when the form
 * has no DefColors yet. One event filter owned by the form handles the default-colours image and
 * the gradient strip. TMainForm::updateGradientDisplay repaints the strip from the selected
 * gradient and the shared colour table and sets the two gradient toggles.
 */
#include "mainwindow/ui/apMainFormPaintModeCommands.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "appframe/apMenuModel.h"
#include "appframe/apSharedGlobalUIValues.h"
#include "canvas/apDrawingFramework.h"
#include "document/project/prProject.h"
#include "mainwindow/apPaintModeCommands.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormGradientCommands.h"
#include "pixeldata/apColorTable.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"
#include "tools/framework/apPaintModeSettings.h"

namespace qv {

namespace {

// The PaintMode menu in its order; a separator goes before the filters.
const std::vector<std::pair<const char*, TPaintMode>>& paintModeEntries() {
    // The order of this table is the menu order. checkPaintModeEntry compares these names with
    // paintModeMenuItemName's result, so a mark appears only where they are equal.
    static const std::vector<std::pair<const char*, TPaintMode>> entries{
        {"miPaintModePaint", TPaintMode::PMPaint},
        {"miPaintModeErase", TPaintMode::PMErase},
        {"miPaintModeSelection", TPaintMode::PMSelection},
        {"miPaintModeHalftone", TPaintMode::PMHalftone},
        {"miPaintModeColorize", TPaintMode::PMColorize},
        {"miPaintModeTranslucent", TPaintMode::PMTranslucent},
        {"miPaintModeShade", TPaintMode::PMShade},
        {"miPaintModeMultiShade", TPaintMode::PMMultiShade},
        {"miPaintModeSingleColor", TPaintMode::PMSingleColor},
        {"miPaintModeReplace", TPaintMode::PMReplace},
        {"miPaintModeGray", TPaintMode::PMGray},
        {"miPaintModeDifference", TPaintMode::PMDifference},
        {"miPaintModeInvert", TPaintMode::PMInvert},
        {"miPaintModeBrighten", TPaintMode::PMBrighten},
        {"miPaintModeShiftHue", TPaintMode::PMHue},
        {"miPaintModeSaturation", TPaintMode::PMSaturation},
        {"miPaintModeColorCycle", TPaintMode::PMCycle},
        {"miPaintModeRubthrough", TPaintMode::PMRub},
        {"miPaintModeSmear", TPaintMode::PMSmear},
        {"miPaintModeBlend", TPaintMode::PMBlend},
        {"miPaintModeFormula", TPaintMode::PMFormula},
        {"miPaintModeHighPass", TPaintMode::PMHighPass},
        {"miPaintModeSoften", TPaintMode::PMLowPass},
        {"miPaintModeSoftenMore", TPaintMode::PMBlur},
        {"miPaintModeLightEdgesSE", TPaintMode::PMLightEdgesSE},
        {"miPaintModeLightEdgesNW", TPaintMode::PMLightEdgesNW},
        {"miPaintModeEmboss1", TPaintMode::PMEmboss},
        {"miPaintModeEmboss2", TPaintMode::PMEmboss2},
    };
    return entries;
}

// installPaintModeCommands puts the separator before this entry; it and the rows after it are the
// filter modes.
constexpr const char* kFirstFilterEntry = "miPaintModeHighPass";
// The strip's drawn size in pixels; updateGradientDisplay maps exactly this width, while clicks
// and moves are mapped with the label's actual width.
constexpr int kGradientStripWidth = 256;
constexpr int kGradientStripHeight = 20;

// The check mark of the current paint mode's entry (none for the modes
// without one).
void checkPaintModeEntry(TMainForm& form) {
    const TDrawingFramework* framework = getDrawingFramework();
    // Without a framework, or for a mode whose name is null, no entry matches and every entry ends
    // up unchecked.
    const char* name = framework != nullptr ? paintModeMenuItemName(framework->getPaintMode()) : nullptr;
    for (const auto& entry : paintModeEntries())
        if (QAction* action = form.findAction(entry.first)) {
            // Blocks the action's signals so that setting the mark does not reach slots connected
            // to toggled.
            const QSignalBlocker blocker(action);
            action->setChecked(name != nullptr && std::string(name) == entry.first);
        }
}

QToolButton* makeGradientButton(QWidget* parent, const char* name, const char* text, const char* hint) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(QString::fromUtf8(text));
    button->setToolTip(QString::fromLatin1(hint));
    button->setAutoRaise(true);
    return button;
}

// The handlers of the strip, the default colours image and the gradient
// buttons (mouse events of labels and the buttons' release).
class TPaintModeControlsFilter : public QObject {
public:
    // Parented to the form, which deletes it; the stored reference to the form is valid for as
    // long as the filter exists.
    explicit TPaintModeControlsFilter(TMainForm& form) : QObject(&form), FForm(form) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only the release counts: it applies the default colours, refreshes both colour selectors
        // and the strip, and is consumed; the press passes to the label.
        if (watched == FForm.DefColors && event->type() == QEvent::MouseButtonRelease) {
            applyDefaultColors();
            FForm.updateColorSelectors();
            FForm.updateGradientDisplay();
            return true;
        }
        // Every event on the strip is decided by gradientStripEvent, including whether it is
        // consumed; all other watched objects get their events unchanged.
        if (watched == FForm.ImageGradient) return gradientStripEvent(event);
        return false;
    }

private:
    bool gradientStripEvent(QEvent* event) {
        // May be null; it is passed as is to pickGradientColor and gradientStripPosition.
        TProject* project = getCurrentProject();
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const int x = int(mouse->position().x());
            // Left and right pick through pickGradientColor, with true for the left button. Other
            // buttons do nothing, yet every press is consumed. The displays are refreshed only
            // when the pick reports true.
            if (mouse->button() == Qt::LeftButton || mouse->button() == Qt::RightButton) {
                if (pickGradientColor(project, x, FForm.ImageGradient->width(),
                                      mouse->button() == Qt::LeftButton)) {
                    FForm.updateColorSelectors();
                    FForm.updateGradientDisplay();
                }
            }
            return true;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const int32_t position =
                gradientStripPosition(project, int(mouse->position().x()), FForm.ImageGradient->width());
            // Only a non-negative position is looked up in the selected gradient, and its palette
            // index is printed as the current colour.
            if (position >= 0) {
                const int32_t index =
                    project->getGradients().getSelectedGradient()->getPaletteIndex(position);
                FForm.printCurrentColor(index, -1);
            }
            // Moves are passed on after printing, so the label still gets them.
            return false;
        }
        case QEvent::MouseButtonDblClick: {
            // The editor opens once the click has been handled.
            TMainForm* form = &FForm;
            // The zero-delay timer runs the call from the event loop; with the form as context the
            // call is dropped if the form is destroyed first.
            QTimer::singleShot(0, form, [form] { openGradientEditor(*form); });
            return true;
        }
        default:
            return false;
        }
    }

    TMainForm& FForm;
};

} // namespace

// For each table row an existing item is moved out of its parent, wherever it is, and appended to
// PaintMode, or a new item is made. The table's entries thus end up in table order after any
// PaintMode items that are not in the table.
void addPaintModeMenuItems(TMenu& menu) {
    TMenuItem& root = menu.getItems();
    TMenuItem* paintMode = root.find("miPaintMode");
    if (paintMode == nullptr) return;
    for (const auto& entry : paintModeEntries()) {
        TMenuItem* item = root.find(entry.first);
        std::unique_ptr<TMenuItem> moved;
        // Only an item with a parent can be extracted; otherwise a new item of that name is
        // created.
        if (item != nullptr && item->getParent() != nullptr) moved = item->getParent()->extract(item);
        if (moved)
            paintMode->add(std::move(moved));
        else
            paintMode->add(entry.first, entry.first);
    }
}

void installPaintModeCommands(TMainForm& form) {
    // One radio group; the entry of the current mode carries the mark.
    auto* group = new QActionGroup(&form);
    // ExclusiveOptional allows every entry to be unchecked, which is the state when the current
    // mode has no entry.
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (const auto& [name, mode] : paintModeEntries()) {
        QAction* action = form.findAction(name);
        if (action == nullptr) continue;
        action->setCheckable(true);
        group->addAction(action);
        // The separator goes into the QMenu that parents the action, directly before the high-pass
        // entry; an action without a QMenu parent gets none.
        if (std::string(name) == kFirstFilterEntry)
            if (auto* menu = qobject_cast<QMenu*>(action->parent())) menu->insertSeparator(action);
        // The mode is copied into the command; the form is captured by reference and must outlive
        // its commands.
        const TPaintMode chosen = mode;
        form.setCommand(name, [&form, chosen] {
            selectPaintMode(chosen);
            form.updatePaintModeLabel();
        });
    }
    // The initial mark comes from the framework's current mode.
    checkPaintModeEntry(form);

    // The controls of the upper tool bar.
    QLayout* layout = form.panelUpperControls != nullptr ? form.panelUpperControls->layout() : nullptr;
    // The widgets are made only when the upper panel has a horizontal box layout and DefColors
    // does not exist yet. A form that already has them only gets the handlers below.
    auto* upper = qobject_cast<QHBoxLayout*>(layout);
    // Made even when no widget will use it; the form owns it.
    auto* filter = new TPaintModeControlsFilter(form);
    if (upper != nullptr && form.DefColors == nullptr) {
        // The position right after the background-colour widget; if BG is not in the layout,
        // indexOf gives -1 and the controls start at index 0.
        int at = upper->indexOf(form.BG) + 1;
        form.DefColors = new QLabel(form.panelUpperControls);
        form.DefColors->setObjectName(QStringLiteral("DefColors"));
        form.DefColors->setFixedSize(13, 13);
        form.DefColors->setToolTip(QStringLiteral("Default colours: white and black"));
        form.DefColors->setCursor(Qt::PointingHandCursor);
        // A white square over a black one.
        QPixmap picture(13, 13);
        picture.fill(Qt::transparent);
        {
            QPainter painter(&picture);
            // White fills pixels 0 to 7 and the drawRect outline spans 0 to 8, framing the white
            // square over the black one at 4 to 12.
            painter.fillRect(4, 4, 9, 9, Qt::black);
            painter.setPen(Qt::black);
            painter.fillRect(0, 0, 8, 8, Qt::white);
            painter.drawRect(0, 0, 8, 8);
        }
        form.DefColors->setPixmap(picture);
        // Each at++ puts the next control right of the previous one.
        upper->insertWidget(at++, form.DefColors, 0, Qt::AlignBottom);
        upper->insertSpacing(at++, 8);
        form.ImageGradient = new QLabel(form.panelUpperControls);
        form.ImageGradient->setObjectName(QStringLiteral("ImageGradient"));
        form.ImageGradient->setFixedSize(kGradientStripWidth, kGradientStripHeight);
        form.ImageGradient->setToolTip(
            QStringLiteral("Gradient: left click picks the foreground colour, right click the background"));
        // Mouse tracking delivers moves with no button held, which the filter uses to print the
        // colour under the pointer.
        form.ImageGradient->setMouseTracking(true);
        upper->insertWidget(at++, form.ImageGradient);
        form.btnSelectGradient =
            makeGradientButton(form.panelUpperControls, "btnSelectGradient", "...", "Choose the gradient");
        upper->insertWidget(at++, form.btnSelectGradient);
        form.btnGradientColorCyclingEnabled = makeGradientButton(
            form.panelUpperControls, "btnGradientColorCyclingEnabled", "C", "Colour cycling of the gradient");
        // These checkable buttons are set from the selected gradient's flags by
        // updateGradientDisplay.
        form.btnGradientColorCyclingEnabled->setCheckable(true);
        upper->insertWidget(at++, form.btnGradientColorCyclingEnabled);
        form.btnGradientEnabledForMultiShade = makeGradientButton(
            form.panelUpperControls, "btnGradientEnabledForMultiShade", "M", "Gradient used by multi-shade");
        form.btnGradientEnabledForMultiShade->setCheckable(true);
        upper->insertWidget(at++, form.btnGradientEnabledForMultiShade);
        form.btnPlayColorCycling = makeGradientButton(form.panelUpperControls, "btnPlayColorCycling",
                                                      "\u25B6", "Play colour cycling");
        form.btnPlayColorCycling->setCheckable(true);
        // The playback part of the window gives it its command.
        form.btnPlayColorCycling->setEnabled(false);
        upper->insertWidget(at++, form.btnPlayColorCycling);
        upper->insertSpacing(at++, 8);
        // Mix paint on alpha, right of the paint-mode amount.
        form.checkBoxMixPaintWhenAlpha =
            new QCheckBox(QStringLiteral("Mix paint on alpha"), form.panelUpperControls);
        form.checkBoxMixPaintWhenAlpha->setObjectName(QStringLiteral("checkBoxMixPaintWhenAlpha"));
        // Hidden when made; nothing in this function shows it.
        form.checkBoxMixPaintWhenAlpha->setVisible(false);
        // Placed right after panelPaintModeScale; if that widget is not in the layout, indexOf
        // gives -1 and the box goes to index 0.
        upper->insertWidget(upper->indexOf(form.panelPaintModeScale) + 1, form.checkBoxMixPaintWhenAlpha);
    }
    // The handlers go to whichever widgets exist, whether made here or already present.
    if (form.DefColors) form.DefColors->installEventFilter(filter);
    if (form.ImageGradient) form.ImageGradient->installEventFilter(filter);
    if (form.btnSelectGradient)
        QObject::connect(form.btnSelectGradient, &QToolButton::clicked, &form,
                         [&form] { selectGradientCommand(form); });
    if (form.btnGradientColorCyclingEnabled)
        QObject::connect(form.btnGradientColorCyclingEnabled, &QToolButton::clicked, &form,
                         [&form](bool down) {
                             // Without a project the click is ignored and the button keeps the
                             // state the click gave it.
                             if (getCurrentProject() == nullptr) return;
                             // When setGradientCycling returns false, the button is reset to
                             // unchecked with its signals blocked, so the click leaves no mark.
                             if (!setGradientCycling(getCurrentProject(), down)) {
                                 const QSignalBlocker blocker(form.btnGradientColorCyclingEnabled);
                                 form.btnGradientColorCyclingEnabled->setChecked(false);
                             }
                         });
    if (form.btnGradientEnabledForMultiShade)
        QObject::connect(form.btnGradientEnabledForMultiShade, &QToolButton::clicked, &form,
                         [](bool down) { setGradientMultiShade(getCurrentProject(), down); });
    if (form.checkBoxMixPaintWhenAlpha) {
        // The box takes the stored setting before the toggled handler is connected, so the initial
        // value is not written back.
        if (const TPaintModeSettings* settings = getPaintModeSettings())
            form.checkBoxMixPaintWhenAlpha->setChecked(settings->mixPaintOnAlpha);
        QObject::connect(form.checkBoxMixPaintWhenAlpha, &QCheckBox::toggled, &form,
                         [](bool checked) { setMixPaintOnAlpha(checked); });
    }
    if (form.spinEditPaintModeScale) {
        // The range is set before the connect, so clamping the value to 1 to 100 reports nothing.
        form.spinEditPaintModeScale->setRange(1, 100);
        QObject::connect(form.spinEditPaintModeScale, &QSpinBox::valueChanged, &form,
                         [](int value) { setPaintModeScale(value); });
    }
    if (form.spinEditOpacityForDrawing) {
        form.spinEditOpacityForDrawing->setRange(1, 100);
        // The box starts at the shared value, so that no change is reported
        // while the window is made.
        if (const TSharedGlobalUIValues* values = getSharedGlobalUIValues())
            form.spinEditOpacityForDrawing->setValue(values->opacity100);
        QObject::connect(form.spinEditOpacityForDrawing, &QSpinBox::valueChanged, &form,
                         [](int value) { setDrawingOpacity(value); });
    }
    if (form.checkBoxUseOpacity) {
        if (const TSharedGlobalUIValues* values = getSharedGlobalUIValues())
            form.checkBoxUseOpacity->setChecked(values->useOpacity);
        if (form.spinEditOpacityForDrawing)
            form.spinEditOpacityForDrawing->setEnabled(form.checkBoxUseOpacity->isChecked());
        QObject::connect(form.checkBoxUseOpacity, &QCheckBox::toggled, &form, [&form](bool checked) {
            if (form.spinEditOpacityForDrawing) form.spinEditOpacityForDrawing->setEnabled(checked);
            setUseDrawingOpacity(checked);
        });
    }
    // Draws the strip once for the current project.
    form.updateGradientDisplay();
}

// Draws the strip column by column. For each x, the gradient position under that column gives a
// palette index, and that index's colour from the shared table fills the column's full height.
// Without a project, a non-empty gradient or a table, the whole strip shows the window background
// colour.
void TMainForm::updateGradientDisplay() {
    if (ImageGradient == nullptr) return;
    TProject* project = getCurrentProject();
    const TGradient* gradient = project != nullptr ? project->getGradients().getSelectedGradient() : nullptr;
    QImage strip(kGradientStripWidth, kGradientStripHeight, QImage::Format_RGB32);
    strip.fill(palette().color(QPalette::Window));
    TColorTable* table = getSharedColorTable();
    if (gradient != nullptr && !gradient->isEmpty() && table != nullptr) {
        for (int x = 0; x < kGradientStripWidth; ++x) {
            const int32_t position = gradientStripPosition(project, x, kGradientStripWidth);
            const int32_t index = gradient->getPaletteIndex(position);
            // Indexes outside 0 to 255 cannot be read from the 8-bit table; those columns keep the
            // background colour.
            if (index < 0 || index > 255) continue;
            const TRGBTableEntry entry = table->getColorEntry(uint8_t(index));
            const QRgb colour = qRgb(entry.red, entry.green, entry.blue);
            for (int y = 0; y < kGradientStripHeight; ++y)
                strip.setPixel(x, y, colour);
        }
    }
    ImageGradient->setPixmap(QPixmap::fromImage(strip));
    // Each toggle shows the gradient's flag with its signals blocked, so that slots on toggled are
    // not reached, and is disabled when there is no gradient.
    for (auto [button, down] :
         {std::pair{btnGradientColorCyclingEnabled, gradient && gradient->cycleEnabled},
          std::pair{btnGradientEnabledForMultiShade, gradient && gradient->multiShadeEnabled}})
        if (button != nullptr) {
            const QSignalBlocker blocker(button);
            button->setChecked(down);
            button->setEnabled(gradient != nullptr);
        }
}

} // namespace qv
