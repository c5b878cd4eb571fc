/*
 * TMainFormPlayback, a QObject owned by the main form, puts the playback buttons and the frame
 * timeline into PanelAnimationControl. It owns the audio player and the preview window and
 * registers the play, stop, speed, key-frame and audio commands. The constructor's order matters:
 * the buttons come before the timeline, which is inserted after LoopFwdBtn, and both come before
 * the services and commands. A handler on the app event queue refreshes the timeline and preview
 * on UI and project events, and the button hints on shortcut changes. play() keeps its button down
 * around the playback call and afterwards stops the preview.
 */
#include "mainwindow/ui/apMainFormPlayback.h"

#include <QAction>
#include <QBoxLayout>
#include <QFrame>
#include <QPointer>
#include <QToolButton>

#include <memory>

#include "appframe/apMenuModel.h"
#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "appframe/ui/suBaseForm.h"
#include "canvas/apDrawingFramework.h"
#include "canvas/ui/apDrawingAreaFrame.h"
#include "core/apStringUtils.h"
#include "document/history/hiOperationHistory.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "events/ui/apAppEventQueue.h"
#include "mainwindow/suProcessingUtilities.h"
#include "mainwindow/ui/apDlgAnimationSpeed.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormProjects.h"
#include "pixeldata/apGradientCollection.h"
#include "pixeldata/apItemSelection.h"
#include "tools/framework/apShortCutDefinitionUpdateEvent.h"
#include "toolwindows/ui/apAnimationWindow.h"
#include "toolwindows/ui/apDlgEditKeyFrame.h"
#include "toolwindows/ui/apFrameTimeLine.h"
#include "toolwindows/ui/apPlaybackAudioPlayer.h"

