// The outline and filled shape tools and the filled polygon tool in the real
// main window: picked with their keys and toolbox buttons, dragged (or
// clicked) on the canvas with the mouse, the pixels compared with shapes
// worked out here from their geometry, and every change taken back by
// Ctrl+Z as one step. The extended edit mode shows handles after the
// release; a handle drag is a step of its own, and finishing leaves one.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "appframe/apKeyboardShortCuts.h"
#include "canvas/ui/apDrawingAreaFrame.h"
#include "document/history/hiOperationHistory.h"
#include "document/project/prProject.h"
#include "mainwindow/apToolbox.h"
#include "mainwindow/ui/apDlgChooseDuplicatedKeyboardShortcut.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormProjects.h"
#include "mainwindow/ui/apToolbox.h"
#include "pixeldata/apFrame.h"
#include "support/qvMainWindowProgramTest.h"
#include "support/qvScreenshotPlacement.h"
#include "support/qvUiWait.h"
#include "tools/apFilledShapeTools.h"
#include "tools/apFourPointTransformationOperation.h"
#include "tools/apOutlineShapeTools.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apCanvasTool.h"
#include "tools/framework/apToolManager.h"
#include "tools/framework/apToolSettings.h"

using namespace qv;

namespace qvtest_shape_tools_ui {

using B = TToolboxButton;
using T = TToolIdentifier;
using qvtest::waitFor;
using qvtest::waitUntil;

// The picture is 48 × 32. shapeChanged turns a pixel index back into (index % 48, index / 48), so
// the frame read must be this width.
constexpr int kShapeWidth = 48;
constexpr int kShapeHeight = 32;

using TShapePixels = std::set<std::pair<int32_t, int32_t>>;

T activeShapeTool() {
    const TCanvasTool* tool = getToolManager()->getActiveTool(true);
    return tool ? tool->getId() : T::tlUndefined;
}

std::vector<uint8_t> shapePixelsOf(const TProject& project) {
    // Reads the selected frame's indexed-colour plane row by row, so the vector has width × height
    // entries (1536 here, checked once below). Vectors from before and after a step compare
    // directly.
    const TFrame& frame = *project.getSelectedFramePlane(TFrameContainerType::fctIndexedColor);
    std::vector<uint8_t> result;
    for (int32_t y = 0; y < frame.getHeight(); ++y)
        for (int32_t x = 0; x < frame.getWidth(); ++x)
            result.push_back(frame.getPixel(x, y));
    return result;
}

// Only positions present in both vectors are compared. Each differing index i becomes (i % 48, i /
// 48); for example index 245 is (5, 5). A set makes the comparison with the expected shapes
// order-free.
TShapePixels shapeChanged(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
    TShapePixels result;
    for (size_t i = 0; i < before.size() && i < after.size(); ++i)
        if (before[i] != after[i]) result.insert({int32_t(i % kShapeWidth), int32_t(i / kShapeWidth)});
    return result;
}

// An inclusive one-pixel outline. Corners are inserted twice, but the set keeps them once:
// boxBorder(6, 20, 30, 28) has 25 × 2 + 9 × 2 − 4 = 64 pixels.
TShapePixels boxBorder(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    TShapePixels result;
    for (int32_t x = left; x <= right; ++x) {
        result.insert({x, top});
        result.insert({x, bottom});
    }
    for (int32_t y = top; y <= bottom; ++y) {
        result.insert({left, y});
        result.insert({right, y});
    }
    return result;
}

// Every pixel of the inclusive box; boxFill(10, 5, 25, 12) has 16 × 8 = 128 pixels.
TShapePixels boxFill(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    TShapePixels result;
    for (int32_t y = top; y <= bottom; ++y)
        for (int32_t x = left; x <= right; ++x)
            result.insert({x, y});
    return result;
}

// Normalised radius of a pixel centre in the upright oval that fills the box.
double ovalRadiusInBox(int32_t x, int32_t y, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    // The box's outer edges are at left and right + 1, so the centre and half-axes come from
    // those. For box 4..20 × 4..14 the centre is (12.5, 9.5), a = 8.5 and b = 5.5; pixel (4, 9)
    // gives dx = (4.5 − 12.5) / 8.5 ≈ −0.94 and dy = 0, a radius of about 0.94.
    const double cx = (left + right + 1) / 2.0, cy = (top + bottom + 1) / 2.0;
    const double a = (right - left + 1) / 2.0, b = (bottom - top + 1) / 2.0;
    const double dx = (x + 0.5 - cx) / a, dy = (y + 0.5 - cy) / b;
    return std::sqrt(dx * dx + dy * dy);
}

// Takes picture coordinates as floats, so a handle position can be aimed at exactly; pixelPoint
// adds the half-pixel for pixel centres.
QPoint shapeCanvasPoint(TDrawingAreaFrame* view, double x, double y) {
    const TPoint c = view->projectToCanvas(TFloatPoint::from(x, y));
    return QPoint(c.x, c.y);
}

QPoint pixelPoint(TDrawingAreaFrame* view, int32_t x, int32_t y) {
    return shapeCanvasPoint(view, x + 0.5, y + 0.5);
}

// The same press, four quarter-step moves and release as in a plain drag, but with a chosen
// button.
void dragShape(TDrawingAreaFrame* view, TPoint from, TPoint to, Qt::MouseButton button = Qt::LeftButton) {
    QWidget* box = view->getPaintBox();
    QTest::mouseMove(box, pixelPoint(view, from.x, from.y));
    waitFor(20);
    QTest::mousePress(box, button, Qt::NoModifier, pixelPoint(view, from.x, from.y));
    for (int i = 1; i <= 4; ++i)
        QTest::mouseMove(
            box, pixelPoint(view, from.x + (to.x - from.x) * i / 4, from.y + (to.y - from.y) * i / 4));
    QTest::mouseRelease(box, button, Qt::NoModifier, pixelPoint(view, to.x, to.y));
    waitFor(80);
}

void clickShapeCanvas(TDrawingAreaFrame* view, TPoint at, Qt::MouseButton button = Qt::LeftButton) {
    QWidget* box = view->getPaintBox();
    QTest::mouseMove(box, pixelPoint(view, at.x, at.y));
    waitFor(20);
    QTest::mouseClick(box, button, Qt::NoModifier, pixelPoint(view, at.x, at.y));
    // The wait lets the click's events be handled before the caller reads the frame.
    waitFor(40);
}

// The key as typed; a key two commands share asks which one keeps it.
void typeShapeKey(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers, const std::string& keeper) {
    // answered makes the dialog be answered once. The timer polls every 20 ms from before the key
    // is sent, so it can act while the modal dialog is open.
    bool answered = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<TDlgChooseDuplicatedKeyboardShortcut*>(QApplication::activeModalWidget());
        if (!dialog || answered) return;
        answered = true;
        // The radio button whose text is the keeper's full caption is checked, or the second one
        // when the first does not match.
        const std::string caption = activeShortcuts().findByName(keeper).fullHierarchyCaption;
        (dialog->radioButtonShortCut1->text().toStdString() == caption ? dialog->radioButtonShortCut1
                                                                       : dialog->radioButtonShortCut2)
            ->setChecked(true);
        QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
    });
    watch.start(20);
    QTest::keyClick(target, key, modifiers);
    waitFor(100);
    watch.stop();
}

