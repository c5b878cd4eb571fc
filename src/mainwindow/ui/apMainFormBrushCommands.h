#pragma once

#include <QObject>

#include <cstdint>
#include <vector>

#include "mainwindow/apMainFormStateDisplay.h"
#include "tools/framework/apBitmapBrush.h"

class QAction;
class QActionGroup;
class QIcon;
class QMenu;
class QToolButton;

namespace qv {

class TMainForm;
class TMenu;

// The brush-tip button beside the size box with its pop-up of tips: five
// round and five square fixed tips, then the ten most recent other tips.
// Holding the button opens the pop-up; a click applies the button's tip.
class TBrushTipControls : public QObject {
    Q_OBJECT
public:
    explicit TBrushTipControls(TMainForm& form);

    // The button's tip becomes the brush (a click of the button).
    void brushTipBtnClick();
    // A tip item of the pop-up becomes the brush.
    void brushTipItemClick(QAction* item);
    // The size box: a tip of value x value in the button's shape.
    void brushSizeChanged(int32_t value);
    // The tip joins the history (or its item is checked) and the button
    // shows it; the size box shows a square tip's side.
    void addTipToHistory(TBrushType shape, int32_t width, int32_t height);
    // The button shows the tip: picture, caption as hint.
    void showTipOnButton(TBrushType shape, int32_t width, int32_t height);

    TBrushType getButtonShape() const { return FShape; }
    int32_t getButtonWidth() const { return FWidth; }
    int32_t getButtonHeight() const { return FHeight; }
    // The items of the pop-up that hold a tip, in menu order (history items
    // are hidden until they hold one).
    std::vector<QAction*> tipItems() const;

    QToolButton* brushTipBtn = nullptr;
    QMenu* popupMenuBrushTips = nullptr;
    QActionGroup* tipGroup = nullptr;
    // miBrushHistoryFirst .. miBrushHistoryLast.
    std::vector<QAction*> historyItems;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static QIcon tipPicture(TBrushType shape, int32_t width, int32_t height, int32_t size);
    void syncHistoryItems();
    void announceRedefinition();

    TMainForm& FForm;
    TBrushTipHistory FHistory;
    TBrushType FShape = TBrushType::BtOval;
    int32_t FWidth = 1;
    int32_t FHeight = 1;
};

// The Brush menu's commands; the items the default menu lacks join it
// before the menu bar is built.
void addBrushMenuItems(TMenu& menu);
void installBrushCommands(TMainForm& form);

} // namespace qv
