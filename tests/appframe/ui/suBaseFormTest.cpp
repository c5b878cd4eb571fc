/*
 * Tests TBaseForm, the base of the dialogs. It covers how Return and Enter click a button, how
 * positions are stored in and read back from the dialogs registry, nested redraw locks, modal
 * results, closing every form, snapping while moving or sizing, bringing windows back onto the
 * screen, shortcuts, full transparency, and the translation of form texts from language files.
 * Each test gets a fresh settings folder from TSettingsFolderTest. The translation tests also
 * point the language folder at that folder and free the translation map afterwards. Globals that a
 * test changes, such as the main form, are reset at its end.
 */
#include "appframe/ui/suBaseForm.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <fstream>

#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "appframe/ui/laLanguageManagement.h"
#include "settingsFolderFixture.h"

namespace qv {

// A dialog with a few controls whose texts the language file replaces.
class TDlgTranslated : public TBaseForm {
    Q_OBJECT
public:
    // FormCreate comes last, after every control has its object name and text, because the
    // translation looks them up by those names.
    TDlgTranslated() {
        setWindowTitle("Sample dialog");
        auto* panel = new QWidget(this); // unnamed container: its controls still belong to the form
        buttonOk = new QPushButton("OK button", panel);
        buttonOk->setObjectName("buttonOk");
        buttonOk->setToolTip("Accept the values");
        comboMode = new QComboBox(this);
        comboMode->setObjectName("comboMode");
        comboMode->addItems({"First", "Second"});
        labelKept = new QLabel("Kept text", this);
        labelKept->setObjectName("labelKept");
        // Tag bit 0 marks a control whose texts the translation leaves alone.
        labelKept->setProperty("tag", 1);
        FormCreate();
    }
    QPushButton* buttonOk;
    QComboBox* comboMode;
    QLabel* labelKept;
};

// A dialog whose Return and Enter keys click its OK button.
class TDlgEnterClicks : public TBaseForm {
    Q_OBJECT
public:
    TDlgEnterClicks() {
        buttonOk = new QPushButton("OK", this);
        // Counts the button's clicks, so a test can see whether a key press reached it.
        connect(buttonOk, &QPushButton::clicked, this, [this] { ++clicks; });
    }
    QPushButton* buttonOk;
    int clicks = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // When clickOnEnter takes the key, the event stops here. Any other key goes on to the base
        // form's own handling.
        if (clickOnEnter(event, buttonOk)) return;
        TBaseForm::keyPressEvent(event);
    }
};