// A long press on the group button opens its pop-up. A pop-up that does not open within 3000 ms,
// or a missing object name, records a failure and leaves the UI unblocked instead of ending the
// test.
void pickShapeFromPopup(TToolbox* toolbox, B group, const char* item) {
    QToolButton* button = toolbox->button(group);
    QMenu* popup = toolbox->popupOf(group);
    QTest::mousePress(button, Qt::LeftButton);
    if (!waitUntil([&] { return popup->isVisible(); }, 3000)) {
        ADD_FAILURE() << "the pop-up of the group did not open";
        QTest::mouseRelease(button, Qt::LeftButton);
        return;
    }
    QAction* action = popup->findChild<QAction*>(QString::fromLatin1(item));
    if (!action) {
        ADD_FAILURE() << "no item " << item;
        popup->hide();
        return;
    }
    QTest::mouseClick(popup, Qt::LeftButton, Qt::NoModifier, popup->actionGeometry(action).center());
    waitUntil([&] { return !popup->isVisible(); }, 3000);
}

// Counts history entries that are four-point transformation operations, found by dynamic_cast,
// from index 1 to the end; null entries are skipped. The extended test expects 0 once a shape is
// finished.
int32_t countTransformationSteps(const TOperationHistory& history) {
    int32_t count = 0;
    for (int32_t i = 1; i < history.getCount(); ++i)
        if (const TProcessedOperation* operation = history.getOperation(i))
            if (dynamic_cast<const TFourPointTransformationOperation*>(operation) != nullptr) ++count;
    return count;
}

