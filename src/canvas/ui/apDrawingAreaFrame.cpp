/*
 * The drawing-area view: a paint box that shows the renderer's screen bitmap and turns mouse, pen,
 * wheel and key input into drawing-framework calls in canvas and project coordinates; a frame
 * around it with scroll bars, zoom controls and a two-row status strip; and an app-event listener
 * that keeps the strip current. FGeometry holds project size, zoom and scroll state, and most
 * view-changing methods run the same order: syncProject so the geometry matches the current
 * project, the geometry change, syncControls so the bars and zoom label mirror it, then
 * renderScreen. FRendering draws into the bitmap and asks the paint box to repaint the changed
 * rectangle, which paintEvent copies from the bitmap. FCaptured and the stored cursor positions
 * are shared by the mouse down, move, up, leave and double-click handlers.
 */
#include "canvas/ui/apDrawingAreaFrame.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabletEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "appframe/ui/rsVisualResources.h"
#include "canvas/apCanvasElement.h"
#include "canvas/apCanvasElementStack.h"
#include "canvas/apCoordinateDisplay.h"
#include "canvas/apDrawingAreaStatus.h"
#include "canvas/apDrawingFramework.h"
#include "canvas/apDrawingFrameworkServices.h"
#include "canvas/apSharedCanvasElements.h"
#include "canvas/ui/apFrameCoordinateDisplay.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apStereoDrawProcessor.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apColorProcessing.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "platform/ui/apVirtualKeyMap.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apBrushEvents.h"
#include "tools/framework/apCanvasTool.h"
#include "tools/framework/apInputUtils.h"
#include "tools/framework/apToolEvents.h"
#include "tools/framework/apToolManager.h"
#include "tools/framework/apToolSettings.h"

namespace qv {

namespace {

// The hidden margin on every side of the panel; layoutPanel places the paint box this far beyond
// the panel's edges.
constexpr int32_t cBorder = TDrawingAreaGeometry::cCanvasBorder;
// Handed to keyDown by the Escape action as it is, without going through the virtual-key mapping
// that other keys use.
constexpr uint16_t cEscapeKey = 27;

// Used to turn a rendered area into the paint-box rectangle that has to be repainted.
QRect toQRect(const TRectangle& r) {
    return QRect(r.left, r.top, r.width, r.height);
}

// Key events pass Qt::NoButton, so for them only Shift, Alt and Ctrl can be set.
TShiftState shiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
    TShiftState state;
    if (modifiers & Qt::ShiftModifier) state.include(TShiftStateItem::ssShift);
    if (modifiers & Qt::AltModifier) state.include(TShiftStateItem::ssAlt);
    if (modifiers & Qt::ControlModifier) state.include(TShiftStateItem::ssCtrl);
    if (buttons & Qt::LeftButton) state.include(TShiftStateItem::ssLeft);
    if (buttons & Qt::RightButton) state.include(TShiftStateItem::ssRight);
    if (buttons & Qt::MiddleButton) state.include(TShiftStateItem::ssMiddle);
    return state;
}

// Only the button that changed is mapped; any button without a counterpart gives embNone, which
// the down and up handlers then drop.
TExtendedMouseButton extendedButtonOf(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton:
        return TExtendedMouseButton::embLeft;
    case Qt::RightButton:
        return TExtendedMouseButton::embRight;
    case Qt::MiddleButton:
        return TExtendedMouseButton::embMiddle;
    case Qt::BackButton:
        return TExtendedMouseButton::embExtra1;
    case Qt::ForwardButton:
        return TExtendedMouseButton::embExtra2;
    default:
        return TExtendedMouseButton::embNone;
    }
}

// toPoint rounds to the nearest pixel, while canvas positions are floored.
TPoint desktopPointOf(const QPointF& position) {
    const QPoint point = position.toPoint();
    return TPoint{point.x(), point.y()};
}

// Flooring puts a fractional pen position in the pixel that contains it, also left of or above the
// origin: x = -0.5 gives -1, where truncation would give 0.
TPoint canvasPointOf(const QPointF& position) {
    return TPoint{int32_t(std::floor(position.x())), int32_t(std::floor(position.y()))};
}

// The preference stores the colour in BGR order; it is turned to RGB and made fully opaque with
// alpha 255.
TPixelARGB patternColorOf(int32_t bgr) {
    return toPixelARGB(TColorProcessing::BGRToRGB(TColorBGR(uint32_t(bgr))), 255);
}

