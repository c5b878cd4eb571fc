// Shows a project made in code in a work view and saves a picture of it:
//   qv_demo_canvas [--stroke] <picture.png> [zoom: 1, 4, 1/3 ...] [width height]
// With --stroke a zigzag is drawn on the sprite with the continuous freehand
// tool through mouse events on the view's paint box, as a user draws it,
// before the picture is taken.
// It runs on any platform the toolkit offers (offscreen, or an X display).

#include <QApplication>
#include <QMouseEvent>
#include <QPixmap>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "appframe/apSystemPresets.h"
#include "canvas/apCanvasElementStack.h"
#include "canvas/apCanvasProjectParts.h"
#include "canvas/apDrawingFramework.h"
#include "canvas/apPixelLineCanvasOverlay.h"
#include "canvas/apSharedCanvasElements.h"
#include "canvas/ui/apDrawingAreaFrame.h"
#include "core/apBooleanMap.h"
#include "document/history/hiOperationHistory.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apGridSettings.h"
#include "document/project/prProject.h"
#include "document/selection/apPixelSelection.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apBlendModes.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apToolManager.h"

using namespace qv;

namespace {

// The picture is drawn at 160 x 120 and scaled up by kScale.
constexpr int32_t kScale = 2;
constexpr int32_t kWidth = 160 * kScale;
constexpr int32_t kHeight = 120 * kScale;

TFrame& colorFrame(TProjectLayer& layer) {
    return *layer.getFramePlanes()->getFrame(TFrameContainerType::fctIndexedColor, 1);
}

void setEntry(TFrame& frame, int index, int r, int g, int b) {
    (*frame.getRgbTablePtr())[index] = TRGBTableEntry{uint8_t(r), uint8_t(g), uint8_t(b), 0};
}

// Bottom layer: a diagonal sunset ramp with a transparent band on the right,
// where the transparency pattern shows.
void paintBackground(TProjectLayer& layer) {
    TFrame& frame = colorFrame(layer);
    for (int i = 1; i < 64; ++i)
        setEntry(frame, i, 20 + i * 3, 30 + i * 2, 120 - i);
    layer.setTransparentColor(0);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            frame.setPixel(x, y,
                           x >= 130 * kScale ? 0 : uint8_t(1 + ((x + y) * 62) / (130 * kScale + kHeight)));
}

// Middle layer: a round sprite with an outline and two eyes.
void paintSprite(TProjectLayer& layer) {
    TFrame& frame = colorFrame(layer);
    setEntry(frame, 1, 250, 210, 40);
    setEntry(frame, 2, 40, 20, 10);
    setEntry(frame, 3, 255, 255, 255);
    layer.setTransparentColor(0);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            const double u = (x + 0.5) / kScale;
            const double v = (y + 0.5) / kScale;
            const double d = std::hypot(u - 70.5, v - 60.5);
            uint8_t index = d < 28 ? 1 : d < 31 ? 2 : 0;
            if (std::hypot(u - 61.5, v - 52.5) < 4 || std::hypot(u - 79.5, v - 52.5) < 4) index = 2;
            if (d < 18 && d > 15 && v > 62) index = 2;
            frame.setPixel(x, y, index);
        }
}

// Top layer at reduced opacity: a 4-pixel checker strip across the bottom.
void paintStrip(TProjectLayer& layer) {
    TFrame& frame = colorFrame(layer);
    setEntry(frame, 1, 30, 200, 90);
    setEntry(frame, 2, 200, 40, 160);
    layer.setTransparentColor(0);
    layer.setOpacity(60);
    for (int32_t y = 96 * kScale; y < 112 * kScale; ++y)
        for (int32_t x = 8 * kScale; x < 152 * kScale; ++x)
            frame.setPixel(x, y, ((x / 4 + y / 4) % 2) ? 1 : 2);
}

// The sprite's layer of the demo project, where the stroke goes.
TProjectLayer* gSpriteLayer = nullptr;