// One drawing step: the picture before, after, and after one Ctrl+Z, with
// the number of history steps the drawing added.
struct TShapeStep {
    // Frame pixels from shapePixelsOf, read before the drawing, after it, and after one Ctrl+Z.
    std::vector<uint8_t> before, after, undone;
    // The history position difference across the drawing, so the undo that follows is not counted.
    int32_t steps = 0;
    T tool = T::tlUndefined;
};

// The same order as in the selection test: tool, pixels and position are read, the drawing runs,
// and then Ctrl+Z goes to the refocused canvas.
template <class TDraw> TShapeStep drawAndUndo(TProject& project, QWidget* box, TDraw draw) {
    TShapeStep step;
    TOperationHistory& history = project.getOperationHistory();
    step.tool = activeShapeTool();
    step.before = shapePixelsOf(project);
    const int32_t position = history.getPosition();
    draw();
    step.after = shapePixelsOf(project);
    step.steps = history.getPosition() - position;
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
    waitFor(80);
    step.undone = shapePixelsOf(project);
    return step;
}

class TShapeToolsProgram : public qvtest::TMainWindowProgramTest {
protected:
    TShapeToolsProgram() : TMainWindowProgramTest("qv_shapetools") {}
    void SetUp() override {
        TMainWindowProgramTest::SetUp();
        QImage picture(kShapeWidth, kShapeHeight, QImage::Format_Indexed8);
        QList<QRgb> colours;
        for (int i = 0; i < 256; ++i)
            colours.push_back(qRgb(i, 255 - i, (i * 7) & 255));
        picture.setColorTable(colours);
        // Every pixel starts at index 200 and the brush draws index 9, so each drawn pixel shows
        // up in shapeChanged.
        picture.fill(200);
        ASSERT_TRUE(picture.save(QString::fromStdString(FPicture), "PNG"));
        // With the extended edit mode off, a release finishes the shape at once. The extended
        // tests switch it on inside the run, and TearDown switches it off again.
        lineSettings.extendedEditMode = false;
        filledShapeSettings.extendedEditMode = false;
    }
    void TearDown() override {
        lineSettings.extendedEditMode = false;
        filledShapeSettings.extendedEditMode = false;
        TMainWindowProgramTest::TearDown();
    }

    // Every run starts with a 1 × 1 rectangle brush and colours 9 and 0, so outlines are one pixel
    // wide in index 9, which the geometry checks rely on.
    int runWithPicture(const std::function<void(TMainForm&, TProject&)>& body) {
        return TMainWindowProgramTest::runWithPicture([&](TMainForm& form) {
            getCurrentBrush()->createRectangle(1, 1);
            getCurrentBrush()->setColors(9, 0);
            body(form, *getCurrentProject());
        });
    }
};

