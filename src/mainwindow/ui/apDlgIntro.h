#pragma once

#include <QWidget>

class QTimer;

namespace qv {

// The splash window shown while the program starts, when the preferences
// ask for it: a frameless window with the product name that closes itself
// after a while or on a click, and frees itself when closed.
class TDlgIntro : public QWidget {
    Q_OBJECT
public:
    explicit TDlgIntro(QWidget* owner = nullptr);
    // Shows the window and starts its timer.
    void start(int showMs = 1500);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer* FCloseTimer = nullptr;
};

} // namespace qv
