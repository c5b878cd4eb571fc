/*
 * Edits the current project's snap (lock) grid from spin boxes and check boxes, writing each
 * change straight into the project's grid object. Edits of size, offset, dotted lines and inbound
 * start a single-shot timer, and its timeout announces ueSnapGridSettings once and redraws the
 * overlays. The show-grid box redraws at once and announces nothing. A handler registered in
 * initialize reloads the controls silently on project switches and on grid notices from other
 * senders, so the frame's own notice never comes back into it.
 */
#include "toolwindows/ui/apFrameLockGridSettings.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

#include <memory>

#include "appframe/ui/apUiUtils.h"
#include "canvas/apDrawingFramework.h"
#include "document/project/prProject.h"
#include "document/project/prProjectSettings.h"
#include "events/ui/apAppEventQueue.h"
#include "tools/framework/apBitmapBrush.h"

namespace qv {

// Project switches load the new project; another sender's grid notice
// reloads the project shown.
class TFrameLockGridSettings::THandler : public TAppEventHandler {
public:
    // Holds the frame by reference; initialize hands the handler to the queue as a unique_ptr, and
    // the frame's destructor removes it.
    explicit THandler(TFrameLockGridSettings& frame) : FFrame(frame) {}
    bool canProcess(const TAppEvent& event) override {
        // Project events count only when they say the project changed. Grid notices count only
        // from other senders, because this frame's own notice describes edits its controls already
        // show.
        if (const auto* project = dynamic_cast<const TProjectEvent*>(&event))
            return project->getElements().contains(TProjectEventElements::peProjectChanged);
        const auto* update = dynamic_cast<const TUiUpdateEvent*>(&event);
        return update != nullptr && update->getSender() != &FFrame &&
               update->getElements().contains(TUiUpdateElements::ueSnapGridSettings);
    }
    void process(TAppEvent& event) override {
        // A project event carries the project to show, which can differ from the one held. A grid
        // notice reloads the held project, which another sender has edited.
        if (const auto* project = dynamic_cast<const TProjectEvent*>(&event))
            FFrame.loadSettingsFromProject(project->getProject());
        else
            FFrame.loadSettingsFromProject(FFrame.getProject());
    }

private:
    TFrameLockGridSettings& FFrame;
};

TFrameLockGridSettings::TFrameLockGridSettings(QWidget* owner)
    : TFrameToolSettings(owner, "FrameLockGridSettings", QString(), 47) {
    QFrame* size = addGroup("Panel2");
    addLabel(size, "Label1", QStringLiteral("Size:"));
    spinEditWidth = addSpinEdit(size, "spinEditWidth", 1, 1024, 16, QStringLiteral("Cell width"));
    spinEditHeight = addSpinEdit(size, "spinEditHeight", 1, 768, 16, QStringLiteral("Cell height"));
    FromBrush = new QToolButton(size);
    FromBrush->setObjectName(QStringLiteral("FromBrush"));
    FromBrush->setText(QStringLiteral("Brush"));
    FromBrush->setToolTip(QStringLiteral("Take the size of the current brush"));
    groupLayout(size)->addWidget(FromBrush);
    QFrame* alignment = addGroup("panelAlignment");
    addLabel(alignment, "Label4", QStringLiteral("Align:"));
    ALeft = addSpinEdit(alignment, "ALeft", -1000, 1000, 0, QStringLiteral("Horizontal offset of the grid"));
    ATop = addSpinEdit(alignment, "ATop", -1000, 1000, 0, QStringLiteral("Vertical offset of the grid"));
    QFrame* dotLines = addGroup("Panel4");
    CheckBoxDotLines = addCheckBox(dotLines, "CheckBoxDotLines", QStringLiteral("Dotted lines"),
                                   QStringLiteral("Draws dotted lines at the next matching grid crossings"));
    QFrame* inbound = addGroup("Panel5");
    checkBoxInbound = addCheckBox(inbound, "checkBoxInbound", QStringLiteral("Inbound"),
                                  QStringLiteral("Snap to the inner grid crossings"));
    QFrame* last = addGroup("panelLast");
    checkBoxShowGrid = addCheckBox(last, "checkBoxShowGrid", QStringLiteral("Show grid"));

    // Single-shot, so a series of edits leads to one timeout; startUpdateTimer leaves a running
    // timer alone.
    updateTimer = new QTimer(this);
    updateTimer->setObjectName(QStringLiteral("updateTimer"));
    updateTimer->setInterval(kUpdateDelayMs);
    updateTimer->setSingleShot(true);
    connect(updateTimer, &QTimer::timeout, this, [this] { updateTimerTimer(); });

    connect(spinEditWidth, &QSpinBox::valueChanged, this, [this](int value) {
        if (FProject == nullptr) return;
        // Widths below 1 are stored as 1, so 0 gives a 1-pixel cell; the height handler below does
        // the same.
        FProject->getLockGrid().setWidth(value > 0 ? value : 1);
        startUpdateTimer();
    });
    connect(spinEditHeight, &QSpinBox::valueChanged, this, [this](int value) {
        if (FProject == nullptr) return;
        FProject->getLockGrid().setHeight(value > 0 ? value : 1);
        startUpdateTimer();
    });
    connect(ALeft, &QSpinBox::valueChanged, this, [this](int value) {
        if (FProject == nullptr) return;
        FProject->getLockGrid().setAlignLeft(value);
        startUpdateTimer();
    });
    connect(ATop, &QSpinBox::valueChanged, this, [this](int value) {
        if (FProject == nullptr) return;
        FProject->getLockGrid().setAlignTop(value);
        startUpdateTimer();
    });
    connect(FromBrush, &QToolButton::clicked, this, [this] {
        const TBitmapBrush* brush = getCurrentBrush();
        if (brush == nullptr || FProject == nullptr) return;
        // setValue runs the spin boxes' valueChanged handlers, which store the brush size and
        // start the timer. A value equal to the current one emits nothing and stores nothing.
        spinEditWidth->setValue(brush->getWidth());
        spinEditHeight->setValue(brush->getHeight());
    });
    connect(CheckBoxDotLines, &QCheckBox::toggled, this, [this](bool on) { dotLinesClick(on); });
    connect(checkBoxInbound, &QCheckBox::toggled, this, [this](bool on) { inboundClick(on); });
    connect(checkBoxShowGrid, &QCheckBox::toggled, this, [this](bool on) {
        if (FProject == nullptr) return;
        // Showing or hiding the grid only redraws the overlays; it is not announced and does not
        // start the timer.
        FProject->getLockGrid().showGrid = on;
        if (TDrawingFramework* framework = getDrawingFramework())
            framework->updateViews(TViewUpdateMode::vumOverlaysOnly);
    });
}

TFrameLockGridSettings::~TFrameLockGridSettings() {
    // Removes the handler only from the queue it was added to, and only while that queue is still
    // the current one; FHandler merely points at the handler the queue holds.
    if (FHandler != nullptr && FHandlerQueue != nullptr && getAppEventQueue() == FHandlerQueue)
        FHandlerQueue->removeHandler(FHandler);
    FHandler = nullptr;
}

void TFrameLockGridSettings::initialize() {
    resize(50, 50);
    // The guard keeps a repeated initialize from registering a second handler.
    if (FHandler == nullptr)
        if (TAppEventQueue* queue = getAppEventQueue()) {
            auto handler = std::make_unique<THandler>(*this);
            FHandler = handler.get();
            FHandlerQueue = queue;
            queue->addHandler(std::move(handler));
        }
    // Only takes the current project and sets the enabled state; the controls are filled by
    // loadSettingsFromProject.
    FProject = getCurrentProject();
    setEnabled(FProject != nullptr);
}

void TFrameLockGridSettings::loadSettingsFromProject(TProject* project) {
    FProject = project;
    setEnabled(project != nullptr);
    if (project == nullptr) return;
    const TSnapGrid& grid = project->getLockGrid();
    // The silent setters keep the handlers from writing the loaded values back and starting the
    // timer.
    setSpinEditValueSilently(spinEditWidth, grid.getWidth());
    setSpinEditValueSilently(spinEditHeight, grid.getHeight());
    setSpinEditValueSilently(ATop, grid.getAlignTop());
    setSpinEditValueSilently(ALeft, grid.getAlignLeft());
    setCheckBoxCheckedSilently(CheckBoxDotLines, grid.dotLines);
    setCheckBoxCheckedSilently(checkBoxInbound, grid.getInbound());
    setCheckBoxCheckedSilently(checkBoxShowGrid, grid.showGrid);
}

void TFrameLockGridSettings::dotLinesClick(bool on) {
    if (FProject == nullptr) return;
    FProject->getLockGrid().dotLines = on;
    // Dotted lines and inbound exclude each other. Unchecking inbound emits toggled, so
    // inboundClick(false) runs first: it stores false and enables this box. After that, this
    // line's caller disables inbound.
    if (on && checkBoxInbound->isChecked()) checkBoxInbound->setChecked(false);
    checkBoxInbound->setEnabled(!on);
    startUpdateTimer();
}

void TFrameLockGridSettings::inboundClick(bool on) {
    if (FProject == nullptr) return;
    FProject->getLockGrid().setInbound(on);
    // Mirror of dotLinesClick: turning inbound on unchecks dotted lines through
    // dotLinesClick(false), then disables that box.
    if (on && CheckBoxDotLines->isChecked()) CheckBoxDotLines->setChecked(false);
    CheckBoxDotLines->setEnabled(!on);
    startUpdateTimer();
}

void TFrameLockGridSettings::startUpdateTimer() {
    // A running timer is not restarted: the series is announced 50 ms after
    // its first change.
    if (!updateTimer->isActive()) updateTimer->start();
}

void TFrameLockGridSettings::updateTimerTimer() {
    updateTimer->stop();
    // One count per announced series. The event names this frame as sender, so its own handler
    // skips it.
    ++FAnnouncements;
    processAppEventNow(
        std::make_unique<TUiUpdateEvent>(this, TUiUpdateElementsSet{TUiUpdateElements::ueSnapGridSettings}));
    if (TDrawingFramework* framework = getDrawingFramework())
        framework->updateViews(TViewUpdateMode::vumOverlaysOnly);
}

} // namespace qv