// The tool cursor (input goes to it, so the temporary one while it is set).
TCanvasTool* toolInUse() {
    // Null when no tool manager exists, so every caller checks the result.
    const TToolManager* manager = getToolManager();
    return manager != nullptr ? manager->getActiveTool(false) : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// The view's listener: status strip updates.

class TDrawingAreaFrameAppEventHandler : public TAppEventHandler {
public:
    // The frame is not owned; the frame's destructor removes this handler from the queue.
    explicit TDrawingAreaFrameAppEventHandler(TDrawingAreaFrame* frame) : FDrawingAreaFrame(frame) {}

    // Layer modifications reach the view once their event exists; until then
    // the tool settings are also refreshed on enter and mouseRefresh.
    bool canProcess(const TAppEvent& event) override {
        // Of the tool events, only those carrying a tool change, a canvas-option change or a
        // stereo-settings change are accepted.
        if (const auto* tool = dynamic_cast<const TToolEvent*>(&event)) {
            const TToolEventElementsSet elements = tool->getElements();
            return elements.contains(TToolEventElements::teToolChanged) ||
                   elements.contains(TToolEventElements::teToolCanvasOptionsChanged) ||
                   elements.contains(TToolEventElements::teStereoDrawingSettingsChanged);
        }
        // Cursor-position, brush and UI-update events are accepted whatever they carry; process
        // then looks at their contents.
        return dynamic_cast<const TCursorPositionInfoEvent*>(&event) != nullptr ||
               dynamic_cast<const TBrushEvent*>(&event) != nullptr ||
               dynamic_cast<const TUiUpdateEvent*>(&event) != nullptr;
    }

    void process(TAppEvent& event) override {
        if (const auto* tool = dynamic_cast<const TToolEvent*>(&event)) {
            const TToolEventElementsSet elements = tool->getElements();
            // A tool or canvas-option change refreshes the paint box's hint and cursor; the stereo
            // panel is refreshed only when neither of those is set, because of the else.
            if (elements.contains(TToolEventElements::teToolChanged) ||
                elements.contains(TToolEventElements::teToolCanvasOptionsChanged))
                FDrawingAreaFrame->updateToolSettings();
            else if (elements.contains(TToolEventElements::teStereoDrawingSettingsChanged))
                FDrawingAreaFrame->updateStereoPanel();
            return;
        }
        if (const auto* cursor = dynamic_cast<const TCursorPositionInfoEvent*>(&event)) {
            FDrawingAreaFrame->updateCursorPanels(cursor->getCanvasPosition());
            return;
        }
        if (const auto* brush = dynamic_cast<const TBrushEvent*>(&event)) {
            // Only events about the brush in use matter; an event with a null brush never matches.
            if (brush->getBrush() != nullptr && brush->getBrush() == getCurrentBrush())
                FDrawingAreaFrame->updateBrushPanel();
            return;
        }
        if (const auto* update = dynamic_cast<const TUiUpdateEvent*>(&event)) {
            const TUiUpdateElementsSet elements = update->getElements();
            // The project's size may have changed: the view lays itself out
            // for it again (scroll bars, shown part) before the panel follows.
            if (elements.contains(TUiUpdateElements::ueDimensions) ||
                elements.contains(TUiUpdateElements::ueAllProjectElements))
                FDrawingAreaFrame->rearrangeDrawingArea();
            // The size panel also shows tile sizes, so a change of tile-mapping options renews it
            // too.
            if (elements.contains(TUiUpdateElements::ueDimensions) ||
                elements.contains(TUiUpdateElements::ueAllProjectElements) ||
                elements.contains(TUiUpdateElements::ueTileMappingEditOptions))
                FDrawingAreaFrame->updateProjectSizePanel();
            // The brush panel shows the tile size while tiles are placed, so tile-mapping options
            // renew it as well as brush attributes.
            if (elements.contains(TUiUpdateElements::ueTileMappingEditOptions) ||
                elements.contains(TUiUpdateElements::ueBrushAttributes))
                FDrawingAreaFrame->updateBrushPanel();
        }
    }

private:
    TDrawingAreaFrame* FDrawingAreaFrame;
};

// ---------------------------------------------------------------------------
// Paint box

TPaintBox::TPaintBox(TDrawingAreaFrame& frame, QWidget* parent) : QWidget(parent), FFrame(frame) {
    // The paint box fills every pixel itself from the bitmap, so the toolkit needs no background
    // erase.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // With tablet and mouse tracking, moves arrive without a pressed button, so tools can follow a
    // hovering pointer.
    setAttribute(Qt::WA_TabletTracking);
    setMouseTracking(true);
    // StrongFocus lets the paint box hold keyboard focus, which paintboxMouseMove gives it.
    setFocusPolicy(Qt::StrongFocus);
}

// Hands over the region painted since the last call and empties it, so each painted area is
// reported once.
QRegion TPaintBox::takePaintedRegion() {
    QRegion result = FPaintedRegion;
    FPaintedRegion = QRegion();
    return result;
}

void TPaintBox::paintEvent(QPaintEvent* event) {
    TScreenBitmap& bitmap = FFrame.getScreenBitmap();
    const TMemory* memory = bitmap.getMemory();
    // An empty bitmap has no rows, so the pointer is asked for only when width and height are both
    // positive.
    uchar* bits = bitmap.getWidth() > 0 && bitmap.getHeight() > 0 ? memory->getPointer(0) : nullptr;
    // The image shares the screen bitmap's rows; it follows every resize.
    if (bits == nullptr) {
        FImage = QImage();
    } else if (FImage.constBits() != bits || FImage.width() != bitmap.getWidth() ||
               FImage.height() != bitmap.getHeight()) {
        FImage = QImage(bits, bitmap.getWidth(), bitmap.getHeight(), bitmap.getScanlineByteSize(),
                        QImage::Format_RGB32);
    }
    QPainter painter(this);
    // Only the dirty rectangles are drawn; without an image they are filled with the palette's
    // dark colour.
    for (const QRect& rect : event->region()) {
        if (FImage.isNull())
            painter.fillRect(rect, palette().color(QPalette::Dark));
        else
            painter.drawImage(rect, FImage, rect);
    }
    // Collected here and emptied by takePaintedRegion.
    FPaintedRegion += event->region();
}

void TPaintBox::mousePressEvent(QMouseEvent* event) {
    // The global position is stored before the framework sees the click, so it is current while
    // the press is handled.
    FFrame.setDesktopMousePos(desktopPointOf(event->globalPosition()));
    FFrame.paintboxMouseDown(extendedButtonOf(event->button()),
                             shiftStateOf(event->modifiers(), event->buttons()),
                             canvasPointOf(event->position()));
}

void TPaintBox::mouseMoveEvent(QMouseEvent* event) {
    FFrame.setDesktopMousePos(desktopPointOf(event->globalPosition()));
    FFrame.paintboxMouseMove(shiftStateOf(event->modifiers(), event->buttons()),
                             canvasPointOf(event->position()));
}

void TPaintBox::mouseReleaseEvent(QMouseEvent* event) {
    FFrame.setDesktopMousePos(desktopPointOf(event->globalPosition()));
    FFrame.paintboxMouseUp(extendedButtonOf(event->button()),
                           shiftStateOf(event->modifiers(), event->buttons()),
                           canvasPointOf(event->position()));
}

void TPaintBox::mouseDoubleClickEvent(QMouseEvent* event) {
    // A move comes first because paintboxDblClick uses the stored cursor positions, not those of
    // this event.
    FFrame.paintboxMouseMove(shiftStateOf(event->modifiers(), event->buttons()),
                             canvasPointOf(event->position()));
    FFrame.paintboxDblClick();
}

// The pen drives the canvas with its own events (accepted, so the toolkit
// makes no mouse events of them); the application's tablet filter has
// already handed pressure and buttons to the pen back end.
void TPaintBox::tabletEvent(QTabletEvent* event) {
    const TShiftState shift = shiftStateOf(event->modifiers(), event->buttons());
    const TPoint position = canvasPointOf(event->position());
    // Press, move and release go through the same frame methods as the mouse; any other tablet
    // event is ignored and left to the toolkit.
    switch (event->type()) {
    case QEvent::TabletPress:
        FFrame.paintboxMouseDown(extendedButtonOf(event->button()), shift, position);
        break;
    case QEvent::TabletMove:
        FFrame.paintboxMouseMove(shift, position);
        break;
    case QEvent::TabletRelease:
        FFrame.paintboxMouseUp(extendedButtonOf(event->button()), shift, position);
        break;
    default:
        event->ignore();
        return;
    }
    event->accept();
}

void TPaintBox::wheelEvent(QWheelEvent* event) {
    // An installed wheel handler takes the event over completely; no notches are counted then.
    if (FFrame.onMouseWheel) {
        FFrame.onMouseWheel(*event);
        event->accept();
        return;
    }
    // Deltas build up across events, 120 units to a notch: two events of 60 give one notch and
    // leave 0; one of 200 gives one notch and keeps 80; -130 gives -1 and keeps -10, since the
    // division truncates toward zero.
    FWheelRemainder += event->angleDelta().y();
    const int32_t notches = FWheelRemainder / 120;
    FWheelRemainder -= notches * 120;
    // A partial notch is accepted so the event does not pass on to a parent.
    if (notches == 0) {
        event->accept();
        return;
    }
    // Ignored when the frame had no project to zoom, so a parent may use the wheel.
    if (FFrame.paintboxMouseWheel(notches, shiftStateOf(event->modifiers(), event->buttons()),
                                  canvasPointOf(event->position())))
        event->accept();
    else
        event->ignore();
}

void TPaintBox::enterEvent(QEnterEvent*) {
    FFrame.paintboxMouseEnter();
}

void TPaintBox::leaveEvent(QEvent*) {
    FFrame.paintboxMouseLeave();
}

// ---------------------------------------------------------------------------
// Frame

TDrawingAreaFrame::TDrawingAreaFrame(QWidget* parent, const std::string& canvasId)
    : QFrame(parent), FCanvasId(canvasId), FRendering(FGeometry, this) {
    // The pattern preferences are applied only with a positive square size; otherwise the bitmap
    // keeps its own pattern.
    if (preferences.transparencyPatternSquareSize > 0) {
        TScreenBitmap& screen = FRendering.getScreenBitmap();
        screen.setTransparencyColor1(patternColorOf(preferences.transparencyPatternColor1));
        screen.setTransparencyColor2(patternColorOf(preferences.transparencyPatternColor2));
        screen.setTransparencyPatternSquareSize(preferences.transparencyPatternSquareSize);
    }
    // The backdrop takes the palette's dark colour with the alpha byte forced to full.
    FRendering.backdropColor = TPixelARGB(palette().color(QPalette::Dark).rgb() | 0xFF000000u);
    // These callbacks are read by the renderer on each call, so they follow the framework's flag
    // and the painting setting as they change instead of freezing them here.
    FRendering.ignoreViewUpdates = [] {
        const TDrawingFramework* framework = getDrawingFramework();
        return framework != nullptr && framework->ignoreViewUpdates;
    };
    FRendering.pixelPerfectDrawing = [] { return continuousPaintingSettings.pixelPerfectDrawingEnabled; };
    // After the renderer copies an area to the window, only that rectangle of the paint box is
    // scheduled for repaint; paintEvent then copies it from the bitmap.
    FRendering.onCopyToWindow = [this](const TRectangle& area) {
        if (FPaintbox != nullptr) FPaintbox->update(toQRect(area));
    };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    FPanelPaintbox = new QWidget(this);
    FPanelPaintbox->setObjectName("PanelPaintbox");
    // The filter relays out scroll bars and paint box whenever this panel is resized.
    FPanelPaintbox->installEventFilter(this);
    FPanelPaintbox->setMinimumSize(40, 40);
    layout->addWidget(FPanelPaintbox, 1);
    // A child of the panel, so it can lie beyond the panel's edges and be clipped by it.
    FPaintbox = new TPaintBox(*this, FPanelPaintbox);
    FPaintbox->setObjectName("Paintbox");
    FScrollBarHorizontal = new QScrollBar(Qt::Horizontal, FPanelPaintbox);
    FScrollBarHorizontal->setObjectName("ScrollBarHorizontal");
    FScrollBarVertical = new QScrollBar(Qt::Vertical, FPanelPaintbox);
    FScrollBarVertical->setObjectName("ScrollBarVertical");
    // Fills the square where the two bars meet.
    FScrollBarCorner = new QWidget(FPanelPaintbox);
    FScrollBarCorner->setAutoFillBackground(true);
    // The bars take no focus so keys stay with the paint box.
    for (QScrollBar* bar : {FScrollBarHorizontal, FScrollBarVertical})
        bar->setFocusPolicy(Qt::NoFocus);
    // Only user moves reach these handlers: syncControls blocks the bars' signals while it sets
    // them.
    connect(FScrollBarHorizontal, &QScrollBar::valueChanged, this,
            [this](int value) { scrollBarChanged(true, value); });
    connect(FScrollBarVertical, &QScrollBar::valueChanged, this,
            [this](int value) { scrollBarChanged(false, value); });

    FPanelBottom = new QWidget(this);
    FPanelBottom->setObjectName("panelBottom");
    // The strip's two halves are half this height each; initialize halves the strip when the upper
    // row is hidden.
    FPanelBottom->setFixedHeight(cBottomPanelHeight);
    layout->addWidget(FPanelBottom);
    auto* bottomLayout = new QVBoxLayout(FPanelBottom);
    bottomLayout->setContentsMargins(2, 0, 2, 0);
    bottomLayout->setSpacing(0);
    FPanelBottomUpperHalf = new QWidget(FPanelBottom);
    FPanelBottomUpperHalf->setFixedHeight(cBottomPanelHeight / 2);
    auto* upperLayout = new QHBoxLayout(FPanelBottomUpperHalf);
    upperLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->addWidget(FPanelBottomUpperHalf);
    FPanelBottomLowerHalf = new QWidget(FPanelBottom);
    FPanelBottomLowerHalf->setFixedHeight(cBottomPanelHeight / 2);
    bottomLayout->addWidget(FPanelBottomLowerHalf);
    auto* lowerLayout = new QHBoxLayout(FPanelBottomLowerHalf);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->setSpacing(6);

    // Each status label starts hidden; setPanelText shows it once it is given text.
    auto makePanel = [this, lowerLayout](const char* name) {
        auto* label = new QLabel(FPanelBottomLowerHalf);
        label->setObjectName(name);
        label->hide();
        lowerLayout->addWidget(label);
        return label;
    };
    FBrushLabel = makePanel("panelBrush");
    FFontCharacterLabel = makePanel("panelFontChar");
    FStereoLabel = makePanel("panelStereo");
    FTileLabel = makePanel("panelTile");
    lowerLayout->addStretch(1);

    FPanelZooming = new QWidget(FPanelBottomLowerHalf);
    FPanelZooming->setObjectName("panelZooming");
    auto* zoomLayout = new QHBoxLayout(FPanelZooming);
    zoomLayout->setContentsMargins(0, 0, 0, 0);
    // The box mirrors allowBelowOne; toggling it updates both the field and the geometry.
    FCheckBoxAllowBelowOne = new QCheckBox(QStringLiteral("< 1:1"), FPanelZooming);
    FCheckBoxAllowBelowOne->setObjectName("checkBoxAllowBelowOne");
    FCheckBoxAllowBelowOne->setFocusPolicy(Qt::NoFocus);
    FScrollBarZoom = new QScrollBar(Qt::Horizontal, FPanelZooming);
    FScrollBarZoom->setObjectName("ScrollBarZoom");
    FScrollBarZoom->setRange(TZoomValues::cMinZoomValue, TZoomValues::cMaxZoomValue);
    FScrollBarZoom->setValue(TZoomValues::cMidZoomValue);
    FScrollBarZoom->setPageStep(10);
    FScrollBarZoom->setFixedWidth(140);
    FScrollBarZoom->setFocusPolicy(Qt::NoFocus);
    FLabelZoomMultiplier = new QLabel(QStringLiteral("x1"), FPanelZooming);
    FLabelZoomMultiplier->setMinimumWidth(40);
    FBtnNoZoom = new QPushButton(QStringLiteral("1:1"), FPanelZooming);
    FBtnNoZoom->setFocusPolicy(Qt::NoFocus);
    zoomLayout->addWidget(FCheckBoxAllowBelowOne);
    zoomLayout->addWidget(FScrollBarZoom);
    zoomLayout->addWidget(FLabelZoomMultiplier);
    zoomLayout->addWidget(FBtnNoZoom);
    lowerLayout->addWidget(FPanelZooming);
    lowerLayout->addStretch(1);
    // Zoom bar moves keep the current zoom centre.
    connect(FScrollBarZoom, &QScrollBar::valueChanged, this, [this](int value) { zoomBarChanged(value); });
    connect(FCheckBoxAllowBelowOne, &QCheckBox::toggled, this, [this](bool checked) {
        allowBelowOne = checked;
        FGeometry.setAllowBelowOne(checked);
    });
    // Resets the active drawing area, which may be another frame, and falls back to this frame
    // when there is none.
    connect(FBtnNoZoom, &QPushButton::clicked, this, [this] {
        TDrawingFramework* framework = getDrawingFramework();
        auto* active = framework != nullptr
                           ? dynamic_cast<TDrawingAreaFrame*>(framework->getActiveDrawingArea())
                           : nullptr;
        (active != nullptr ? active : this)->setZoomFactor(1.0f);
    });

    // The size label goes to the right end of the row, after the zoom panel and its stretch, with
    // the resize button after it.
    FProjectSizeLabel = makePanel("panelProjectSize");
    lowerLayout->removeWidget(FProjectSizeLabel);
    lowerLayout->addWidget(FProjectSizeLabel);
    FBtnResizeProject = new QPushButton(QStringLiteral("..."), FPanelBottomLowerHalf);
    FBtnResizeProject->setObjectName("btnResizeProject");
    FBtnResizeProject->setFocusPolicy(Qt::NoFocus);
    FBtnResizeProject->setFixedWidth(24);
    FBtnResizeProject->hide();
    lowerLayout->addWidget(FBtnResizeProject);
    // The button only posts a resize-project trigger to the app queue; nothing happens without a
    // queue.
    connect(FBtnResizeProject, &QPushButton::clicked, this, [] {
        if (TAppEventQueue* queue = getAppEventQueue())
            queue->process(std::make_unique<TSimpleOperationTriggerEvent>(
                TSimpleOperationTriggerEvent::TTrigger::trResizeProject));
    });

    // With this shortcut context an Escape press anywhere in the frame or its children reaches the
    // framework, as a key down with no modifiers.
    auto* escape = new QAction(this);
    escape->setShortcut(QKeySequence(Qt::Key_Escape));
    escape->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QAction::triggered, this, [this] { actionEscapeExecute(); });
    addAction(escape);

    // Runs every 100 ms while showSelection was set at initialize; tearDown stops it.
    FSelectionUpdateTimer = new QTimer(this);
    FSelectionUpdateTimer->setInterval(100);
    connect(FSelectionUpdateTimer, &QTimer::timeout, this, [this] { selectionTimerTick(); });

    // Registered only when the queue exists; the kept pointer is non-owning and serves only for
    // removal in the destructor.
    if (TAppEventQueue* queue = getAppEventQueue()) {
        auto handler = std::make_unique<TDrawingAreaFrameAppEventHandler>(this);
        FAppEventHandler = handler.get();
        queue->addHandler(std::move(handler));
    }
}

