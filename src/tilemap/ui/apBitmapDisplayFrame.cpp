/*
 * Shows a bitmap scaled and scrollable inside a paint box and turns mouse input into bitmap
 * coordinates for the owner's handlers. Sizes and viewports live in FGeometry: arrangeDrawingArea
 * feeds it the bitmap and panel sizes, lets it arrange, sets up the scroll bars and re-renders
 * only when a viewport moved. render copies a bitmap area into FScreenBitmap (directly, enlarged,
 * or through the shrink bitmap when zoomed out), lets the overlay renderers draw, applies the
 * transparency pattern and asks for a repaint, which paintPaintbox draws. Scroll bar moves feed
 * back into the viewport through scrollBarChanged.
 */
#include "tilemap/ui/apBitmapDisplayFrame.h"

#include <QCursor>
#include <QEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

#include "appframe/apSystemPresets.h"
#include "pixeldata/apBaseBitmap.h"
#include "pixeldata/apColorProcessing.h"

namespace qv {

namespace {

// Preference colours are stored as BGR integers; they become RGB with full alpha 255.
TPixelARGB patternColor(int32_t bgr) {
    return toPixelARGB(TColorProcessing::BGRToRGB(TColorBGR(uint32_t(bgr))), 255);
}

// Buttons come from the held-button mask, so on a release the released button is no longer
// included.
TShiftState shiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
    TShiftState shift;
    if (modifiers & Qt::ShiftModifier) shift.include(TShiftStateItem::ssShift);
    if (modifiers & Qt::ControlModifier) shift.include(TShiftStateItem::ssCtrl);
    if (modifiers & Qt::AltModifier) shift.include(TShiftStateItem::ssAlt);
    if (buttons & Qt::LeftButton) shift.include(TShiftStateItem::ssLeft);
    if (buttons & Qt::RightButton) shift.include(TShiftStateItem::ssRight);
    if (buttons & Qt::MiddleButton) shift.include(TShiftStateItem::ssMiddle);
    return shift;
}

TExtendedMouseButton buttonOf(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton: return TExtendedMouseButton::embLeft;
    case Qt::RightButton: return TExtendedMouseButton::embRight;
    case Qt::MiddleButton: return TExtendedMouseButton::embMiddle;
    case Qt::BackButton: return TExtendedMouseButton::embExtra1;
    case Qt::ForwardButton: return TExtendedMouseButton::embExtra2;
    default: return TExtendedMouseButton::embNone;
    }
}

} // namespace

TBitmapDisplayFrame::TBitmapDisplayFrame(QWidget* owner) : QFrame(owner) {
    setObjectName(QStringLiteral("BitmapDisplayFrame"));
    PanelPaintbox = new QWidget(this);
    PanelPaintbox->setObjectName(QStringLiteral("PanelPaintbox"));
    Paintbox = new QWidget(PanelPaintbox);
    Paintbox->setObjectName(QStringLiteral("Paintbox"));
    // Mouse tracking makes moves arrive without a pressed button, so the move handler also sees
    // plain hovering.
    Paintbox->setMouseTracking(true);
    // paintPaintbox covers every pixel itself (window colour around, image inside), so Qt need not
    // clear the background first.
    Paintbox->setAttribute(Qt::WA_OpaquePaintEvent);
    Paintbox->installEventFilter(this);
    ScrollBarHorizontal = new QScrollBar(Qt::Horizontal, PanelPaintbox);
    ScrollBarHorizontal->setObjectName(QStringLiteral("ScrollBarHorizontal"));
    ScrollBarHorizontal->setVisible(false);
    ScrollBarVertical = new QScrollBar(Qt::Vertical, PanelPaintbox);
    ScrollBarVertical->setObjectName(QStringLiteral("ScrollBarVertical"));
    ScrollBarVertical->setVisible(false);
    // A bar that gets the focus passes it to the frame.
    ScrollBarHorizontal->setFocusPolicy(Qt::NoFocus);
    ScrollBarVertical->setFocusPolicy(Qt::NoFocus);
    // Bar sizes are stored in the geometry so that its arrange step can reserve room for them.
    FGeometry.verticalBarWidth = ScrollBarVertical->sizeHint().width();
    FGeometry.horizontalBarHeight = ScrollBarHorizontal->sizeHint().height();
    FScreenBitmap.setTransparencyColor1(patternColor(preferences.transparencyPatternColor1));
    FScreenBitmap.setTransparencyColor2(patternColor(preferences.transparencyPatternColor2));
    connect(ScrollBarHorizontal, &QScrollBar::valueChanged, this, [this] { scrollBarChanged(); });
    connect(ScrollBarVertical, &QScrollBar::valueChanged, this, [this] { scrollBarChanged(); });
}

