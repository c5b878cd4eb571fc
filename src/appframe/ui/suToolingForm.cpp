/*
 * Builds a frameless tool window with its own title bar (pin, caption, options and close) and a
 * client area, and paints the frame in the title colour. The window moves and sizes itself by the
 * mouse through TBaseForm's enterSizeMove, performMoving, performSizing and exitSizeMove, so
 * snapping applies. All tool windows share a process-wide list: activating one deactivates any
 * other, and raising keeps the pinned ones on top. One application-wide event filter, created with
 * the first tool window and removed with the last, turns the window edges into sizing grips. A
 * window can be embedded in the main form or float, and its pinned flag is stored per class name
 * in the dialogs settings.
 */
#include "appframe/ui/suToolingForm.h"

#include "appframe/ui/apUiUtils.h"
#include "appframe/ui/rsVisualResources.h"
#include "platform/apSettingsStore.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace qv {

namespace {

std::vector<TToolingForm*>& toolWindowList() {
    // A function-local static, so the list exists before the first constructor runs. It keeps
    // creation order, and each destructor removes its own entry.
    static std::vector<TToolingForm*> list;
    return list;
}

// A raw pointer that the window's destructor clears, so it never outlives its window.
TToolingForm* gLastActivePinnedToolWindow = nullptr;

TPoint toPoint(QPoint point) {
    return TPoint{point.x(), point.y()};
}

TToolingForm* toolWindowOf(QObject* object) {
    // Walks up from the event target and stops at the first top-level window. A widget in a
    // separate window, such as a popup menu, gives null even when that window's parent is a tool
    // window.
    for (QObject* o = object; o; o = o->parent()) {
        if (auto* form = qobject_cast<TToolingForm*>(o)) return form;
        if (auto* widget = qobject_cast<QWidget*>(o); widget && widget->isWindow()) return nullptr;
    }
    return nullptr;
}

Qt::CursorShape cursorOfBorderHit(TBorderHit hit) {
    switch (hit) {
    case TBorderHit::bhLeft:
    case TBorderHit::bhRight:
        return Qt::SizeHorCursor;
    case TBorderHit::bhTop:
    case TBorderHit::bhBottom:
        return Qt::SizeVerCursor;
    case TBorderHit::bhTopLeft:
    case TBorderHit::bhBottomRight:
        return Qt::SizeFDiagCursor;
    case TBorderHit::bhTopRight:
    case TBorderHit::bhBottomLeft:
        return Qt::SizeBDiagCursor;
    case TBorderHit::bhNone:
        break;
    }
    return Qt::ArrowCursor;
}

// Panels, frames, group boxes and plain labels take no clicks of their own,
// so the sizing band of the window's edges runs over them. Every other child
// (buttons, scroll bars, lists, edits, custom views) keeps its presses there.
bool isPassiveContainer(const QObject* object, const TToolingForm* form) {
    // The form itself is always passive. An object that is not a widget is not passive.
    if (object == form) return true;
    const auto* widget = qobject_cast<const QWidget*>(object);
    if (!widget) return false;
    // A scroll area's viewport is where a list or view takes its clicks.
    if (const auto* area = qobject_cast<const QAbstractScrollArea*>(widget->parentWidget());
        area && area->viewport() == widget)
        return false;
    // The exact class is compared through metaObject rather than qobject_cast, so a custom view
    // derived from QWidget or QFrame keeps its presses.
    const QMetaObject* meta = widget->metaObject();
    if (meta == &QWidget::staticMetaObject || meta == &QFrame::staticMetaObject ||
        meta == &QStackedWidget::staticMetaObject || meta == &QSplitter::staticMetaObject)
        return true;
    // A label is passive only when it is a plain QLabel with no text interaction and no link
    // opening.
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return meta == &QLabel::staticMetaObject && label->textInteractionFlags() == Qt::NoTextInteraction &&
               !label->openExternalLinks();
    if (const auto* group = qobject_cast<const QGroupBox*>(widget))
        return meta == &QGroupBox::staticMetaObject && !group->isCheckable();
    return false;
}

// Sees the mouse over every widget of the program, as a window's own hit test
// would: the edges of a sizeable tool window are sizing grips over the window
// itself and its passive containers, and a press into an embedded, inactive
// tool window activates it.
class TToolWindowMouseFilter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        // The filter sits on qApp and sees every object's events. Anything other than a mouse
        // move, press or release passes through untouched.
        if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress &&
            type != QEvent::MouseButtonRelease)
            return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        TToolingForm* form = toolWindowOf(watched);
        // While a border drag runs, every mouse event in the application goes to the sizing form,
        // whichever widget it hits, until the release. FSizing is a QPointer, so a form deleted
        // mid-drag reads as null.
        if (FSizing) {
            if (type == QEvent::MouseMove) FSizing->continueBorderSizing(mouse->globalPosition().toPoint());
            if (type == QEvent::MouseButtonRelease) {
                FSizing->endBorderSizing();
                FSizing = nullptr;
            }
            return true;
        }
        if (!form) {
            setBorderCursor(TBorderHit::bhNone);
            return false;
        }
        // The press is not swallowed here: it activates and raises the window and then goes on to
        // its target.
        if (type == QEvent::MouseButtonPress && form->isEmbedded() && !form->isActive()) {
            form->FormActivate();
            form->raise();
        }
        // An interactive child inside the grip band keeps its presses, as a
        // child window keeps its own hit test.
        const TBorderHit hit = isPassiveContainer(watched, form)
                                   ? form->borderHitAt(mouse->globalPosition().toPoint())
                                   : TBorderHit::bhNone;
        // The grip cursor follows the mouse only while no button is held.
        if (type == QEvent::MouseMove && mouse->buttons() == Qt::NoButton) setBorderCursor(hit);
        // A left press on a grip starts border sizing and is swallowed, so the child under it
        // never sees it.
        if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton &&
            hit != TBorderHit::bhNone) {
            FSizing = form;
            form->beginBorderSizing(hit, mouse->globalPosition().toPoint());
            return true;
        }
        return false;
    }

    void forget(TToolingForm* form) {
        // Called from each tool window's destructor, so no drag keeps running on a deleted form.
        if (FSizing == form) FSizing = nullptr;
    }

    void setBorderCursor(TBorderHit hit) {
        // At most one override cursor of this filter is on Qt's stack at a time: the old one is
        // restored before a new one is pushed. Example: moving from the left edge into the
        // top-left corner restores the horizontal cursor once and pushes the diagonal one.
        if (hit == FCursorHit) return;
        if (FCursorHit != TBorderHit::bhNone) QApplication::restoreOverrideCursor();
        FCursorHit = hit;
        if (hit != TBorderHit::bhNone) QApplication::setOverrideCursor(cursorOfBorderHit(hit));
    }

