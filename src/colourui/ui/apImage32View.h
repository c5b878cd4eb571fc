#pragma once

#include <QWidget>

#include "colourui/apImage32.h"

namespace qv {

// Shows a preview picture: its bitmap stretched over the widget with
// nearest-neighbour scaling. The control size of the picture follows the
// widget; mouse events go on to the parent.
class TImage32View : public QWidget {
public:
    explicit TImage32View(QWidget* parent = nullptr);

    TImage32& image() { return FImage; }
    // The picture's control size from the widget's size.
    void syncControlSize();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TImage32 FImage;
};

} // namespace qv
