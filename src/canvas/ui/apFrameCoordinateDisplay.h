#pragma once

#include <QWidget>

#include <memory>

namespace qv {

class TCoordinateDisplay;

// Draws the coordinate display's panels (cursor position, start, end, size,
// angle) side by side and follows their changes.
class TFrameCoordinateDisplay : public QWidget {
    Q_OBJECT
public:
    explicit TFrameCoordinateDisplay(QWidget* parent = nullptr);
    ~TFrameCoordinateDisplay() override;

    // Registers the display with the application event queue / leaves it.
    void initialize();
    void tearDown();
    TCoordinateDisplay& getDisplay() { return *FDisplay; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<TCoordinateDisplay> FDisplay;
};

} // namespace qv