private:
    QPointer<TToolingForm> FSizing;
    TBorderHit FCursorHit = TBorderHit::bhNone;
};

std::unique_ptr<TToolWindowMouseFilter> gMouseFilter;

} // namespace

TToolingForm::TTitleColors& TToolingForm::titleColors() {
    static TTitleColors colors;
    return colors;
}

const std::vector<TToolingForm*>& TToolingForm::toolWindows() {
    return toolWindowList();
}

TToolingForm* TToolingForm::lastActivePinnedToolWindow() {
    return gLastActivePinnedToolWindow;
}

TToolingForm::TToolingForm(QWidget* owner, TFormBorderStyle designedBorderStyle)
    : TBaseForm(owner, Qt::Tool), FOwner(owner) {
    // The designed border style is kept only to decide whether the edges can be dragged; the
    // native frame is always removed, because the form draws its own.
    if (designedBorderStyle != TFormBorderStyle::bsNone) initialBorderStyle = designedBorderStyle;
    setBorderStyle(TFormBorderStyle::bsNone);
    TSizeConstraints constraints;
    constraints.minHeight = 30;
    setSizeConstraints(constraints);

    auto* layout = new QVBoxLayout(this);
    const int frame = scaleForDpi(this, TToolingGeometry::cFrameWidth);
    // The margins equal the frame width. Children cover everything inside them, so the frame
    // paintEvent fills in shows only in this band.
    layout->setContentsMargins(frame, frame, frame, frame);
    layout->setSpacing(0);
    // The window's size is set by code and by its borders, not by its contents.
    layout->setSizeConstraint(QLayout::SetNoConstraint);

    panelTitleBar = new QFrame(this);
    panelTitleBar->setObjectName("panelTitleBar");
    panelTitleBar->setFrameShape(QFrame::NoFrame);
    panelTitleBar->setAutoFillBackground(true);

    auto* titleLayout = new QHBoxLayout(panelTitleBar);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->setSpacing(0);

    panelPinIcon = new QWidget(panelTitleBar);
    panelPinIcon->setObjectName("panelPinIcon");
    panelPinIcon->setFixedWidth(scaleForDpi(this, 20));
    // The pin button is placed by geometry with no layout. Its panel stays hidden until allowPin
    // or setAllowOnTopPin shows it.
    btnPinWindow = new QToolButton(panelPinIcon);
    btnPinWindow->setObjectName("btnPinWindow");
    btnPinWindow->setCheckable(true);
    btnPinWindow->setAutoRaise(true);
    btnPinWindow->setGeometry(scaleForDpi(this, 2), 1, scaleForDpi(this, 16), scaleForDpi(this, 16));
    btnPinWindow->setToolTip("Keep this window above the other tool windows");
    panelPinIcon->hide();

    panelTitleBarCaption = new QWidget(panelTitleBar);
    panelTitleBarCaption->setObjectName("panelTitleBarCaption");
    auto* captionLayout = new QHBoxLayout(panelTitleBarCaption);
    captionLayout->setContentsMargins(scaleForDpi(this, 4), 0, 0, 0);
    labelTitleBarCaption = new QLabel(panelTitleBarCaption);
    labelTitleBarCaption->setObjectName("labelTitleBarCaption");
    // The Ignored horizontal policy keeps a long caption from widening the window; the caption is
    // clipped instead.
    labelTitleBarCaption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    captionLayout->addWidget(labelTitleBarCaption, 1);

    panelTitlebarButtons = new QWidget(panelTitleBar);
    panelTitlebarButtons->setObjectName("panelTitlebarButtons");
    auto* buttonsLayout = new QHBoxLayout(panelTitlebarButtons);
    buttonsLayout->setContentsMargins(0, 0, 0, 0);
    buttonsLayout->setSpacing(0);
    btnWindowOptions = new QToolButton(panelTitlebarButtons);
    btnWindowOptions->setObjectName("btnWindowOptions");
    btnCloseWindow = new QToolButton(panelTitlebarButtons);
    btnCloseWindow->setObjectName("btnCloseWindow");
    // NoFocus keeps a click on a title button from taking the focus away from the content.
    for (QToolButton* button : {btnWindowOptions, btnCloseWindow}) {
        button->setAutoRaise(true);
        button->setFixedSize(scaleForDpi(this, 16), scaleForDpi(this, 16));
        button->setFocusPolicy(Qt::NoFocus);
    }
    btnPinWindow->setFocusPolicy(Qt::NoFocus);
    buttonsLayout->addWidget(btnWindowOptions);
    buttonsLayout->addSpacing(scaleForDpi(this, 6));
    buttonsLayout->addWidget(btnCloseWindow);
    buttonsLayout->addSpacing(scaleForDpi(this, 2));
    btnWindowOptions->hide();

    titleLayout->addWidget(panelPinIcon);
    titleLayout->addWidget(panelTitleBarCaption, 1);
    titleLayout->addWidget(panelTitlebarButtons);
    layout->addWidget(panelTitleBar);

    FClientArea = new QWidget(this);
    FClientArea->setObjectName("clientArea");
    FClientArea->setAutoFillBackground(true);
    layout->addWidget(FClientArea, 1);

    // Only these header pieces are filtered for dragging. The title buttons are not, so they keep
    // their clicks.
    for (QWidget* header : {static_cast<QWidget*>(panelTitleBar), panelTitleBarCaption,
                            static_cast<QWidget*>(labelTitleBarCaption)})
        header->installEventFilter(this);
    connect(btnCloseWindow, &QToolButton::clicked, this, [this] { close(); });
    connect(btnWindowOptions, &QToolButton::clicked, this, [this] { showOptionsMenu(); });
    connect(btnPinWindow, &QToolButton::clicked, this, [this] { setPinnedWindow(!FPinnedWindow); });

    // The first tool window creates the shared mouse filter; the others reuse it.
    toolWindowList().push_back(this);
    if (!gMouseFilter) {
        gMouseFilter = std::make_unique<TToolWindowMouseFilter>();
        qApp->installEventFilter(gMouseFilter.get());
    }

    // The caption starts from the current window title; later title changes arrive through event
    // as WindowTitleChange.
    labelTitleBarCaption->setText(windowTitle());
    setAllowSnapping(true);
    setSnapTarget(true);
    updateTitleBarHeight();
    updateBorder();
}

