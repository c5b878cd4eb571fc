#pragma once

#include <QCursor>
#include <QFrame>
#include <QImage>
#include <QRegion>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "canvas/apDrawingAreaGeometry.h"
#include "canvas/apDrawingAreaRendering.h"
#include "canvas/apDrawingAreaView.h"
#include "platform/apShiftState.h"
#include "tools/framework/apCanvasTool.h"

class QCheckBox;
class QKeyEvent;
class QLabel;
class QPushButton;
class QScrollBar;
class QTimer;
class QWheelEvent;

namespace qv {

class TAppEventHandler;
class TCoordinateDisplay;
class TDrawingAreaFrame;
class TFrameCoordinateDisplay;
class TProject;

// The paint box of a canvas view: shows the screen bitmap and passes mouse,
// pen and wheel input to its view. It is 100 pixels wider and higher than
// the panel that holds it and lies at (-50, -50) there.
class TPaintBox : public QWidget {
    Q_OBJECT
public:
    TPaintBox(TDrawingAreaFrame& frame, QWidget* parent);

    // Every region painted since the last call (what reached the window).
    QRegion takePaintedRegion();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void tabletEvent(QTabletEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    TDrawingAreaFrame& FFrame;
    QImage FImage;
    QRegion FPaintedRegion;
    // Wheel turns below one notch (fine-grained wheels and touch pads) add up.
    int32_t FWheelRemainder = 0;
};

// Hands a key press or release to the drawing framework as its virtual key
// and Shift, Ctrl and Alt (a release of an auto-repeated key is none); true
// when the framework consumed it. The views and the windows that hold one
// pass their keys through it.
bool passKeyToDrawingFramework(const QKeyEvent& event);

// A view of the current project: the paint box showing a zoomed and scrolled
// part of it, the scroll bars, the zoom bar and the status strip. The owning
// window creates it with its canvas id, sets the flags and calls initialize.
class TDrawingAreaFrame : public QFrame, public IDrawingAreaView {
    Q_OBJECT
public:
    static constexpr int32_t cBottomPanelHeight = 54;

    TDrawingAreaFrame(QWidget* parent, const std::string& canvasId);
    ~TDrawingAreaFrame() override;

    // Flags of the owning window, set before initialize.
    bool panAroundCanvas = false;
    bool showZoomGrid = false;
    bool showSelection = false;
    bool autoActivate = false;
    bool allowBelowOne = false;
    bool showLightTable = false;
    bool centerOnFit = false;
    bool showAnimationPlayback = false;
    bool showIndicatorLayer = false;
    bool showCoordinates = false;
    bool showExtraAttributes = false;

    // The wheel over the paint box, as it came: the owning window hands it
    // to the wheel processing, which adds partial notches up itself, and the
    // turn counts as handled. Without one, the wheel zooms at the cursor.
    std::function<void(const QWheelEvent& event)> onMouseWheel;

    void initialize();
    void tearDown();

    // ICanvasViewInformation
    TRectangle getCanvasArea() const override { return FGeometry.getCanvasArea(); }
    TRectangle getVisibleCanvasArea() const override { return FGeometry.getVisibleCanvasArea(); }
    TRectangle getVisibleProjectArea() const override { return FGeometry.getVisibleProjectArea(); }
    TRectangle getViewPortCanvas() const override { return FGeometry.getViewPortCanvas(); }
    TRectangle getViewPortProject() const override { return FGeometry.getViewPortProject(); }
    float getScale() const override { return FGeometry.getScale(); }
    TPoint getPixelSize() const override { return FGeometry.getPixelSize(); }
    std::string getCanvasId() const override { return FCanvasId; }
    bool isCursorCaptured(bool requireMouseDown) const override;
    void captureCursor() override;
    void releaseCursorCapture() override;