TEST_F(TShapeToolsProgram, outlineAndFilledShapesArePickedDrawnAndUndoneAsOneStep) {
    std::map<std::string, TShapeStep> steps;
    T afterRectangleButton = T::tlUndefined, afterPopupFilledOval = T::tlUndefined;
    EXPECT_EQ(
        runWithPicture([&](TMainForm& form, TProject& project) {
            TToolbox* toolbox = form.getToolbox();
            ASSERT_NE(toolbox, nullptr);
            TDrawingAreaFrame* view = form.getProjects().getWorkView();
            QWidget* box = view->getPaintBox();
            box->setFocus();

            // C is shared by several commands; the dialog, if shown, keeps it for the outline
            // oval.
            typeShapeKey(box, Qt::Key_C, Qt::NoModifier, "shortCutDrawOval");
            steps["oval"] = drawAndUndo(project, box, [&] { dragShape(view, {4, 4}, {20, 14}); });

            // Picking a tool from another group first means the click on the rectangle button
            // really switches the tool, rather than finding it already active.
            QTest::mouseClick(toolbox->button(B::btnFreehandPaintTools), Qt::LeftButton);
            waitFor(30);
            QTest::mouseClick(toolbox->button(B::btnRectangleTools), Qt::LeftButton);
            waitFor(30);
            afterRectangleButton = activeShapeTool();
            // The drag runs right to left, from (30, 20) to (6, 28). The expected border 6..30 ×
            // 20..28 shows the corners are put in order.
            steps["rectangle"] = drawAndUndo(project, box, [&] { dragShape(view, {30, 20}, {6, 28}); });
            // A click without movement draws a single pixel at the click.
            steps["dot"] = drawAndUndo(project, box, [&] { clickShapeCanvas(view, {40, 3}); });

            box->setFocus();
            typeShapeKey(box, Qt::Key_R, Qt::ShiftModifier, "shortCutDrawFilledRectangle");
            // Shift+R picks the filled rectangle; the drag should fill 10..25 × 5..12.
            steps["filledRectangle"] = drawAndUndo(project, box, [&] { dragShape(view, {10, 5}, {25, 12}); });
            steps["filledDot"] = drawAndUndo(project, box, [&] { clickShapeCanvas(view, {44, 30}); });

            box->setFocus();
            typeShapeKey(box, Qt::Key_C, Qt::ShiftModifier, "shortCutDrawFilledOval");
            // A large filled oval over 2..40 × 2..28, checked against ovalRadiusInBox below.
            steps["filledOval"] = drawAndUndo(project, box, [&] { dragShape(view, {2, 2}, {40, 28}); });

            // Freehand is chosen first, so the pop-up pick has to change the tool.
            QTest::mouseClick(toolbox->button(B::btnFreehandPaintTools), Qt::LeftButton);
            waitFor(30);
            pickShapeFromPopup(toolbox, B::btnCircleTools, "miFilledCircle");
            afterPopupFilledOval = activeShapeTool();
        }),
        0);

    const TShapeStep& oval = steps["oval"];
    EXPECT_EQ(oval.tool, T::tlOval);
    ASSERT_EQ(oval.before.size(), size_t(kShapeWidth) * kShapeHeight);
    const TShapePixels ovalPixels = shapeChanged(oval.before, oval.after);
    ASSERT_FALSE(ovalPixels.empty());
    // Inside the dragged box, touching each side, mirror-symmetric on both
    // axes, and every pixel near the ideal outline.
    std::set<int32_t> xs, ys;
    // The mirror positions follow from the box's sides, 4 + 20 − x and 4 + 14 − y. A tolerance of
    // 0.25 on the normalised radius allows for rounding to whole pixels.
    for (const auto& [x, y] : ovalPixels) {
        EXPECT_TRUE(x >= 4 && x <= 20 && y >= 4 && y <= 14) << x << "," << y;
        EXPECT_EQ(ovalPixels.count({24 - x, y}), 1U) << x << "," << y;
        EXPECT_EQ(ovalPixels.count({x, 18 - y}), 1U) << x << "," << y;
        EXPECT_NEAR(ovalRadiusInBox(x, y, 4, 4, 20, 14), 1.0, 0.25) << x << "," << y;
        xs.insert(x);
        ys.insert(y);
    }
    // The extremes touching each side show the oval fills the dragged box.
    EXPECT_EQ(*xs.begin(), 4);
    EXPECT_EQ(*xs.rbegin(), 20);
    EXPECT_EQ(*ys.begin(), 4);
    EXPECT_EQ(*ys.rbegin(), 14);
    EXPECT_EQ(oval.steps, 1);
    EXPECT_EQ(oval.undone, oval.before);

    EXPECT_EQ(afterRectangleButton, T::tlRectangle);
    const TShapeStep& rectangle = steps["rectangle"];
    EXPECT_EQ(shapeChanged(rectangle.before, rectangle.after), boxBorder(6, 20, 30, 28));
    EXPECT_EQ(rectangle.steps, 1);
    EXPECT_EQ(rectangle.undone, rectangle.before);
    const TShapeStep& dot = steps["dot"];
    EXPECT_EQ(shapeChanged(dot.before, dot.after), (TShapePixels{{40, 3}}));
    EXPECT_EQ(dot.steps, 1);
    EXPECT_EQ(dot.undone, dot.before);

    const TShapeStep& filledRectangle = steps["filledRectangle"];
    EXPECT_EQ(filledRectangle.tool, T::tlFilledRectangle);
    EXPECT_EQ(shapeChanged(filledRectangle.before, filledRectangle.after), boxFill(10, 5, 25, 12));
    EXPECT_EQ(filledRectangle.steps, 1);
    EXPECT_EQ(filledRectangle.undone, filledRectangle.before);
    const TShapeStep& filledDot = steps["filledDot"];
    EXPECT_EQ(shapeChanged(filledDot.before, filledDot.after), (TShapePixels{{44, 30}}));
    EXPECT_EQ(filledDot.steps, 1);
    EXPECT_EQ(filledDot.undone, filledDot.before);

    const TShapeStep& filledOval = steps["filledOval"];
    EXPECT_EQ(filledOval.tool, T::tlFilledOval);
    const TShapePixels filledPixels = shapeChanged(filledOval.before, filledOval.after);
    // The band 0.9 ≤ r ≤ 1.1 is left unchecked, for the edge's rounding. Inside it pixels must be
    // set, outside it untouched, and each set pixel is mirrored at 42 − x and 30 − y.
    for (int32_t y = 0; y < kShapeHeight; ++y)
        for (int32_t x = 0; x < kShapeWidth; ++x) {
            const double r = ovalRadiusInBox(x, y, 2, 2, 40, 28);
            const bool set = filledPixels.count({x, y}) != 0;
            if (r < 0.9) {
                EXPECT_TRUE(set) << x << "," << y;
            }
            if (r > 1.1) {
                EXPECT_FALSE(set) << x << "," << y;
            }
            if (set) {
                EXPECT_EQ(filledPixels.count({42 - x, y}), 1U) << x << "," << y;
                EXPECT_EQ(filledPixels.count({x, 30 - y}), 1U) << x << "," << y;
            }
        }
    EXPECT_EQ(filledOval.steps, 1);
    EXPECT_EQ(filledOval.undone, filledOval.before);
    EXPECT_EQ(afterPopupFilledOval, T::tlFilledOval);
}