namespace qv {

namespace {

using TMainFormPlayMode = TProjectPlayback::TPlayMode;

// Links each menu entry to its play mode; used for the buttons and the menu commands alike.
struct TPlaybackCommand {
    const char* menuEntry;
    TMainFormPlayMode mode;
};

// Stop is not listed; it has its own button and command.
constexpr TPlaybackCommand kPlaybackCommands[] = {
    {"miPlayAnimationForward", TMainFormPlayMode::apmPlayForward},
    {"miPlayAnimationBackward", TMainFormPlayMode::apmPlayBackWard},
    {"miPlayAnimationPingPong", TMainFormPlayMode::apmPlayPingPong},
    {"miLoopAnimationForward", TMainFormPlayMode::apmLoopForward},
    {"miLoopBackward", TMainFormPlayMode::apmLoopBackward},
};

void refreshPlaybackCursor() {
    if (TDrawingFramework* framework = getDrawingFramework()) framework->cursorRefresh(false);
}

} // namespace

TMainFormPlayback::TMainFormPlayback(TMainForm& form) : QObject(&form), FForm(form) {
    setObjectName(QStringLiteral("mainFormPlayback"));
    // Parented to this object, so it goes with it; it is handed to playback as a service.
    FAudio = new TPlaybackAudioPlayer(this);
    FAnimationWindow = new TAnimationWindow(&form);
    // Keeps the show entry's mark in step when the window changes its visibility itself.
    FAnimationWindow->onVisibilityChanged = [this](bool shown) {
        if (QAction* action = FForm.findAction("miShowAnimationWindow")) action->setChecked(shown);
    };
    buildButtons();
    buildTimeLine();
    installServices();
    installCommands();
    updateButtonHints();
}

TMainFormPlayback::~TMainFormPlayback() {
    // The handler is found by its raw pointer; the queue owns it.
    if (FEventHandler != nullptr)
        if (TAppEventQueue* queue = getAppEventQueue()) queue->removeHandler(FEventHandler);
    // Playback must not reach the views or the player once they are gone.
    setPlaybackServices({});
}

namespace {

// Keeps the timeline, the preview's title and its canvas in step with the
// current project.
class TMainFormPlaybackEventHandler : public TAppEventHandler {
public:
    explicit TMainFormPlaybackEventHandler(TMainFormPlayback& playback) : FPlayback(playback) {}
    bool canProcess(const TAppEvent& event) override {
        // Accepts UI update, project and shortcut-definition events. process sends shortcut events
        // only to updateShortcuts and every other accepted event to refreshFromProject.
        return dynamic_cast<const TUiUpdateEvent*>(&event) != nullptr ||
               dynamic_cast<const TProjectEvent*>(&event) != nullptr ||
               dynamic_cast<const TShortCutDefinitionUpdateEvent*>(&event) != nullptr;
    }
    void process(TAppEvent& event) override {
        if (dynamic_cast<const TShortCutDefinitionUpdateEvent*>(&event) != nullptr)
            FPlayback.updateShortcuts();
        else
            FPlayback.refreshFromProject();
    }

private:
    TMainFormPlayback& FPlayback;
};

} // namespace

void TMainFormPlayback::updateShortcuts() {
    updateButtonHints();
    FTimeLine->updateShortcuts();
}

void TMainFormPlayback::refreshFromProject() {
    // Ignored while the application is closing.
    if (applicationClosing) return;
    TProject* project = getCurrentProject();
    // The preview is enabled and given project settings only when the current project changes; the
    // timeline and the title are refreshed on every call.
    if (project != FShownProject) {
        FShownProject = project;
        FAnimationWindow->enableForUse(project != nullptr);
        FAnimationWindow->applyProjectSettings(project);
    }
    FTimeLine->updateFromProject(project);
    FAnimationWindow->updateTitle();
}

void TMainFormPlayback::buildTimeLine() {
    FTimeLine = new TFrameTimeLine(FForm.PanelAnimationControl);
    // Inserted right after LoopFwdBtn with stretch 1, so buildButtons must have run; without a box
    // layout the timeline is not placed.
    if (auto* layout = qobject_cast<QBoxLayout*>(FForm.PanelAnimationControl->layout()))
        layout->insertWidget(layout->indexOf(LoopFwdBtn) + 1, FTimeLine, 1);
    FTimeLine->runCommand = [this](const std::string& command) {
        // Frame reversal is handled here; every other command goes to the form.
        if (command == "timeLineReverseFrames")
            reverseSelectedFrames();
        else
            FForm.executeCommand(command);
    };
    FTimeLine->shortCutOf = [this](const std::string& command) -> uint16_t {
        TMenuItem* item = FForm.getMainMenu().getItems().find(command);
        return item != nullptr ? item->getShortCut() : 0;
    };
    // Sets the active frame and sends the frame-change update synchronously; without a project the
    // request is dropped.
    FTimeLine->frameChangeRequestedCallback = [](int32_t frame) {
        TProject* project = getCurrentProject();
        if (project == nullptr) return;
        project->setActiveFrameIndex(frame);
        processAppEventNow(std::make_unique<TUiUpdateEvent>(frameChangeUiUpdateElements));
    };
    FTimeLine->updateShortcuts();
    if (TAppEventQueue* queue = getAppEventQueue()) {
        // The queue takes ownership; the raw pointer is kept so the destructor can remove the
        // handler.
        auto handler = std::make_unique<TMainFormPlaybackEventHandler>(*this);
        FEventHandler = handler.get();
        queue->addHandler(std::move(handler));
    }
}

void TMainFormPlayback::reverseSelectedFrames() {
    TProject* project = getCurrentProject();
    // Nothing for tile maps.
    if (project == nullptr || project->projectType == TProjectType::ptTileMap) return;
    const TItemSelection& selection = project->getTimeLine().getSelection();
    // Needs at least two frames forming one range; e.g. frames 3, 4 and 5 are reversed, frames 3
    // and 5 alone are not.
    if (selection.getNumSelected() < 2 || !selection.isRange()) return;
    // Any running tool is cancelled before the frames change.
    TProcessingUtil::cancelAnyTooling(project, false, false, false);
    project->revertFrames(selection.getFirstSelected(), selection.getLastSelected(),
                          TFrameLayerSelection::flsAll);
    project->getOperationHistory().closeCombinedOperation();
    processAppEventNow(std::make_unique<TUiUpdateEvent>(frameChangeUiUpdateElements));
}

void TMainFormPlayback::buildButtons() {
    auto* layout = qobject_cast<QBoxLayout*>(FForm.PanelAnimationControl->layout());
    // Counts up from 0, so the six buttons take the layout's first six slots in the order made.
    int index = 0;
    auto makeButton = [&](const char* name, const char* glyph) {
        auto* button = new QToolButton(FForm.PanelAnimationControl);
        button->setObjectName(QString::fromLatin1(name));
        button->setText(QString::fromUtf8(glyph));
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setFixedSize(28, 24);
        if (layout != nullptr) layout->insertWidget(index++, button);
        return button;
    };
    LoopBWDBtn = makeButton("LoopBWDBtn", "\u21ba\u25c0");
    PlayBwdBtn = makeButton("PlayBwdBtn", "\u25c0");
    StopBtn = makeButton("StopBtn", "\u25a0");
    PlayFwdBtn = makeButton("PlayFwdBtn", "\u25b6");
    PlayPingPongBtn = makeButton("PlayPingPongBtn", "\u25c0\u25b6");
    LoopFwdBtn = makeButton("LoopFwdBtn", "\u25b6\u21bb");
    // The stop button is pressed only for its click.
    StopBtn->setCheckable(false);
    for (const TPlaybackCommand& command : kPlaybackCommands) {
        const TMainFormPlayMode mode = command.mode;
        // The button is looked up again when clicked.
        connect(button(mode), &QToolButton::clicked, this, [this, mode] {
            // The button shows down while its playback runs.
            button(mode)->setChecked(false);
            play(mode);
        });
    }
    connect(StopBtn, &QToolButton::clicked, this, &TMainFormPlayback::stop);
    // The gradient strip's cycling button (also Numpad * on the canvas).
    if (QToolButton* cycling = FForm.btnPlayColorCycling) {
        cycling->setEnabled(true);
        connect(cycling, &QToolButton::clicked, this, [this, cycling] {
            cycling->setChecked(false);
            playColorCycling();
        });
    }
}

// Any mode outside the five gives StopBtn.
QToolButton* TMainFormPlayback::button(TMainFormPlayMode mode) const {
    switch (mode) {
    case TMainFormPlayMode::apmPlayForward:
        return PlayFwdBtn;
    case TMainFormPlayMode::apmPlayBackWard:
        return PlayBwdBtn;
    case TMainFormPlayMode::apmPlayPingPong:
        return PlayPingPongBtn;
    case TMainFormPlayMode::apmLoopForward:
        return LoopFwdBtn;
    case TMainFormPlayMode::apmLoopBackward:
        return LoopBWDBtn;
    default:
        return StopBtn;
    }
}

void TMainFormPlayback::updateButtonHints() {
    auto hint = [this](QToolButton* target, const char* caption, const char* entry) {
        TMenuItem* item = FForm.getMainMenu().getItems().find(entry);
        // Each tooltip carries the current shortcut of its menu entry, 0 when the entry is
        // missing; updateShortcuts runs this again.
        target->setToolTip(
            QString::fromStdString(setShortCutInCaption(caption, item != nullptr ? item->getShortCut() : 0)));
    };
    hint(LoopBWDBtn, "Loop backward", "miLoopBackward");
    hint(PlayBwdBtn, "Play backward", "miPlayAnimationBackward");
    hint(StopBtn, "Stop", "miStopAnimation");
    hint(PlayFwdBtn, "Play forward", "miPlayAnimationForward");
    hint(PlayPingPongBtn, "Play ping-pong", "miPlayAnimationPingPong");
    hint(LoopFwdBtn, "Loop forward", "miLoopAnimationForward");
}

void TMainFormPlayback::installServices() {
    TPlaybackServices services;
    services.audio = FAudio;
    services.updatePreviewTitle = [this] { FAnimationWindow->updateTitle(); };
    // While the full-screen view is open playback draws there, not in the preview.
    services.isFullScreenOpen = [this] { return FForm.getProjects().getFullScreenWindow() != nullptr; };
    // Cleared again by the destructor.
    setPlaybackServices(std::move(services));
}

void TMainFormPlayback::installCommands() {
    for (const TPlaybackCommand& command : kPlaybackCommands) {
        const TMainFormPlayMode mode = command.mode;
        FForm.setCommand(command.menuEntry, [this, mode] {
            play(mode);
            // The canvas cursor is refreshed after each play or stop command.
            refreshPlaybackCursor();
        });
    }
    FForm.setCommand("miStopAnimation", [this] {
        stop();
        refreshPlaybackCursor();
    });
    if (QAction* show = FForm.findAction("miShowAnimationWindow")) show->setCheckable(true);
    FForm.setCommand("miShowAnimationWindow", [this] {
        refreshPlaybackCursor();
        // Toggles from the window's real visibility; the mark is then set to match.
        FAnimationWindow->setVisible(!FAnimationWindow->isVisible());
        if (QAction* show = FForm.findAction("miShowAnimationWindow"))
            show->setChecked(FAnimationWindow->isVisible());
    });
    FForm.setCommand("shortCutCycleGradient", [this] { playColorCycling(); });
    FForm.setCommand("shortCutAnimationSpeedSetting", [this] { showSpeedDialog(); });
    // The timeline's key-frame and sound track dialogs for the active frame.
    FForm.setCommand("shortCutKeyFrameProperties", [this] {
        if (TProject* project = getCurrentProject()) {
            {
                // A key frame made for a cancelled dialog goes with the dialog,
                // before the timeline is redrawn.
                TDlgEditKeyFrame dialog(*project, project->getActiveFrameIndex(), &FForm);
                dialog.showModal();
            }
            // Sent whether the dialog was confirmed or cancelled.
            processAppEventNow(std::make_unique<TUiUpdateEvent>(
                TUiUpdateElementsSet{TUiUpdateElements::ueAnimationSettings}));
        }
    });
    FForm.setCommand("shortCutAudioTrackSettings", [this] {
        if (TProject* project = getCurrentProject()) {
            {
                // Destroyed at the end of this block, before the update is sent.
                TDlgEditAudioFile dialog(*project, &FForm);
                dialog.showModal();
            }
            processAppEventNow(std::make_unique<TUiUpdateEvent>(
                TUiUpdateElementsSet{TUiUpdateElements::ueAnimationSettings}));
        }
    });
}

void TMainFormPlayback::showSpeedDialog() {
    TProject* project = getCurrentProject();
    if (project == nullptr) return;
    TDlgAnimationSpeed dialog(*project, &FForm);
    // Its bottom-right corner at the top-right corner of the delay button.
    if (auto* delay = FForm.findChild<QWidget*>(QStringLiteral("DelayBtn")); delay && delay->isVisible()) {
        dialog.adjustSize();
        const QPoint corner = delay->mapToGlobal(QPoint(delay->width(), 0));
        dialog.move(corner - QPoint(dialog.width(), dialog.height()));
    }
    // The update is sent only on OK.
    if (dialog.showModal() == mrOk)
        processAppEventNow(
            std::make_unique<TUiUpdateEvent>(TUiUpdateElementsSet{TUiUpdateElements::ueAnimationSettings}));
}

void TMainFormPlayback::play(TMainFormPlayMode mode) {
    TProject* project = getCurrentProject();
    TProjectPlayback* playback = project != nullptr ? project->getPlayback() : nullptr;
    // No second playback while one runs; without a project or its playback nothing happens.
    if (playback == nullptr || playback->isAnimationRunning()) return;
    const std::string uid = project->getUid();
    // A QPointer, so a button destroyed during playback is not touched after the call.
    QPointer<QToolButton> pressed = button(mode);
    pressed->setChecked(true);
    FAnimationWindow->startPlayBackView();
    FAnimationWindow->updateTitle();
    switch (mode) {
    case TMainFormPlayMode::apmPlayForward:
        playback->playForward();
        break;
    case TMainFormPlayMode::apmPlayBackWard:
        playback->playBackward();
        break;
    case TMainFormPlayMode::apmPlayPingPong:
        playback->playPingPong();
        break;
    case TMainFormPlayMode::apmLoopForward:
        playback->loopForward();
        break;
    case TMainFormPlayMode::apmLoopBackward:
        playback->loopBackward();
        break;
    default:
        break;
    }
    // The project may have been closed meanwhile: nothing of it is used here.
    if (pressed) pressed->setChecked(false);
    // Every started playback ends here, stopping the preview and sending the frame-change update.
    stopAction();
}

void TMainFormPlayback::stopAction() {
    FAnimationWindow->stopPlayBackView();
    FAnimationWindow->updateTitle();
    processAppEventNow(std::make_unique<TUiUpdateEvent>(frameChangeUiUpdateElements));
}

void TMainFormPlayback::stop() {
    TProject* project = getCurrentProject();
    TProjectPlayback* playback = project != nullptr ? project->getPlayback() : nullptr;
    // Nothing happens when nothing runs, so stopAction follows only a real stop.
    if (playback == nullptr || !playback->isAnimationRunning()) return;
    // The argument is the inverse of the auto-rewind preset.
    playback->stopPlayBack(!appPresets.autoRewindAfterPlaybackStop);
    stopAction();
}

void TMainFormPlayback::playColorCycling() {
    TProject* project = getCurrentProject();
    TProjectPlayback* playback = project != nullptr ? project->getPlayback() : nullptr;
    if (playback == nullptr) return;
    // Works as a toggle: while any playback runs, the cycling command stops it.
    if (playback->isAnimationRunning()) {
        stop();
        return;
    }
    // Cycling runs only when some gradient has cycling on; the button is down during the call.
    if (project->getGradients().hasGradientWithColorCycling()) {
        QPointer<QToolButton> button = FForm.btnPlayColorCycling;
        if (button) button->setChecked(true);
        playback->playColorCycling();
        if (button) button->setChecked(false);
        return;
    }
    const int32_t answer = showMessagePopup(getText("STRING_CONST.01B2"), TMsgDlgType::mtConfirmation,
                                            TMsgDlgButtons{TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo});
    // Otherwise the user is asked, and Yes runs the gradient editor's command.
    if (answer == int32_t(TModalResult::mrYes)) FForm.executeCommand("miEditGradients");
}

void addPlaybackMenuItems(TMenu& menu) {
    TMenuItem& root = menu.getItems();
    // Stop is added once, right after "miLoopBackward": the items after it are detached, stop is
    // appended and they return behind it. E.g. Play, miLoopBackward, Export becomes Play,
    // miLoopBackward, miStopAnimation, Export. Without that entry stop goes last.
    if (TMenuItem* animation = root.find("miAnimation"); animation && !animation->find("miStopAnimation")) {
        // Stop follows the play and loop entries.
        std::vector<std::unique_ptr<TMenuItem>> after;
        bool seenLoop = false;
        // i advances only for kept items, because extracting moves the next item into slot i.
        for (int32_t i = 0; i < animation->getCount();) {
            TMenuItem* item = animation->getItem(i);
            if (seenLoop) {
                after.push_back(animation->extract(item));
                continue;
            }
            if (item->getName() == "miLoopBackward") seenLoop = true;
            ++i;
        }
        animation->add("miStopAnimation", "miStopAnimation");
        for (auto& item : after)
            animation->add(std::move(item));
    }
    if (!root.find("miShowAnimationWindow")) {
        TMenuItem* home = root.find("miShowHome");
        // The show entry goes into the menu that holds "miShowHome", otherwise into Options; with
        // neither, no entry is added.
        TMenuItem* parent = home != nullptr ? home->getParent() : root.find("miOptions");
        if (parent != nullptr) parent->add("miShowAnimationWindow", "miShowAnimationWindow");
    }
}

TMainFormPlayback* installPlaybackCommands(TMainForm& form) {
    // The object is parented to the form, which owns it; the caller does not delete it.
    return new TMainFormPlayback(form);
}

} // namespace qv
