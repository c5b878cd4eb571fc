/*
 * A drawing area for tests that answers geometry, zoom, mouse and desktop queries from public
 * fields the test sets beforehand. It keeps a record of each call the framework makes (renders,
 * rearranges, centerings, focuses, zooms, pointer moves) in vectors and counters that the test
 * reads afterwards. Render and rearrange calls also append "id:render" or "id:rearrange" to an
 * optional log that several views can share, so a test can check the order of calls across
 * canvases.
 */
#pragma once

// A drawing area for model tests: geometry answers are fields the test sets,
// and every call the drawing framework makes on it is recorded.

#include <string>
#include <vector>

#include "canvas/apDrawingAreaView.h"
#include "support/qvTestCanvasView.h"

namespace qvtest {

class TTestDrawingAreaView : public TTestCanvasViewFields<qv::IDrawingAreaView> {
public:
    // One renderCanvas call.
    struct TRender {
        // The lists are copied into vectors, so the record outlives the list the caller passed in.
        std::vector<qv::TRectangle> pixelAreas;
        std::vector<qv::TRectangle> overlayAreas;
        int32_t frameIndex;
    };

    // The view does not own sharedLog, so the log must outlive the view; null turns logging off.
    // The id is assigned in the body because canvasId belongs to the base class.
    explicit TTestDrawingAreaView(std::string id = qv::cCanvasIdWorkWindow,
                                  std::vector<std::string>* sharedLog = nullptr)
        : log(sharedLog) {
        canvasId = std::move(id);
    }

    qv::TFloatPoint mouseProjectPos = qv::TFloatPoint::asEmpty();
    qv::TFloatPoint zoomCenter = qv::TFloatPoint::from(100.0, 100.0);

    std::vector<std::string>* log;
    std::vector<TRender> renders;
    int32_t mouseRefreshCount = 0;
    int32_t rearrangeCount = 0;
    std::vector<qv::TFloatPoint> centeredAt;
    std::vector<qv::TRectangle> focusedAreas;

    // Copies the entries by index from 0 to getCount() - 1; an empty list gives an empty vector.
    static std::vector<qv::TRectangle> toVector(const qv::TRectangleList& list) {
        std::vector<qv::TRectangle> result;
        for (int32_t i = 0; i < list.getCount(); ++i)
            result.push_back(list.get(i));
        return result;
    }

    qv::TFloatPoint getMouseProjectPos() const override { return mouseProjectPos; }
    void mouseRefresh() override { ++mouseRefreshCount; }
    void renderCanvas(const qv::TRectangleList& pixelAreas, const qv::TRectangleList& overlayAreas,
                      int32_t frameIndex) override {
        renders.push_back({toVector(pixelAreas), toVector(overlayAreas), frameIndex});
        // The canvasId prefix tells views that share a log apart, so a test can see which canvas
        // rendered first.
        if (log != nullptr) log->push_back(canvasId + ":render");
    }
    void rearrangeDrawingArea() override {
        ++rearrangeCount;
        if (log != nullptr) log->push_back(canvasId + ":rearrange");
    }
    qv::TFloatPoint getZoomCenter() const override { return zoomCenter; }
    void setZoomCenter(const qv::TFloatPoint& center) override { zoomCenter = center; }
    void centerDrawingArea(const qv::TFloatPoint& center) override { centeredAt.push_back(center); }
    void focusArea(const qv::TRectangle& area) override { focusedAreas.push_back(area); }

    // Zoom and desktop answers: fields the test sets; the zoom calls are recorded.
    int32_t zoomValue = 63;
    qv::TPoint desktopMousePos{0, 0};
    // Where the canvas lies on the desktop.
    qv::TPoint canvasDesktopOrigin{0, 0};
    int32_t screenWidth = 1000;
    std::vector<qv::TFloatPoint> zoomCenters;
    std::vector<qv::TRectangle> zoomedToAreas;
    struct TAlignedZoom {
        int32_t value;
        qv::TPoint canvasPos;
        qv::TFloatPoint projectPos;
    };
    std::vector<TAlignedZoom> alignedZooms;

    int32_t getZoomValue() const override { return zoomValue; }
    // Keeps the value so that a later getZoomValue returns it, while the center is only recorded.
    void setZoomValueAndCenter(int32_t value, const qv::TFloatPoint& center) override {
        zoomValue = value;
        zoomCenters.push_back(center);
    }
    void setZoomValueAligned(int32_t value, qv::TPoint canvasPos, const qv::TFloatPoint& projectPos,
                             bool /*zoomingIn*/) override {
        zoomValue = value;
        alignedZooms.push_back({value, canvasPos, projectPos});
    }
    void zoomTo(const qv::TRectangle& area) override { zoomedToAreas.push_back(area); }
    qv::TPoint getDesktopMousePos() const override { return desktopMousePos; }
    qv::TPoint desktopPosToCanvasPos(qv::TPoint desktopPos) const override {
        // For example, an origin of (100, 40) and a desktop position of (130, 50) give the canvas
        // position (30, 10).
        return qv::TPoint{desktopPos.x - canvasDesktopOrigin.x, desktopPos.y - canvasDesktopOrigin.y};
    }
    int32_t getScreenWidth() const override { return screenWidth; }

    // Pointer moves that tools ask for, recorded; with warpRefused the view
    // answers as a platform that does not move the pointer (Wayland).
    bool warpRefused = false;
    std::vector<qv::TFloatPoint> warpedTo;
    bool setMouseCursorTo(const qv::TFloatPoint& projectPos) override {
        // The request is recorded even when it is refused; only an accepted move updates
        // mouseProjectPos, which getMouseProjectPos returns.
        warpedTo.push_back(projectPos);
        if (warpRefused) return false;
        mouseProjectPos = projectPos;
        return true;
    }
};

} // namespace qvtest
