/*
 * UI tests for TToolingForm, a frameless tool window that draws its own title bar and sizing
 * borders, can be pinned, and can be embedded in the main form. TSampleToolForm derives from it
 * the way real tool windows do, and shownAt gives each test a shown window at a known rectangle.
 * The tests use QTest mouse and key events, or call the border-sizing methods directly. They then
 * check geometry, the static tool-window list, values in the open-dialogs registry, and the
 * contrast of the title-bar glyphs against the title colours. Tests that change static state (main
 * form, title colours, visual resources) set it back before they end.
 */
#include "appframe/ui/suToolingForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "appframe/ui/rsVisualResources.h"
#include "platform/apSettingsStore.h"
#include "settingsFolderFixture.h"
#include "support/qvTestFixtures.h"

namespace qv {

// A tool window as the palette or layer windows derive it.
class TSampleToolForm : public TToolingForm {
    Q_OBJECT
public:
    // The title is set before FormCreate runs, and the first test expects the caption label to
    // show it.
    explicit TSampleToolForm(TFormBorderStyle designed = TFormBorderStyle::bsSizeToolWin)
        : TToolingForm(nullptr, designed) {
        setWindowTitle("Sample tools");
        FormCreate();
    }
};

namespace {

using TToolingFormTest = TSettingsFolderTest;

// The geometry is set both before and after showing, because showing may let the platform move or
// resize the window. The second call fixes the rectangle that the tests compute their points from.
std::unique_ptr<TSampleToolForm> shownAt(QRect geometry,
                                         TFormBorderStyle designed = TFormBorderStyle::bsSizeToolWin) {
    auto form = std::make_unique<TSampleToolForm>(designed);
    form->setGeometry(geometry);
    form->show();
    // Until the window is exposed, mapToGlobal and synthetic mouse events may not match its final
    // position on screen.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->setGeometry(geometry);
    return form;
}

} // namespace

// The form runs with no native border (bsNone) but remembers bsSizeToolWin as its designed style.
// The pin and options buttons stay hidden until allowPin or a menu is given, and the static
// toolWindows list holds the form only while it exists.
TEST_F(TToolingFormTest, titleBarAndListFollowTheWindow) {
    auto form = std::make_unique<TSampleToolForm>();
    EXPECT_EQ(form->labelTitleBarCaption->text(), "Sample tools");
    form->setCaption("Palette");
    EXPECT_EQ(form->labelTitleBarCaption->text(), "Palette");
    EXPECT_TRUE(form->getAllowSnapping());
    EXPECT_TRUE(form->getSnapTarget());
    EXPECT_EQ(form->getBorderStyle(), TFormBorderStyle::bsNone);
    EXPECT_EQ(form->getInitialBorderStyle(), TFormBorderStyle::bsSizeToolWin);
    EXPECT_EQ(form->panelTitleBar->height(), 18);
    EXPECT_TRUE(form->panelPinIcon->isHidden());
    EXPECT_TRUE(form->btnWindowOptions->isHidden());
    QMenu menu;
    form->setExtraFunctions(&menu);
    EXPECT_FALSE(form->btnWindowOptions->isHidden());
    form->setExtraFunctions(nullptr);
    EXPECT_TRUE(form->btnWindowOptions->isHidden());
    form->allowPin(true);
    EXPECT_FALSE(form->panelPinIcon->isHidden());
    ASSERT_EQ(TToolingForm::toolWindows().size(), 1u);
    EXPECT_EQ(TToolingForm::toolWindows()[0], form.get());
    form.reset();
    EXPECT_TRUE(TToolingForm::toolWindows().empty());
}

// Header 20 is the 18 px title bar plus 2. The window is therefore 100 + 2 + 2 = 104 wide and 100
// + 20 + 2 = 122 high, with a 2 px frame on the left, right and bottom.
TEST_F(TToolingFormTest, clientSizeRoundTrips) {
    auto form = shownAt(QRect(100, 100, 200, 150));
    form->setClientWidth(100);
    form->setClientHeight(100);
    EXPECT_EQ(form->getClientWidth(), 100);
    EXPECT_EQ(form->getClientHeight(), 100);
    EXPECT_EQ(form->getHeaderHeight(), 20);
    EXPECT_EQ(form->size(), QSize(104, 122));
    // Lets the layout resize the content area before its size is checked.
    QCoreApplication::processEvents();
    // The content area is what is left inside the title bar and the frame.
    EXPECT_EQ(form->clientArea()->size(), QSize(100, 100));
}

// On a 200x150 window, (197,147) lies 3 px inside the bottom-right corner, so it hits the
// bottom-right grip; the centre hits nothing. Dragging by (30,20) gives 230x170 at the same
// position.
TEST_F(TToolingFormTest, bordersOfASizeableDesignSizeTheWindow) {
    auto form = shownAt(QRect(100, 100, 200, 150));
    const QPoint corner = form->mapToGlobal(QPoint(197, 147));
    EXPECT_EQ(form->borderHitAt(corner), TBorderHit::bhBottomRight);
    EXPECT_EQ(form->borderHitAt(form->mapToGlobal(QPoint(100, 75))), TBorderHit::bhNone);

    // A real drag on the content area's corner: the grip wins over the child.
    QWidget* content = form->clientArea();
    // The press is sent to the content child, not to the form, so the test shows that the grip
    // takes the press from the child.
    const QPoint inContent = content->mapFrom(form.get(), QPoint(197, 147));
    QTest::mousePress(content, Qt::LeftButton, {}, inContent);
    QTest::mouseMove(content, inContent + QPoint(30, 20));
    QTest::mouseRelease(content, Qt::LeftButton, {}, inContent + QPoint(30, 20));
    EXPECT_EQ(form->size(), QSize(230, 170));
    EXPECT_EQ(form->pos(), QPoint(100, 100));

    // The top-left corner moves the origin and keeps the far edges.
    form->beginBorderSizing(TBorderHit::bhTopLeft, form->mapToGlobal(QPoint(2, 2)));
    // A move of (10,5) from the top-left grip moves the origin to (110,105). The right edge stays
    // at 100 + 230 = 330 and the bottom at 100 + 170 = 270, so the size becomes 220x165.
    form->continueBorderSizing(form->mapToGlobal(QPoint(12, 7)));
    form->endBorderSizing();
    EXPECT_EQ(form->geometry(), QRect(110, 105, 220, 165));
}

// A bsSingle design has no grips: the same corner hits nothing, and the same drag leaves the
// window at 200x150.
TEST_F(TToolingFormTest, aSingleBorderDesignHasNoSizingBorders) {
    auto form = shownAt(QRect(100, 100, 200, 150), TFormBorderStyle::bsSingle);
    EXPECT_EQ(form->borderHitAt(form->mapToGlobal(QPoint(197, 147))), TBorderHit::bhNone);
    QWidget* content = form->clientArea();
    const QPoint inContent = content->mapFrom(form.get(), QPoint(197, 147));
    QTest::mousePress(content, Qt::LeftButton, {}, inContent);
    QTest::mouseMove(content, inContent + QPoint(30, 20));
    QTest::mouseRelease(content, Qt::LeftButton, {}, inContent + QPoint(30, 20));
    EXPECT_EQ(form->size(), QSize(200, 150));
}

// A press alone selects the header but moves nothing. Dragging starts only on a move, and the
// window then follows the mouse offset, (100,100) + (40,25) = (140,125).
TEST_F(TToolingFormTest, titleBarDragMovesOnlyWhenTheMouseMoves) {
    auto form = shownAt(QRect(100, 100, 200, 150));
    QLabel* label = form->labelTitleBarCaption;
    const QPoint start = label->rect().center();
    QTest::mousePress(label, Qt::LeftButton, {}, start);
    EXPECT_TRUE(form->isHeaderSelected());
    QTest::mouseRelease(label, Qt::LeftButton, {}, start);
    EXPECT_FALSE(form->isHeaderSelected());
    EXPECT_EQ(form->pos(), QPoint(100, 100));

    QTest::mousePress(label, Qt::LeftButton, {}, start);
    QTest::mouseMove(label, start + QPoint(40, 25));
    EXPECT_TRUE(form->isDragging());
    QTest::mouseRelease(label, Qt::LeftButton, {}, start + QPoint(40, 25));
    EXPECT_FALSE(form->isDragging());
    EXPECT_EQ(form->pos(), QPoint(140, 125));
}

// Escape, which a dialog would take as a close, leaves the tool window open.
TEST_F(TToolingFormTest, escapeIsSwallowed) {
    auto form = shownAt(QRect(100, 100, 200, 150));
    QTest::keyClick(form.get(), Qt::Key_Escape);
    EXPECT_TRUE(form->isVisible());
}

// A stored formStyle value is turned into the pinned state and removed from the registry.
// Unpinning and then closing writes pinnedWindow. Each registry handle lives only in its own
// block, and the written value is saved with updateFile before the form reads it.
TEST_F(TToolingFormTest, storedFormStyleBecomesPinnedAndClosingStoresIt) {
    {
        auto dialogs = TBaseForm::openDialogsRegistry();
        dialogs->writeInteger("TSampleToolForm", "formStyle", 3);
        dialogs->updateFile();
    }
    auto form = std::make_unique<TSampleToolForm>();
    form->loadPinnedState();
    EXPECT_TRUE(form->getPinnedWindow());
    EXPECT_TRUE(form->btnPinWindow->isChecked());
    {
        auto dialogs = TBaseForm::openDialogsRegistry();
        EXPECT_FALSE(dialogs->valueExists("TSampleToolForm", "formStyle"));
    }
    form->show();
    form->btnPinWindow->click();
    EXPECT_FALSE(form->getPinnedWindow());
    form->close();
    auto dialogs = TBaseForm::openDialogsRegistry();
    EXPECT_TRUE(dialogs->valueExists("TSampleToolForm", "pinnedWindow"));
    // The default is true, so reading false shows that false was actually stored.
    EXPECT_FALSE(dialogs->readBool("TSampleToolForm", "pinnedWindow", true));
}

// Both forms are first embedded as children of the main form. The floating one, when activated,
// raises the pinned one to the top of the main form's children without activating it.
// getActiveToolWindowOrMainForm falls back to the main form once nothing is active, and a hidden
// pinned window no longer counts as usable.
TEST_F(TToolingFormTest, activatingAnUnpinnedWindowRaisesThePinnedOnesWithoutActivatingThem) {
    TBaseForm mainForm;
    TBaseForm::setMainForm(&mainForm);
    mainForm.resize(600, 400);
    mainForm.show();
    auto pinned = std::make_unique<TSampleToolForm>();
    auto other = std::make_unique<TSampleToolForm>();
    for (TSampleToolForm* form : {pinned.get(), other.get()}) {
        form->setEmbedding(true);
        EXPECT_EQ(form->parentWidget(), &mainForm);
        EXPECT_FALSE(form->isWindow());
        form->show();
    }
    pinned->setPinnedWindow(true);
    pinned->FormActivate();
    EXPECT_EQ(TToolingForm::lastActivePinnedToolWindow(), pinned.get());
    // Raising other first puts it above pinned, so pinned being last afterwards is caused by
    // FormActivate.
    other->raise();
    // An embedded window does not raise the others; a floating one does.
    other->setEmbedding(false);
    EXPECT_TRUE(other->isWindow());
    other->FormActivate();
    EXPECT_TRUE(other->isActive());
    EXPECT_FALSE(pinned->isActive());
    const QObjectList& children = mainForm.children();
    // raise() moves a widget to the end of its parent's children list, so the last child is the
    // topmost one.
    EXPECT_EQ(children.last(), pinned.get());
    EXPECT_EQ(getActiveToolWindowOrMainForm(), other.get());
    other->FormDeactivate();
    EXPECT_EQ(getActiveToolWindowOrMainForm(), &mainForm);
    EXPECT_TRUE(isLastActiveToolWindowUsable());
    pinned->hide();
    EXPECT_FALSE(isLastActiveToolWindowUsable());
    // The tool forms are destroyed while the main form still exists and is still registered, and
    // only then is the main form reference cleared.
    pinned.reset();
    other.reset();
    TBaseForm::setMainForm(nullptr);
}

// The title-bar buttons lie within the sizing grips of the top and right
// edges; a press on them still goes to the button.
TEST_F(TToolingFormTest, buttonsInTheBorderGripsKeepTheirClicks) {
    auto form = shownAt(QRect(100, 100, 200, 150));
    QToolButton* close = form->btnCloseWindow;
    // A point 5 px from the right edge and 4 px from the top lies in both the top and right grips,
    // and also on the close button. Clicking it hides the window without changing its geometry.
    const QPoint nearTopRight = close->mapFromGlobal(form->mapToGlobal(QPoint(form->width() - 5, 4)));
    ASSERT_TRUE(close->rect().contains(nearTopRight));
    QTest::mouseClick(close, Qt::LeftButton, {}, nearTopRight);
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->geometry(), QRect(100, 100, 200, 150));
}

