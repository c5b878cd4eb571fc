/*
 * Shows the gradients of one collection as a stack of fixed-height rows in a scroll area, one
 * TFrameGradientListEntry per gradient. Clicks, double clicks, toggle clicks and drags on the rows
 * become selections, callbacks and TGradientListChange records. A single list is held in
 * gSharedGradientList, created on the first getInstance call. initialize sets the collection and
 * selection, and redrawList rebuilds the rows in collection order, reusing rows that already show
 * a gradient. A dragged row reports its moves to the list, which auto-scrolls near the viewport
 * edges at a timer-limited rate. On drop, the list turns the move into a gcMove change applied
 * through onGradientChangeCallback or applyGradientListChange.
 */
#include "colourui/ui/apFrameGradientList.h"

#include <QCursor>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "appframe/laLanguageManagement.h"
#include "appframe/ui/rsVisualResources.h"
#include "colourui/apGradientListChanges.h"
#include "colourui/apGradientPreviewRenderer.h"
#include "colourui/ui/apImage32View.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"

namespace qv {

namespace {

constexpr int32_t kGradientCyclingIcon = 8;
constexpr int32_t kGradientMultiShadeIcon = 68;

// Owns the shared list; releaseInstance destroys it.
std::unique_ptr<TFrameGradientList> gSharedGradientList;

// Builds a checkable 16x16 toggle. It uses the 16x16 icon set when resources exist and the index
// is below the set's count; otherwise it shows the fallback letter, so the button is never blank.
QToolButton* gradientListToggle(QWidget* parent, const char* name, int32_t icon, const QString& hint,
                                const QString& fallback) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setToolTip(hint);
    button->setFixedSize(16, 16);
    const TIconHandler* icons =
        DlgVisualResources ? DlgVisualResources->iconHandlerMulti16x16.get() : nullptr;
    if (icons && icon < icons->getCount())
        icons->assignIcon(button, icon);
    else
        button->setText(fallback);
    return button;
}

} // namespace

// ---- Row

TFrameGradientListEntry::TFrameGradientListEntry(TFrameGradientList* frameGradientList)
    : FFrameGradientList(frameGradientList) {
    setObjectName(QStringLiteral("FrameGradientListEntry"));
    setAutoFillBackground(true);
    resize(kDesignWidth, kDesignHeight);
    labelTitle = new QLabel(this);
    labelTitle->setObjectName(QStringLiteral("labelTitle"));
    labelTitle->move(5, 3);
    // Presses on the title fall through to the row, so they still select it and can start a drag;
    // Bevel1 is treated the same way.
    labelTitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    gradientImage = new TImage32View(this);
    gradientImage->setObjectName(QStringLiteral("gradientImage"));
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setAttribute(Qt::WA_TransparentForMouseEvents);
    btnGradientColorCyclingEnabled =
        gradientListToggle(this, "btnGradientColorCyclingEnabled", kGradientCyclingIcon,
                           tr("Turns colour cycling on for the gradient"), QStringLiteral("C"));
    btnGradientEnabledForMultiShade =
        gradientListToggle(this, "btnGradientEnabledForMultiShade", kGradientMultiShadeIcon,
                           tr("Uses the gradient for the multi-shade paint mode"), QStringLiteral("M"));
    connect(btnGradientColorCyclingEnabled, &QToolButton::clicked, this, [this] { cyclingClicked(); });
    connect(btnGradientEnabledForMultiShade, &QToolButton::clicked, this, [this] { multiShadeClicked(); });
    // Starts with both toggles disabled until a colour-plane gradient is set.
    setGradient(nullptr);
}

void TFrameGradientListEntry::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    const int w = width();
    // For a width of 352, the strip spans x 4..347 under the title, the toggles sit at x 312 and
    // 332, the title is 302 wide so it stops before them, and the bevel lies at y 54.
    gradientImage->setGeometry(4, 20, std::max(0, w - 8), 29);
    Bevel1->setGeometry(0, height() - 2, w, 2);
    btnGradientColorCyclingEnabled->move(w - 40, 2);
    btnGradientEnabledForMultiShade->move(w - 20, 2);
    labelTitle->resize(std::max(0, w - 50), 16);
}

