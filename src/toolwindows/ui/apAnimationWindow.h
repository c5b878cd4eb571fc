#pragma once

#include <QPointer>

#include <functional>

#include "appframe/ui/suToolingForm.h"
#include "core/apMath2d.h"

class QAction;
class QLabel;
class QMenu;
class QTimer;
class QToolButton;

namespace qv {

class TDrawingAreaFrame;
class TProject;

// The animation preview: a tool window with a second canvas of the current
// project ("previewWindow") that playback draws every frame into. Around
// playback the main window puts it into its playback view (shown, and
// optionally centred on the screen on top of the others) and back. Its
// title shows the frame and the selected range; two title-bar buttons make
// the running playback faster or slower.
class TAnimationWindow : public TToolingForm {
    Q_OBJECT
public:
    explicit TAnimationWindow(QWidget* owner = nullptr);
    ~TAnimationWindow() override;

    // The canvas is shown only while a project is open.
    void enableForUse(bool enable);
    // While shown, the canvas takes the project's settings and its preview zoom.
    void applyProjectSettings(TProject* project);
    void startPlayBackView();
    void stopPlayBackView();
    void toggleCenterView();
    void updateTitle();
    void toggle3dDisplayActions(bool enable);
    bool isPlayBackViewStarted() const { return playBackViewStarted; }
    bool isCenterViewEnabled() const { return centerViewEnabled; }
    int32_t getPreferredHeight(int32_t precalculated) override;

    // Told when the window is shown or hidden (the main window's check mark).
    std::function<void(bool shown)> onVisibilityChanged;

    TDrawingAreaFrame* drawingAreaFrame = nullptr;
    QLabel* LabelCreateProject = nullptr;
    QToolButton* btnSlower = nullptr;
    QToolButton* btnFaster = nullptr;
    QMenu* PopupMenuExtra = nullptr;
    QAction* FitWindow = nullptr;
    QAction* FitCanvas1 = nullptr;
    QAction* miCenterOnPlayback = nullptr;
    QAction* miFollowMagnify = nullptr;
    QAction* miShowGrid = nullptr;
    QAction* miShowTileIndices = nullptr;
    QTimer* StereoDrawing3dDisplayCorrectionTimer = nullptr;

    void btnSlowerClick();
    void btnFasterClick();
    void FitWindowClick();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    // The window size that shows the whole picture, within the given bounds.
    QSize neededWindowSize(const QSize& bounds) const;
    void correct3dDisplayRow();

    int32_t normalTop = 0;
    int32_t normalLeft = 0;
    int32_t normalWidth = 0;
    int32_t normalHeight = 0;
    bool normalVisible = false;
    bool normalStaysOnTop = false;
    TFloatPoint normalCanvasCenter;
    bool normalPin = false;
    bool centerViewEnabled = false;
    bool playBackViewStarted = false;
};

} // namespace qv