// A list and a button that reach the window's right and bottom edges: their
// presses inside the sizing band are theirs, the frame around them still sizes.
TEST_F(TToolingFormTest, interactiveChildrenAtTheEdgeKeepTheirPresses) {
    // Both children are laid out with no margins, so the list and the button reach the content
    // area's right and bottom edges inside the sizing band.
    auto form = shownAt(QRect(100, 100, 200, 150));
    auto* layout = new QVBoxLayout(form->clientArea());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* list = new QListWidget(form->clientArea());
    for (int i = 0; i < 100; ++i)
        list->addItem(QString("Entry %1").arg(i));
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* button = new QPushButton("Apply", form->clientArea());
    layout->addWidget(list, 1);
    layout->addWidget(button);
    form->clientArea()->show();
    QCoreApplication::processEvents();

    // The scroll bar's lower arrow, 3 pixels from the window's right edge and
    // inside the bottom-right part of the list.
    QScrollBar* bar = list->verticalScrollBar();
    // The x value is 4 px from the window's right edge, mapped into the scroll bar; y is 3 px
    // above the bar's bottom, on its lower arrow. The assertion on the next lines makes sure the
    // point really is in a grip.
    const QPoint barPoint = bar->mapFromGlobal(form->mapToGlobal(QPoint(form->width() - 4, 0)));
    const QPoint pressAt(barPoint.x(), bar->height() - 3);
    ASSERT_TRUE(bar->rect().contains(pressAt));
    ASSERT_NE(form->borderHitAt(bar->mapToGlobal(pressAt)), TBorderHit::bhNone);
    const int before = bar->value();
    QTest::mousePress(bar, Qt::LeftButton, {}, pressAt);
    QTest::mouseMove(bar, pressAt + QPoint(30, 20));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, pressAt + QPoint(30, 20));
    // The press scrolled the list, and the window kept its geometry, so the drag was not taken for
    // sizing.
    EXPECT_GT(bar->value(), before);
    EXPECT_EQ(form->geometry(), QRect(100, 100, 200, 150));

    // The button's lower right corner lies in the bottom-right grip.
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    const QPoint buttonPoint =
        button->mapFromGlobal(form->mapToGlobal(QPoint(form->width() - 4, form->height() - 4)));
    ASSERT_TRUE(button->rect().contains(buttonPoint));
    QTest::mouseClick(button, Qt::LeftButton, {}, buttonPoint);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(form->geometry(), QRect(100, 100, 200, 150));

    // The window's own frame outside the children still sizes it.
    const QPoint frameCorner(form->width() - 1, form->height() - 1);
    // (width-1, height-1) is on the form's own frame, outside every child, so a (10,10) drag gives
    // 210x160.
    QTest::mousePress(form.get(), Qt::LeftButton, {}, frameCorner);
    QTest::mouseMove(form.get(), frameCorner + QPoint(10, 10));
    QTest::mouseRelease(form.get(), Qt::LeftButton, {}, frameCorner + QPoint(10, 10));
    EXPECT_EQ(form->size(), QSize(210, 160));
}