namespace {

using TBaseFormTest = TSettingsFolderTest;

TEST_F(TBaseFormTest, returnAndEnterClickTheButtonOnlyWithoutModifiers) {
    struct TCase {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int clicks;
    };
    // Enter from the keypad carries KeypadModifier and still counts. Control, Shift or Alt stop
    // the click, and Space never clicks.
    const TCase cases[] = {
        {Qt::Key_Return, Qt::NoModifier, 1},     {Qt::Key_Enter, Qt::KeypadModifier, 1},
        {Qt::Key_Enter, Qt::NoModifier, 1},      {Qt::Key_Return, Qt::ControlModifier, 0},
        {Qt::Key_Return, Qt::ShiftModifier, 0},  {Qt::Key_Enter, Qt::AltModifier | Qt::KeypadModifier, 0},
        {Qt::Key_Space, Qt::NoModifier, 0},
    };
    for (const TCase& c : cases) {
        // A fresh dialog for each case, so the click count starts at 0.
        TDlgEnterClicks dialog;
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
        QApplication::sendEvent(&dialog, &press);
        EXPECT_EQ(dialog.clicks, c.clicks) << "key " << c.key << " modifiers " << c.modifiers.toInt();
    }
}

TRect desktopArea() {
    const QRect d = QGuiApplication::primaryScreen()->virtualGeometry();
    // Right and bottom are one past the last pixel. For example, a 1920 pixel wide desktop at x 0
    // gives right 1920, while QRect::right() would give 1919.
    return TRect{d.x(), d.y(), d.x() + d.width(), d.y() + d.height()};
}

TEST_F(TBaseFormTest, singleBorderStoresOnlyItsPosition) {
    TBaseForm form;
    form.setObjectName("DlgSingle");
    form.setBorderStyle(TFormBorderStyle::bsSingle);
    form.setPosition(TRectangle::fromValues(40, 50, 300, 200));
    form.savePosition();
    auto ini = TBaseForm::openDialogsRegistry();
    // The keys are "dlg.", then the form's object name, then the field. -1 as the default shows
    // when a value is missing.
    EXPECT_EQ(ini->readInteger("", "dlg.DlgSingle.left", -1), 40);
    EXPECT_EQ(ini->readInteger("", "dlg.DlgSingle.top", -1), 50);
    EXPECT_FALSE(ini->valueExists("", "dlg.DlgSingle.width"));
    EXPECT_FALSE(ini->valueExists("", "dlg.DlgSingle.height"));

    // The default border style is sizeable, so this form also stores its width and height.
    TBaseForm sizeable;
    sizeable.setObjectName("DlgSizeable");
    sizeable.setPosition(TRectangle::fromValues(40, 50, 300, 200));
    sizeable.savePosition();
    EXPECT_EQ(ini->readInteger("", "dlg.DlgSizeable.width", -1), 300);
    EXPECT_EQ(ini->readInteger("", "dlg.DlgSizeable.height", -1), 200);
}

TEST_F(TBaseFormTest, storedPositionFarOffTheScreenComesBack) {
    {
        // The inner block releases this registry object before the form reads the registry itself.
        auto ini = TBaseForm::openDialogsRegistry();
        ini->writeInteger("", "dlg.DlgAway.left", 100000);
        ini->writeInteger("", "dlg.DlgAway.top", 100000);
        ini->writeInteger("", "dlg.DlgAway.width", 320);
        ini->writeString("", "dlg.DlgAway.height", "not a number");
    }
    TBaseForm form;
    form.setObjectName("DlgAway");
    form.resize(200, 150);
    form.loadPosition();
    const TRect area = desktopArea();
    const TRectangle position = form.getPosition();
    // The form is pulled back so that its left edge lies 64 pixels inside the desktop's right end,
    // and its top 32 pixels above the bottom.
    EXPECT_EQ(position.left, area.right - 64);
    EXPECT_EQ(position.top, area.bottom - 32);
    EXPECT_EQ(position.width, 320);
    // The height that can't be read falls back to the 150 the form had from resize.
    EXPECT_EQ(position.height, 150); // not a number: the default size
}

TEST_F(TBaseFormTest, redrawLockNestsAndIgnoresExtraEnds) {
    TBaseForm form;
    form.show();
    form.beginUpdate();
    form.beginUpdate();
    EXPECT_FALSE(form.updatesEnabled());
    form.endUpdate();
    // Two begins need two ends. After only one, updates stay off.
    EXPECT_FALSE(form.updatesEnabled());
    form.endUpdate();
    EXPECT_TRUE(form.updatesEnabled());
    form.endUpdate(); // at 0: nothing
    // An extra end at 0 doesn't go below zero, so the next begin and end pair works as usual.
    EXPECT_EQ(form.getLockRefreshCount(), 0);
    form.beginUpdate();
    EXPECT_FALSE(form.updatesEnabled());
    form.endUpdate();
    EXPECT_TRUE(form.updatesEnabled());
}

TEST_F(TBaseFormTest, escapeCancelsOnlyAModalForm) {
    TBaseForm form;
    // The zero-delay timer fires inside showModal's event loop, once the form is modal, and sends
    // Escape there.
    QTimer::singleShot(0, &form, [&form] { QTest::keyClick(&form, Qt::Key_Escape); });
    EXPECT_EQ(form.showModal(), mrCancel);

    TBaseForm modeless;
    modeless.show();
    QTest::keyClick(&modeless, Qt::Key_Escape);
    // A modeless form ignores Escape and stays open.
    EXPECT_TRUE(modeless.isVisible());
}

TEST_F(TBaseFormTest, acceptAndRejectGiveOkAndCancel) {
    TBaseForm form;
    QTimer::singleShot(0, &form, [&form] { form.accept(); });
    EXPECT_EQ(form.showModal(), mrOk);
    // The same form is shown modally again. Closing it without accepting gives mrCancel.
    QTimer::singleShot(0, &form, [&form] { form.close(); });
    EXPECT_EQ(form.showModal(), mrCancel);
}

TEST_F(TBaseFormTest, closeRequestClosesEveryFormAndMarksTheClose) {
    TBaseForm first;
    TBaseForm second;
    TBaseForm refusing;
    int handled = 0;
    refusing.setCloseEventHandler([&](TBaseForm&, TBaseForm::TCloseAction& action) {
        ++handled;
        // caNone refuses the close, so this form stays visible.
        action = TBaseForm::TCloseAction::caNone;
    });
    first.show();
    second.show();
    refusing.show();
    TBaseForm::closeAllForms();
    EXPECT_FALSE(first.isVisible());
    EXPECT_FALSE(second.isVisible());
    // Forms closed by closeAllForms carry a mark saying that the close was automatic.
    EXPECT_TRUE(first.getLastCloseWasAutomatic());
    EXPECT_TRUE(refusing.isVisible());
    // The refusing form's handler ran exactly once during closeAllForms.
    EXPECT_EQ(handled, 1);
    // A new creation clears the mark.
    first.FormCreate();
    EXPECT_FALSE(first.getLastCloseWasAutomatic());
}

TEST_F(TBaseFormTest, snapsToOtherFormsWhileMoving) {
    TBaseForm target;
    target.setSnapTarget(true);
    target.show();
    // Positions are outer frames; the frame is known once the window is shown.
    target.setPosition(TRectangle::fromValues(100, 100, 200, 200));
    TBaseForm mover;
    mover.setAllowSnapping(true);
    mover.show();
    mover.setPosition(TRectangle::fromValues(500, 150, 100, 100));
    ASSERT_EQ(target.getPosition(), TRectangle::fromValues(100, 100, 200, 200));

    // enterSizeMove records where the move started, before performMoving is asked about proposed
    // positions.
    mover.enterSizeMove({500, 150});
    // Dragged to 8 pixels right of the target's right edge.
    const TRectangle proposed = TRectangle::fromValues(307, 150, 100, 100);
    // The target spans 100 to 100 + 200 = 300, so the mover's left edge snaps to 300 and touches
    // the target's right edge.
    EXPECT_EQ(mover.performMoving({307, 150}, proposed), TRectangle::fromValues(300, 150, 100, 100));
    // Without snapping the proposed area stands.
    mover.setAllowSnapping(false);
    EXPECT_EQ(mover.performMoving({307, 150}, proposed), proposed);
    // A target that is hidden gives nothing to snap to.
    mover.setAllowSnapping(true);
    target.hide();
    // Hiding the target leaves no snap area, so the mover keeps the proposed rectangle.
    EXPECT_TRUE(target.getSnapToArea(TFormSide::fsRight).isEmpty());
    EXPECT_EQ(mover.performMoving({307, 150}, proposed), proposed);
}

TEST_F(TBaseFormTest, sizingSnapsThenAppliesTheConstraints) {
    TBaseForm target;
    target.setSnapTarget(true);
    target.show();
    target.setPosition(TRectangle::fromValues(100, 500, 200, 100));
    TBaseForm sized;
    sized.setAllowSnapping(true);
    TSizeConstraints limits;
    limits.maxHeight = 300;
    sized.show();
    // The limits are set after show, and only the maximum height is set.
    sized.setSizeConstraints(limits);
    sized.setPosition(TRectangle::fromValues(100, 50, 200, 200));
    // The form spans 50 to 50 + 200 = 250, so y 249 is on its bottom row, where the drag starts.
    sized.enterSizeMove({200, 249});
    // Dragging the bottom edge 400 pixels down: the maximum height holds.
    const TRectangle result = sized.performSizing({TFormSide::fsBottom}, {200, 649}, {});
    // Moving from 249 to 649 would make the height 600. The maximum of 300 cuts it, and the top
    // stays at 50.
    EXPECT_EQ(result, TRectangle::fromValues(100, 50, 200, 300));
    // Dragging it near the target's top: it touches the target.
    sized.setSizeConstraints({});
    // Without limits, moving to 495 would give a height of 446. Snapping makes it 450 instead, so
    // the bottom lands at 50 + 450 = 500, the target's top.
    EXPECT_EQ(sized.performSizing({TFormSide::fsBottom}, {200, 495}, {}),
              TRectangle::fromValues(100, 50, 200, 450));
}

TEST_F(TBaseFormTest, endOfMoveBringsTheWindowBackOnScreen) {
    TBaseForm form;
    form.show();
    form.setPosition(TRectangle::fromValues(100, 100, 200, 100));
    form.move(50000, 100);
    form.exitSizeMove();
    // exitSizeMove doesn't move the window at once. It starts the timer, and the window comes back
    // when the timer fires.
    EXPECT_TRUE(form.ResizeRedrawTimer->isActive());
    QTest::qWait(300);
    EXPECT_FALSE(form.ResizeRedrawTimer->isActive());
    // Once the timer has run, the left edge lies 64 pixels inside the desktop's right end, as for
    // a stored position.
    EXPECT_EQ(form.getPosition().left, desktopArea().right - 64);
}

// A move or resize that the form does not drive itself, as the window
// manager makes one: the form comes back once it rests, through its timer.
TEST_F(TBaseFormTest, aWindowMovedOrSizedFromOutsideComesBackOnScreen) {
    TBaseForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.setPosition(TRectangle::fromValues(100, 100, 200, 100));
    QTest::qWait(300);
    ASSERT_FALSE(form.ResizeRedrawTimer->isActive());

    // The move goes through the native window and not the form's own calls, as a window manager's
    // move would.
    form.windowHandle()->setPosition(50000, 100);
    QCoreApplication::processEvents();
    EXPECT_TRUE(form.ResizeRedrawTimer->isActive());
    // Right after the move the form is still off screen. Only the timer brings it back.
    EXPECT_GT(form.getPosition().left, desktopArea().right);
    QTRY_COMPARE_WITH_TIMEOUT(form.getPosition().left, desktopArea().right - 64, 2000);

    // Sized so far up and left that hardly anything of it shows.
    form.windowHandle()->setGeometry(QRect(-5000, -300, 300, 200));
    QCoreApplication::processEvents();
    // Sized far up and left, the form is pulled back so that its last 64 pixels show at the
    // desktop's left, and its top comes down to the desktop's top.
    QTRY_VERIFY_WITH_TIMEOUT(form.getPosition().left == desktopArea().left - form.getPosition().width + 64 &&
                                 form.getPosition().top == desktopArea().top,
                             2000);
}

// The main window is where the user put it.
TEST_F(TBaseFormTest, theMainWindowIsNotMovedBack) {
    TBaseForm main;
    // The main form is exempt from being brought back. setMainForm is global, so it is cleared at
    // the end of the test.
    TBaseForm::setMainForm(&main);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    main.windowHandle()->setPosition(50000, 100);
    QTest::qWait(300);
    // No timer starts for the main form, and it stays off screen.
    EXPECT_FALSE(main.ResizeRedrawTimer->isActive());
    EXPECT_GT(main.getPosition().left, desktopArea().right);
    TBaseForm::setMainForm(nullptr);
}

TEST_F(TBaseFormTest, shortcutsRunActionsOnlyOfAShownEnabledForm) {
    TBaseForm form;
    auto* action = new QAction("Do", &form);
    action->setShortcut(QKeySequence("Ctrl+K"));
    int triggered = 0;
    QObject::connect(action, &QAction::triggered, [&] { ++triggered; });
    // A hidden form doesn't run its shortcuts.
    EXPECT_FALSE(form.IsShortCut(QKeySequence("Ctrl+K"))); // hidden
    form.show();
    EXPECT_TRUE(form.IsShortCut(QKeySequence("Ctrl+K")));
    EXPECT_FALSE(form.IsShortCut(QKeySequence("Ctrl+J")));
    form.setEnabled(false);
    EXPECT_FALSE(form.IsShortCut(QKeySequence("Ctrl+K")));
    // Only the one match on the shown, enabled form ran the action.
    EXPECT_EQ(triggered, 1);
}

TEST_F(TBaseFormTest, fullTransparencyMasksTheWholeWindow) {
    TBaseForm form;
    form.resize(100, 100);
    form.setFullyTransparent(true);
    EXPECT_TRUE(form.isFullyTransparent());
    // Full transparency sets a mask that leaves out even the window's centre.
    EXPECT_FALSE(form.mask().contains(QPoint(50, 50)));
    form.setFullyTransparent(false);
    // Turning it off removes the mask, which Qt shows as an empty region.
    EXPECT_TRUE(form.mask().isEmpty());
}

// Language files are read from a folder of the test's own.
class TBaseFormTranslation : public TSettingsFolderTest {
protected:
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        // Language files are read from the test's own settings folder, not the application's.
        setLanguageFolderHook([this] { return FFolder; });
    }
    void TearDown() override {
        // The map is freed and the hook removed before the base teardown, so later tests start
        // with no translation.
        freeTranslationMap();
        setLanguageFolderHook({});
        TSettingsFolderTest::TearDown();
    }
};