TEST_F(TShapeToolsProgram, filledPolygonClosedWithTheOtherButtonKeepsItsNotchEmpty) {
    TShapeStep polygonStep;
    T afterPopup = T::tlUndefined;
    bool endedAfterRightClick = false;
    EXPECT_EQ(runWithPicture([&](TMainForm& form, TProject& project) {
                  TToolbox* toolbox = form.getToolbox();
                  TDrawingAreaFrame* view = form.getProjects().getWorkView();
                  QWidget* box = view->getPaintBox();
                  // The filled polygon sits in the line tools' pop-up.
                  pickShapeFromPopup(toolbox, B::btnLineTools, "miFilledPolygon");
                  afterPopup = activeShapeTool();
                  polygonStep = drawAndUndo(project, box, [&] {
                      // A U: two arms from row 4 down to row 28, joined at the bottom.
                      for (const TPoint corner :
                           {TPoint{4, 4}, TPoint{14, 4}, TPoint{14, 20}, TPoint{26, 20}, TPoint{26, 4},
                            TPoint{36, 4}, TPoint{36, 28}, TPoint{4, 28}})
                          clickShapeCanvas(view, corner);
                      // The other button closes (it does not stop) the polygon.
                      clickShapeCanvas(view, TPoint{44, 30}, Qt::RightButton);
                      // After the right click, an initial draw action of cdaNone means the tool
                      // has left polygon entry, so the shape is closed and not awaiting more
                      // corners.
                      const TCanvasTool* tool = getToolManager()->getActiveTool(true);
                      endedAfterRightClick =
                          tool != nullptr && tool->getInitialDrawAction() == TCursorDrawAction::cdaNone;
                  });
              }),
              0);
    EXPECT_EQ(afterPopup, T::tlFilledPolygon);
    EXPECT_TRUE(endedAfterRightClick);
    const TShapePixels filled = shapeChanged(polygonStep.before, polygonStep.after);
    // Well inside the arms and the base: filled; the notch between the arms
    // and everything well outside: untouched.
    for (int32_t y = 0; y < kShapeHeight; ++y)
        for (int32_t x = 0; x < kShapeWidth; ++x) {
            // Each region keeps two pixels away from the U's edges (the arms run 4..14 and 26..36,
            // the base 20..28, the notch 14..26 × 4..20), so rounding on the outline cannot tip a
            // check.
            const bool leftArm = x >= 6 && x <= 12 && y >= 6 && y <= 26;
            const bool rightArm = x >= 28 && x <= 34 && y >= 6 && y <= 26;
            const bool base = x >= 6 && x <= 34 && y >= 22 && y <= 26;
            const bool notch = x >= 16 && x <= 24 && y >= 2 && y <= 18;
            const bool outside = x <= 2 || x >= 38 || y <= 2 || y >= 30;
            if (leftArm || rightArm || base) {
                EXPECT_EQ(filled.count({x, y}), 1U) << "inside " << x << "," << y;
            }
            if (notch || outside) {
                EXPECT_EQ(filled.count({x, y}), 0U) << "outside " << x << "," << y;
            }
        }
    // The eight corner clicks and the closing right click make one stored step.
    EXPECT_EQ(polygonStep.steps, 1);
    EXPECT_EQ(polygonStep.undone, polygonStep.before);
}