std::unique_ptr<TProject> makeDemoProject() {
    auto project = std::make_unique<TProject>();
    TProjectLayerStack& stack = project->getLayerStack();
    stack.setDimensions(stack.getEnabledPlanes(), kWidth, kHeight, 1);
    TProjectLayer* bottom = stack.getActiveLayerWithFrames();
    TProjectLayer* sprite = stack.insertLayer(bottom, TProjectLayer::TLayerType::ltMultiFrame, false);
    TProjectLayer* strip = stack.insertLayer(sprite, TProjectLayer::TLayerType::ltMultiFrame, false);
    paintBackground(*bottom);
    paintSprite(*sprite);
    gSpriteLayer = sprite;
    paintStrip(*strip);

    // Two drawing grids: 16-pixel boxes and a single vertical rule.
    if (!project->gridSettings) project->gridSettings = std::make_unique<TGridSettings>();
    TGridSettings& grids = *project->gridSettings;
    grids.enabled = true;
    auto box = std::make_unique<TGridEntry>();
    box->enabled = true;
    box->mode = TGridEntryMode::grBox;
    box->boxWidth = 16;
    box->boxHeight = 16;
    box->horizontalRule = true;
    box->verticalRule = true;
    box->color = TColorBGR(0x00FF8000u);
    grids.grids.push_back(std::move(box));
    auto rule = std::make_unique<TGridEntry>();
    rule->enabled = true;
    rule->mode = TGridEntryMode::grSingleVerticalRule;
    rule->singleVerticalRulePos = 130 * kScale;
    rule->color = TColorBGR(0x000000FFu);
    grids.grids.push_back(std::move(rule));

    // A rectangular pixel selection.
    // The per-pixel maps a project resize would size, for the tools.
    project->getModificationMap().resize(kWidth, kHeight, false);
    TPixelSelection& selection = project->getPixelSelection();
    selection.resize(TPoint{kWidth, kHeight});
    selection.setActive(true);
    if (TBooleanMap* map = selection.getMap())
        map->fill(TRectangle::fromValues(36 * kScale, 24 * kScale, 72 * kScale, 56 * kScale), true);
    return project;
}

// The selection's outline as the rectangle selection tool draws it.
void showSelectionOutline(TProject& project) {
    TCanvasElementStack* stack = project.getCanvasElementStack();
    auto* lime =
        stack != nullptr
            ? dynamic_cast<TMultiLineShapeCanvasOverlay*>(stack->findElement(cCanvasElementLimeShape))
            : nullptr;
    if (lime == nullptr) return;
    const int32_t l = 36 * kScale, t = 24 * kScale, r = l + 72 * kScale - 1, b = t + 56 * kScale - 1;
    lime->addFixedLine(std::make_unique<TLine>(TPoint{l, t}, TPoint{r, t}));
    lime->addFixedLine(std::make_unique<TLine>(TPoint{r, t}, TPoint{r, b}));
    lime->addFixedLine(std::make_unique<TLine>(TPoint{r, b}, TPoint{l, b}));
    lime->addFixedLine(std::make_unique<TLine>(TPoint{l, b}, TPoint{l, t}));
    lime->setVisible(true);
}