    // IDrawingAreaView
    TFloatPoint getMouseProjectPos() const override;
    void mouseRefresh() override;
    void renderCanvas(const TRectangleList& pixelAreas, const TRectangleList& overlayAreas,
                      int32_t frameIndex) override;
    void rearrangeDrawingArea() override;
    TFloatPoint getZoomCenter() const override { return FGeometry.getZoomCenter(); }
    void setZoomCenter(const TFloatPoint& center) override;
    void centerDrawingArea(const TFloatPoint& projectCenterPosition) override;
    void focusArea(const TRectangle& projectArea) override;
    int32_t getZoomValue() const override { return FGeometry.getZoomValue(); }
    void setZoomValueAndCenter(int32_t value, const TFloatPoint& center) override;
    void setZoomValueAligned(int32_t value, TPoint alignedCanvasPosition,
                             const TFloatPoint& alignedProjectPos, bool zoomingIn) override;
    void zoomTo(const TRectangle& rectangle) override;
    TPoint getDesktopMousePos() const override { return FDesktopMousePos; }
    TPoint desktopPosToCanvasPos(TPoint desktopPos) const override {
        return desktopScreenPosToCanvasPos(desktopPos);
    }
    int32_t getScreenWidth() const override;
    // The paint box hands over the desktop position of every mouse event.
    void setDesktopMousePos(TPoint pos) { FDesktopMousePos = pos; }

    void renderCanvas(const TRectangle& areaOfProjectToRender, int32_t frameIndex);
    // The whole project, the shown frame.
    void render();
    // The whole paint box afresh.
    void renderScreen();
    // The stereo twin view: the project's stereo pair shown as its 3D view
    // (red-blue or interleaved, by the project's stereo settings); the
    // interleaved display needs a zoom of 2 at least.
    void setShowTwinImageAs3d(bool value);
    // Repaints the visible canvas area from the screen bitmap.
    void updateScreen();
    void centerDrawingArea();

    // Zoom.
    float getZoomFactor() const { return FGeometry.getZoomFactor(); }
    void setZoomValue(int32_t value);
    void setZoomValueAligned(int32_t value, TPoint alignedCanvasPosition, bool zoomingIn);
    void setZoomFactor(float factor);
    void setZoomFactorAndCenter(float factor, const TFloatPoint& center);
    void inflateToArea();
    // The window size that shows the whole project at the current zoom.
    TPoint getMaxSizeNeeded() const;

    // Conversions with the current geometry.
    TFloatPoint canvasToProject(TPoint position) const { return FGeometry.canvasToProject(position); }
    TPoint projectToCanvas(const TFloatPoint& position) const { return FGeometry.projectToCanvas(position); }
    TRectangle projectToCanvas(const TRectangle& area) const { return FGeometry.projectToCanvas(area); }
    TPoint desktopScreenPosToCanvasPos(TPoint point) const;
    TFloatPoint desktopScreenPosToProject(TPoint point) const;
    // Moves the system cursor onto the project position.
    bool setMouseCursorTo(const TFloatPoint& projectPos) override;
    TPoint getMouseCanvasPos() const;
    bool isCursorOverCanvas() const;
    bool isMouseOnCanvas() const;

    const TDrawingAreaGeometry& getGeometry() const { return FGeometry; }
    TDrawingAreaRendering& getRendering() { return FRendering; }
    TScreenBitmap& getScreenBitmap() { return FRendering.getScreenBitmap(); }
    TPaintBox* getPaintBox() const { return FPaintbox; }
    QScrollBar* getHorizontalScrollBar() const { return FScrollBarHorizontal; }
    QScrollBar* getVerticalScrollBar() const { return FScrollBarVertical; }
    QScrollBar* getZoomScrollBar() const { return FScrollBarZoom; }
    QLabel* getZoomLabel() const { return FLabelZoomMultiplier; }
    QLabel* getBrushPanel() const { return FBrushLabel; }
    QLabel* getProjectSizePanel() const { return FProjectSizeLabel; }
    QLabel* getFontCharacterPanel() const { return FFontCharacterLabel; }
    QLabel* getStereoPanel() const { return FStereoLabel; }
    QLabel* getTilePanel() const { return FTileLabel; }
    TCoordinateDisplay* getCoordinateDisplay() const;