TEST_F(TBaseFormTranslation, formTextsAreTranslatedWhenCreated) {
    // Keys are class, control and property. Combo items give their count with "Items-Count^" and
    // each entry with "Items-" and its index.
    std::ofstream(FFolder / "quilvan.lang", std::ios::binary) << "TDlgTranslated.Caption=Beispiel\n"
                                                                 "TDlgTranslated.buttonOk.Caption=Gut\n"
                                                                 "TDlgTranslated.comboMode.Items-Count^=2\n"
                                                                 "TDlgTranslated.comboMode.Items-0=Erste\n"
                                                                 "TDlgTranslated.comboMode.Items-1=Zweite\n"
                                                                 "TDlgTranslated.labelKept.Caption=Nein\n";
    createTranslationMap();
    TDlgTranslated dialog;
    EXPECT_EQ(dialog.windowTitle(), "Beispiel");
    EXPECT_EQ(dialog.buttonOk->text(), "Gut");
    // The file has no Hint entry, so the tool tip keeps its text.
    EXPECT_EQ(dialog.buttonOk->toolTip(), "Accept the values");
    EXPECT_EQ(dialog.comboMode->itemText(0), "Erste");
    EXPECT_EQ(dialog.comboMode->itemText(1), "Zweite");
    EXPECT_EQ(dialog.labelKept->text(), "Kept text"); // tag bit 0: kept
    // The form's object name comes out as the class name without its leading T.
    EXPECT_EQ(dialog.objectName(), "DlgTranslated");
}