void TFrameGradientListEntry::setGradient(TGradient* gradient) {
    FGradient = gradient;
    const bool colourPlane = gradient && gradient->getPlaneType() == TFrameContainerType::fctIndexedColor;
    btnGradientColorCyclingEnabled->setEnabled(colourPlane);
    btnGradientEnabledForMultiShade->setEnabled(colourPlane);
}

void TFrameGradientListEntry::updateVisualization() {
    // Rows that were freed and no longer hold a gradient are skipped.
    if (!FGradient) return;
    labelTitle->setText(QString::fromStdString(FGradient->title));
    gradientImage->syncControlSize();
    TGradientPreviewRenderer::printFlatPreview(gradientImage->image(), *FGradient,
                                               TPatternOrientation::pdHorizontal);
    gradientImage->update();
    QPalette colours = palette();
    const QPalette& style = QWidget::palette();
    // The selected row takes the style's highlight colours and the others its button colours; the
    // title gets the same palette so its text contrasts with the background.
    colours.setColor(QPalette::Window,
                     FSelected ? style.color(QPalette::Highlight) : style.color(QPalette::Button));
    colours.setColor(QPalette::WindowText,
                     FSelected ? style.color(QPalette::HighlightedText) : style.color(QPalette::ButtonText));
    setPalette(colours);
    labelTitle->setPalette(colours);
    btnGradientColorCyclingEnabled->setChecked(FGradient->cycleEnabled);
    btnGradientEnabledForMultiShade->setChecked(FGradient->multiShadeEnabled);
}

void TFrameGradientListEntry::mousePressEvent(QMouseEvent* event) {
    // The start position is cleared first so a non-left press cannot leave an old one. Any button
    // selects the row, but only the left button arms a drag.
    FMouseStartDragY = -1;
    if (onGradientSelectCallback) onGradientSelectCallback(FGradient);
    if (event->button() == Qt::LeftButton) FMouseStartDragY = event->position().toPoint().y();
}

void TFrameGradientListEntry::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click: select first, then open.
    FMouseStartDragY = -1;
    if (onGradientSelectCallback) onGradientSelectCallback(FGradient);
    // Only a left double click opens the gradient.
    if (event->button() == Qt::LeftButton && onGradientDoubleClickCallback)
        onGradientDoubleClickCallback(FGradient);
}

void TFrameGradientListEntry::mouseMoveEvent(QMouseEvent* event) {
    // Once dragging, the grab made below keeps delivering moves here even outside the row, and
    // each one goes to the list for auto-scrolling.
    if (FDragging) {
        FFrameGradientList->dragOver(this, event->globalPosition().toPoint());
        return;
    }
    const int y = event->position().toPoint().y();
    // For a press at y 10, a move to y 18 gives a distance of 8, which is more than 7 and starts
    // the drag; a move to y 17 does not.
    if (FMouseStartDragY != -1 && (event->buttons() & Qt::LeftButton) &&
        std::abs(FMouseStartDragY - y) > kDragThreshold) {
        // Clearing the start position makes a drag begin only once per press.
        FMouseStartDragY = -1;
        FDragging = true;
        // The row keeps the mouse until the drop, wherever it goes.
        grabMouse();
        FFrameGradientList->beginDrag();
        FFrameGradientList->dragOver(this, event->globalPosition().toPoint());
    }
}

void TFrameGradientListEntry::mouseReleaseEvent(QMouseEvent* event) {
    FMouseStartDragY = -1;
    // A release without a drag only clears the start. Releasing some other button mid-drag keeps
    // both the drag and the grab.
    if (!FDragging || event->button() != Qt::LeftButton) return;
    FDragging = false;
    // The grab is released before the drop because the drop can refill and reparent the rows.
    releaseMouse();
    FFrameGradientList->drop(this, event->globalPosition().toPoint());
}