class TShapeToolsExtendedProgram : public TShapeToolsProgram {
protected:
    void runExtendedCase(bool filled);
};

// The sequence is release, handle drag, two undos, the same drag again, finish with Return, then
// one undo. The values start at −1, and extendedAfterFinish starts at true, so a body that stops
// early fails the checks.
void TShapeToolsExtendedProgram::runExtendedCase(bool filled) {
    {
        std::vector<uint8_t> before, preview, widened, widenedAgain, afterUndo, afterRefusedUndo, finished,
            undone;
        int32_t startPosition = -1, positionAfterRelease = -1, positionAfterHandle = -1,
                positionAfterUndo = -1, positionAfterRefused = -1, positionAfterSecondHandle = -1,
                positionFinished = -1, transformationStepsLeft = -1;
        bool extendedAfterRelease = false, extendedAfterFinish = true;
        EXPECT_EQ(runWithPicture([&](TMainForm& form, TProject& project) {
                      // Set inside the run, after SetUp has switched both off; TearDown switches
                      // them off again.
                      lineSettings.extendedEditMode = true;
                      filledShapeSettings.extendedEditMode = true;
                      TDrawingAreaFrame* view = form.getProjects().getWorkView();
                      QWidget* box = view->getPaintBox();
                      box->setFocus();
                      if (filled)
                          typeShapeKey(box, Qt::Key_C, Qt::ShiftModifier, "shortCutDrawFilledOval");
                      else
                          typeShapeKey(box, Qt::Key_C, Qt::NoModifier, "shortCutDrawOval");
                      TOperationHistory& history = project.getOperationHistory();
                      // A fresh picture: the history stands at its start.
                      startPosition = history.getPosition();
                      before = shapePixelsOf(project);
                      // In the extended edit mode the release shows the shape in the frame but
                      // stores no step.
                      dragShape(view, {8, 8}, {24, 20});
                      preview = shapePixelsOf(project);
                      positionAfterRelease = history.getPosition();
                      // The session is taken from whichever of the two tool classes is active,
                      // outline or filled. The ASSERT returns from the body if neither is.
                      TShapeEditSession* session = nullptr;
                      if (auto* outline = dynamic_cast<THollowBoundingRectangleShapeTool*>(
                              getToolManager()->getActiveTool(true)))
                          session = &outline->getEditSession();
                      if (auto* filledTool = dynamic_cast<TFilledBoundingRectangleShapeTool*>(
                              getToolManager()->getActiveTool(true)))
                          session = &filledTool->getEditSession();
                      ASSERT_NE(session, nullptr);
                      extendedAfterRelease = session->isExtended();
                      // The right-centre handle, dragged 6 pixels to the right.
                      auto dragRightHandle = [&] {
                          // The handle's position is in picture coordinates. The drag moves it 6
                          // picture pixels to the right in six moves along the same screen row.
                          const TFloatPoint handle = session->handler().getTransformation().getPosition(
                              TFourPointTransformation::THandleType::hetRightCenter);
                          const QPoint from = shapeCanvasPoint(view, handle.Fx, handle.Fy);
                          const QPoint to = shapeCanvasPoint(view, handle.Fx + 6, handle.Fy);
                          QTest::mouseMove(box, from);
                          waitFor(40);
                          QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, from);
                          for (int i = 1; i <= 6; ++i)
                              QTest::mouseMove(box, QPoint(from.x() + (to.x() - from.x()) * i / 6, from.y()));
                          QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, to);
                          waitFor(80);
                      };
                      dragRightHandle();
                      widened = shapePixelsOf(project);
                      positionAfterHandle = history.getPosition();
                      // The first Ctrl+Z takes back the handle step. The second must be refused,
                      // leaving the position at the start and the frame showing the preview.
                      QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
                      waitFor(80);
                      afterUndo = shapePixelsOf(project);
                      positionAfterUndo = history.getPosition();
                      QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
                      waitFor(80);
                      afterRefusedUndo = shapePixelsOf(project);
                      positionAfterRefused = history.getPosition();
                      // The same drag again, kept applied up to the finish.
                      dragRightHandle();
                      widenedAgain = shapePixelsOf(project);
                      positionAfterSecondHandle = history.getPosition();
                      // Return finishes the shape. The position stays one past the start, so the
                      // handle step is replaced by the finished shape's single step.
                      QTest::keyClick(box, Qt::Key_Return);
                      waitFor(80);
                      finished = shapePixelsOf(project);
                      positionFinished = history.getPosition();
                      extendedAfterFinish = session->isExtended();
                      transformationStepsLeft = countTransformationSteps(history);
                      // One undo after the finish must restore the picture from before the drag.
                      QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
                      waitFor(80);
                      undone = shapePixelsOf(project);
                  }),
                  0);
        EXPECT_EQ(startPosition, 0);
        EXPECT_TRUE(extendedAfterRelease);
        EXPECT_EQ(positionAfterRelease, startPosition);
        EXPECT_FALSE(shapeChanged(before, preview).empty());
        // The handle drag widens the shape and is one step.
        EXPECT_EQ(positionAfterHandle, startPosition + 1);
        TShapePixels previewPixels = shapeChanged(before, preview),
                     widenedPixels = shapeChanged(before, widened);
        int32_t previewRight = -1, widenedRight = -1;
        for (const auto& p : previewPixels)
            previewRight = std::max(previewRight, p.first);
        for (const auto& p : widenedPixels)
            widenedRight = std::max(widenedRight, p.first);
        // The handle moved 6 pixels; the check asks for at least 2 more columns on the right, to
        // allow for how the outline is rounded.
        EXPECT_GE(widenedRight, previewRight + 2);
        // Undo takes the handle step back, and no further.
        EXPECT_EQ(positionAfterUndo, startPosition);
        EXPECT_EQ(afterUndo, preview);
        EXPECT_EQ(positionAfterRefused, startPosition);
        EXPECT_EQ(afterRefusedUndo, preview);
        // Finishing stores one step and no handle step stays behind.
        EXPECT_FALSE(extendedAfterFinish);
        EXPECT_EQ(positionFinished, startPosition + 1);
        EXPECT_EQ(transformationStepsLeft, 0);
        EXPECT_EQ(positionAfterSecondHandle, startPosition + 1);
        EXPECT_EQ(widenedAgain, widened);
        EXPECT_EQ(finished, widened);
        EXPECT_EQ(undone, before);
    }
}

