#pragma once

#include <functional>

#include "appframe/ui/suBaseForm.h"

namespace qv {

class TDrawingAreaFrame;

// The full-screen view: a borderless window over the whole screen with a
// canvas view of its own ("fullScreenWindow"). While it exists its view
// stands in for the work view (the drawing framework's magnify frame); when
// it closes the work view takes back the zoom and position reached here.
class TfullScreenMagnifyWindow : public TBaseForm {
    Q_OBJECT
public:
    // workView: the work window's view, which hands over and takes back.
    TfullScreenMagnifyWindow(TDrawingAreaFrame& workView, QWidget* owner = nullptr);
    ~TfullScreenMagnifyWindow() override;

    // The main window updates the transparency of every canvas window.
    std::function<void()> onTransparencyChanged;

    // The view takes the current project's zoom and centre.
    void applyProjectSettingsFromActiveProject();
    // The view takes the work view's zoom and centre.
    void applyProjectSettingsAccordingToMagnifyWindow();
    // Half transparent while the flag is on, with or without a project.
    void updateTransparency();
    double wantedOpacity() const;

    TDrawingAreaFrame* drawingAreaFrame = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    // Hands the view's role, zoom and centre back to the work view; once only.
    void handBack();

    TDrawingAreaFrame& FWorkView;
    bool FHandedBack = false;
};

} // namespace qv