TDrawingAreaFrame::~TDrawingAreaFrame() {
    // tearDown stops the timer, the coordinate display and any mouse grab before the handler and
    // the framework references go.
    tearDown();
    if (FAppEventHandler != nullptr)
        if (TAppEventQueue* queue = getAppEventQueue()) queue->removeHandler(FAppEventHandler);
    FAppEventHandler = nullptr;
    // Clears every framework pointer to this frame, so none is left behind after destruction.
    if (TDrawingFramework* framework = getDrawingFramework()) {
        if (framework->magnifyFrame == this) framework->magnifyFrame = nullptr;
        if (framework->animationFrame == this) framework->animationFrame = nullptr;
        if (framework->getActiveDrawingArea() == this) framework->setActiveDrawingArea(nullptr);
    }
}

// Copies the public option fields into the renderer and geometry, so it has to run after they are
// set; running it again reuses the coordinate display made the first time.
void TDrawingAreaFrame::initialize() {
    FRendering.showLightTable = showLightTable;
    FRendering.showAnimationPlayback = showAnimationPlayback;
    FRendering.showIndicatorLayer = showIndicatorLayer;
    FGeometry.panAroundCanvas = panAroundCanvas;
    FGeometry.centerOnFit = centerOnFit;
    {
        // Blocking the signal keeps the toggled handler from running; the geometry is then set
        // directly below.
        const QSignalBlocker blocker(FCheckBoxAllowBelowOne);
        FCheckBoxAllowBelowOne->setChecked(allowBelowOne);
    }
    FGeometry.setAllowBelowOne(allowBelowOne);
    if (showCoordinates) {
        // Made the first time coordinates are shown, together with the stretch that follows it, so
        // neither is added twice.
        if (FCoordinateDisplayFrame == nullptr) {
            FCoordinateDisplayFrame = new TFrameCoordinateDisplay(FPanelBottomUpperHalf);
            FPanelBottomUpperHalf->layout()->addWidget(FCoordinateDisplayFrame);
            static_cast<QHBoxLayout*>(FPanelBottomUpperHalf->layout())->addStretch(1);
        }
        FCoordinateDisplayFrame->show();
        FCoordinateDisplayFrame->initialize();
        FPanelBottomUpperHalf->show();
        // Full height holds both rows; with the upper row hidden the strip keeps only the lower
        // half.
        FPanelBottom->setFixedHeight(cBottomPanelHeight);
        updateStereoPanel();
        updateBrushPanel();
        updateProjectSizePanel();
    } else {
        FPanelBottomUpperHalf->hide();
        FPanelBottom->setFixedHeight(cBottomPanelHeight / 2);
    }
    // Shown only when extra attributes are on and a brush text was already set.
    FBrushLabel->setVisible(showExtraAttributes && !FBrushLabel->text().isEmpty());
    if (showSelection) FSelectionUpdateTimer->start();
    FInitialized = true;
    // Layout comes last, after the strip's height is settled, so the panel size passed to the
    // geometry is final.
    layoutPanel();
}