// Sends one mouse event to the paint box at a project position.
void sendMouse(TDrawingAreaFrame& view, QEvent::Type type, const TFloatPoint& projectPos,
               Qt::MouseButton button, Qt::MouseButtons buttons) {
    QWidget* box = view.getPaintBox();
    const TPoint canvas = view.projectToCanvas(projectPos);
    const QPointF local(canvas.x + 0.5, canvas.y + 0.5);
    QMouseEvent event(type, local, box->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(box, &event);
}

// A white zigzag across the sprite with a 3 x 3 brush, pressed, dragged
// through its corners in small steps and released, as one stroke.
void drawStroke(TDrawingAreaFrame& view, TProject& project) {
    if (gSpriteLayer != nullptr) project.getLayerStack().setActiveLayer(gSpriteLayer, false);
    project.backupActiveFrameData();
    TBitmapBrush* brush = getCurrentBrush();
    brush->createRectangle(3, 3);
    brush->setColors(3, 0);
    getToolManager()->setActiveTool(TToolIdentifier::tlPaintContinuous);
    const int32_t stepsBefore = project.getOperationHistory().getCount();

    const TFloatPoint corners[] = {TFloatPoint::from(92.5, 150.5),  TFloatPoint::from(112.5, 118.5),
                                   TFloatPoint::from(132.5, 150.5), TFloatPoint::from(152.5, 118.5),
                                   TFloatPoint::from(172.5, 150.5), TFloatPoint::from(192.5, 118.5)};
    sendMouse(view, QEvent::MouseMove, corners[0], Qt::NoButton, Qt::NoButton);
    sendMouse(view, QEvent::MouseButtonPress, corners[0], Qt::LeftButton, Qt::LeftButton);
    for (size_t c = 1; c < std::size(corners); ++c)
        for (int step = 1; step <= 8; ++step) {
            const double t = step / 8.0;
            const TFloatPoint& a = corners[c - 1];
            const TFloatPoint& b = corners[c];
            sendMouse(view, QEvent::MouseMove,
                      TFloatPoint::from(a.x() + (b.x() - a.x()) * t, a.y() + (b.y() - a.y()) * t),
                      Qt::NoButton, Qt::LeftButton);
        }
    sendMouse(view, QEvent::MouseButtonRelease, corners[std::size(corners) - 1], Qt::LeftButton,
              Qt::NoButton);
    std::fprintf(stderr, "stroke drawn; undo steps %d -> %d\n", int(stepsBefore),
                 int(project.getOperationHistory().getCount()));
}

// "4" or "1/3".
float parseZoom(const std::string& text) {
    const size_t slash = text.find('/');
    if (slash == std::string::npos) return std::stof(text);
    return std::stof(text.substr(0, slash)) / std::stof(text.substr(slash + 1));
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    bool stroke = false;
    if (argc > 1 && std::string(argv[1]) == "--stroke") {
        stroke = true;
        --argc;
        ++argv;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: qv_demo_canvas [--stroke] <picture.png> [zoom] [width height]\n");
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);
    float zoom = 1.0f;
    try {
        if (argc > 2) zoom = parseZoom(argv[2]);
    } catch (...) {
        std::fprintf(stderr, "unreadable zoom: %s\n", argv[2]);
        return 2;
    }
    const int width = argc > 4 ? std::atoi(argv[3]) : 900;
    const int height = argc > 4 ? std::atoi(argv[4]) : 640;

    createAppEventQueue();
    createToolManager();
    registerBlendModes();
    registerCanvasProjectParts();
    createCurrentBrush();
    // The user's choice in the settings; the demo shows the grids.
    appPresets.showGridInMagnifyWindow = true;
    int result = 0;
    {
        std::unique_ptr<TProject> project = makeDemoProject();
        setCurrentProject(project.get());
        createDrawingFramework();
        {
            TDrawingAreaFrame view(nullptr, cCanvasIdWorkWindow);
            view.showZoomGrid = true;
            view.autoActivate = true;
            view.showSelection = true;
            view.showCoordinates = true;
            view.showExtraAttributes = true;
            view.allowBelowOne = true;
            view.panAroundCanvas = true;
            view.setWindowTitle(QStringLiteral("Quillavine canvas"));
            view.resize(std::max(width, 200), std::max(height, 200));
            view.initialize();
            view.show();
            TDrawingFramework* framework = getDrawingFramework();
            framework->magnifyFrame = &view;
            framework->setActiveDrawingArea(&view);
            view.setZoomFactorAndCenter(zoom, project->getSizeAsRectangle().getCenter());
            showSelectionOutline(*project);
            framework->updateViews(TViewUpdateMode::vumAll);
            framework->processPendingViewUpdates();
            // The status strip as it reads with the cursor over the sprite's eye.
            getAppEventQueue()->process(
                std::make_unique<TCursorPositionInfoEvent>(TFloatPoint::from(123.0, 105.0), false));
            if (stroke) drawStroke(view, *project);
            view.updateBrushPanel();
            // Let the window system show it before the picture is taken.
            QTimer::singleShot(300, &app, [&] {
                if (!view.grab().save(output)) {
                    std::fprintf(stderr, "cannot write %s\n", argv[1]);
                    result = 1;
                }
                app.quit();
            });
            app.exec();
            framework->magnifyFrame = nullptr;
            framework->setActiveDrawingArea(nullptr);
        }
        freeDrawingFramework();
        setCurrentProject(nullptr);
    }
    freeCurrentBrush();
    freeBlendModes();
    freeToolManager();
    freeAppEventQueue();
    return result;
}