    // Input as the paint box delivers it, in canvas coordinates (also used by
    // tests to drive the view).
    void paintboxMouseDown(TExtendedMouseButton button, TShiftState shift, TPoint canvasPos);
    void paintboxMouseMove(TShiftState shift, TPoint canvasPos);
    void paintboxMouseUp(TExtendedMouseButton button, TShiftState shift, TPoint canvasPos);
    void paintboxDblClick();
    void paintboxMouseEnter();
    void paintboxMouseLeave();
    // Whole notches of a wheel that no owning window processes: zoom at the cursor.
    bool paintboxMouseWheel(int32_t delta, TShiftState shift, TPoint canvasPos);
    void actionEscapeExecute();

    // Status strip.
    void updateBrushPanel();
    void updateProjectSizePanel();
    void updateStereoPanel();
    void updateCursorPanels(const TFloatPoint& projectPosition);
    // The paint box takes the hint and the cursor of the tool in use.
    void updateToolSettings();
    // The mouse cursor the paint box shows for a tool's cursor number: the
    // program's custom cursor, the not-allowed cursor, else the cross.
    static QCursor cursorForTool(TCursor cursor);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Keys of the paint box and the view go to the drawing framework; they
    // end here, so that the window holding the view does not pass them again.
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    TProject* currentProject() const;
    // Takes the project's size and pixel size into the geometry.
    void syncProject();
    // Copies the geometry's scroll bars, zoom bar and label into the controls.
    void syncControls();
    void layoutPanel();
    void activateForm();
    void autoScroll(TPoint canvasPos);
    void selectionTimerTick();
    void scrollBarChanged(bool horizontal, int32_t position);
    void zoomBarChanged(int32_t position);
    void setPanelText(QLabel* label, const std::string& text);
    void placeStatusPanels();

    std::string FCanvasId;
    TDrawingAreaGeometry FGeometry;
    TDrawingAreaRendering FRendering;
    TFloatPoint FCurrentCursorProjectPos = TFloatPoint::asEmpty();
    TPoint FCurrentCursorCanvasPos;
    TPoint FDesktopMousePos;
    bool FCaptured = false;
    // Set while mouseRefresh re-sends the cursor position: no auto-scroll then.
    bool FRefreshingMouse = false;
    // The project and size the geometry was last given.
    TProject* FSyncedProject = nullptr;
    TPoint FSyncedProjectSize{-1, -1};
    bool FInitialized = false;
    // The tool cursor the paint box shows, and whether its custom cursor existed then.
    TCursor FToolCursor = 0;
    bool FToolCursorInstalled = false;
    bool FToolCursorSet = false;

    QWidget* FPanelPaintbox = nullptr;
    TPaintBox* FPaintbox = nullptr;
    QScrollBar* FScrollBarHorizontal = nullptr;
    QScrollBar* FScrollBarVertical = nullptr;
    // Covers the paint box in the corner between the two scroll bars.
    QWidget* FScrollBarCorner = nullptr;
    QWidget* FPanelBottom = nullptr;
    QWidget* FPanelBottomUpperHalf = nullptr;
    QWidget* FPanelBottomLowerHalf = nullptr;
    QWidget* FPanelZooming = nullptr;
    QCheckBox* FCheckBoxAllowBelowOne = nullptr;
    QScrollBar* FScrollBarZoom = nullptr;
    QLabel* FLabelZoomMultiplier = nullptr;
    QPushButton* FBtnNoZoom = nullptr;
    QLabel* FBrushLabel = nullptr;
    QLabel* FProjectSizeLabel = nullptr;
    QPushButton* FBtnResizeProject = nullptr;
    QLabel* FFontCharacterLabel = nullptr;
    QLabel* FStereoLabel = nullptr;
    QLabel* FTileLabel = nullptr;
    TFrameCoordinateDisplay* FCoordinateDisplayFrame = nullptr;
    QTimer* FSelectionUpdateTimer = nullptr;
    TAppEventHandler* FAppEventHandler = nullptr;
};

} // namespace qv