// May run more than once: each step checks its state, and releaseCursorCapture returns when
// nothing is captured.
void TDrawingAreaFrame::tearDown() {
    if (FCoordinateDisplayFrame != nullptr) FCoordinateDisplayFrame->tearDown();
    if (FSelectionUpdateTimer != nullptr) FSelectionUpdateTimer->stop();
    releaseCursorCapture();
}

TCoordinateDisplay* TDrawingAreaFrame::getCoordinateDisplay() const {
    return FCoordinateDisplayFrame != nullptr ? &FCoordinateDisplayFrame->getDisplay() : nullptr;
}

TProject* TDrawingAreaFrame::currentProject() const {
    // The framework's project comes first; the global current project is used only when there is
    // no framework.
    if (const TDrawingFramework* framework = getDrawingFramework()) return framework->getProject();
    return getCurrentProject();
}

// Keeps the geometry in step with the project. A different project, or none known yet, counts as
// fresh and is also centred; a resize or pixel-size change of the same project resets the geometry
// without recentring.
void TDrawingAreaFrame::syncProject() {
    TProject* project = currentProject();
    if (project == nullptr) {
        if (FGeometry.hasProject()) FGeometry.clearProject();
        FSyncedProject = nullptr;
        return;
    }
    TPoint pixelSize = project->getProjectSettings().getPixelSize();
    // A zero or negative pixel size, say 0 x 2, is replaced by 1 x 1 so the geometry never scales
    // by zero.
    if (pixelSize.x <= 0 || pixelSize.y <= 0) pixelSize = TPoint{1, 1};
    const TRectangle size = project->getSizeAsRectangle();
    const bool fresh = !FGeometry.hasProject() || FSyncedProject != project;
    if (fresh || !(size.getSizeAsPoint() == FSyncedProjectSize) || !(pixelSize == FGeometry.getPixelSize()))
        FGeometry.setProject(size.width, size.height, pixelSize);
    FSyncedProject = project;
    FSyncedProjectSize = size.getSizeAsPoint();
    if (fresh) FGeometry.centerDrawingArea(size.getCenter());
}

// ---------------------------------------------------------------------------
// Layout and controls

bool TDrawingAreaFrame::eventFilter(QObject* watched, QEvent* event) {
    // The event is always passed on; a panel resize only adds a relayout.
    if (watched == FPanelPaintbox && event->type() == QEvent::Resize) layoutPanel();
    return QFrame::eventFilter(watched, event);
}

