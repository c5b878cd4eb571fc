/*
 * Tests the hint display time setting and the filter that shows widget hints: a hint request on a
 * widget with a tool tip is shown through QToolTip and never reaches the widget, while a widget
 * with its own tool-tip duration or with no tool tip receives the request itself.
 */
#include "appframe/ui/apHintDisplay.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QToolTip>

using namespace qv;

namespace {

// A label that counts the hint requests that reach it.
class TCountingLabel : public QLabel {
public:
    using QLabel::QLabel;
    int hintRequests = 0;

protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::ToolTip) ++hintRequests;
        return QLabel::event(event);
    }
};

void requestHint(QWidget& widget) {
    // The request carries both the local point (1, 1) and its global position, as a hover over the
    // widget would.
    QHelpEvent event(QEvent::ToolTip, QPoint(1, 1), widget.mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(&widget, &event);
}

} // namespace

TEST(HintDisplay, theFilterShowsWidgetHintsAndLeavesWidgetsWithTheirOwnDurationAlone) {
    setHintDisplayTime(4000);
    EXPECT_EQ(getHintDisplayTime(), 4000);
    TCountingLabel label("x");
    label.setToolTip("the hint");
    label.show();
    requestHint(label);
    // No request reached the label, so the filter consumed the event before QLabel::event ran.
    EXPECT_EQ(label.hintRequests, 0);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), "the hint");
    QToolTip::hideText();

    TCountingLabel own("y");
    own.setToolTip("own");
    own.setToolTipDuration(100);
    own.show();
    requestHint(own);
    EXPECT_EQ(own.hintRequests, 1);
    TCountingLabel none("z");
    none.show();
    requestHint(none);
    EXPECT_EQ(none.hintRequests, 1);
    QToolTip::hideText();
}