TToolingForm::~TToolingForm() {
    auto& list = toolWindowList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (gLastActivePinnedToolWindow == this) gLastActivePinnedToolWindow = nullptr;
    if (gMouseFilter) {
        gMouseFilter->forget(this);
        // The last tool window also drops any cursor override the filter had pushed before the
        // filter is removed and freed.
        if (list.empty()) {
            gMouseFilter->setBorderCursor(TBorderHit::bhNone);
            qApp->removeEventFilter(gMouseFilter.get());
            gMouseFilter.reset();
        }
    }
}

void TToolingForm::setCaption(const QString& caption) {
    labelTitleBarCaption->setText(caption);
}

void TToolingForm::setCaptionHint(const QString& hint) {
    labelTitleBarCaption->setToolTip(hint);
}

void TToolingForm::setExtraFunctions(QMenu* popupMenu) {
    // The menu is only referred to, not owned. The options button shows only while a menu is set.
    FExtraFunctions = popupMenu;
    btnWindowOptions->setVisible(popupMenu != nullptr);
}

void TToolingForm::showOptionsMenu() {
    if (FExtraFunctions)
        FExtraFunctions->popup(btnWindowOptions->mapToGlobal(QPoint(0, btnWindowOptions->height())));
}

void TToolingForm::allowPin(bool pinAllowed) {
    panelPinIcon->setVisible(pinAllowed);
}

