/*
 * Lays items out in rows that wrap like text. The items sit in a list in the order they were
 * added, and one pass, doLayout, both measures and places them. Qt calls heightForWidth to learn
 * the height a width needs; that runs doLayout without moving anything. setGeometry runs the same
 * pass again and moves each visible item. sizeHint assumes one row and minimumSize a single widest
 * item, so the real height always comes from heightForWidth. Hidden (empty) items are skipped
 * everywhere and take neither space nor spacing.
 */
#include "appframe/ui/apFlowLayout.h"

#include <QWidget>

#include <algorithm>

namespace qv {

// There are no margins by default, so the rows start at the layout's own edge. The spacing is used
// both between items in a row and between rows.
FlowLayout::FlowLayout(QWidget* parent, int spacing) : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(spacing);
}

// takeAt(0) removes from the front until the list is empty and it answers null; the layout owns
// its items and deletes each one.
FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item) {
    FItems.append(item);
}

int FlowLayout::count() const {
    return int(FItems.size());
}

// Out-of-range indexes answer null, which is how QLayout finds the end of the items.
QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < FItems.size() ? FItems.at(index) : nullptr;
}

// Removes the item from the list and gives it to the caller; an out-of-range index answers null
// and changes nothing.
QLayoutItem* FlowLayout::takeAt(int index) {
    return index >= 0 && index < FItems.size() ? FItems.takeAt(index) : nullptr;
}

// Measures in a zero-height rectangle at the origin. Example: width 100 with three visible 40x20
// items and spacing 2 places them at x 0 and 42; the third would end at 124, past 100, so it
// starts a second row at y 22, and the answer is 42.
int FlowLayout::heightForWidth(int width) const {
    return doLayout(QRect(0, 0, width, 0), true);
}

// The base class stores the rectangle first; the same pass as heightForWidth then runs with
// placing on, so the measured height and the placement always agree.
void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    doLayout(rect, false);
}

QSize FlowLayout::sizeHint() const {
    // All items in one row.
    int width = 0;
    int height = 0;
    int shown = 0;
    for (const QLayoutItem* item : FItems) {
        if (item->isEmpty()) continue;
        const QSize hint = item->sizeHint();
        // Spacing goes only between visible items, not before the first: three 40-wide items with
        // spacing 2 give a width of 124.
        width += hint.width() + (shown > 0 ? spacing() : 0);
        height = std::max(height, hint.height());
        ++shown;
    }
    const QMargins margins = contentsMargins();
    return QSize(width + margins.left() + margins.right(), height + margins.top() + margins.bottom());
}

QSize FlowLayout::minimumSize() const {
    // The height at a given width comes from heightForWidth: a scroll area
    // asks it, so the minimum holds only the widest and the tallest item.
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : FItems) {
        if (item->isEmpty()) continue;
        // Uses the same size per item as doLayout, so this minimum is never narrower than any
        // single item is placed.
        const QSize size = item->sizeHint().expandedTo(item->minimumSize());
        width = std::max(width, size.width());
        height = std::max(height, size.height());
    }
    const QMargins margins = contentsMargins();
    return QSize(width + margins.left() + margins.right(), height + margins.top() + margins.bottom());
}

int FlowLayout::doLayout(const QRect& rect, bool testOnly) const {
    const QMargins margins = contentsMargins();
    const QRect area = rect.adjusted(margins.left(), margins.top(), -margins.right(), -margins.bottom());
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    bool rowEmpty = true;
    for (QLayoutItem* item : FItems) {
        if (item->isEmpty()) continue;
        // Each group keeps the size it asks for, never less than its minimum.
        const QSize size = item->sizeHint().expandedTo(item->minimumSize());
        // A new row starts only when the current row already holds an item, so an item wider than
        // the area still gets a row of its own. area.right()+1 is the first pixel past the area,
        // because QRect::right is inclusive.
        if (!rowEmpty && x + size.width() > area.right() + 1) {
            x = area.x();
            y += rowHeight + spacing();
            rowHeight = 0;
            rowEmpty = true;
        }
        if (!testOnly) item->setGeometry(QRect(QPoint(x, y), size));
        x += size.width() + spacing();
        rowHeight = std::max(rowHeight, size.height());
        rowEmpty = false;
    }
    // The height counts from the rectangle's top: the top margin is included because y started at
    // area.y, and the bottom margin is added. With no visible items it is just the two margins.
    return y + rowHeight - rect.y() + margins.bottom();
}

} // namespace qv
