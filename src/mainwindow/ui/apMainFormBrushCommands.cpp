/*
 * Builds the brush-tip picker of the upper control strip and installs the commands of the Brush
 * menu on the main window. TBrushTipControls owns a tool button, its popup of fixed round and
 * square tips, and a row of history entries that mirror a TBrushTipHistory. Choosing a tip,
 * clicking the button or changing the size box remakes the current brush through TBrushCommands.
 * Every change is then announced at once as an app event and the canvas cursor is refreshed.
 * installBrushCommands must run after the main window's components exist, because it reads the
 * upper strip, the size box and the menu bar.
 */
#include "mainwindow/ui/apMainFormBrushCommands.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>

#include <memory>
#include <string>
#include <vector>

#include "appframe/apMenuModel.h"
#include "appframe/apSharedGlobalUIValues.h"
#include "appframe/laLanguageManagement.h"
#include "canvas/apDrawingFramework.h"
#include "colourui/ui/apDlgTransparentColor.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/selection/apPixelSelection.h"
#include "events/apAppEventQueue.h"
#include "events/ui/apAppEventQueue.h"
#include "mainwindow/apBrushCommands.h"
#include "mainwindow/suProcessingUtilities.h"
#include "mainwindow/ui/apDelayedSubMenuHandler.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apToolbox.h"
#include "tools/framework/apBrushEvents.h"
#include "tools/framework/apBrushUtils.h"
#include "tools/framework/apCanvasTool.h"
#include "tools/framework/apToolManager.h"
#include "toolwindows/ui/apDlgAnimBrushSettings.h"

