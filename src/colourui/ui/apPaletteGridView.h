#pragma once

#include <QWidget>

#include <functional>

namespace qv {

class TPaletteEditDisplay;

// The palette grid on screen: paints the grid's bitmap at (0, 0), keeps the
// grid as large as the widget and tells its host which entry a mouse button
// went down on. What a press does (select, pick, start a move) is the host's.
class TPaletteGridView : public QWidget {
public:
    using TEntryPressed =
        std::function<void(int index, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)>;

    explicit TPaletteGridView(TPaletteEditDisplay& display, QWidget* parent = nullptr);

    TPaletteEditDisplay& display() const { return FDisplay; }
    void setOnEntryPressed(TEntryPressed handler) { FOnEntryPressed = std::move(handler); }
    // Draws the grid again and shows it.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    TPaletteEditDisplay& FDisplay;
    TEntryPressed FOnEntryPressed;
};

} // namespace qv