void TDrawingAreaFrame::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
}

// Relayout on show, since the panel's real size may only be known once it is visible.
void TDrawingAreaFrame::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    layoutPanel();
}

// The paint box is the panel plus the hidden 50-pixel border on every side;
// the scroll bars lie along the panel's right and bottom edges.
void TDrawingAreaFrame::layoutPanel() {
    const int32_t width = FPanelPaintbox->width();
    const int32_t height = FPanelPaintbox->height();
    const int32_t barWidth = FScrollBarVertical->sizeHint().width();
    const int32_t barHeight = FScrollBarHorizontal->sizeHint().height();
    // Widths are clamped at zero for a panel narrower than a bar. With a 100 x 80 panel and
    // 15-pixel bars, the horizontal bar is 85 wide at y 65 and the vertical one 65 high at x 85.
    FScrollBarHorizontal->setGeometry(0, height - barHeight, std::max(width - barWidth, 0), barHeight);
    FScrollBarVertical->setGeometry(width - barWidth, 0, barWidth, std::max(height - barHeight, 0));
    FScrollBarCorner->setGeometry(width - barWidth, height - barHeight, barWidth, barHeight);
    FPaintbox->setGeometry(-cBorder, -cBorder, width + 2 * cBorder, height + 2 * cBorder);
    // The paint box overlaps the bars and the corner, so it is kept beneath them.
    FPaintbox->lower();
    // The geometry learns the panel and bar sizes before it rearranges the drawing area.
    FGeometry.setPanelSize(width, height, barWidth, barHeight);
    rearrangeDrawingArea();
}

void TDrawingAreaFrame::syncControls() {
    auto apply = [](QScrollBar* bar, const TScrollBarSetup& setup) {
        // Blocking keeps these programmatic changes from calling scrollBarChanged again.
        const QSignalBlocker blocker(bar);
        // The geometry counts like a page-sized thumb within minimum .. maximum.
        bar->setRange(setup.minimum,
                      std::max(setup.minimum, setup.maximum - std::max(setup.pageSize, 0) + 1));
        bar->setPageStep(std::max(setup.pageSize, 1));
        bar->setSingleStep(std::max(setup.smallChange, 1));
        bar->setValue(setup.position);
        bar->setEnabled(setup.enabled);
        bar->setVisible(setup.visible);
    };
    apply(FScrollBarHorizontal, FGeometry.getHorizontalScrollBar());
    apply(FScrollBarVertical, FGeometry.getVerticalScrollBar());
    {
        // Blocked so setting the bar does not call zoomBarChanged and zoom again.
        const QSignalBlocker blocker(FScrollBarZoom);
        FScrollBarZoom->setValue(FGeometry.getZoomValue());
    }
    FLabelZoomMultiplier->setText(QString::fromStdString(FGeometry.getZoomLabel()));
}

void TDrawingAreaFrame::scrollBarChanged(bool horizontal, int32_t position) {
    syncProject();
    if (horizontal)
        FGeometry.horizontalScrollBarChanged(position);
    else
        FGeometry.verticalScrollBarChanged(position);
    syncControls();
    renderScreen();
    // After this view redraws, the framework repositions the other views to this view's project
    // viewport.
    if (TDrawingFramework* framework = getDrawingFramework())
        framework->repositionViews(FGeometry.getViewPortProject(), false);
}

void TDrawingAreaFrame::zoomBarChanged(int32_t position) {
    setZoomValueAndCenter(position, FGeometry.getZoomCenter());
}

// ---------------------------------------------------------------------------
// Geometry

void TDrawingAreaFrame::rearrangeDrawingArea() {
    syncProject();
    // Without a project the geometry only lays out the panel.
    if (FGeometry.hasProject())
        FGeometry.rearrangeDrawingArea();
    else
        FGeometry.relayout();
    syncControls();
    renderScreen();
}

void TDrawingAreaFrame::centerDrawingArea() {
    centerDrawingArea(FGeometry.getZoomCenter());
}

void TDrawingAreaFrame::centerDrawingArea(const TFloatPoint& projectCenterPosition) {
    syncProject();
    FGeometry.centerDrawingArea(projectCenterPosition);
    syncControls();
    renderScreen();
}

void TDrawingAreaFrame::setZoomCenter(const TFloatPoint& center) {
    syncProject();
    const TRectangle before = FGeometry.getViewPortProject();
    const TRectangle beforeCanvas = FGeometry.getViewPortCanvas();
    FGeometry.setZoomCenter(center);
    // No controls update or redraw when neither viewport moved.
    if (before == FGeometry.getViewPortProject() && beforeCanvas == FGeometry.getViewPortCanvas()) return;
    syncControls();
    renderScreen();
}

void TDrawingAreaFrame::focusArea(const TRectangle& projectArea) {
    syncProject();
    const TRectangle before = FGeometry.getViewPortProject();
    const TRectangle beforeCanvas = FGeometry.getViewPortCanvas();
    FGeometry.focusArea(projectArea);
    // Same check as setZoomCenter: an area already in view costs no redraw.
    if (before == FGeometry.getViewPortProject() && beforeCanvas == FGeometry.getViewPortCanvas()) return;
    syncControls();
    renderScreen();
}

void TDrawingAreaFrame::setZoomValue(int32_t value) {
    setZoomValueAndCenter(value, FGeometry.getZoomCenter());
}

void TDrawingAreaFrame::setZoomValueAndCenter(int32_t value, const TFloatPoint& center) {
    syncProject();
    FGeometry.setZoomValueAndCenter(value, center);
    syncControls();
    renderScreen();
}

void TDrawingAreaFrame::setZoomValueAligned(int32_t value, TPoint alignedCanvasPosition, bool zoomingIn) {
    syncProject();
    FGeometry.setZoomValueAligned(value, alignedCanvasPosition, zoomingIn);
    syncControls();
    renderScreen();
}

void TDrawingAreaFrame::setZoomValueAligned(int32_t value, TPoint alignedCanvasPosition,
                                            const TFloatPoint& alignedProjectPos, bool zoomingIn) {
    syncProject();
    FGeometry.setZoomValueAligned(value, alignedCanvasPosition, alignedProjectPos, zoomingIn);
    syncControls();
    renderScreen();
}

int32_t TDrawingAreaFrame::getScreenWidth() const {
    const QScreen* screen = this->screen();
    // Zero when the widget has no screen.
    return screen != nullptr ? screen->geometry().width() : 0;
}

void TDrawingAreaFrame::setZoomFactor(float factor) {
    setZoomFactorAndCenter(factor, FGeometry.getZoomCenter());
}

void TDrawingAreaFrame::setZoomFactorAndCenter(float factor, const TFloatPoint& center) {
    syncProject();
    FGeometry.setZoomFactorAndCenter(factor, center);
    syncControls();
    renderScreen();
}

void TDrawingAreaFrame::zoomTo(const TRectangle& rectangle) {
    syncProject();
    FGeometry.zoomTo(rectangle);
    syncControls();
    renderScreen();
}

void TDrawingAreaFrame::inflateToArea() {
    syncProject();
    FGeometry.inflateToArea();
    syncControls();
    renderScreen();
}

TPoint TDrawingAreaFrame::getMaxSizeNeeded() const {
    const QWidget* form = window();
    // The window's decoration size, frame geometry minus client size, is passed with the strip's
    // height.
    return FGeometry.getMaxSizeNeeded(form->frameGeometry().width() - form->width(),
                                      form->frameGeometry().height() - form->height(),
                                      FPanelBottom->height());
}