void TToolingForm::setAllowOnTopPin(bool onTopPin) {
    panelPinIcon->setVisible(onTopPin);
}

void TToolingForm::setPinnedWindow(bool pinned) {
    // Setting the current value again does nothing. Otherwise the title bar is redrawn and the pin
    // button's check state brought in line.
    if (pinned == FPinnedWindow) return;
    FPinnedWindow = pinned;
    updateBorder();
    updatePinButton();
}

void TToolingForm::updatePinButton() {
    // Signals are blocked so that a change made by code does not reach handlers of the button's
    // check state.
    const QSignalBlocker blocker(btnPinWindow);
    btnPinWindow->setChecked(FPinnedWindow);
}

int32_t TToolingForm::getHeaderHeight() const {
    // The title bar's fixed height holds before the layout has placed it.
    return TToolingGeometry::getHeaderHeight(panelTitleBar->minimumHeight());
}

int32_t TToolingForm::getClientHeight() const {
    return TToolingGeometry::getClientHeight(height(), getHeaderHeight());
}

void TToolingForm::setClientHeight(int32_t clientHeight) {
    // The form's height is derived from the wanted client height and the header height through
    // TToolingGeometry; the width stays unchanged.
    resize(width(), TToolingGeometry::formClientHeightFor(clientHeight, getHeaderHeight()));
}

int32_t TToolingForm::getClientWidth() const {
    return TToolingGeometry::getClientWidth(width());
}

void TToolingForm::setClientWidth(int32_t clientWidth) {
    resize(TToolingGeometry::formClientWidthFor(clientWidth), height());
}

QWidget* TToolingForm::getEmbedParent() {
    return TBaseForm::mainForm();
}

int32_t TToolingForm::getPreferredHeight(int32_t) {
    return -1;
}

void TToolingForm::setEmbedding(bool embed) {
    FEmbedded = embed;
    updateEmbedding();
}

