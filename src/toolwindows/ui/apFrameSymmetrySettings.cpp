/*
 * Builds the symmetry tab's controls in the constructor, fills the mode list and registers a
 * project-event handler in initialize, then shows the current project's symmetry through
 * switchProject. User edits go straight into the project's TSymmetry, redraw only the canvas
 * overlays and send a ueSymmetrySettings UI update. Loading a project sets the controls with their
 * signals blocked, so nothing is written back while it loads. The handler calls switchProject
 * whenever a project event reports a project change or a picked centre. The axes check box writes
 * the application presets, not the project.
 */
#include "toolwindows/ui/apFrameSymmetrySettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include <memory>

#include "appframe/apSystemPresets.h"
#include "appframe/ui/apSpinEditTrackBarDecorator.h"
#include "appframe/ui/apUiUtils.h"
#include "canvas/apDrawingFramework.h"
#include "core/apSymmetry.h"
#include "document/project/prProject.h"
#include "events/ui/apAppEventQueue.h"
#include "tools/framework/apToolManager.h"
#include "toolwindows/apSymmetrySettingsModel.h"

namespace qv {

namespace {

// The symmetry-centre tool, as the main window's command for it activates it.
bool placeCentreToolExists() {
    // The Place button is enabled only when a tool manager exists and knows the symmetry-centre
    // tool.
    const TToolManager* manager = getToolManager();
    return manager != nullptr && manager->findTool(TToolIdentifier::tlSetSymmetryCenter) != nullptr;
}

void activatePlaceCentreTool() {
    TToolManager* manager = getToolManager();
    // Checks again before switching, so a click does nothing if the tool is gone. The cursor is
    // refreshed after activation so the canvas shows the new tool's cursor at once.
    if (manager == nullptr || manager->findTool(TToolIdentifier::tlSetSymmetryCenter) == nullptr) return;
    manager->setActiveTool(TToolIdentifier::tlSetSymmetryCenter);
    if (TDrawingFramework* framework = getDrawingFramework()) framework->cursorRefresh(false);
}

} // namespace

// Project switches and centres picked on the canvas show the event's project.
class TFrameSymmetrySettings::THandler : public TAppEventHandler {
public:
    explicit THandler(TFrameSymmetrySettings& frame) : FFrame(frame) {}
    // Only project events that carry peProjectChanged or peSymmetryCenterPicked reach process;
    // this handler ignores all others.
    bool canProcess(const TAppEvent& event) override {
        const auto* project = dynamic_cast<const TProjectEvent*>(&event);
        return project != nullptr &&
               (project->getElements().contains(TProjectEventElements::peProjectChanged) ||
                project->getElements().contains(TProjectEventElements::peSymmetryCenterPicked));
    }
    void process(TAppEvent& event) override {
        // canProcess has already checked that this is a TProjectEvent, so the static cast matches
        // the dynamic type.
        FFrame.switchProject(static_cast<TProjectEvent&>(event).getProject());
    }

private:
    TFrameSymmetrySettings& FFrame;
};

TFrameSymmetrySettings::TFrameSymmetrySettings(QWidget* owner)
    : TFrameToolSettings(owner, "FrameSymmetrySettings", QString(), 47) {
    // Four groups are added in order: centre, mode, dots and axes.
    QFrame* centre = addGroup("Panel2");
    addLabel(centre, "Label1", QStringLiteral("Centre:"));
    btnPlaceSymmetryCenter = new QPushButton(QStringLiteral("Place"), centre);
    btnPlaceSymmetryCenter->setObjectName(QStringLiteral("btnPlaceSymmetryCenter"));
    btnPlaceSymmetryCenter->setToolTip(QStringLiteral("Place the symmetry centre on the canvas"));
    groupLayout(centre)->addWidget(btnPlaceSymmetryCenter);
    // Both coordinate edits are built in one loop. Comparing the pointer picks the object name,
    // and the width fits seven zeros plus 12 pixels of margin.
    for (QLineEdit** edit : {&editSymmetryX, &editSymmetryY}) {
        *edit = new QLineEdit(centre);
        (*edit)->setObjectName(edit == &editSymmetryX ? QStringLiteral("editSymmetryX")
                                                      : QStringLiteral("editSymmetryY"));
        (*edit)->setMaximumWidth((*edit)->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 12);
        groupLayout(centre)->addWidget(*edit);
    }
    QFrame* mode = addGroup("Panel3");
    addLabel(mode, "Label2", QStringLiteral("Mode:"));
    ComboBoxMode = new QComboBox(mode);
    ComboBoxMode->setObjectName(QStringLiteral("ComboBoxMode"));
    groupLayout(mode)->addWidget(ComboBoxMode);
    QFrame* dots = addGroup("panelDots");
    addLabel(dots, "Label3", QStringLiteral("Dots:"));
    // Allows 1 to 40 dots and starts at 6 until a project's value is loaded.
    NumSymmetryDotsSpin =
        addSpinEdit(dots, "NumSymmetryDotsSpin", 1, 40, 6, QStringLiteral("Number of dots"));
    QFrame* axes = addGroup("Panel1");
    checkBoxShowRulerOnCanvas = addCheckBox(axes, "checkBoxShowRulerOnCanvas", QStringLiteral("Show axes"));

    // currentIndexChanged also fires on clear, addItem and setCurrentIndex. That is why initialize
    // and switchProject block the combo's signals around those calls.
    connect(ComboBoxMode, &QComboBox::currentIndexChanged, this, [this] { modeChange(true); });
    // Without a project the edit is dropped. Otherwise the count is written and announced, but the
    // overlays are not redrawn here, unlike a mode or centre edit.
    connect(NumSymmetryDotsSpin, &QSpinBox::valueChanged, this, [this](int value) {
        if (FProject == nullptr) return;
        FProject->getSymmetry().setNumDots(value);
        announce();
    });
    // textEdited fires only on typing, not on setText, so switchProject's text updates never come
    // back as edits.
    connect(editSymmetryX, &QLineEdit::textEdited, this, [this] { centreEdited(true); });
    connect(editSymmetryY, &QLineEdit::textEdited, this, [this] { centreEdited(false); });
    connect(checkBoxShowRulerOnCanvas, &QCheckBox::toggled, this, [this](bool on) {
        appPresets.showSymmetryAxis = on;
        redrawOverlays();
    });
    connect(btnPlaceSymmetryCenter, &QPushButton::clicked, this, [] { activatePlaceCentreTool(); });
}

TFrameSymmetrySettings::~TFrameSymmetrySettings() {
    // Removes the handler only if the queue it was added to is still the current application
    // queue; otherwise only the pointer is cleared.
    if (FHandler != nullptr && FHandlerQueue != nullptr && getAppEventQueue() == FHandlerQueue)
        FHandlerQueue->removeHandler(FHandler);
    FHandler = nullptr;
}

void TFrameSymmetrySettings::initialize() {
    resize(50, 50);
    {
        const QSignalBlocker block(ComboBoxMode);
        // Each item's data holds the enum value, so switchProject can select an item by its type
        // with findData instead of by position.
        const std::pair<const char*, TSymmetryType> items[] = {
            {"X mirror", TSymmetryType::stXMirror},
            {"Y mirror", TSymmetryType::stYMirror},
            {"X/Y mirror", TSymmetryType::stXYMirror},
            {"Multi-dot mirror", TSymmetryType::stMultiDotMirror},
            {"Multi-dot cycle", TSymmetryType::stMultiDotCyclic}};
        ComboBoxMode->clear();
        for (const auto& [caption, type] : items)
            ComboBoxMode->addItem(QString::fromLatin1(caption), int(type));
    }
    // The guard lets initialize run again without registering a second handler. The queue is
    // stored so the destructor can check it is still current.
    if (FHandler == nullptr)
        if (TAppEventQueue* queue = getAppEventQueue()) {
            auto handler = std::make_unique<THandler>(*this);
            FHandler = handler.get();
            FHandlerQueue = queue;
            queue->addHandler(std::move(handler));
        }
    FProject = getCurrentProject();
    setEnabled(FProject != nullptr);
    attachSpinEditTrackBar(NumSymmetryDotsSpin);
    btnPlaceSymmetryCenter->setEnabled(placeCentreToolExists());
}

void TFrameSymmetrySettings::switchProject(TProject* project) {
    FProject = project;
    setEnabled(project != nullptr);
    // Without a project the controls keep their last values but are disabled.
    if (project == nullptr) return;
    btnPlaceSymmetryCenter->setEnabled(placeCentreToolExists());
    const TSymmetry& symmetry = project->getSymmetry();
    setSpinEditValueSilently(NumSymmetryDotsSpin, symmetry.getNumDots());
    setEditTextSilently(editSymmetryX, QString::fromStdString(
                                           TSymmetrySettingsRules::coordinateText(symmetry.getCenter().Fx)));
    setEditTextSilently(editSymmetryY, QString::fromStdString(
                                           TSymmetrySettingsRules::coordinateText(symmetry.getCenter().Fy)));
    setCheckBoxCheckedSilently(checkBoxShowRulerOnCanvas, appPresets.showSymmetryAxis);
    {
        const QSignalBlocker block(ComboBoxMode);
        // If the type is not in the list, findData gives -1 and no item is selected; modeChange
        // then disables the dots edit.
        ComboBoxMode->setCurrentIndex(ComboBoxMode->findData(int(symmetry.getSymmetryType())));
    }
    // With false, modeChange only sets whether the dots edit is enabled; it writes and announces
    // nothing.
    modeChange(false);
}

void TFrameSymmetrySettings::modeChange(bool fromUser) {
    const int index = ComboBoxMode->currentIndex();
    const bool selected = index >= 0;
    const auto type = TSymmetryType(selected ? ComboBoxMode->itemData(index).toInt() : 0);
    NumSymmetryDotsSpin->setEnabled(selected && TSymmetrySettingsRules::usesNumberOfDots(type));
    // Loading a project announces nothing.
    if (!fromUser || FProject == nullptr) return;
    if (selected) FProject->getSymmetry().setSymmetryType(type);
    redrawOverlays();
    announce();
}

void TFrameSymmetrySettings::centreEdited(bool xEdit) {
    if (FProject == nullptr) return;
    TSymmetry& symmetry = FProject->getSymmetry();
    TFloatPoint centre = symmetry.getCenter();
    // Only the edited axis is read again. The other axis keeps the project's current value, and
    // the current value of the edited axis is also passed to readCoordinate.
    if (xEdit)
        centre.Fx = TSymmetrySettingsRules::readCoordinate(editSymmetryX->text().toStdString(), centre.Fx);
    else
        centre.Fy = TSymmetrySettingsRules::readCoordinate(editSymmetryY->text().toStdString(), centre.Fy);
    symmetry.setCenter(centre);
    redrawOverlays();
    announce();
}

void TFrameSymmetrySettings::redrawOverlays() {
    // Only the overlay layer is repainted; the image itself is unchanged by a symmetry edit.
    if (TDrawingFramework* framework = getDrawingFramework())
        framework->updateViews(TViewUpdateMode::vumOverlaysOnly);
}

void TFrameSymmetrySettings::announce() {
    // The event is processed at once, with this frame as its sender.
    processAppEventNow(
        std::make_unique<TUiUpdateEvent>(this, TUiUpdateElementsSet{TUiUpdateElements::ueSymmetrySettings}));
}

} // namespace qv
