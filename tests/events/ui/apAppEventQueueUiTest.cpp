/*
 * Tests the message-popup handler with real modal message boxes. The fixture creates the global
 * event queue and registers the handler before each test, then unregisters it and frees the queue
 * afterwards. Processing a popup event blocks inside the box's own event loop. TPopupAnswerer's
 * timer keeps firing during that loop, so it can record what the box shows and answer it, and only
 * then does the process call return with the result stored in the event.
 */
#include "events/ui/apAppEventQueue.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "appframe/ui/suBaseForm.h"

namespace qv {
namespace {

// Answers the next message box that opens with the button, or closes it
// without one; remembers what the box showed.
class TPopupAnswerer {
public:
    // The 5 ms timer starts in the constructor, so an answerer must exist before the event is
    // processed. After answering, it keeps polling, but it does nothing while no QMessageBox is
    // the active modal widget.
    explicit TPopupAnswerer(QMessageBox::StandardButton button) {
        FTimer.setInterval(5);
        QObject::connect(&FTimer, &QTimer::timeout, [this, button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            ++shown;
            text = box->text().toStdString();
            title = box->windowTitle().toStdString();
            icon = box->icon();
            buttonCount = int(box->buttons().size());
            // NoButton stands for closing the box without a choice; done(0) ends its loop, and the
            // second test expects the event to read this as mrCancel.
            if (button == QMessageBox::NoButton)
                box->done(0);
            else
                box->button(button)->click();
        });
        FTimer.start();
    }
    int shown = 0;
    std::string text;
    std::string title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttonCount = 0;

private:
    // The timer is a member, so polling stops when the answerer goes out of scope at the end of
    // each test.
    QTimer FTimer;
};

class TMessagePopupEventHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        createAppEventQueue();
        registerMessagePopupHandler();
    }
    void TearDown() override {
        unregisterMessagePopupHandler();
        freeAppEventQueue();
    }
};

TEST_F(TMessagePopupEventHandlerTest, showsTheBoxAndStoresTheAnswer) {
    TPopupAnswerer answerer(QMessageBox::No);
    TMessagePopupEvent question("Revert the tile change?", TMsgDlgType::mtConfirmation,
                                {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo});
    // This call returns only after the answerer has clicked No.
    getAppEventQueue()->process(&question, false);
    EXPECT_EQ(answerer.shown, 1);
    EXPECT_EQ(answerer.text, "Revert the tile change?");
    // Every box is titled with the product name; the icon tells the kind.
    EXPECT_EQ(answerer.title, "Quillavine");
    EXPECT_EQ(answerer.icon, QMessageBox::Question);
    EXPECT_EQ(answerer.buttonCount, 2);
    EXPECT_EQ(question.getMsgDlgResult(), mrNo);
}

TEST_F(TMessagePopupEventHandlerTest, closingWithoutAButtonCancels) {
    TPopupAnswerer answerer(QMessageBox::NoButton);
    TMessagePopupEvent warning("Projects are missing", TMsgDlgType::mtWarning, {});
    getAppEventQueue()->process(&warning, false);
    EXPECT_EQ(answerer.shown, 1);
    EXPECT_EQ(answerer.icon, QMessageBox::Warning);
    // Without buttons the box offers OK.
    EXPECT_EQ(answerer.buttonCount, 1);
    EXPECT_EQ(warning.getMsgDlgResult(), mrCancel);
}

TEST_F(TMessagePopupEventHandlerTest, acceptsOnlyItsOwnClassAndGoesWhenUnregistered) {
    // A subclass with the same constructor, used to show that the handler accepts only its exact
    // class and not classes derived from it.
    class TOtherPopup : public TMessagePopupEvent {
    public:
        using TMessagePopupEvent::TMessagePopupEvent;
    };
    TMessagePopupEventHandler handler;
    EXPECT_FALSE(handler.canProcess(TOtherPopup("x", TMsgDlgType::mtError, {})));
    EXPECT_FALSE(handler.canProcess(TUiUpdateEvent({TUiUpdateElements::ueLayers})));
    EXPECT_TRUE(handler.canProcess(TMessagePopupEvent("x", TMsgDlgType::mtError, {})));

    EXPECT_EQ(getAppEventQueue()->getHandlerCount(), 1);
    // The event below then finds no handler, no box opens, and its result keeps the initial value
    // 0.
    unregisterMessagePopupHandler();
    EXPECT_EQ(getAppEventQueue()->getHandlerCount(), 0);
    TMessagePopupEvent unanswered("x", TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
    getAppEventQueue()->process(&unanswered, false);
    EXPECT_EQ(unanswered.getMsgDlgResult(), 0);
}

} // namespace
} // namespace qv