TPoint TDrawingAreaFrame::desktopScreenPosToCanvasPos(TPoint point) const {
    // The result is relative to the paint box, so it includes the hidden border offset.
    const QPoint local = FPaintbox->mapFromGlobal(QPoint(point.x, point.y));
    return TPoint{local.x(), local.y()};
}

TFloatPoint TDrawingAreaFrame::desktopScreenPosToProject(TPoint point) const {
    return FGeometry.canvasToProject(desktopScreenPosToCanvasPos(point));
}

bool TDrawingAreaFrame::setMouseCursorTo(const TFloatPoint& projectPos) {
    // An empty position moves nothing and returns false.
    if (projectPos.isEmpty()) return false;
    const TPoint canvas = FGeometry.projectToCanvas(projectPos);
    const QPoint target = FPaintbox->mapToGlobal(QPoint(canvas.x, canvas.y));
    QCursor::setPos(target);
    // Where the platform ignores the request (Wayland) or keeps the pointer
    // on its screen, the pointer is elsewhere; the caller allows for that.
    const bool moved = QCursor::pos() == target;
    // The stored desktop position changes only when the pointer is confirmed at the target.
    if (moved) setDesktopMousePos(TPoint{target.x(), target.y()});
    return moved;
}

TPoint TDrawingAreaFrame::getMouseCanvasPos() const {
    return desktopScreenPosToCanvasPos(TPoint{QCursor::pos().x(), QCursor::pos().y()});
}

bool TDrawingAreaFrame::isCursorOverCanvas() const {
    const TPoint pos = getMouseCanvasPos();
    // Tests the whole paint box, hidden border included, while isMouseOnCanvas tests only the
    // visible panel, scroll bars included.
    return pos.x >= 0 && pos.y >= 0 && pos.x < FPaintbox->width() && pos.y < FPaintbox->height();
}

bool TDrawingAreaFrame::isMouseOnCanvas() const {
    const QPoint local = FPanelPaintbox->mapFromGlobal(QCursor::pos());
    return FPanelPaintbox->rect().contains(local);
}

TFloatPoint TDrawingAreaFrame::getMouseProjectPos() const {
    // Empty when there is no project or the cursor lies outside the paint box.
    if (currentProject() == nullptr || !isCursorOverCanvas()) return TFloatPoint::asEmpty();
    return FGeometry.canvasToProject(getMouseCanvasPos());
}

// ---------------------------------------------------------------------------
// Rendering

void TDrawingAreaFrame::renderCanvas(const TRectangleList& pixelAreas, const TRectangleList& overlayAreas,
                                     int32_t frameIndex) {
    // Each render call takes the current project at that moment.
    FRendering.renderCanvas(currentProject(), pixelAreas, overlayAreas, frameIndex);
}

void TDrawingAreaFrame::renderCanvas(const TRectangle& areaOfProjectToRender, int32_t frameIndex) {
    FRendering.renderCanvas(currentProject(), areaOfProjectToRender, frameIndex);
}

void TDrawingAreaFrame::render() {
    TProject* project = currentProject();
    if (project != nullptr) FRendering.renderCanvas(project, project->getSizeAsRectangle(), -1);
}

void TDrawingAreaFrame::renderScreen() {
    syncProject();
    FRendering.renderScreen(currentProject());
}

void TDrawingAreaFrame::setShowTwinImageAs3d(bool value) {
    const TProject* project = currentProject();
    const TStereoDrawProcessor* stereo = project != nullptr ? project->getStereoDrawProcessor() : nullptr;
    // The 3-D flag is true only when a stereo processor exists and its display mode is
    // tdd3dDisplay.
    FGeometry.setShowTwinImageAs3d(value, stereo != nullptr && stereo->getSettings().displayMode ==
                                                                   TStereoDraw3dDisplayMode::tdd3dDisplay);
    renderScreen();
}

void TDrawingAreaFrame::updateScreen() {
    // Copies the visible canvas area, which in turn schedules the paint-box repaint through
    // onCopyToWindow.
    FRendering.copyToWindow(FGeometry.getVisibleCanvasArea());
}

// The selection outline animates: its element draws the visible project
// area straight into the screen bitmap.
void TDrawingAreaFrame::selectionTimerTick() {
    TProject* project = currentProject();
    // Nothing is drawn during playback, or when neither a pixel selection nor a floating selection
    // is active.
    if (project == nullptr || project->isPlaybackRunning()) return;
    const TDrawingFramework* framework = getDrawingFramework();
    IDrawingFrameworkProjectParts* parts = framework != nullptr ? framework->getProjectParts() : nullptr;
    const bool floating = parts != nullptr && parts->isFloatingSelectionActive(*project);
    if (!project->isPixelSelectionEnabled() && !floating) return;
    TCanvasElementStack* stack = project->getCanvasElementStack();
    TCanvasElement* element = stack != nullptr ? stack->findElement(cCanvasElementSelectionShape) : nullptr;
    // The outline element must exist, be visible and display on this canvas id.
    if (element == nullptr || !element->getVisible() || !element->displaysOnCanvas(FCanvasId)) return;
    TRectangleList areas;
    // The whole visible project area is drawn on each tick, so the outline moves even where
    // nothing else changed.
    areas.add(FGeometry.getVisibleProjectArea());
    element->render(areas, FRendering.getScreenBitmap(), this);
    updateScreen();
}

// ---------------------------------------------------------------------------
// Input

bool TDrawingAreaFrame::isCursorCaptured(bool requireMouseDown) const {
    // The flag is combined with the live button state: requireMouseDown true gives true only while
    // captured with a button down, false only while captured with all buttons up.
    if (!FCaptured) return false;
    const bool anyDown = QGuiApplication::mouseButtons() != Qt::NoButton;
    return requireMouseDown ? anyDown : !anyDown;
}

void TDrawingAreaFrame::captureCursor() {
    // The grab needs a visible paint box; the flag is set either way.
    if (FPaintbox->isVisible()) FPaintbox->grabMouse();
    FCaptured = true;
}

void TDrawingAreaFrame::releaseCursorCapture() {
    if (!FCaptured) return;
    // Released only when the paint box still holds the grab.
    if (QWidget::mouseGrabber() == FPaintbox) FPaintbox->releaseMouse();
    FCaptured = false;
}

void TDrawingAreaFrame::activateForm() {
    if (!autoActivate) return;
    QWidget* form = window();
    // Nothing when the application is inactive or this window is already active.
    if (QGuiApplication::applicationState() != Qt::ApplicationActive || form->isActiveWindow()) return;
    QWidget* active = QApplication::activeWindow();
    // An always-on-top window keeps activation, and so does having no active window.
    if (active == nullptr || (active->windowFlags() & Qt::WindowStaysOnTopHint)) return;
    form->activateWindow();
}