namespace qv {

namespace brushui {

// Used only in the object name of the tip action group, which becomes "brushTipGroup60".
constexpr int kBrushTipRadioGroup = 60;

// Without a drawing framework there is no cursor to refresh, so nothing happens.
void buCursorRefresh() {
    if (TDrawingFramework* framework = getDrawingFramework()) framework->cursorRefresh(false);
}

// Used after a brush edit that keeps its identity. The event is processed now rather than queued,
// so listeners see the new brush before the cursor is redrawn.
void buModified(TBitmapBrush& brush) {
    processAppEventNow(std::make_unique<TBrushModificationEvent>(&brush, true));
    buCursorRefresh();
}

void buRedefined(TBitmapBrush& brush) {
    processAppEventNow(std::make_unique<TBrushRedefinitionEvent>(&brush));
    buCursorRefresh();
}

// Falls back to colour 1 when the shared UI values do not exist. The value is cut to a byte,
// because the brush commands take a palette index.
uint8_t buForeground() {
    const TSharedGlobalUIValues* values = getSharedGlobalUIValues();
    return uint8_t(values ? values->getForegroundColor() : 1);
}

// A negative colour means the brush command picked no new colour (its output stays -1), so nothing
// changes and no event is sent. With a colour but no shared values, the change event is still
// sent.
void buSetForeground(int32_t color) {
    if (color < 0) return;
    if (TSharedGlobalUIValues* values = getSharedGlobalUIValues()) values->setForegroundDrawingColor(color);
    processAppEventNow(std::make_unique<TDrawingColorChangedEvent>());
}

// A brush tool does the work on the canvas; only tools that are built can
// be chosen.
void buActivateTool(TMainForm& form, TToolIdentifier tool, bool cancelTooling) {
    TToolManager* manager = getToolManager();
    if (manager == nullptr || manager->findTool(tool) == nullptr) return;
    // Some brush tools first end any tooling in progress on the current project. The bend tools
    // skip this (see the table in installBrushCommands).
    if (cancelTooling) TProcessingUtil::cancelAnyTooling(getCurrentProject(), false, false, false);
    // Going through the toolbox keeps its selected-tool indication in step. Without a toolbox the
    // manager is switched directly.
    if (TToolbox* toolbox = form.getToolbox())
        toolbox->selectTool(tool);
    else
        manager->setActiveTool(tool);
    buCursorRefresh();
}

// Maps a handle type to the component name of its menu entry. Unknown values fall back to the
// centre entry.
const char* buHandleItem(TBrushHandleType type) {
    switch (type) {
    case TBrushHandleType::bhtTopLeft:
        return "miBrushHandleTopLeft";
    case TBrushHandleType::bhtTopRight:
        return "miBrushHandleTopRight";
    case TBrushHandleType::bhtCenter:
        return "miBrushHandleCenter";
    case TBrushHandleType::bhtBottomLeft:
        return "miBrushHandleBottomLeft";
    case TBrushHandleType::bhtBottomRight:
        return "miBrushHandleBottomRight";
    case TBrushHandleType::bhtCustom:
        return "miBrushHandleCustomPosition";
    }
    return "miBrushHandleCenter";
}

// Each handle entry is made checkable, and only the entry of the current brush's handle is
// checked. Without a brush the name to check is empty, so every entry ends unchecked.
void buCheckHandleItem(TMainForm& form) {
    const TBitmapBrush* brush = getCurrentBrush();
    const std::string checked = brush ? buHandleItem(brush->handle.handleType) : "";
    for (TBrushHandleType type :
         {TBrushHandleType::bhtTopLeft, TBrushHandleType::bhtTopRight, TBrushHandleType::bhtCenter,
          TBrushHandleType::bhtBottomLeft, TBrushHandleType::bhtBottomRight, TBrushHandleType::bhtCustom})
        if (QAction* action = form.findAction(buHandleItem(type))) {
            action->setCheckable(true);
            action->setChecked(checked == buHandleItem(type));
        }
}

} // namespace brushui

using namespace brushui;

// ---------------------------------------------------------------------------
// Brush tips

TBrushTipControls::TBrushTipControls(TMainForm& form)
    : QObject(&form), FForm(form), FHistory(fixedBrushTips()) {
    // The controls are a QObject child of the main window, so the window owns them;
    // installBrushCommands does not keep the pointer.
    setObjectName(QStringLiteral("brushTipControls"));
    brushTipBtn = new QToolButton(form.panelUpperControls);
    brushTipBtn->setObjectName(QStringLiteral("brushTipBtn"));
    brushTipBtn->setIconSize(QSize(23, 23));
    brushTipBtn->setAutoRaise(true);
    brushTipBtn->setFocusPolicy(Qt::NoFocus);
    // The button goes just before the brush-size caption when that label is in the strip's
    // horizontal layout, and at the end otherwise. If the strip has no horizontal layout, the
    // button is not placed in any layout.
    if (auto* layout = qobject_cast<QHBoxLayout*>(form.panelUpperControls->layout())) {
        const int at = layout->indexOf(form.labelBrushSize);
        layout->insertWidget(at < 0 ? layout->count() : at, brushTipBtn);
    }
    popupMenuBrushTips = new QMenu(&form);
    popupMenuBrushTips->setObjectName(QStringLiteral("popupMenuBrushTips"));
    // A single exclusive group holds the fixed tips and the history entries, so picking any entry
    // unchecks the previous one.
    tipGroup = new QActionGroup(popupMenuBrushTips);
    tipGroup->setObjectName(QStringLiteral("brushTipGroup%1").arg(kBrushTipRadioGroup));
    tipGroup->setExclusive(true);
    // Each fixed entry stores its encoded tip as data. That non-zero code is what
    // brushTipItemClick decodes and what tipItems filters on.
    auto addTip = [this](const char* name, TBrushType shape, int32_t size) {
        QAction* item =
            popupMenuBrushTips->addAction(QString::fromStdString(getBrushTipCaption(shape, size, size)));
        item->setObjectName(QString::fromLatin1(name));
        item->setCheckable(true);
        item->setData(QVariant::fromValue(encodeBrushTip(shape, size, size)));
        item->setIcon(tipPicture(shape, size, size, 16));
        tipGroup->addAction(item);
    };
    const struct {
        const char* name;
        int32_t size;
    } round[] = {{"miSinglePixelRound", 1},
                 {"miRoundBrush2x2", 2},
                 {"miRoundBrush3x3", 3},
                 {"miRoundBrush7x7", 7},
                 {"miRoundBrush15x15", 15}},
      square[] = {{"miSinglePixelSquare", 1},
                  {"miSquareBrush2x2", 2},
                  {"miSquareBrush4x4", 4},
                  {"miSquareBrush8x8", 8},
                  {"miSquareBrush16x16", 16}};
    // Five round tips, a separator, then five square tips, each with equal width and height.
    for (const auto& tip : round)
        addTip(tip.name, TBrushType::BtOval, tip.size);
    popupMenuBrushTips->addSeparator();
    for (const auto& tip : square)
        addTip(tip.name, TBrushType::BtRectangle, tip.size);
    // The history block stays hidden until syncHistoryItems finds at least one tip in the history.
    QAction* historySeparator = popupMenuBrushTips->addSeparator();
    historySeparator->setObjectName(QStringLiteral("brushTipHistorySeparator"));
    historySeparator->setVisible(false);
    // The first and last history entries have their own names; the others are numbered from 2, so
    // the entry with index 1 is miBrushHistory2.
    for (int32_t i = 0; i < TBrushTipHistory::cCapacity; ++i) {
        const QString name = i == 0 ? QStringLiteral("miBrushHistoryFirst")
                             : i == TBrushTipHistory::cCapacity - 1
                                 ? QStringLiteral("miBrushHistoryLast")
                                 : QStringLiteral("miBrushHistory%1").arg(i + 1);
        QAction* item = popupMenuBrushTips->addAction(QString());
        item->setObjectName(name);
        item->setCheckable(true);
        item->setVisible(false);
        // A data value of 0 marks an empty history entry, which tipItems and brushTipItemClick
        // both ignore.
        item->setData(QVariant::fromValue(uint32_t(0)));
        tipGroup->addAction(item);
        historyItems.push_back(item);
    }
    // Clicking the button remakes the brush from the tip shown on it. Picking an entry remakes it
    // from that entry's code.
    connect(tipGroup, &QActionGroup::triggered, this, &TBrushTipControls::brushTipItemClick);
    connect(brushTipBtn, &QToolButton::clicked, this, &TBrushTipControls::brushTipBtnClick);
    // The filter watches presses and releases on the button to open the popup after a delay and to
    // record tips in the history.
    brushTipBtn->installEventFilter(this);
    // Starts showing the single-pixel round tip, and checks its entry, which is the first in the
    // group.
    showTipOnButton(TBrushType::BtOval, 1, 1);
    if (QAction* first = tipItems().front()) first->setChecked(true);
}

// Draws a black tip shape in a transparent square of the given side. brushTipPictureArea scales
// the tip's width and height into that square.
QIcon TBrushTipControls::tipPicture(TBrushType shape, int32_t width, int32_t height, int32_t size) {
    QPixmap picture(size, size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    const TRectangle area = brushTipPictureArea(size, width, height);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    // An oval whose drawn area is 2 pixels or less in either direction is filled as a rectangle.
    // For example, the 1-pixel and 2-pixel round tips show as small squares.
    if (shape == TBrushType::BtOval && area.width > 2 && area.height > 2)
        painter.drawEllipse(QRect(area.left, area.top, area.width, area.height));
    else
        painter.fillRect(QRect(area.left, area.top, area.width, area.height), Qt::black);
    return QIcon(picture);
}

// Returns the entries that carry a tip: the fixed tips and the history entries currently in use.
std::vector<QAction*> TBrushTipControls::tipItems() const {
    std::vector<QAction*> items;
    for (QAction* item : tipGroup->actions())
        if (item->data().toUInt() != 0) items.push_back(item);
    return items;
}

// Remembers shape and size, because the button click and the size box reuse them to remake the
// brush.
void TBrushTipControls::showTipOnButton(TBrushType shape, int32_t width, int32_t height) {
    FShape = shape;
    FWidth = width;
    FHeight = height;
    brushTipBtn->setIcon(tipPicture(shape, width, height, 23));
    brushTipBtn->setToolTip(QString::fromStdString(getBrushTipCaption(shape, width, height)));
    // A tip too large for a code keeps its sizes here, never a cut code.
    brushTipBtn->setProperty("Tag", QVariant::fromValue(isBrushTipCodable(width, height)
                                                            ? encodeBrushTip(shape, width, height)
                                                            : uint32_t(0)));
}

// History entries follow the history's tips in order. Entries beyond the number of tips are
// cleared to code 0 and hidden.
void TBrushTipControls::syncHistoryItems() {
    const std::vector<uint32_t>& tips = FHistory.getTips();
    for (size_t i = 0; i < historyItems.size(); ++i) {
        QAction* item = historyItems[i];
        if (i < tips.size()) {
            TBrushType shape{};
            int32_t width = 0, height = 0;
            decodeBrushTip(tips[i], shape, width, height);
            item->setData(QVariant::fromValue(tips[i]));
            item->setText(QString::fromStdString(getBrushTipCaption(shape, width, height)));
            item->setIcon(tipPicture(shape, width, height, 16));
            item->setVisible(true);
        } else {
            item->setData(QVariant::fromValue(uint32_t(0)));
            item->setVisible(false);
        }
    }
    if (auto* separator = popupMenuBrushTips->findChild<QAction*>(QStringLiteral("brushTipHistorySeparator")))
        separator->setVisible(!tips.empty());
    // The item of the tip just used is checked; none for a tip without a code.
    const uint32_t checked = FHistory.getChecked();
    bool any = false;
    // When several entries carry the checked code, such as a fixed tip that is also in the
    // history, the exclusive group leaves the last one checked.
    for (QAction* item : tipGroup->actions())
        if (checked != 0 && item->data().toUInt() == checked) {
            item->setChecked(true);
            any = true;
        }
    // With no matching code, the group is switched to optional exclusion for a moment so the
    // checked entry can be cleared. No entry then shows as current, and the group becomes
    // exclusive again.
    if (!any)
        if (QAction* current = tipGroup->checkedAction()) {
            tipGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
            current->setChecked(false);
            tipGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
        }
}

// Only round and square tips enter the history; other shapes return before anything changes.
void TBrushTipControls::addTipToHistory(TBrushType shape, int32_t width, int32_t height) {
    if (shape != TBrushType::BtOval && shape != TBrushType::BtRectangle) return;
    FHistory.add(shape, width, height);
    syncHistoryItems();
    showTipOnButton(shape, width, height);
    // The size box shows only equal-sided tips. Its signals are blocked, so setting it does not
    // remake the brush through brushSizeChanged.
    if (width == height) {
        const QSignalBlocker blocker(FForm.spinEditBrushSize);
        FForm.spinEditBrushSize->setValue(width);
    }
}

// Runs after the brush was remade from a tip. The handle returns to the centre, the handle check
// marks follow, and the redefinition is announced.
void TBrushTipControls::announceRedefinition() {
    TBitmapBrush* brush = getCurrentBrush();
    if (brush == nullptr) return;
    brush->handle.handleType = TBrushHandleType::bhtCenter;
    buCheckHandleItem(FForm);
    buRedefined(*brush);
    // Switches back to the last brush drawing tool, then shows the tool that is now active in the
    // toolbox.
    if (TToolManager* manager = getToolManager()) manager->gotoLastBrushDrawTool(true);
    if (TToolbox* toolbox = FForm.getToolbox())
        if (const TToolManager* manager = getToolManager())
            if (const TCanvasTool* active = manager->getActiveTool(true))
                toolbox->updateSelectedToolIndication(active->getId());
}

// Remakes the current brush as the tip shown on the button. If makeTip fails, nothing is
// announced.
void TBrushTipControls::brushTipBtnClick() {
    TBitmapBrush* brush = getCurrentBrush();
    if (brush == nullptr) return;
    if (!TBrushCommands::makeTip(*brush, FShape, FWidth, FHeight)) return;
    announceRedefinition();
}

void TBrushTipControls::brushTipItemClick(QAction* item) {
    TBitmapBrush* brush = getCurrentBrush();
    const uint32_t tag = item ? item->data().toUInt() : 0;
    // Code 0 belongs to an empty history entry, so it is ignored, as is a missing brush.
    if (brush == nullptr || tag == 0) return;
    TBrushType shape{};
    int32_t width = 0, height = 0;
    decodeBrushTip(tag, shape, width, height);
    if (!TBrushCommands::makeTip(*brush, shape, width, height)) return;
    // The entry is checked only after makeTip succeeds, and then the new brush is announced.
    item->setChecked(true);
    announceRedefinition();
}

// Size 0, the lower end of the box's range, does nothing. Any other value makes a square-sized tip
// of the current shape, for example 5 on a round tip gives a 5 by 5 round tip.
void TBrushTipControls::brushSizeChanged(int32_t value) {
    TBitmapBrush* brush = getCurrentBrush();
    if (brush == nullptr || value <= 0) return;
    // On failure the box goes back to the last width without firing its signal, so it again
    // matches the brush.
    if (!TBrushCommands::makeTip(*brush, FShape, value, value)) {
        const QSignalBlocker blocker(FForm.spinEditBrushSize);
        FForm.spinEditBrushSize->setValue(FWidth);
        return;
    }
    // Unlike a tip pick, a size change keeps the handle type and the active tool, and announces
    // only a modification.
    showTipOnButton(FShape, value, value);
    buCheckHandleItem(FForm);
    buModified(*brush);
}

// The mouse cast is read only after the event type is checked, so other events never touch it.
bool TBrushTipControls::eventFilter(QObject* watched, QEvent* event) {
    if (watched == brushTipBtn) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A left press arms the delayed opening of the tip popup, so holding the button opens the
        // menu.
        if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
            FForm.getDelayedSubMenuHandler().enableSubMenuDelayedOpen(brushTipBtn, popupMenuBrushTips);
        } else if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
            // A release that did not open the popup disarms it and records the tip shown in the
            // history. This happens before the button handles the release and runs
            // brushTipBtnClick. A tip too large for a code is not recorded.
            if (!FForm.getDelayedSubMenuHandler().isMenuOpeningInProgress()) {
                FForm.getDelayedSubMenuHandler().disableSubMenuDelayedOpen();
                if (isBrushTipCodable(FWidth, FHeight)) {
                    FHistory.add(FShape, FWidth, FHeight);
                    syncHistoryItems();
                }
            }
        }
    }
    // Returning false lets the button process every event, including its own click.
    return false;
}

