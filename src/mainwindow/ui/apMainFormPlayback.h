#pragma once

#include <QObject>

#include <string>

#include "toolwindows/apProjectPlayback.h"

class QToolButton;

namespace qv {

class TAnimationWindow;
class TAppEventHandler;
class TFrameTimeLine;
class TProject;
class TMainForm;
class TMenu;
class TPlaybackAudioPlayer;

// The playback side of the main window: the play, loop and stop buttons of
// the animation bar with their Animation menu commands, colour-cycling play,
// the preview window and its show command, and the services that let
// playback draw into the views and play the sound track.
class TMainFormPlayback : public QObject {
    Q_OBJECT
public:
    explicit TMainFormPlayback(TMainForm& form);
    ~TMainFormPlayback() override;

    // Starts the mode on the current project unless playback runs; returns
    // when playback has ended.
    void play(TProjectPlayback::TPlayMode mode);
    // The stop button: ends the running playback of the current project.
    void stop();
    // Starts colour cycling, or stops any running playback.
    void playColorCycling();
    // The modal speed dialog for the current project.
    void showSpeedDialog();

    TAnimationWindow* getAnimationWindow() const { return FAnimationWindow; }
    TFrameTimeLine* getTimeLine() const { return FTimeLine; }
    // The timeline and the preview follow the current project.
    void refreshFromProject();
    // The keys shown in the button hints and the timeline's menu.
    void updateShortcuts();
    // The timeline's reverse command: the selected run of frames in every layer.
    void reverseSelectedFrames();
    QToolButton* button(TProjectPlayback::TPlayMode mode) const;
    QToolButton* getStopButton() const { return StopBtn; }

    QToolButton* LoopBWDBtn = nullptr;
    QToolButton* PlayBwdBtn = nullptr;
    QToolButton* StopBtn = nullptr;
    QToolButton* PlayFwdBtn = nullptr;
    QToolButton* PlayPingPongBtn = nullptr;
    QToolButton* LoopFwdBtn = nullptr;

private:
    void buildButtons();
    void buildTimeLine();
    void installCommands();
    void installServices();
    void updateButtonHints();
    // After playback: the buttons up, the preview back to normal, the
    // animation controls and views refreshed.
    void stopAction();

    TMainForm& FForm;
    TAnimationWindow* FAnimationWindow = nullptr;
    TPlaybackAudioPlayer* FAudio = nullptr;
    TFrameTimeLine* FTimeLine = nullptr;
    TAppEventHandler* FEventHandler = nullptr;
    TProject* FShownProject = nullptr;
};

// The Animation menu's stop entry and the Options menu's preview entry.
void addPlaybackMenuItems(TMenu& menu);
// Makes the main window's playback part; the form owns it.
TMainFormPlayback* installPlaybackCommands(TMainForm& form);

} // namespace qv