void TFrameGradientListEntry::cyclingClicked() {
    if (!FGradient) return;
    const bool down = btnGradientColorCyclingEnabled->isChecked();
    // Colour cycling is refused for gradients that are not range gradients. The toggle is
    // unchecked again and, when an event queue exists, an error popup is posted; no change is
    // sent.
    if (down && !FGradient->isRangeGradient()) {
        btnGradientColorCyclingEnabled->setChecked(false);
        if (TAppEventQueue* queue = getAppEventQueue()) {
            TMessagePopupEvent box(getText("STRING_CONST.gradient.colorCyclingRequiresRangeGradient"),
                                   TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
            queue->process(&box, false);
        }
        return;
    }
    TGradientListChange change;
    change.kind = TGradientListChange::TKind::gcColorCycling;
    change.gradient = FGradient;
    change.value = down;
    // Carries the toggle's new checked state. applyChange hands it to the host callback, or
    // applies it directly.
    FFrameGradientList->applyChange(change);
}

void TFrameGradientListEntry::multiShadeClicked() {
    if (!FGradient) return;
    TGradientListChange change;
    change.kind = TGradientListChange::TKind::gcMultiShade;
    change.gradient = FGradient;
    change.value = btnGradientEnabledForMultiShade->isChecked();
    FFrameGradientList->applyChange(change);
}

// ---- List

TFrameGradientList* TFrameGradientList::getInstance() {
    // Created without a parent on first use, so a host has to reparent it to show it.
    if (!gSharedGradientList) gSharedGradientList = std::make_unique<TFrameGradientList>();
    return gSharedGradientList.get();
}

void TFrameGradientList::resetInstance() {
    releaseInstance();
}

void TFrameGradientList::releaseInstance() {
    // A host that still holds the list gives it up first.
    if (gSharedGradientList) gSharedGradientList->setParent(nullptr);
    // The destructor deletes every row, including any currently detached, through clearEntries.
    gSharedGradientList.reset();
}

TFrameGradientList::TFrameGradientList() {
    setObjectName(QStringLiteral("FrameGradientList"));
    ScrollBoxGradients = new QScrollArea(this);
    ScrollBoxGradients->setObjectName(QStringLiteral("ScrollBoxGradients"));
    ScrollBoxGradients->setFrameShape(QFrame::NoFrame);
    ScrollBoxGradients->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBoxGradients->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Wheel events on the viewport go to eventFilter, which scrolls by kScrollStep per notch in
    // place of the default scrolling.
    ScrollBoxGradients->viewport()->installEventFilter(this);
    // The rows are placed inside this widget, and its height sets the scroll range.
    FRowsHost = new QWidget;
    FRowsHost->setObjectName(QStringLiteral("gradientRows"));
    ScrollBoxGradients->setWidget(FRowsHost);
    dragScrollTimer = new QTimer(this);
    dragScrollTimer->setObjectName(QStringLiteral("dragScrollTimer"));
    dragScrollTimer->setInterval(kDragScrollInterval);
    // The timer never scrolls by itself. Each tick grants one step, which the next dragOver near
    // an edge uses up, so a drag scrolls at most once per 100 ms and only while the mouse moves.
    connect(dragScrollTimer, &QTimer::timeout, this, [this] { FDragScrollGranted = true; });
    // The extra 20 pixels beyond a row's width leave room for the vertical scroll bar.
    resize(TFrameGradientListEntry::kDesignWidth + 20, 300);
}

TFrameGradientList::~TFrameGradientList() {
    clearEntries();
}

int TFrameGradientList::rowPitch() const {
    // The pitch equals the row height, so row i sits at y = i * 56 with no gap.
    return TFrameGradientListEntry::kDesignHeight;
}

int TFrameGradientList::getScrollPosition() const {
    return ScrollBoxGradients->verticalScrollBar()->value();
}

// Rows detached by release or refillEntries are no longer Qt children, so they are deleted
// explicitly here rather than left to parent cleanup.
void TFrameGradientList::clearEntries() {
    for (TFrameGradientListEntry* entry : FGradientListEntries) {
        entry->setParent(nullptr);
        delete entry;
    }
    FGradientListEntries.clear();
}

void TFrameGradientList::initialize(TGradientCollection* gradients) {
    // Unlike release, no collection deletes the rows outright.
    if (!gradients) {
        clearEntries();
        FGradients = nullptr;
        FSelectedGradient = nullptr;
        return;
    }
    FGradients = gradients;
    // This only marks the rows; they are rebuilt on the next redrawList.
    setSelectedGradient(gradients->getSelectedGradient());
}

void TFrameGradientList::redrawList() {
    refillEntries();
    updateEntryVisualizations();
}

void TFrameGradientList::updateEntryVisualizations() {
    for (TFrameGradientListEntry* entry : FGradientListEntries)
        if (entry->getGradient() && !entry->isHidden()) entry->updateVisualization();
}

void TFrameGradientList::placeEntry(TFrameGradientListEntry* entry, int index) {
    // Rows detached earlier have no parent and are put back under the rows host here.
    if (entry->parentWidget() != FRowsHost) entry->setParent(FRowsHost);
    // Each row spans the viewport's width, since horizontal scrolling is off.
    entry->setGeometry(0, index * rowPitch(), ScrollBoxGradients->viewport()->width(), rowPitch());
    entry->show();
}

void TFrameGradientList::updateEntryArrangements() {
    // The list scrolls back to the top before the rows are laid out again.
    ScrollBoxGradients->verticalScrollBar()->setValue(0);
    int shown = 0;
    for (size_t i = 0; i < FGradientListEntries.size(); ++i) {
        TFrameGradientListEntry* entry = FGradientListEntries[i];
        if (!entry->getGradient() || entry->isHidden()) continue;
        placeEntry(entry, int(i));
        entry->updateVisualization();
        ++shown;
    }
    FRowsHost->resize(ScrollBoxGradients->viewport()->width(), shown * rowPitch());
}

void TFrameGradientList::refillEntries() {
    // While this flag is set, resizeEvent skips updateEntryArrangements so a resize cannot
    // relayout half-matched rows.
    FRefillInProgess = true;
    // Gradients in collection order. Matched entries are set to null so the second pass skips
    // them.
    std::vector<TGradient*> pending;
    if (FGradients)
        for (const auto& gradient : FGradients->getGradients())
            pending.push_back(gradient.get());
    // Rows not yet claimed by a gradient.
    std::vector<TFrameGradientListEntry*> free = FGradientListEntries;
    // Moves an entry to the given slot of FGradientListEntries, clamped to the end, so the vector
    // ends in collection order.
    auto moveTo = [this](TFrameGradientListEntry* entry, int index) {
        auto it = std::find(FGradientListEntries.begin(), FGradientListEntries.end(), entry);
        if (it != FGradientListEntries.end()) FGradientListEntries.erase(it);
        FGradientListEntries.insert(FGradientListEntries.begin() +
                                        std::min<size_t>(size_t(index), FGradientListEntries.size()),
                                    entry);
    };
    const int count = int(pending.size());
    // Rows that already show a gradient keep it.
    for (int i = 0; i < count; ++i) {
        TGradient* gradient = pending[size_t(i)];
        auto row = std::find_if(free.begin(), free.end(), [gradient](TFrameGradientListEntry* e) {
            return e->getGradient() == gradient;
        });
        if (row == free.end()) continue;
        TFrameGradientListEntry* entry = *row;
        free.erase(row);
        pending[size_t(i)] = nullptr;
        entry->setGradient(gradient);
        placeEntry(entry, i);
        moveTo(entry, i);
    }
    // The others take free rows, or new ones.
    for (int i = 0; i < count; ++i) {
        TGradient* gradient = pending[size_t(i)];
        if (!gradient) continue;
        TFrameGradientListEntry* entry = nullptr;
        if (!free.empty()) {
            entry = free.front();
            free.erase(free.begin());
        } else {
            entry = new TFrameGradientListEntry(this);
            entry->onGradientSelectCallback = [this](TGradient* g) { entrySelected(g); };
            entry->onGradientDoubleClickCallback = [this](TGradient* g) { entryDoubleClicked(g); };
            FGradientListEntries.push_back(entry);
        }
        moveTo(entry, i);
        entry->setGradient(gradient);
        placeEntry(entry, i);
    }
    // Leftover rows are hidden, detached and emptied but kept in FGradientListEntries for reuse;
    // later visual updates skip them.
    for (TFrameGradientListEntry* entry : free) {
        entry->hide();
        entry->setParent(nullptr);
        entry->setGradient(nullptr);
    }
    // A host height of count times the pitch gives the scroll range for exactly count rows.
    FRowsHost->resize(ScrollBoxGradients->viewport()->width(), count * rowPitch());
    for (TFrameGradientListEntry* entry : FGradientListEntries)
        if (entry->getGradient()) {
            entry->resize(ScrollBoxGradients->viewport()->width(), rowPitch());
            entry->updateVisualization();
        }
    FRefillInProgess = false;
}

// A null gradient clears every row's mark. Rows are repainted only by updateEntryVisualizations.
void TFrameGradientList::setSelectedGradient(TGradient* gradient) {
    for (TFrameGradientListEntry* entry : FGradientListEntries)
        entry->setSelected(gradient != nullptr && entry->getGradient() == gradient);
    FSelectedGradient = gradient;
}

TFrameGradientListEntry* TFrameGradientList::getEntryOfGradient(const TGradient* gradient) const {
    if (!gradient) return nullptr;
    for (TFrameGradientListEntry* entry : FGradientListEntries)
        if (entry->getGradient() == gradient) return entry;
    return nullptr;
}

TFrameGradientListEntry* TFrameGradientList::getSelectedGradientEntry() const {
    return getEntryOfGradient(FSelectedGradient);
}

void TFrameGradientList::scrollToActiveGradient() {
    QWidget* viewport = ScrollBoxGradients->viewport();
    for (TFrameGradientListEntry* entry : FGradientListEntries) {
        if (!entry->getSelected() || !entry->getGradient()) continue;
        // With the cursor inside the viewport, the selected row's middle is scrolled under it. For
        // a row at y 280 with height 56 and the cursor at 100, the value becomes 208. With the
        // cursor outside, the scroll area scrolls just enough to show the row.
        const int cursorY = viewport->mapFromGlobal(QCursor::pos()).y();
        if (cursorY > 0 && cursorY < viewport->height())
            ScrollBoxGradients->verticalScrollBar()->setValue(entry->y() - cursorY + entry->height() / 2);
        else
            ScrollBoxGradients->ensureWidgetVisible(entry, 0, 0);
    }
}

bool TFrameGradientList::move(TFrameGradientListEntry* source, TFrameGradientListEntry* dest) {
    if (!source || !dest || source == dest || !FGradients || !source->getGradient() || !dest->getGradient())
        return false;
    TGradientListChange change;
    change.kind = TGradientListChange::TKind::gcMove;
    change.gradient = source->getGradient();
    change.from = FGradients->getGradientPosition(source->getGradient());
    change.to = FGradients->getGradientPosition(dest->getGradient());
    // A negative position means a gradient not found in the collection; equal positions would
    // change nothing.
    if (change.from < 0 || change.to < 0 || change.from == change.to) return false;
    applyChange(change);
    return true;
}

void TFrameGradientList::applyChange(const TGradientListChange& change) {
    if (!FGradients) return;
    // The host's callback takes precedence over applying the change directly.
    if (onGradientChangeCallback)
        onGradientChangeCallback(change);
    else
        applyGradientListChange(*FGradients, change, nullptr);
}

void TFrameGradientList::scrollDownGradients(int delta) {
    QScrollBar* bar = ScrollBoxGradients->verticalScrollBar();
    // A positive delta lowers the scroll value and reveals rows above; for example, 2 notches
    // subtract 120.
    bar->setValue(bar->value() - delta * kScrollStep);
}

void TFrameGradientList::scrollUpGradients(int delta) {
    QScrollBar* bar = ScrollBoxGradients->verticalScrollBar();
    bar->setValue(bar->value() + delta * kScrollStep);
}

void TFrameGradientList::scrollDownOneGradientForDragging() {
    // Each timer grant allows one step, then must be earned again.
    if (!FDragScrollGranted) return;
    FDragScrollGranted = false;
    scrollDownGradients(1);
}

void TFrameGradientList::scrollUpOneGradientForDragging() {
    if (!FDragScrollGranted) return;
    FDragScrollGranted = false;
    scrollUpGradients(1);
}

bool TFrameGradientList::isUpperGradientVisibleInScrollbox(const TFrameGradientListEntry* entry) const {
    const int top = entry->y() - getScrollPosition();
    const int h = entry->height();
    // True when the row's top lies within one row height of the viewport top. For a height of 56,
    // the top must be in -55..55.
    return -h < top && top < h;
}

bool TFrameGradientList::isLowerGradientVisibleInScrollbox(const TFrameGradientListEntry* entry) const {
    const int top = entry->y() - getScrollPosition();
    const int h = entry->height();
    const int listHeight = ScrollBoxGradients->viewport()->height();
    // For a 300-pixel viewport and 56-pixel rows, the top must be in 216..299, the bottom row and
    // a half.
    return listHeight - h - h / 2 <= top && top < listHeight;
}

void TFrameGradientList::release() {
    for (TFrameGradientListEntry* entry : FGradientListEntries) {
        entry->hide();
        entry->setParent(nullptr);
        entry->setGradient(nullptr);
    }
    // Stopping the timer ends grants from any drag still running.
    dragScrollTimer->stop();
}

void TFrameGradientList::detachFromHost() {
    release();
    hide();
    // Without a parent, closing the host window does not delete the shared list.
    setParent(nullptr);
    // The callbacks are cleared so no call reaches a host that has gone.
    onGradientChangeCallback = nullptr;
    onGradientDoubleClickCallback = nullptr;
    onGradientSelectCallback = nullptr;
}

void TFrameGradientList::beginDrag() {
    // Clearing the grant makes the first drag scroll wait a full interval.
    FDragScrollGranted = false;
    dragScrollTimer->start();
}

TFrameGradientListEntry* TFrameGradientList::entryAt(const QPoint& globalPosition) const {
    QWidget* viewport = ScrollBoxGradients->viewport();
    // Points outside the visible viewport give no row, even where a scrolled-out row lies.
    if (!viewport->rect().contains(viewport->mapFromGlobal(globalPosition))) return nullptr;
    // Row geometry is stored in the rows host's coordinates.
    const QPoint inRows = FRowsHost->mapFromGlobal(globalPosition);
    for (TFrameGradientListEntry* entry : FGradientListEntries)
        if (entry->getGradient() && !entry->isHidden() && entry->geometry().contains(inRows)) return entry;
    return nullptr;
}

void TFrameGradientList::dragOver(TFrameGradientListEntry*, const QPoint& globalPosition) {
    TFrameGradientListEntry* over = entryAt(globalPosition);
    if (!over) return;
    // A row near the top scrolls toward the top first; otherwise a row near the bottom scrolls
    // down.
    if (isUpperGradientVisibleInScrollbox(over))
        scrollDownOneGradientForDragging();
    else if (isLowerGradientVisibleInScrollbox(over))
        scrollUpOneGradientForDragging();
}

void TFrameGradientList::drop(TFrameGradientListEntry* source, const QPoint& globalPosition) {
    dragScrollTimer->stop();
    TFrameGradientListEntry* target = entryAt(globalPosition);
    // After a successful move, the rows are refilled in the collection's new order.
    if (target && target != source && move(source, target)) redrawList();
}

void TFrameGradientList::entrySelected(TGradient* gradient) {
    setSelectedGradient(gradient);
    // Every row is repainted so the previous selection loses its highlight.
    updateEntryVisualizations();
    if (onGradientSelectCallback) onGradientSelectCallback(gradient);
}

void TFrameGradientList::entryDoubleClicked(TGradient* gradient) {
    if (onGradientDoubleClickCallback) onGradientDoubleClickCallback(gradient);
}

void TFrameGradientList::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    ScrollBoxGradients->setGeometry(rect());
    if (!FRefillInProgess) updateEntryArrangements();
}

bool TFrameGradientList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ScrollBoxGradients->viewport() && event->type() == QEvent::Wheel) {
        // Integer division by 120 means smaller deltas, such as 60 from a touchpad, give 0 and are
        // consumed without scrolling.
        const int notches = static_cast<QWheelEvent*>(event)->angleDelta().y() / 120;
        if (notches > 0) scrollDownGradients(notches);
        if (notches < 0) scrollUpGradients(-notches);
        // The wheel event is always consumed so QScrollArea does not scroll a second time.
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace qv
