#pragma once

// The area of a palette grid in a dialog: paints the grid display's bitmap
// (then what the owner draws over it) and hands size changes and the mouse
// to its owner. The second press of a double click is no press of its own.

#include <QPoint>
#include <QWidget>

#include <functional>

class QPainter;

namespace qv {

class TPaletteEditDisplay;

class TPaletteDisplayBox : public QWidget {
public:
    // The display must outlive the box.
    TPaletteDisplayBox(const TPaletteEditDisplay& display, QWidget* parent);

    std::function<void()> onResized;
    std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, QPoint)> onPress;
    std::function<void(Qt::MouseButtons, Qt::KeyboardModifiers, QPoint)> onMove;
    std::function<void(Qt::MouseButton, QPoint)> onDoubleClick;
    std::function<void()> onLeave;
    std::function<void(QPainter&)> onPaintOver;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    const TPaletteEditDisplay& FDisplay;
};

} // namespace qv