TBitmapDisplayFrame::~TBitmapDisplayFrame() = default;

void TBitmapDisplayFrame::setScaleFactor(float zoom) { FGeometry.scale = TBitmapDisplayGeometry::clampScale(zoom); }

// The current bitmap and panel sizes are copied into the geometry first because scaleToShow works
// from them; the new scale is only set, not arranged.
void TBitmapDisplayFrame::scaleTo(const TRectangle& area) {
    if (FBitmapToDisplay == nullptr) return;
    FGeometry.bitmapWidth = FBitmapToDisplay->getWidth();
    FGeometry.bitmapHeight = FBitmapToDisplay->getHeight();
    FGeometry.paintBoxWidth = PanelPaintbox->width();
    FGeometry.paintBoxHeight = PanelPaintbox->height();
    setScaleFactor(FGeometry.scaleToShow(area));
}

void TBitmapDisplayFrame::layoutScrollBars() {
    const int w = PanelPaintbox->width();
    const int h = PanelPaintbox->height();
    const int barH = FGeometry.horizontalBarVisible ? FGeometry.horizontalBarHeight : 0;
    const int barW = FGeometry.verticalBarVisible ? FGeometry.verticalBarWidth : 0;
    // The horizontal bar is shortened by the vertical bar's width when both show, so they don't
    // overlap in the corner. Example: panel 400 x 300 with 17-pixel bars puts the horizontal bar
    // at y 283, 383 long while the vertical bar is visible.
    ScrollBarHorizontal->setGeometry(0, h - FGeometry.horizontalBarHeight, w - barW, FGeometry.horizontalBarHeight);
    ScrollBarVertical->setGeometry(w - FGeometry.verticalBarWidth, 0, FGeometry.verticalBarWidth, h - barH);
    ScrollBarHorizontal->setVisible(FGeometry.horizontalBarVisible);
    ScrollBarVertical->setVisible(FGeometry.verticalBarVisible);
}

void TBitmapDisplayFrame::arrangeDrawingArea(bool setScrollBarPos) {
    if (FBitmapToDisplay == nullptr || FBitmapToDisplay->getWidth() <= 0 || FBitmapToDisplay->getHeight() <= 0)
        return;
    // The old viewports are kept to decide at the end whether the picture must be drawn again.
    const TRectangle oldScreen = FGeometry.viewPortScreen;
    const TRectangle oldBitmap = FGeometry.viewPortBitmap;
    FGeometry.bitmapWidth = FBitmapToDisplay->getWidth();
    FGeometry.bitmapHeight = FBitmapToDisplay->getHeight();
    FGeometry.paintBoxWidth = PanelPaintbox->width();
    FGeometry.paintBoxHeight = PanelPaintbox->height();
    // When the geometry cannot arrange, bars and screen bitmap stay as they were.
    if (!FGeometry.arrange()) return;
    // The flag and the signal blockers together keep range and value changes from reaching
    // scrollBarChanged while the geometry is being set up.
    FUpdatingScrollBars = true;
    {
        const QSignalBlocker h(ScrollBarHorizontal), v(ScrollBarVertical);
        // The position runs 0 .. bitmap size - page: the last page ends at the edge.
        ScrollBarHorizontal->setRange(0, std::max(0, FGeometry.bitmapWidth - FGeometry.displayableWidth));
        // The page step is the visible part, e.g. a bitmap 1000 wide with 400 visible gives range
        // 0..600 and page 400.
        ScrollBarHorizontal->setPageStep(std::max(1, FGeometry.displayableWidth));
        // One arrow click moves about 30 screen pixels: 30 / scale bitmap pixels, e.g. 10 at scale
        // 3 and 60 at scale 0.5, never below 1.
        ScrollBarHorizontal->setSingleStep(std::max(1, int(std::lround(30.0 / FGeometry.scale))));
        ScrollBarVertical->setRange(0, std::max(0, FGeometry.bitmapHeight - FGeometry.displayableHeight));
        ScrollBarVertical->setPageStep(std::max(1, FGeometry.displayableHeight));
        ScrollBarVertical->setSingleStep(std::max(1, FGeometry.displayableHeight / 10));
        layoutScrollBars();
        // Without setScrollBarPos the bars keep their own values, which Qt clamps to the new
        // range.
        if (setScrollBarPos) {
            ScrollBarHorizontal->setValue(FGeometry.viewPortBitmap.left);
            ScrollBarVertical->setValue(FGeometry.viewPortBitmap.top);
        }
    }
    FUpdatingScrollBars = false;
    resizeScreenBitmap();
    // A full render happens only when a viewport changed; otherwise the existing screen bitmap is
    // just repainted.
    if (!(oldScreen == FGeometry.viewPortScreen) || !(oldBitmap == FGeometry.viewPortBitmap)) render();
    Paintbox->update();
}

