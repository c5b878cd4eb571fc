#pragma once

// The lock grid tab of the tool options window: the cell size (or the
// brush's), the grid's offset, dotted lines at the next crossings or snapping
// to the inner crossings (never both), and whether the grid is shown. It
// edits the current project's lock grid directly (not undoable), follows
// project switches and is disabled without a project. A series of edits is
// announced once, 50 ms after its first change.

#include "toolwindows/ui/apFrameToolSettings.h"

class QTimer;
class QToolButton;

namespace qv {

class TProject;

class TFrameLockGridSettings : public TFrameToolSettings {
    Q_OBJECT
public:
    static constexpr int kUpdateDelayMs = 50;

    explicit TFrameLockGridSettings(QWidget* owner = nullptr);
    ~TFrameLockGridSettings() override;

    void initialize() override;
    // Shows the project's grid without running handlers; disabled without one.
    void loadSettingsFromProject(TProject* project);
    TProject* getProject() const { return FProject; }
    // How often the frame announced its changes.
    int32_t getAnnouncementCount() const { return FAnnouncements; }

    QSpinBox* spinEditWidth = nullptr;
    QSpinBox* spinEditHeight = nullptr;
    QToolButton* FromBrush = nullptr;
    QSpinBox* ALeft = nullptr;
    QSpinBox* ATop = nullptr;
    QCheckBox* CheckBoxDotLines = nullptr;
    QCheckBox* checkBoxInbound = nullptr;
    QCheckBox* checkBoxShowGrid = nullptr;
    QTimer* updateTimer = nullptr;

private:
    class THandler;
    void startUpdateTimer();
    void updateTimerTimer();
    void dotLinesClick(bool on);
    void inboundClick(bool on);

    TProject* FProject = nullptr;
    THandler* FHandler = nullptr;
    TAppEventQueue* FHandlerQueue = nullptr;
    int32_t FAnnouncements = 0;
};

} // namespace qv