// ---------------------------------------------------------------------------
// Brush menu

void addBrushMenuItems(TMenu& menu) {
    // Arranges the Brush menu model before menus are built. Without a miBrush entry nothing is
    // done.
    TMenuItem& root = menu.getItems();
    TMenuItem* brush = root.find("miBrush");
    if (brush == nullptr) return;
    // The handle items gather in their sub-menu.
    if (root.find("miBrushHandle") == nullptr) {
        // The handle sub-menu is created once, after miResizeBrush. Handle entries that sit
        // directly under miBrush move into it, and missing ones are created there under their own
        // names.
        brush->addAfter(root, "miResizeBrush", {"miBrushHandle"});
        TMenuItem& handle = *root.find("miBrushHandle");
        for (const char* name : {"miBrushHandleTopLeft", "miBrushHandleTopRight", "miBrushHandleCenter",
                                 "miBrushHandleBottomLeft", "miBrushHandleBottomRight",
                                 "miBrushHandleCustomPosition", "miSetBrushHandlePosition"}) {
            // An entry found under another parent is left where it is.
            if (TMenuItem* item = root.find(name); item != nullptr && item->getParent() == brush)
                handle.add(brush->extract(item));
            else if (item == nullptr)
                handle.add(name, name);
        }
    }
    // Adds the further brush entries after their anchor entries. Both the bend and the halve
    // entries are anchored on miMirrorBrushVertical.
    brush->addAfter(root, "miBrushHandle", {"miBrushFreeTransform", "miSkewBrush"});
    brush->addAfter(root, "miRotateBrush90CW", {"miRotateBrush180", "miRotateBrushFree"});
    brush->addAfter(root, "miMirrorBrushVertical", {"miBendBrushHorizontal", "miBendBrushVertical"});
    brush->addAfter(root, "miMirrorBrushVertical", {"miHalveBrushSizeX", "miHalveBrushSizeY"});
    brush->addAfter(root, "miAddBrushOutlineAndWipe",
                    {"miAddBrushInlineStroke", "miAddBrushInlineStrokeAndWipe", "miShadeBrushUp",
                     "miShadeBrushDown", "miShrinkBrush"});
    brush->addAfter(root, "miMakeBrushSingleColored", {"miMinimizeBrush"});
    brush->addAfter(root, "miAnimBrushLastFrame",
                    {"miGrabAllFramesAsBrush", "miLoadAnimBrush", "miSaveAnimBrush",
                     "miChangeBrushTransparentColor", "miCurrentBackgroundColorAsBrushTransparentColor",
                     "miRemoveBrushAlpha", "miLoadBrush", "miSaveBrush"});
}