void TDrawingAreaFrame::paintboxMouseDown(TExtendedMouseButton button, TShiftState shift, TPoint canvasPos) {
    TDrawingFramework* framework = getDrawingFramework();
    if (framework == nullptr || framework->getProject() == nullptr || button == TExtendedMouseButton::embNone)
        return;
    const bool mainButton = button == TExtendedMouseButton::embLeft ||
                            button == TExtendedMouseButton::embRight ||
                            button == TExtendedMouseButton::embMiddle;
    if (mainButton) {
        // With the pen on the tablet, a second button pressed beside the
        // held one is the pen's own and not a click.
        const TAbstractDrawingTablet* tablet = TInputUtils::getDrawingTablet();
        // Seen only while the tablet reports a pen on the surface and the other main button is
        // already in the shift state.
        if (tablet != nullptr && tablet->isTabletPresent() && tablet->getPenOnSurface() &&
            ((button == TExtendedMouseButton::embLeft && shift.contains(TShiftStateItem::ssRight)) ||
             (button == TExtendedMouseButton::embRight && shift.contains(TShiftStateItem::ssLeft))))
            return;
    }
    // Stored for paintboxDblClick, which has no position of its own.
    FCurrentCursorProjectPos = FGeometry.canvasToProject(canvasPos);
    FCurrentCursorCanvasPos = canvasPos;
    framework->cursorDown(button, shift, FCurrentCursorProjectPos, canvasPos);
    // Every button but the left one grabs the mouse until its release.
    if (button != TExtendedMouseButton::embLeft) captureCursor();
}

void TDrawingAreaFrame::paintboxMouseMove(TShiftState shift, TPoint canvasPos) {
    TDrawingFramework* framework = getDrawingFramework();
    if (framework == nullptr || framework->getProject() == nullptr) return;
    // Keys go to the canvas once the mouse is over it.
    if (window()->isActiveWindow() && !FPaintbox->hasFocus()) FPaintbox->setFocus(Qt::MouseFocusReason);
    // Activation follows the focus change, within activateForm's limits.
    activateForm();
    FCurrentCursorProjectPos = FGeometry.canvasToProject(canvasPos);
    FCurrentCursorCanvasPos = canvasPos;
    framework->cursorMove(shift, FCurrentCursorProjectPos, canvasPos);
    // Auto scroll comes after the framework has handled the move at the old view.
    autoScroll(canvasPos);
}

void TDrawingAreaFrame::paintboxMouseUp(TExtendedMouseButton button, TShiftState shift, TPoint canvasPos) {
    TDrawingFramework* framework = getDrawingFramework();
    if (framework == nullptr || framework->getProject() == nullptr || button == TExtendedMouseButton::embNone)
        return;
    FCurrentCursorProjectPos = FGeometry.canvasToProject(canvasPos);
    FCurrentCursorCanvasPos = canvasPos;
    framework->cursorUp(button, shift, FCurrentCursorProjectPos, canvasPos);
    // Any button's release ends the capture.
    releaseCursorCapture();
}

void TDrawingAreaFrame::paintboxDblClick() {
    TDrawingFramework* framework = getDrawingFramework();
    if (framework == nullptr || framework->getProject() == nullptr) return;
    framework->cursorDoubleCick(FCurrentCursorProjectPos, FCurrentCursorCanvasPos);
}

void TDrawingAreaFrame::paintboxMouseEnter() {
    TDrawingFramework* framework = getDrawingFramework();
    if (framework == nullptr || framework->getProject() == nullptr) return;
    activateForm();
    framework->cursorEnter();
    updateToolSettings();
}

void TDrawingAreaFrame::paintboxMouseLeave() {
    TDrawingFramework* framework = getDrawingFramework();
    // No leave reaches the framework while the mouse is captured.
    if (framework == nullptr || framework->getProject() == nullptr || FCaptured) return;
    framework->cursorLeave();
}

// Only the sign counts: three notches at once zoom a single step, in at the cursor for positive,
// out for negative.
bool TDrawingAreaFrame::paintboxMouseWheel(int32_t delta, TShiftState, TPoint canvasPos) {
    if (currentProject() == nullptr || delta == 0) return false;
    // Without the window's wheel processing the wheel zooms at the cursor.
    setZoomValueAligned(FGeometry.getNextZoomValue(delta > 0 ? 1 : -1), canvasPos, delta > 0);
    return true;
}

bool passKeyToDrawingFramework(const QKeyEvent& event) {
    TDrawingFramework* framework = getDrawingFramework();
    if (framework == nullptr) return false;
    const bool down = event.type() == QEvent::KeyPress;
    // A press always passes, auto-repeated ones included; a release passes only when not
    // auto-repeated, and other event types not at all.
    if (!down && (event.type() != QEvent::KeyRelease || event.isAutoRepeat())) return false;
    uint16_t key =
        qtKeyToVirtualKey(event.key(), event.modifiers(), event.nativeVirtualKey(), event.nativeScanCode());
    // Keys without a virtual-key mapping are not passed on.
    if (key == 0) return false;
    const TShiftState shift = shiftStateOf(event.modifiers(), Qt::NoButton);
    if (down)
        framework->keyDown(key, shift);
    else
        framework->KeyUp(key, shift);
    return key == 0;
}

void TDrawingAreaFrame::keyPressEvent(QKeyEvent* event) {
    // The event is accepted whatever the framework did with it, so it never reaches a parent.
    passKeyToDrawingFramework(*event);
    event->accept();
}

void TDrawingAreaFrame::keyReleaseEvent(QKeyEvent* event) {
    passKeyToDrawingFramework(*event);
    event->accept();
}

void TDrawingAreaFrame::actionEscapeExecute() {
    TDrawingFramework* framework = getDrawingFramework();
    if (framework == nullptr) return;
    uint16_t key = cEscapeKey;
    framework->keyDown(key, TShiftState{});
}

// While the tool draws with a button held beyond the visible area, the view
// follows the cursor, when the tool allows it (its allowance includes the
// user's preference).
void TDrawingAreaFrame::autoScroll(TPoint canvasPos) {
    // Stops recursion: mouseRefresh sends a move, which would call this again.
    if (FRefreshingMouse) return;
    const TCanvasTool* tool = toolInUse();
    if (tool == nullptr || !tool->autoScroll() || !tool->isDrawing()) return;
    const TRectangle visible = FGeometry.getVisibleCanvasArea();
    // Distance beyond the visible span: with left 50 and width 400 the last pixel is 449, so x 460
    // gives 11, x 40 gives -10 and x inside gives 0.
    auto delta = [](int32_t value, int32_t first, int32_t size) {
        const int32_t last = first + size - 1;
        return value > last ? value - last : value < first ? value - first : 0;
    };
    const int32_t dx = delta(canvasPos.x, visible.left, visible.width);
    const int32_t dy = delta(canvasPos.y, visible.top, visible.height);
    if (dx == 0 && dy == 0) return;
    const TFloatPoint multiplier = FGeometry.getCanvasToProjectMultiplier();
    const TFloatPoint center = FGeometry.getZoomCenter();
    // The canvas overshoot is turned into project units by the multiplier and the centre shifts by
    // it.
    centerDrawingArea(TFloatPoint::from(center.x() + dx * multiplier.x(), center.y() + dy * multiplier.y()));
    // The cursor stays still while the view moved, so the tool is told its new project position.
    mouseRefresh();
}