void TBitmapDisplayFrame::resizeScreenBitmap() {
    // At least 1 x 1 so a collapsed paint box still gets a valid buffer.
    const int w = std::max(1, Paintbox->width());
    const int h = std::max(1, Paintbox->height());
    FScreenBitmap.resize(w, h);
    // The shrink bitmap exists only while zoomed out; render uses it for scales below 1.
    if (FGeometry.scale < 1.0f) {
        if (!FShrinkBitmap) FShrinkBitmap = std::make_unique<TBaseBitmap>();
        FShrinkBitmap->resize(w, h);
    } else {
        FShrinkBitmap.reset();
    }
}

void TBitmapDisplayFrame::render() {
    if (FBitmapToDisplay != nullptr)
        render(TRectangle::fromValues(0, 0, FBitmapToDisplay->getWidth(), FBitmapToDisplay->getHeight()));
}

void TBitmapDisplayFrame::render(const TRectangle& areaOfBitmapToRender) {
    if (FBitmapToDisplay == nullptr) return;
    // FGeometry.renderArea gives the part of the request to draw; when that is empty nothing
    // happens.
    const TRectangle area = FGeometry.renderArea(areaOfBitmapToRender);
    if (area.isEmpty()) return;
    TRectangle screen = FGeometry.bitmapToScreen(area);
    // Buffers are matched to the current paint box size before anything is drawn into them.
    resizeScreenBitmap();
    const float s = FGeometry.scale;
    // Scale 1 with square pixels: a plain 1 x 1 copy.
    if (s == 1.0f && FGeometry.pixelSize.x == 1 && FGeometry.pixelSize.y == 1) {
        FScreenBitmap.setPixels(screen.left, screen.top, 1, 1, *FBitmapToDisplay, area.left, area.top, area.width,
                                area.height);
    } else if (s >= 1.0f) {
        // Enlarged: each bitmap pixel becomes a block of scale times pixel size, truncated, at
        // least 1. Example: scale 3 with pixel size 2 x 1 gives 6 x 3 blocks; scale 2.5 with pixel
        // size 1 gives 2 x 2.
        FScreenBitmap.setPixels(screen.left, screen.top, std::max(1, int32_t(s * FGeometry.pixelSize.x)),
                                std::max(1, int32_t(s * FGeometry.pixelSize.y)), *FBitmapToDisplay, area.left,
                                area.top, area.width, area.height);
    } else if (FShrinkBitmap) {
        // Zoomed out: the area is resampled bilinearly into the shrink bitmap, positioned from
        // both viewport origins, then copied row by row into the screen bitmap, clipped to the
        // shrink bitmap's size.
        TRectangle target = screen;
        target.clip(FShrinkBitmap->getSizeAsRectangle());
        FShrinkBitmap->setPixels(target, FGeometry.viewPortScreen.getTopLeft(), *FBitmapToDisplay,
                                 FGeometry.viewPortBitmap.getTopLeft(), double(s) * FGeometry.pixelSize.x,
                                 double(s) * FGeometry.pixelSize.y, TBaseBitmap::TResizeMode::rmAlignedBilinear);
        std::vector<TPixelARGB> row(size_t(std::max(0, target.width)));
        for (int32_t y = target.top; y < target.top + target.height; ++y) {
            FShrinkBitmap->getPixels(target.left, y, target.width, row.data());
            FScreenBitmap.setPixels(target.left, y, target.width, row.data());
        }
    }
    // Overlays draw after the picture in list order; empty slots are skipped.
    for (const auto& renderer : FOverlayRenderers)
        if (renderer) renderer->render(FScreenBitmap, screen, area, *this);
    // The transparency pattern goes on last, over picture and overlays.
    FScreenBitmap.applyTransparencyPattern(screen, 0, 0);
    screen.clip(FGeometry.viewPortScreen);
    if (!screen.isEmpty()) Paintbox->update(screen.left, screen.top, screen.width, screen.height);
}