void installBrushCommands(TMainForm& form) {
    // The size box reaches the tips through the main window's applyBrushSize.
    new TBrushTipControls(form);
    // The box allows 0, which brushSizeChanged ignores, and sizes up to 50.
    form.spinEditBrushSize->setRange(0, 50);

    using A = TBrushCommands::TAxis;
    // Wraps an edit of the current brush. The modification is announced only when the edit reports
    // a change, and without a brush the command does nothing.
    auto onBrush = [](auto change) {
        return [change] {
            if (TBitmapBrush* brush = getCurrentBrush())
                if (change(*brush)) buModified(*brush);
        };
    };
    form.setCommand("miRotateBrush90CCW",
                    onBrush([](TBitmapBrush& b) { return TBrushCommands::rotate(b, TRotationMode::rm90); }));
    form.setCommand("miRotateBrush90CW",
                    onBrush([](TBitmapBrush& b) { return TBrushCommands::rotate(b, TRotationMode::rm270); }));
    form.setCommand("miRotateBrush180",
                    onBrush([](TBitmapBrush& b) { return TBrushCommands::rotate(b, TRotationMode::rm180); }));
    form.setCommand("miMirrorBrushHorizontal", onBrush([](TBitmapBrush& b) {
                        b.mirror(1);
                        return true;
                    }));
    form.setCommand("miMirrorBrushVertical", onBrush([](TBitmapBrush& b) {
                        b.mirror(0);
                        return true;
                    }));
    form.setCommand("miHalveBrushSizeX",
                    onBrush([](TBitmapBrush& b) { return TBrushCommands::halveSize(b, A::axX); }));
    form.setCommand("miHalveBrushSizeY",
                    onBrush([](TBitmapBrush& b) { return TBrushCommands::halveSize(b, A::axY); }));
    form.setCommand("miHalveBrushSizeXAndY",
                    onBrush([](TBitmapBrush& b) { return TBrushCommands::halveSize(b, A::axXY); }));
    form.setCommand("miDoubleBrushSizeX",
                    onBrush([](TBitmapBrush& b) { return TBrushCommands::doubleSize(b, A::axX); }));
    form.setCommand("miDoubleBrushSizeY",
                    onBrush([](TBitmapBrush& b) { return TBrushCommands::doubleSize(b, A::axY); }));
    form.setCommand("miDoubleBrushSizeXAndY",
                    onBrush([](TBitmapBrush& b) { return TBrushCommands::doubleSize(b, A::axXY); }));
    // The outline variant with wipe and the plain one share this body. The paint mode falls back
    // to plain painting when no drawing framework exists.
    for (bool wipe : {false, true})
        form.setCommand(wipe ? "miAddBrushOutlineAndWipe" : "miAddBrushOutline", [wipe] {
            TBitmapBrush* brush = getCurrentBrush();
            if (brush == nullptr) return;
            const TDrawingFramework* framework = getDrawingFramework();
            // Stays -1 unless the command picks a new foreground colour; buSetForeground ignores
            // -1.
            int32_t next = -1;
            if (!TBrushCommands::addOutline(*brush, buForeground(), wipe,
                                            framework ? framework->getPaintMode() : TPaintMode::PMPaint,
                                            getCurrentProject(), next))
                return;
            buSetForeground(next);
            buModified(*brush);
        });
    for (bool wipe : {false, true})
        form.setCommand(wipe ? "miAddBrushInlineStrokeAndWipe" : "miAddBrushInlineStroke", [wipe] {
            TBitmapBrush* brush = getCurrentBrush();
            if (brush == nullptr) return;
            // Only the wiping variant shows the wait cursor, and the cursor is restored before the
            // modification is announced.
            if (wipe) QApplication::setOverrideCursor(Qt::WaitCursor);
            brush->inlineEdges(buForeground(), wipe);
            if (wipe) QApplication::restoreOverrideCursor();
            buModified(*brush);
        });
    // Shading needs both a brush and a project. After the modification is announced, the
    // foreground moves to the colour the shade command chose, if it chose one.
    for (bool up : {true, false})
        form.setCommand(up ? "miShadeBrushUp" : "miShadeBrushDown", [up] {
            TBitmapBrush* brush = getCurrentBrush();
            TProject* project = getCurrentProject();
            if (brush == nullptr || project == nullptr) return;
            int32_t next = -1;
            if (!TBrushCommands::shade(*project, *brush, up, next)) return;
            buModified(*brush);
            buSetForeground(next);
        });
    form.setCommand("miShrinkBrush", onBrush([](TBitmapBrush& b) { return TBrushCommands::shrink(b); }));
    form.setCommand("miMakeBrushSingleColored", onBrush([](TBitmapBrush& b) {
                        TBrushCommands::makeSingleColored(b, buForeground());
                        return true;
                    }));
    form.setCommand("miMinimizeBrush", onBrush([](TBitmapBrush& b) {
                        b.trim();
                        return true;
                    }));
    // Like onBrush, but a frame change of an animated brush is announced as an active-frame change
    // rather than a modification.
    auto onFrames = [](auto change) {
        return [change] {
            if (TBitmapBrush* brush = getCurrentBrush())
                if (change(*brush)) {
                    processAppEventNow(std::make_unique<TBrushActiveFrameChangedEvent>(brush));
                    buCursorRefresh();
                }
        };
    };
    form.setCommand("miAnimBrushNextFrame",
                    onFrames([](TBitmapBrush& b) { return TBrushCommands::stepFrame(b, true); }));
    form.setCommand("miAnimBrushPreviousFrame",
                    onFrames([](TBitmapBrush& b) { return TBrushCommands::stepFrame(b, false); }));
    form.setCommand("miAnimBrushFirstFrame",
                    onFrames([](TBitmapBrush& b) { return TBrushCommands::gotoFrame(b, false); }));
    form.setCommand("miAnimBrushLastFrame",
                    onFrames([](TBitmapBrush& b) { return TBrushCommands::gotoFrame(b, true); }));

    // Handles.
    const TBrushHandleType handles[] = {TBrushHandleType::bhtTopLeft,     TBrushHandleType::bhtTopRight,
                                        TBrushHandleType::bhtCenter,      TBrushHandleType::bhtBottomLeft,
                                        TBrushHandleType::bhtBottomRight, TBrushHandleType::bhtCustom};
    // Each handle command only changes the handle type, then refreshes the check marks and the
    // cursor. The captured form outlives these commands, because it stores them.
    for (TBrushHandleType type : handles)
        form.setCommand(buHandleItem(type), [&form, type] {
            if (TBitmapBrush* brush = getCurrentBrush()) {
                brush->handle.handleType = type;
                buCheckHandleItem(form);
                buCursorRefresh();
            }
        });
    // Check marks are refreshed each time the handle sub-menu opens, so they follow handle changes
    // made anywhere else.
    if (form.mainMenuBar != nullptr)
        if (auto* handleMenu = form.mainMenuBar->findChild<QMenu*>(QStringLiteral("miBrushHandle")))
            QObject::connect(handleMenu, &QMenu::aboutToShow, &form, [&form] { buCheckHandleItem(form); });
    buCheckHandleItem(form);

    // The tools that do the work on the canvas.
    const struct {
        const char* name;
        TToolIdentifier tool;
        bool cancelTooling;
    } toolItems[] = {
        {"miResizeBrush", TToolIdentifier::tlResizeBrush, true},
        {"miBrushFreeTransform", TToolIdentifier::tlFourPointBrushTransformation, true},
        {"miSkewBrush", TToolIdentifier::tlSkewBrush, true},
        {"miRotateBrushFree", TToolIdentifier::tlRotateBrush, true},
        {"miBendBrushHorizontal", TToolIdentifier::tlBendBrushHorizontal, false},
        {"miBendBrushVertical", TToolIdentifier::tlBendBrushVertical, false},
    };
    // Commands are installed only for tools that are built. The others keep no command, so their
    // menu entries stay disabled.
    for (const auto& entry : toolItems) {
        const TToolManager* manager = getToolManager();
        if (manager == nullptr || manager->findTool(entry.tool) == nullptr) continue;
        const TToolIdentifier tool = entry.tool;
        const bool cancel = entry.cancelTooling;
        form.setCommand(entry.name, [&form, tool, cancel] { buActivateTool(form, tool, cancel); });
    }

    // Grabbing.
    form.setCommand("miGrabFrameAsBrush", [] {
        TBitmapBrush* brush = getCurrentBrush();
        TProject* project = getCurrentProject();
        if (brush == nullptr || project == nullptr) return;
        TPixelSelection& selection = project->getPixelSelection();
        // Alpha is grabbed only when the project has alpha and the layer stack edits colour and
        // alpha together.
        const bool includeAlpha = project->isAlphaEnabled() && project->getLayerStack().getPlaneEditMode() ==
                                                                   TPlaneEditMode::pemColorAndAlpha;
        // Grabs the whole project area of the active frame, limited to the selection mask when a
        // selection is active. Success redefines the brush, and failure shows an error message.
        if (TBrushUtils::getFromRectangleArea(
                *brush, *project, project->getSizeAsRectangle(), project->getActiveFrameIndex(), 1,
                includeAlpha, selection.getActive() ? selection.getMap() : nullptr,
                TBrushPickupTransparencyMode::bptLayer, TFrameLayerSelection::flsCurrent))
            buRedefined(*brush);
        else
            showMessagePopup(getText("STRING_CONST.0016"), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
    });
    form.setCommand("miGrabAllFramesAsBrush", [] {
        TBitmapBrush* brush = getCurrentBrush();
        TProject* project = getCurrentProject();
        if (brush == nullptr || project == nullptr) return;
        // The grab announces the new brush or tells why it failed.
        if (TBrushUtils::grabSelectedFramesAsBrush(*brush, *project)) buCursorRefresh();
    });

    // Transparency.
    form.setCommand("miChangeBrushTransparentColor", [&form] {
        TBitmapBrush* brush = getCurrentBrush();
        // A transparent colour applies only to brushes without alpha. The dialog starts on the
        // brush's current index and its indexed-colour frame.
        if (brush == nullptr || brush->isAlphaEnabled()) return;
        TDlgTransparentColor dialog(&form);
        dialog.colorIndex = brush->getTransparentColor();
        dialog.frame = brush->getCurrentFrame(TFrameContainerType::fctIndexedColor);
        // Cancelling the dialog leaves the brush unchanged.
        if (dialog.showModal() != mrOk) return;
        brush->setTransColor(dialog.colorIndex);
        buModified(*brush);
    });
    form.setCommand("miCurrentBackgroundColorAsBrushTransparentColor", [] {
        TBitmapBrush* brush = getCurrentBrush();
        const TSharedGlobalUIValues* values = getSharedGlobalUIValues();
        // Uses the shared background drawing colour, cut to a byte, as the transparent index. This
        // also needs a brush without alpha.
        if (brush == nullptr || values == nullptr || brush->isAlphaEnabled()) return;
        brush->setTransColor(uint8_t(values->getBackgroundColor()));
        buModified(*brush);
    });
    form.setCommand("miRemoveBrushAlpha", [] {
        TBitmapBrush* brush = getCurrentBrush();
        // Only a brush that has alpha can have it removed.
        if (brush == nullptr || !brush->isAlphaEnabled()) return;
        brush->disableAlpha();
        buModified(*brush);
    });
    form.setCommand("miAnimBrushSettings", [&form] {
        TBitmapBrush* brush = getCurrentBrush();
        if (brush == nullptr) return;
        TDlgAnimBrushSettings dialog(*brush, getCurrentProject(), &form);
        // The cursor is refreshed only when the dialog is confirmed.
        if (dialog.showModal() == mrOk) buCursorRefresh();
    });
    // The brush as it was last defined (picked up, loaded, taken from the
    // container), before it was scaled or edited. The brush file commands
    // are installed with the other file commands.
    form.setCommand("miRestoreBrush", [] {
        TBitmapBrush* brush = getCurrentBrush();
        // The modification is announced only when restore reports that it brought the brush back.
        if (brush != nullptr && TBrushCommands::restore(*brush)) buModified(*brush);
    });
}

} // namespace qv