void TToolingForm::updateEmbedding() {
    const bool wasVisible = isVisible();
    // A floating window that should be embedded becomes a child widget of the embed parent. An
    // embedded window that should float goes back to its owner as a frameless tool window. Every
    // other combination changes nothing.
    if (FEmbedded && isWindow()) {
        QWidget* parent = getEmbedParent();
        // Without a window to embed into, the window stays floating and says so.
        if (!parent) {
            FEmbedded = false;
            return;
        }
        setParent(parent, Qt::Widget);
    } else if (!FEmbedded && !isWindow()) {
        setParent(FOwner, Qt::Tool | Qt::FramelessWindowHint);
    } else {
        return;
    }
    // Reparenting hides a widget, so a window that was visible is shown again.
    if (wasVisible) show();
}

void TToolingForm::updateBorder() {
    const TTitleColors& colors = titleColors();
    const QColor title = FActive ? colors.activeTitle : colors.inactiveTitle;
    QPalette titlePalette = panelTitleBar->palette();
    titlePalette.setColor(QPalette::Window, title);
    titlePalette.setColor(QPalette::WindowText, FActive ? colors.activeTitleText : colors.inactiveTitleText);
    panelTitleBar->setPalette(titlePalette);
    labelTitleBarCaption->setPalette(titlePalette);
    // The title glyphs are tinted with the caption colour, or black or white where that colour
    // does not contrast enough with the title.
    updateTitleBarIcons(legibleOn(title, FActive ? colors.activeTitleText : colors.inactiveTitleText));
    update();
}

QColor TToolingForm::legibleOn(const QColor& background, const QColor& preferred) {
    // Example: on mid grey (128,128,128) with too little contrast from the preferred colour, black
    // gives about 5.3 and white about 3.95, so black is chosen.
    if (contrastRatio(preferred, background) >= cMinTitleGlyphContrast) return preferred;
    const QColor black(Qt::black), white(Qt::white);
    return contrastRatio(black, background) >= contrastRatio(white, background) ? black : white;
}