void TBitmapDisplayFrame::paintPaintbox() {
    QPainter painter(Paintbox);
    const QColor window = palette().color(QPalette::Window);
    const TRectangle view = FGeometry.viewPortScreen;
    const QRect viewRect(view.left, view.top, view.width, view.height);
    // Around the picture: the window colour.
    const QRegion around = QRegion(Paintbox->rect()).subtracted(QRegion(viewRect));
    for (const QRect& part : around) painter.fillRect(part, window);
    if (FBitmapToDisplay == nullptr || view.isEmpty() || FScreenBitmap.getWidth() <= 0) return;
    // The image wraps the screen bitmap's memory as rows of width * 4 bytes starting at row 0;
    // RGB32 ignores the alpha byte.
    const QImage image(reinterpret_cast<const uchar*>(FScreenBitmap.getRow(0)), FScreenBitmap.getWidth(),
                       FScreenBitmap.getHeight(), FScreenBitmap.getWidth() * 4, QImage::Format_RGB32);
    painter.drawImage(viewRect.topLeft(), image, viewRect.intersected(image.rect()));
    // The picture looks sunken.
    const int l = view.left, t = view.top, w = view.width, h = view.height;
    // Light on the right and bottom, shadow on the left and top, one pixel outside the viewport.
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(l + w, t, l + w, t + h);
    painter.drawLine(l + w, t + h, l - 1, t + h);
    painter.setPen(palette().color(QPalette::Shadow));
    painter.drawLine(l - 1, t + h, l - 1, t - 1);
    painter.drawLine(l - 1, t - 1, l + w + 1, t - 1);
}

void TBitmapDisplayFrame::scrollBarChanged() {
    // Ignored while arrangeDrawingArea sets the bars up. The values are clamped so the viewport
    // stays inside the bitmap, e.g. a bitmap 1000 wide with a viewport of 400 keeps left in
    // 0..600; then only the new viewport is rendered.
    if (FUpdatingScrollBars || FBitmapToDisplay == nullptr) return;
    FGeometry.viewPortBitmap.left = std::clamp(ScrollBarHorizontal->value(), 0,
                                               std::max(0, FGeometry.bitmapWidth - FGeometry.viewPortBitmap.width));
    FGeometry.viewPortBitmap.top = std::clamp(ScrollBarVertical->value(), 0,
                                              std::max(0, FGeometry.bitmapHeight - FGeometry.viewPortBitmap.height));
    render(FGeometry.viewPortBitmap);
}

TFloatPoint TBitmapDisplayFrame::screenToBitmap(QPoint globalPoint) const {
    // Global point to paint box point, then through the geometry to bitmap coordinates.
    const QPoint local = Paintbox->mapFromGlobal(globalPoint);
    return FGeometry.screenToBitmap(TPoint{local.x(), local.y()});
}

TFloatPoint TBitmapDisplayFrame::getMousePos() const { return screenToBitmap(QCursor::pos()); }

void TBitmapDisplayFrame::executeWheelUp() {
    // Half a page per wheel step, bounded by the bar range; setValue then renders through
    // scrollBarChanged.
    ScrollBarVertical->setValue(std::max(ScrollBarVertical->minimum(),
                                         ScrollBarVertical->value() - ScrollBarVertical->pageStep() / 2));
}

void TBitmapDisplayFrame::executeWheelDown() {
    ScrollBarVertical->setValue(std::min(ScrollBarVertical->maximum(),
                                         ScrollBarVertical->value() + ScrollBarVertical->pageStep() / 2));
}