TEST_F(TShapeToolsExtendedProgram, outlineOvalHandlesAreStepsAndFinishingLeavesOne) {
    runExtendedCase(false);
}

TEST_F(TShapeToolsExtendedProgram, filledOvalHandlesAreStepsAndFinishingLeavesOne) {
    runExtendedCase(true);
}

// Under Xvfb: an oval in the extended edit mode, turned by a drag outside
// it, photographed with its handles.
class TScreenshotShapeTools : public TShapeToolsProgram {
protected:
    void SetUp() override {
        // Screen grabs need the X11 platform plugin; on any other platform the test is skipped
        // before the fixture sets up.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display (platform " << QGuiApplication::platformName().toStdString()
                         << ")";
        TShapeToolsProgram::SetUp();
    }
};

// The folder comes from QV_SCREENSHOT_DIR when it is set, otherwise the current directory, and is
// created if missing.
QString shapeScreenshotFile(const QString& name) {
    const QString folder = qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR")
                               ? qEnvironmentVariable("QV_SCREENSHOT_DIR")
                               : QDir::currentPath();
    QDir().mkpath(folder);
    return QDir(folder).filePath(name);
}

TEST_F(TScreenshotShapeTools, aTurnedOvalWithItsHandles) {
    std::string shot;
    float angle = 0.0F;
    int32_t steps = 0;
    EXPECT_EQ(runWithPicture([&](TMainForm& form, TProject& project) {
                  // The window is given a fixed size and time to settle before the check that all
                  // windows are on screen.
                  form.resize(1100, 700);
                  waitFor(200);
                  qvtest::expectAllWindowsOnScreen();
                  lineSettings.extendedEditMode = true;
                  TDrawingAreaFrame* view = form.getProjects().getWorkView();
                  QWidget* box = view->getPaintBox();
                  box->setFocus();
                  typeShapeKey(box, Qt::Key_C, Qt::NoModifier, "shortCutDrawOval");
                  const int32_t start = project.getOperationHistory().getPosition();
                  dragShape(view, {10, 10}, {34, 22});
                  auto* tool =
                      dynamic_cast<THollowBoundingRectangleShapeTool*>(getToolManager()->getActiveTool(true));
                  ASSERT_NE(tool, nullptr);
                  // A drag outside the oval turns it around its centre.
                  const QPoint from = shapeCanvasPoint(view, 40, 16.5);
                  const QPoint to = shapeCanvasPoint(view, 38, 6);
                  QTest::mouseMove(box, from);
                  waitFor(40);
                  QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, from);
                  for (int i = 1; i <= 8; ++i)
                      QTest::mouseMove(box, QPoint(from.x() + (to.x() - from.x()) * i / 8,
                                                   from.y() + (to.y() - from.y()) * i / 8));
                  QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, to);
                  waitFor(200);
                  angle = tool->getShapeAngle();
                  // The turn after the release is expected to add exactly one history step.
                  steps = project.getOperationHistory().getPosition() - start;
                  // grabWindow(0) takes the whole screen, while the handles are still shown,
                  // before Esc is sent.
                  const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
                  shot =
                      shapeScreenshotFile(QStringLiteral("mainwindow-turned-oval-handles.png")).toStdString();
                  screen.save(QString::fromStdString(shot));
                  QTest::keyClick(box, Qt::Key_Escape);
                  waitFor(80);
              }),
              0);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(shot)));
    // Only the angle's size is checked, so a turn in either direction passes.
    EXPECT_GT(std::fabs(angle), 1.0F);
    EXPECT_EQ(steps, 1);
}

} // namespace qvtest_shape_tools_ui