// Without a main form there is nothing to embed into, so setEmbedding(true) leaves the form a
// top-level window.
TEST_F(TToolingFormTest, embeddingWithoutAMainWindowIsRefused) {
    ASSERT_EQ(TBaseForm::mainForm(), nullptr);
    auto form = shownAt(QRect(100, 100, 200, 150));
    form->setEmbedding(true);
    EXPECT_FALSE(form->isEmbedded());
    EXPECT_TRUE(form->isWindow());
    form->setEmbedding(false);
    EXPECT_FALSE(form->isEmbedded());
    EXPECT_TRUE(form->isWindow());
}

namespace {

// The least contrast of the glyph's drawn pixels against the title colour.
double leastGlyphContrast(const QToolButton* button, const QColor& title) {
    // The icon is rendered at scale 1 as ARGB32, so pixel() gives non-premultiplied colour and
    // alpha for each pixel.
    const QImage glyph =
        button->icon().pixmap(button->iconSize(), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
    // The search starts at 21, the largest possible ratio (black on white), so every drawn pixel
    // can only lower it.
    double least = 21.0;
    int drawn = 0;
    for (int y = 0; y < glyph.height(); ++y)
        for (int x = 0; x < glyph.width(); ++x)
            if (qAlpha(glyph.pixel(x, y)) > 0) {
                ++drawn;
                // A partly transparent pixel shows blended with the title.
                const QRgb p = glyph.pixel(x, y);
                // Example: a white pixel at alpha 128 on a title of (40,80,140) gives a red of
                // 255·0.502 + 40·0.498 + 0.5 ≈ 148.
                const double a = qAlpha(p) / 255.0;
                const QColor shown(int(qRed(p) * a + title.red() * (1 - a) + 0.5),
                                   int(qGreen(p) * a + title.green() * (1 - a) + 0.5),
                                   int(qBlue(p) * a + title.blue() * (1 - a) + 0.5));
                least = std::min(least, TToolingForm::contrastRatio(shown, title));
            }
    // A glyph with no drawn pixels returns 0, so it fails the 4.5 check.
    return drawn ? least : 0.0;
}

// The test changes the static title colours; the destructor puts them back even when an assertion
// ends the test early.
struct TTitleColorsGuard {
    TToolingForm::TTitleColors saved = TToolingForm::titleColors();
    ~TTitleColorsGuard() { TToolingForm::titleColors() = saved; }
};

} // namespace

// All three title-bar glyphs must reach a contrast of 4.5 against the title colour when active,
// when inactive, and with title-text colours that are too faint. The hovered and pinned states
// draw an opaque plate behind the glyph.
TEST_F(TToolingFormTest, titleBarGlyphsContrastWithTheActiveAndInactiveTitle) {
    TTitleColorsGuard guard;
    TDlgVisualResources resources(nullptr, std::filesystem::path(qvtest::fixturesFolder()) / ".." / ".." / "data");
    // The global resources point at a local object, so the pointer is cleared at the end, after
    // the form in the inner block is gone.
    DlgVisualResources = &resources;
    {
        auto form = std::make_unique<TSampleToolForm>();
        form->allowPin(true);
        QMenu menu;
        form->setExtraFunctions(&menu);
        auto check = [&](const char* what) {
            // The colour is read again on each check, because activation changes the title bar's
            // palette.
            const QColor title = form->panelTitleBar->palette().color(QPalette::Window);
            for (QToolButton* button : {form->btnPinWindow, form->btnWindowOptions, form->btnCloseWindow})
                EXPECT_GE(leastGlyphContrast(button, title), 4.5)
                    << what << " " << button->objectName().toStdString();
        };
        form->FormActivate();
        check("active");
        // Under the mouse, and pinned, the glyph shows on its own plate: the
        // plate covers the button and the ink on it reads.
        for (QIcon::Mode mode : {QIcon::Active, QIcon::Normal}) {
            const QImage plate = form->btnPinWindow->icon()
                                     .pixmap(form->btnPinWindow->iconSize(), 1.0, mode,
                                             mode == QIcon::Active ? QIcon::Off : QIcon::On)
                                     .toImage()
                                     .convertToFormat(QImage::Format_ARGB32);
            const QColor back = QColor::fromRgba(plate.pixel(1, 1));
            double best = 1.0;
            for (int y = 0; y < plate.height(); ++y)
                for (int x = 0; x < plate.width(); ++x) {
                    ASSERT_EQ(qAlpha(plate.pixel(x, y)), 255);
                    best = std::max(best,
                                    TToolingForm::contrastRatio(QColor::fromRgba(plate.pixel(x, y)), back));
                }
            EXPECT_GE(best, 4.5) << (mode == QIcon::Active ? "hot" : "pinned");
        }
        form->FormDeactivate();
        check("inactive");
        // A theme whose title text is too faint still gets legible glyphs.
        TToolingForm::titleColors().inactiveTitleText = QColor(180, 180, 180);
        TToolingForm::titleColors().activeTitleText = QColor(40, 80, 140);
        // Applies the changed colours to the title bar before the glyphs are checked again.
        form->updateBorder();
        check("faint inactive");
        form->FormActivate();
        check("faint active");
    }
    DlgVisualResources = nullptr;
}

// contrastRatio gives 21 for black on white and 1 for equal colours; grey 119 on white lands at
// about 4.48, just under the 4.5 limit. In all three legibleOn cases, the expected colour is
// whichever of black or white contrasts more with the first colour.
TEST(TToolingFormContrast, followsTheRelativeLuminanceRatio) {
    EXPECT_NEAR(TToolingForm::contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(TToolingForm::contrastRatio(Qt::white, Qt::white), 1.0, 1e-9);
    // Mid grey 119 on white is the usual 4.5 : 1 border case.
    EXPECT_NEAR(TToolingForm::contrastRatio(QColor(119, 119, 119), Qt::white), 4.48, 0.01);
    EXPECT_EQ(TToolingForm::legibleOn(QColor(200, 200, 200), QColor(180, 180, 180)), QColor(Qt::black));
    EXPECT_EQ(TToolingForm::legibleOn(QColor(30, 30, 60), QColor(40, 40, 40)), QColor(Qt::white));
    EXPECT_EQ(TToolingForm::legibleOn(QColor(58, 110, 165), QColor(Qt::white)), QColor(Qt::white));
}

// A large caption font makes the title bar taller, so that the caption's
// descenders are not cut off; the client size still counts from below it.
TEST_F(TToolingFormTest, titleBarHeightFollowsTheCaptionFont) {
    // A 28 px font makes the line taller than 28 px, and both the title bar and the caption label
    // must grow to at least that line height. The header stays 2 px taller than the title bar, and
    // a client height of 100 is still measured below it.
    auto form = shownAt(QRect(100, 100, 240, 200));
    EXPECT_GE(form->panelTitleBar->height(), form->labelTitleBarCaption->fontMetrics().height());
    QFont large = form->font();
    large.setPixelSize(28);
    form->setFont(large);
    // The letters j and g have descenders, so a title bar that is too short would clip them.
    form->setCaption("Typography: jg");
    QCoreApplication::processEvents();
    const QFontMetrics metrics = form->labelTitleBarCaption->fontMetrics();
    EXPECT_GT(metrics.height(), 28);
    EXPECT_GE(form->panelTitleBar->height(), metrics.height());
    EXPECT_GE(form->labelTitleBarCaption->height(), metrics.height());
    EXPECT_EQ(form->getHeaderHeight(), form->panelTitleBar->height() + 2);
    form->setClientHeight(100);
    QCoreApplication::processEvents();
    EXPECT_EQ(form->clientArea()->height(), 100);
}

} // namespace qv

#include "suToolingFormUiTest.moc"