// The ratio is symmetric in a and b and runs from 1 (equal colours) to 21 (black against white:
// 1.05 / 0.05).
double TToolingForm::contrastRatio(const QColor& a, const QColor& b) {
    // Relative luminance of sRGB colours, and the ratio of the lighter to the darker.
    auto luminance = [](const QColor& c) {
        auto channel = [](double v) {
            v /= 255.0;
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

void TToolingForm::updateTitleBarIcons(const QColor& ink) {
    // The pin, options and close glyphs take the caption's colour, so that
    // they read on the active and the inactive title alike.
    const TIconHandler* icons =
        DlgVisualResources ? DlgVisualResources->iconHandlerMulti16x16.get() : nullptr;
    const std::pair<QToolButton*, int32_t> buttons[] = {
        {btnPinWindow, cPinIcon}, {btnWindowOptions, cOptionsIcon}, {btnCloseWindow, cCloseIcon}};
    for (const auto& [button, index] : buttons) {
        // Without the visual resources every icon is null; the close button then shows "x" as text
        // and the other two buttons stay blank.
        const QIcon icon = icons ? icons->getTintedIcon(index, ink) : QIcon();
        button->setIcon(icon);
        if (!icon.isNull()) button->setIconSize(icons->getImageSize());
    }
    btnCloseWindow->setText(btnCloseWindow->icon().isNull() ? QStringLiteral("x") : QString());
}

void TToolingForm::updateTitleBarHeight() {
    // At least the designed 18 pixels, and room for the caption's whole line
    // (descenders included) in the title bar's font.
    const int height = std::max(scaleForDpi(this, 18), labelTitleBarCaption->fontMetrics().height() + 2);
    panelTitleBar->setFixedHeight(height);
}

void TToolingForm::changeEvent(QEvent* event) {
    // The title bar check keeps a font change that arrives before the constructor has built the
    // bar from touching it.
    if (event->type() == QEvent::FontChange && panelTitleBar) updateTitleBarHeight();
    TBaseForm::changeEvent(event);
}

void TToolingForm::paintEvent(QPaintEvent*) {
    // The frame around the content, in the title bar's colour.
    QPainter painter(this);
    const TTitleColors& colors = titleColors();
    // The whole rectangle is filled, and the children cover all but the frame band that the layout
    // margins leave.
    painter.fillRect(rect(), FActive ? colors.activeTitle : colors.inactiveTitle);
}

void TToolingForm::topOtherPinnedWindows() {
    // Embedded, pinned and modal windows skip this step. Any other window raises every other
    // visible pinned tool window, so they stay above it after it is activated.
    if (FEmbedded || FPinnedWindow || isModal()) return;
    for (TToolingForm* other : toolWindowList())
        if (other != this && other->FPinnedWindow && other->isVisible()) other->raise();
}

std::string TToolingForm::pinnedStateSection() const {
    // The section is the class name without its namespace, so "qv::TSomeForm" is stored as
    // "TSomeForm".
    std::string name = metaObject()->className();
    const size_t scope = name.rfind("::");
    return scope == std::string::npos ? name : name.substr(scope + 2);
}

void TToolingForm::savePinnedState() {
    auto dialogs = openDialogsRegistry();
    TToolingPinState::save(*dialogs, pinnedStateSection(), FPinnedWindow);
    dialogs->updateFile();
}

void TToolingForm::loadPinnedState() {
    auto dialogs = openDialogsRegistry();
    // The current pinned flag is the default when nothing is stored.
    setPinnedWindow(TToolingPinState::load(*dialogs, pinnedStateSection(), FPinnedWindow));
    dialogs->updateFile();
}

void TToolingForm::FormActivate() {
    // Only one tool window is active at a time. A window that is already active skips the search
    // for another active one.
    if (!FActive)
        for (TToolingForm* other : toolWindowList())
            if (other != this && other->FActive) other->FormDeactivate();
    FActive = true;
    updateBorder();
    topOtherPinnedWindows();
    // Only a pinned window is recorded, and only when it becomes active; deactivating it leaves
    // the record in place.
    if (FPinnedWindow) gLastActivePinnedToolWindow = this;
}

void TToolingForm::FormDeactivate() {
    FActive = false;
    updateBorder();
}

void TToolingForm::setToolWindowFocus() {
    if (isWindow()) activateWindow();
    setFocus();
    // FormActivate runs in every case except a floating window that is already active.
    if (FEmbedded || !isWindow())
        FormActivate();
    else if (!FActive)
        FormActivate();
    topOtherPinnedWindows();
}

bool TToolingForm::event(QEvent* event) {
    switch (event->type()) {
    // Native activation is copied into FActive, which drives the title colours.
    case QEvent::WindowActivate:
        FormActivate();
        break;
    case QEvent::WindowDeactivate:
        FormDeactivate();
        break;
    case QEvent::WindowTitleChange:
        if (labelTitleBarCaption) labelTitleBarCaption->setText(windowTitle());
        break;
    default:
        break;
    }
    return TBaseForm::event(event);
}

bool TToolingForm::eventFilter(QObject* watched, QEvent* event) {
    const bool onCaption = watched == panelTitleBarCaption || watched == labelTitleBarCaption;
    switch (event->type()) {
    // A left press on any header piece starts header tracking and is swallowed, so the caption
    // label never takes it.
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            headerMouseDown(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            return true;
        }
        break;
    case QEvent::MouseMove:
        if (onCaption || FDragging) {
            headerMouseMove(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            // Until a drag has started, the move is passed on as well as tracked.
            return FDragging;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (FHeaderSelected) {
            headerMouseUp();
            return true;
        }
        break;
    default:
        break;
    }
    return TBaseForm::eventFilter(watched, event);
}

void TToolingForm::headerMouseDown(QPoint globalPos) {
    if (isWindow()) activateWindow();
    FormActivate();
    topOtherPinnedWindows();
    FLastHeaderMouseDown = globalPos;
    FHeaderSelected = true;
    FDragging = false;
}

void TToolingForm::headerMouseMove(QPoint globalPos) {
    if (!FHeaderSelected) return;
    if (!FDragging) {
        // The first move away from the press point, even by one pixel, starts the drag.
        if (globalPos == FLastHeaderMouseDown) return;
        // The drag starts: the window follows the mouse from here on, snapping
        // to the other windows as any move of a form does.
        FDragStartArea = getPosition();
        enterSizeMove(toPoint(FLastHeaderMouseDown));
        FDragging = true;
    }
    // Each step is computed anew from the area at the drag's start, the press point and the
    // current cursor, not from the previous step.
    const TRectangle proposed =
        TFormGeometry::movedByCursor(FDragStartArea, toPoint(FLastHeaderMouseDown), toPoint(globalPos));
    const TRectangle area = performMoving(toPoint(globalPos), proposed);
    // Only the position is applied; a header drag never changes the window's size.
    move(area.left, area.top);
}

void TToolingForm::headerMouseUp() {
    if (FDragging) exitSizeMove();
    FHeaderSelected = false;
    FDragging = false;
}

TBorderHit TToolingForm::borderHitAt(QPoint globalPos) const {
    // There is no grip when the designed border style cannot be sized or when the point lies
    // outside the window.
    if (!TToolingGeometry::hasSizingBorder(initialBorderStyle)) return TBorderHit::bhNone;
    const QPoint local = mapFromGlobal(globalPos);
    if (!rect().contains(local)) return TBorderHit::bhNone;
    return TToolingGeometry::hitTestBorder(local.x(), local.y(), width(), height());
}

void TToolingForm::beginBorderSizing(TBorderHit hit, QPoint globalPos) {
    FSizingHit = hit;
    FSizingStartArea = getPosition();
    FSizingStartCursor = toPoint(globalPos);
    enterSizeMove(FSizingStartCursor);
}

void TToolingForm::continueBorderSizing(QPoint globalPos) {
    if (FSizingHit == TBorderHit::bhNone) return;
    // The sides come from the grip that was hit. The proposal grows from the start area and is
    // constrained before performSizing snaps it, and setPosition applies the position and the size
    // together.
    const TFormSides sides = TToolingGeometry::sidesOfBorderHit(FSizingHit);
    const TRectangle proposed = TFormGeometry::applySizeConstraints(
        TFormGeometry::sizedByCursor(FSizingStartArea, sides, FSizingStartCursor, toPoint(globalPos)),
        getSizeConstraints(), sides);
    setPosition(performSizing(sides, toPoint(globalPos), proposed));
}

void TToolingForm::endBorderSizing() {
    if (FSizingHit == TBorderHit::bhNone) return;
    FSizingHit = TBorderHit::bhNone;
    // The header drag state is cleared as well, so a header press left over from before cannot
    // resume a drag.
    FHeaderSelected = false;
    FDragging = false;
    exitSizeMove();
}

void TToolingForm::keyPressEvent(QKeyEvent* event) {
    // Escape in a tool window does nothing, least of all close it.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    TBaseForm::keyPressEvent(event);
}

void TToolingForm::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    TBaseForm::keyReleaseEvent(event);
}

void TToolingForm::closeEvent(QCloseEvent* event) {
    TBaseForm::closeEvent(event);
    // The pinned state is stored only when the close was accepted, so a refused close leaves the
    // stored state as it was.
    if (event->isAccepted()) savePinnedState();
}

QWidget* getActiveToolWindowOrMainForm() {
    // Answers the first active tool window in creation order, otherwise the main form, which may
    // be null.
    for (TToolingForm* form : TToolingForm::toolWindows())
        if (form->isActive()) return form;
    return TBaseForm::mainForm();
}

bool isLastActiveToolWindowUsable() {
    TToolingForm* form = TToolingForm::lastActivePinnedToolWindow();
    if (!form) return false;
    const auto& list = TToolingForm::toolWindows();
    // The last pinned window must still be registered, visible and enabled before it can take the
    // focus.
    return std::find(list.begin(), list.end(), form) != list.end() && form->isVisible() && form->isEnabled();
}

void focusLastActiveToolWindow() {
    if (isLastActiveToolWindowUsable()) TToolingForm::lastActivePinnedToolWindow()->setToolWindowFocus();
}

} // namespace qv
