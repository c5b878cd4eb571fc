#pragma once

// A layout that places its items in rows from left to right and starts a new
// row when the next item would pass the right edge, as text wraps: the
// groups of a settings frame follow the width of the window. It answers the
// height it needs for a width, so a scroll area scrolls exactly when the
// rows do not fit.

#include <QLayout>
#include <QList>
#include <QRect>
#include <QSize>

namespace qv {

class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget* parent = nullptr, int spacing = 2);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    QSize sizeHint() const override;
    // As wide as the widest visible item, as high as the tallest.
    QSize minimumSize() const override;

private:
    // Lays the visible items out in the rectangle (only measuring when
    // testOnly) and answers the height used.
    int doLayout(const QRect& rect, bool testOnly) const;

    QList<QLayoutItem*> FItems;
};

} // namespace qv
