#pragma once

#include <QFrame>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "canvas/apCanvasTypes.h"
#include "canvas/apScreenBitmap.h"
#include "core/apGlobalDefinitions.h"
#include "core/apMath2d.h"
#include "core/apRectangle.h"
#include "platform/apShiftState.h"
#include "tilemap/apBitmapDisplayFrame.h"

class QScrollBar;

namespace qv {

class TBaseBitmap;



// Shows one 32-bit bitmap zoomed, centred and scrollable in a paint box,
// draws the overlay renderers over it and reports the mouse to its owner in
// bitmap coordinates. The owner sets the bitmap, the handlers and the
// renderers, then arranges (after any change of scale or bitmap size) and
// renders the areas it changed.
class TBitmapDisplayFrame : public QFrame, public ICanvasViewInformation {
    Q_OBJECT
public:
    explicit TBitmapDisplayFrame(QWidget* owner = nullptr);
    ~TBitmapDisplayFrame() override;

    void setBitmapToDisplay(TBaseBitmap* bitmap) { FBitmapToDisplay = bitmap; }
    TBaseBitmap* getBitmapToDisplay() const { return FBitmapToDisplay; }
    // Values above 50 become 50; the owner arranges afterwards.
    void setScaleFactor(float zoom);
    float getScaleFactor() const { return FGeometry.scale; }
    void scaleTo(const TRectangle& area);
    void arrangeDrawingArea(bool setScrollBarPos);
    void resizeScreenBitmap();
    void render();
    void render(const TRectangle& areaOfBitmapToRender);
    TFloatPoint screenToBitmap(QPoint globalPoint) const;
    TRectangle bitmapToScreen(const TRectangle& rectangle) const { return FGeometry.bitmapToScreen(rectangle); }
    TPoint bitmapToScreen(TPoint position) const { return FGeometry.bitmapToScreen(position); }
    TFloatPoint getMousePos() const;
    TFloatPoint getScreenToBitmapMultiplier() const { return FGeometry.getScreenToBitmapMultiplier(); }
    int32_t getMinDisplayableBitmapWidth() const { return FGeometry.getMinDisplayableBitmapWidth(); }
    void executeWheelUp();
    void executeWheelDown();
    void setOrigin(TPoint bitmapOrigin);
    void ensureVisible(const TRectangle& area);
    const TBitmapDisplayGeometry& getGeometry() const { return FGeometry; }
    const TScreenBitmap& getScreenBitmap() const { return FScreenBitmap; }
    // Drawn over the picture in list order; owned.
    std::vector<std::unique_ptr<TOverlayRenderer>>& getOverlayRenderers() { return FOverlayRenderers; }

    // ICanvasViewInformation
    TRectangle getCanvasArea() const override;
    TRectangle getVisibleCanvasArea() const override;
    TRectangle getVisibleProjectArea() const override { return FGeometry.viewPortBitmap; }
    TRectangle getViewPortCanvas() const override { return FGeometry.viewPortScreen; }
    TRectangle getViewPortProject() const override { return FGeometry.viewPortBitmap; }
    float getScale() const override { return FGeometry.scale; }
    TPoint getPixelSize() const override { return FGeometry.pixelSize; }
    std::string getCanvasId() const override;
    bool isCursorCaptured(bool) const override { return false; }
    void captureCursor() override {}
    void releaseCursorCapture() override {}

    // The owner's handlers; empty ones are not called.
    std::function<void(TExtendedMouseButton, TShiftState, TFloatPoint)> onBitmapDisplayMouseDown;
    std::function<void(TExtendedMouseButton, TShiftState, TFloatPoint)> onBitmapDisplayMouseUp;
    std::function<void(TShiftState, TFloatPoint)> onBitmapDisplayMouseMove;
    std::function<void(TFloatPoint)> onBitmapDisplayDoubleClick;
    std::function<void()> onBitmapDisplayMouseLeave;
    std::function<void()> onBitmapDisplayResize;

    QWidget* PanelPaintbox = nullptr;
    QWidget* Paintbox = nullptr;
    QScrollBar* ScrollBarHorizontal = nullptr;
    QScrollBar* ScrollBarVertical = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void paintPaintbox();
    void scrollBarChanged();
    void layoutScrollBars();

    TScreenBitmap FScreenBitmap;
    std::unique_ptr<TBaseBitmap> FShrinkBitmap;
    TBaseBitmap* FBitmapToDisplay = nullptr;
    TBitmapDisplayGeometry FGeometry;
    TFloatPoint FCurrentCursorBitmapPos;
    TPoint FCurrentCursorPaintboxPos{0, 0};
    std::vector<std::unique_ptr<TOverlayRenderer>> FOverlayRenderers;
    mutable std::string FCanvasId;
    bool FMouseCaptured = false;
    bool FUpdatingScrollBars = false;
};

} // namespace qv