TEST_F(TBaseFormTranslation, learnModeCollectsTheFormTexts) {
    createTranslationMap();
    loadLanguageFile(true, "learn");
    { TDlgTranslated dialog; }
    saveLearnedLanguageFile();
    std::ifstream in(FFolder / "quilvan.learn", std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* line :
         {"TDlgTranslated.Caption=Sample dialog", "TDlgTranslated.buttonOk.Caption=OK button",
          "TDlgTranslated.buttonOk.Hint=Accept the values", "TDlgTranslated.buttonOk.=QPushButton",
          "TDlgTranslated.comboMode.Items-Count^=2"})
        EXPECT_NE(written.find(line), std::string::npos) << line;
    // The label marked by its tag leaves no entry at all.
    EXPECT_EQ(written.find("labelKept"), std::string::npos);
}

// A pop-up menu is a window of its own in Qt, yet it belongs to its form:
// its title and its actions are keyed below the form, like any control.
TEST_F(TBaseFormTranslation, menusAndTheirActionsBelongToTheForm) {
    auto addMenu = [](TDlgTranslated& dialog) {
        auto* menu = new QMenu("File menu", &dialog);
        menu->setObjectName("menuFile");
        menu->addAction("Open a file")->setObjectName("actionOpen");
        return menu;
    };
    createTranslationMap();
    loadLanguageFile(true, "learn");
    {
        TDlgTranslated dialog;
        addMenu(dialog);
        // The menu is added after FormCreate has run, so the form is translated again to reach it.
        translateQtComponent(&dialog);
    }
    saveLearnedLanguageFile();
    std::ifstream in(FFolder / "quilvan.learn", std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* line :
         {"TDlgTranslated.menuFile.Caption=File menu", "TDlgTranslated.actionOpen.Caption=Open a file",
          "TDlgTranslated.menuFile.=QMenu"})
        EXPECT_NE(written.find(line), std::string::npos) << line;
    // No key starts with the menu's class, because the menu is keyed below its form.
    EXPECT_EQ(written.find("QMenu."), std::string::npos);
    // The learned map is freed before a real language file is written and loaded for the second
    // half.
    freeTranslationMap();

    std::ofstream(FFolder / "quilvan.lang", std::ios::binary) << "TDlgTranslated.menuFile.Caption=Datei\n"
                                                                 "TDlgTranslated.actionOpen.Caption=Öffnen\n";
    createTranslationMap();
    TDlgTranslated dialog;
    QMenu* menu = addMenu(dialog);
    // With the language file loaded, translating again replaces the menu's title and its action's
    // text.
    translateQtComponent(&dialog);
    EXPECT_EQ(menu->title(), "Datei");
    EXPECT_EQ(menu->actions().at(0)->text(), "Öffnen");
}

} // namespace
} // namespace qv

#include "suBaseFormTest.moc"