void TBitmapDisplayFrame::setOrigin(TPoint bitmapOrigin) {
    // Arranging with setScrollBarPos true makes the bars follow the new origin.
    FGeometry.viewPortBitmap.left = bitmapOrigin.x;
    FGeometry.viewPortBitmap.top = bitmapOrigin.y;
    arrangeDrawingArea(true);
}

void TBitmapDisplayFrame::ensureVisible(const TRectangle& area) {
    if (area.isEmpty()) return;
    const TRectangle view = FGeometry.viewPortBitmap;
    // Only the vertical position moves: an area above the view is brought to its top, one below to
    // its bottom. Example: view top 100 and height 200 with area top 320 and height 40 give value
    // 160.
    if (area.top < view.top)
        ScrollBarVertical->setValue(area.top);
    else if (area.top + area.height > view.top + view.height)
        ScrollBarVertical->setValue(area.top + area.height - view.height);
}

TRectangle TBitmapDisplayFrame::getCanvasArea() const {
    return TRectangle::fromValues(0, 0, FScreenBitmap.getWidth(), FScreenBitmap.getHeight());
}

TRectangle TBitmapDisplayFrame::getVisibleCanvasArea() const { return getCanvasArea(); }

std::string TBitmapDisplayFrame::getCanvasId() const {
    // Taken from the top-level window's object name and cached; an empty name is looked up again
    // on the next call.
    if (FCanvasId.empty()) {
        const QWidget* root = window();
        FCanvasId = root != nullptr ? root->objectName().toStdString() : std::string();
    }
    return FCanvasId;
}

void TBitmapDisplayFrame::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    // Panel and paint box fill the frame; the bars keep their last visibility, and the owner's
    // resize handler decides whether to arrange again.
    PanelPaintbox->setGeometry(rect());
    Paintbox->setGeometry(PanelPaintbox->rect());
    layoutScrollBars();
    if (onBitmapDisplayResize) onBitmapDisplayResize();
}

bool TBitmapDisplayFrame::eventFilter(QObject* watched, QEvent* event) {
    // Only paint box events are handled here; everything else goes to the base class.
    if (watched != Paintbox) return QFrame::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Paint:
        paintPaintbox();
        return true;
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->position().toPoint();
        // Buttons other than the left one grab the mouse so that their release reaches the paint
        // box even outside it; the release case lets go only if a grab was made.
        if (mouse->button() != Qt::LeftButton) {
            Paintbox->grabMouse();
            FMouseCaptured = true;
        }
        FCurrentCursorPaintboxPos = TPoint{at.x(), at.y()};
        FCurrentCursorBitmapPos = FGeometry.screenToBitmap(FCurrentCursorPaintboxPos);
        if (onBitmapDisplayMouseDown)
            onBitmapDisplayMouseDown(buttonOf(mouse->button()), shiftStateOf(mouse->modifiers(), mouse->buttons()),
                                     FCurrentCursorBitmapPos);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->position().toPoint();
        if (mouse->button() != Qt::LeftButton && FMouseCaptured) {
            Paintbox->releaseMouse();
            FMouseCaptured = false;
        }
        FCurrentCursorBitmapPos = FGeometry.screenToBitmap(TPoint{at.x(), at.y()});
        if (onBitmapDisplayMouseUp)
            onBitmapDisplayMouseUp(buttonOf(mouse->button()), shiftStateOf(mouse->modifiers(), mouse->buttons()),
                                   FCurrentCursorBitmapPos);
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->position().toPoint();
        FCurrentCursorPaintboxPos = TPoint{at.x(), at.y()};
        FCurrentCursorBitmapPos = FGeometry.screenToBitmap(FCurrentCursorPaintboxPos);
        if (onBitmapDisplayMouseMove)
            onBitmapDisplayMouseMove(shiftStateOf(mouse->modifiers(), mouse->buttons()), FCurrentCursorBitmapPos);
        return true;
    }
    case QEvent::MouseButtonDblClick:
        // Double clicks report the current cursor position, not the event's.
        if (onBitmapDisplayDoubleClick) onBitmapDisplayDoubleClick(getMousePos());
        return true;
    case QEvent::Leave:
        if (onBitmapDisplayMouseLeave) onBitmapDisplayMouseLeave();
        // Returning false lets Qt handle the leave as well.
        return false;
    default:
        return QFrame::eventFilter(watched, event);
    }
}

} // namespace qv