// The tool redraws its preview at the last position it saw, then the cursor
// position is sent again as a move.
void TDrawingAreaFrame::mouseRefresh() {
    if (!isCursorOverCanvas() || FRefreshingMouse) return;
    const bool savedAutoActivate = autoActivate;
    // Activation is off during the refresh so the synthetic move does not raise the window, then
    // restored.
    autoActivate = false;
    FRefreshingMouse = true;
    // The tool redraws first, then the move follows with the live modifiers, buttons and pointer
    // position.
    if (TCanvasTool* tool = toolInUse()) tool->refreshOperation();
    paintboxMouseMove(
        shiftStateOf(QGuiApplication::queryKeyboardModifiers(), QGuiApplication::mouseButtons()),
        getMouseCanvasPos());
    updateToolSettings();
    FRefreshingMouse = false;
    autoActivate = savedAutoActivate;
}

QCursor TDrawingAreaFrame::cursorForTool(TCursor cursor) {
    if (cursor == crNo) return QCursor(Qt::ForbiddenCursor);
    // Only positive ids can be screen cursors; crNo maps to the forbidden cursor.
    if (cursor > 0 && hasScreenCursor(cursor)) return getScreenCursor(cursor);
    // The canvas's own cursor, also for a custom one that was never made.
    return QCursor(Qt::CrossCursor);
}

// The paint box shows the hint and the cursor of the tool in use; the
// toolkit shows a changed cursor at once while it is over the canvas.
void TDrawingAreaFrame::updateToolSettings() {
    const TCanvasTool* tool = toolInUse();
    const QString hint = tool != nullptr ? QString::fromStdString(tool->getHint()) : QString();
    if (FPaintbox->toolTip() != hint) {
        FPaintbox->setToolTip(hint);
        FPaintbox->setStatusTip(hint);
    }
    const TCursor cursor = tool != nullptr ? tool->getCursor() : crDefault;
    const bool installed = cursor > 0 && hasScreenCursor(cursor);
    // The last cursor and whether it was installed are cached, so a cursor installed later still
    // gets applied when its installed flag changes.
    if (FToolCursorSet && cursor == FToolCursor && installed == FToolCursorInstalled) return;
    FPaintbox->setCursor(cursorForTool(cursor));
    FToolCursor = cursor;
    FToolCursorInstalled = installed;
    FToolCursorSet = true;
}

// ---------------------------------------------------------------------------
// Status strip

void TDrawingAreaFrame::setPanelText(QLabel* label, const std::string& text) {
    // Showing comes before the equality check, so a hidden label with unchanged text still
    // reappears.
    label->setVisible(true);
    const QString value = QString::fromStdString(text);
    if (label->text() == value) return;
    label->setText(value);
    const int32_t width = label->fontMetrics().horizontalAdvance(value);
    // The new minimum width is derived from the current one and the text's pixel width.
    label->setMinimumWidth(TDrawingAreaStatusTexts::panelWidth(label->minimumWidth(), 4, width));
}

void TDrawingAreaFrame::updateBrushPanel() {
    const TBitmapBrush* brush = getCurrentBrush();
    if (!showExtraAttributes || brush == nullptr) {
        FBrushLabel->hide();
        return;
    }
    int32_t tileWidth = 0;
    int32_t tileHeight = 0;
    TProject* project = currentProject();
    const TDrawingFramework* framework = getDrawingFramework();
    IDrawingFrameworkProjectParts* parts = framework != nullptr ? framework->getProjectParts() : nullptr;
    if (project != nullptr && parts != nullptr) {
        const TProjectTileMappingState state = parts->getTileMappingState(*project);
        // The brush shows tile sizes only while tiles are placed; the size panel uses them
        // whenever tile mapping is on.
        if (state.enabled && state.updateMode == TTileMapUpdateMode::tmumPlaceTiles) {
            tileWidth = state.tileWidth;
            tileHeight = state.tileHeight;
        }
    }
    setPanelText(FBrushLabel, TDrawingAreaStatusTexts::brushText(TDrawingAreaStatusTexts::brushInfo(*brush),
                                                                 tileWidth, tileHeight));
}

void TDrawingAreaFrame::updateProjectSizePanel() {
    TProject* project = currentProject();
    if (!showExtraAttributes || project == nullptr) {
        FProjectSizeLabel->hide();
        FBtnResizeProject->hide();
        return;
    }
    int32_t tileWidth = 0;
    int32_t tileHeight = 0;
    const TDrawingFramework* framework = getDrawingFramework();
    if (IDrawingFrameworkProjectParts* parts =
            framework != nullptr ? framework->getProjectParts() : nullptr) {
        const TProjectTileMappingState state = parts->getTileMappingState(*project);
        if (state.enabled) {
            tileWidth = state.tileWidth;
            tileHeight = state.tileHeight;
        }
    }
    setPanelText(FProjectSizeLabel,
                 TDrawingAreaStatusTexts::projectSizeText(*project, tileWidth, tileHeight));
    FBtnResizeProject->show();
}

// The offset delta, or every recorded shift value of a stereo tool's stroke.
void TDrawingAreaFrame::updateStereoPanel() {
    TProject* project = currentProject();
    const TStereoDrawProcessor* stereo = project != nullptr ? project->getStereoDrawProcessor() : nullptr;
    // Hidden without extra attributes, without a stereo processor, or with stereo drawing off.
    if (!showExtraAttributes || stereo == nullptr || !project->isStereoDrawingEnabled()) {
        FStereoLabel->hide();
        return;
    }
    const TDrawingFramework* framework = getDrawingFramework();
    // A static empty list keeps the reference valid when there is no framework.
    static const std::vector<int32_t> kNoStereoShiftValues;
    setPanelText(FStereoLabel,
                 TDrawingAreaStatusTexts::stereoText(
                     stereo->getSettings().offsetDelta,
                     framework != nullptr ? framework->getStereoDrawingShiftValues() : kNoStereoShiftValues));
}

void TDrawingAreaFrame::updateCursorPanels(const TFloatPoint& projectPosition) {
    TProject* project = currentProject();
    if (!showExtraAttributes || project == nullptr) return;
    // An empty position gives cell (-1, -1), which counts as outside the project.
    const TPoint cell = projectPosition.isEmpty() ? TPoint{-1, -1} : projectPosition.intPoint(false);
    const bool inProject = !projectPosition.isEmpty() && project->getSizeAsRectangle().isInArea(cell);

    // A font project shows the character under the cursor's column, read from the indexed-colour
    // frame of the active layer at the active frame index.
    if (project->isFontProject()) {
        const TProjectLayer* layer = project->getLayerStack().getActiveLayerWithFrames();
        const TFrame* frame = layer != nullptr
                                  ? layer->getFramePlanes()->getFrame(TFrameContainerType::fctIndexedColor,
                                                                      project->getActiveFrameIndex())
                                  : nullptr;
        if (frame != nullptr) {
            const std::optional<std::string> text =
                TDrawingAreaStatusTexts::fontCharacterText(*frame, cell.x);
            if (text) {
                // Any style left on the label is cleared before valid text is shown.
                FFontCharacterLabel->setStyleSheet(QString());
                setPanelText(FFontCharacterLabel, *text);
            } else {
                FFontCharacterLabel->setText(
                    QString::fromStdString(getText("STRING_CONST.error.label.invalidFontCharDefintion")));
            }
        }
    } else {
        FFontCharacterLabel->hide();
    }

    if (project->isTileMappingEnabled()) {
        // The tile-map engine answers the tile under the cursor once it
        // exists; until then only the outside of the project is shown.
        if (!inProject) setPanelText(FTileLabel, TDrawingAreaStatusTexts::tileText(false, std::nullopt));
    } else {
        // Without tile mapping the tile label stays hidden.
        FTileLabel->hide();
    }
}

} // namespace qv
