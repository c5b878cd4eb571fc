/*
 * Builds the settings frames of the tool options window: a base frame that stacks an optional bold
 * heading above a flow panel of control groups, with helpers that add named check boxes, radio
 * buttons, spin edits and labels to a group's row, and a line-tool frame built on them. A
 * control's signal handler writes the shared settings record, and for some controls it then sends
 * a UI update event naming that record. A handler added to the application event queue calls
 * updateSettings for each event that acceptsEvent takes, and the destructor takes that handler off
 * again.
 */
#include "toolwindows/ui/apFrameToolSettings.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "appframe/ui/apFlowLayout.h"
#include "appframe/ui/apSpinEditTrackBarDecorator.h"
#include "appframe/ui/apUiUtils.h"
#include "core/apLineSettings.h"
#include "tools/framework/apToolSettings.h"

namespace qv {

// Reloads its frame for the events the frame accepts.
class TFrameToolSettings::THandler : public TAppEventHandler {
public:
    // Holds a reference to the frame, so it must not outlive it; the destructor removes it from
    // the queue for that reason.
    explicit THandler(TFrameToolSettings& frame) : FFrame(frame) {}
    // Defers to the frame's virtual acceptsEvent; the base frame returns false, so only subclasses
    // that override it are ever reloaded.
    bool canProcess(const TAppEvent& event) override { return FFrame.acceptsEvent(event); }
    void process(TAppEvent&) override { FFrame.updateSettings(); }

private:
    TFrameToolSettings& FFrame;
};

// The heading panel exists only for a non-empty heading, 21 pixels high; the flow panel below
// takes every remaining pixel of height.
TFrameToolSettings::TFrameToolSettings(QWidget* owner, const char* objectName, const QString& heading,
                                       int32_t helpContext)
    : QFrame(owner), FHelpContext(helpContext) {
    setObjectName(QString::fromLatin1(objectName));
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    if (!heading.isEmpty()) {
        panelHeading = new QFrame(this);
        panelHeading->setObjectName(QStringLiteral("panelHeading"));
        panelHeading->setFixedHeight(21);
        labelHeading = new QLabel(heading, panelHeading);
        labelHeading->setObjectName(QStringLiteral("labelHeading"));
        QFont font = labelHeading->font();
        font.setBold(true);
        labelHeading->setFont(font);
        // A disabled label is drawn in the palette's disabled text colour.
        labelHeading->setEnabled(false);
        auto* headingLayout = new QHBoxLayout(panelHeading);
        headingLayout->setContentsMargins(4, 2, 4, 2);
        headingLayout->addWidget(labelHeading);
        main->addWidget(panelHeading);
    }
    flowPanel = new QWidget(this);
    flowPanel->setObjectName(QStringLiteral("flowPanel"));
    FFlow = new FlowLayout(flowPanel, 2);
    FFlow->setContentsMargins(2, 2, 2, 2);
    // Stretch factor 1 gives the flow panel all the height the heading leaves over.
    main->addWidget(flowPanel, 1);
}

TFrameToolSettings::~TFrameToolSettings() {
    // The queue would otherwise still call the freed frame.
    if (FEventHandler != nullptr && FEventQueue != nullptr && getAppEventQueue() == FEventQueue)
        FEventQueue->removeHandler(FEventHandler);
    FEventHandler = nullptr;
}

// The base version registers no event handler, so frames that rely on it are reloaded only when
// updateSettings is called directly.
void TFrameToolSettings::initialize() {
    resize(50, 50);
    updateSettings();
}

// Example: smallest hint 120x40 and offered 80x30 give width 120; if the layout has
// height-for-width and heightForWidth(120) is 64, the result is 120x64, otherwise 120x40. The
// offered height is kept whenever it is larger.
QSize TFrameToolSettings::frameCanResize(QSize newSize) const {
    const QSize smallest = minimumSizeHint();
    const int width = std::max(newSize.width(), smallest.width());
    const int needed = layout()->hasHeightForWidth() ? heightForWidth(width) : smallest.height();
    return QSize(width, std::max({newSize.height(), needed, smallest.height()}));
}

// Groups are appended to the flow layout in call order, so the order of addGroup calls in a
// constructor is the order in which groups wrap. The larger right margin spaces one group from the
// next.
QFrame* TFrameToolSettings::addGroup(const char* name) {
    auto* group = new QFrame(flowPanel);
    group->setObjectName(QString::fromLatin1(name));
    auto* row = new QHBoxLayout(group);
    row->setContentsMargins(2, 1, 6, 1);
    row->setSpacing(4);
    FFlow->addWidget(group);
    return group;
}

// Precondition: the group must come from addGroup, whose layout is always a QHBoxLayout.
QHBoxLayout* TFrameToolSettings::groupLayout(QFrame* group) const {
    return static_cast<QHBoxLayout*>(group->layout());
}

QCheckBox* TFrameToolSettings::addCheckBox(QFrame* group, const char* name, const QString& caption,
                                           const QString& hint) {
    auto* box = new QCheckBox(caption, group);
    box->setObjectName(QString::fromLatin1(name));
    // An empty hint leaves the control without a tooltip.
    if (!hint.isEmpty()) box->setToolTip(hint);
    groupLayout(group)->addWidget(box);
    return box;
}

QRadioButton* TFrameToolSettings::addRadioButton(QFrame* group, const char* name, const QString& caption,
                                                 const QString& hint) {
    auto* button = new QRadioButton(caption, group);
    button->setObjectName(QString::fromLatin1(name));
    if (!hint.isEmpty()) button->setToolTip(hint);
    groupLayout(group)->addWidget(button);
    return button;
}

// The range is set before the value, so the start value is clamped into it; for example range 2 to
// 256 with value 8 keeps 8.
QSpinBox* TFrameToolSettings::addSpinEdit(QFrame* group, const char* name, int32_t minimum, int32_t maximum,
                                          int32_t value, const QString& hint) {
    auto* spin = new QSpinBox(group);
    spin->setObjectName(QString::fromLatin1(name));
    spin->setRange(minimum, maximum);
    spin->setValue(value);
    // A typed value beyond the range becomes the nearest end, not the old value.
    spin->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    if (!hint.isEmpty()) spin->setToolTip(hint);
    groupLayout(group)->addWidget(spin);
    return spin;
}

QLabel* TFrameToolSettings::addLabel(QFrame* group, const char* name, const QString& caption) {
    auto* label = new QLabel(caption, group);
    label->setObjectName(QString::fromLatin1(name));
    groupLayout(group)->addWidget(label);
    return label;
}

// A second call returns at once. With no queue nothing is registered, and the frame then never
// reloads on events. The queue owns the handler; the frame keeps only raw pointers to it and to
// the queue so that the destructor can remove it.
void TFrameToolSettings::registerEventHandler() {
    if (FEventHandler != nullptr) return;
    TAppEventQueue* queue = getAppEventQueue();
    if (queue == nullptr) return;
    auto handler = std::make_unique<THandler>(*this);
    FEventHandler = handler.get();
    FEventQueue = queue;
    queue->addHandler(std::move(handler));
}

// The event is processed before this returns. When this frame is the sender, its own
// isUiUpdateFromOther check rejects the event, so other frames reload while this one does not.
void TFrameToolSettings::sendUiUpdate(TUiUpdateElementsSet elements, bool withSender) {
    processAppEventNow(withSender ? std::make_unique<TUiUpdateEvent>(this, elements)
                                  : std::make_unique<TUiUpdateEvent>(elements));
}

// Any event that is not a UI update event gives false.
bool TFrameToolSettings::isUiUpdateOf(const TAppEvent& event, TUiUpdateElements element) {
    const auto* update = dynamic_cast<const TUiUpdateEvent*>(&event);
    return update != nullptr && update->getElements().contains(element);
}

bool TFrameToolSettings::isUiUpdateFromOther(const TAppEvent& event, TUiUpdateElementsSet elements) const {
    const auto* update = dynamic_cast<const TUiUpdateEvent*>(&event);
    // The event must share at least one element with the set. For example, an event naming
    // ueLineSettings from another frame matches the set {ueContinuousPaintingToolSettings,
    // ueLineSettings}, but the same event from this frame does not.
    return update != nullptr && update->getSender() != this && !(update->getElements() * elements).isEmpty();
}

// ---------------------------------------------------------------------------
// Line frame

TFrameLineSettings::TFrameLineSettings(QWidget* owner)
    : TFrameToolSettings(owner, "FrameLineSettings", QStringLiteral("Line tool"), 43) {
    // The three dotting buttons sit in groups of their own, so they do not
    // exclude each other by themselves: their handlers do.
    QFrame* continuous = addGroup("panelContinous");
    // Checked only until the first updateSettings, which then follows the record's dotting mode.
    Continous = addRadioButton(continuous, "Continous", QStringLiteral("Continuous line"));
    Continous->setChecked(true);
    QFrame* every = addGroup("panelEvery");
    Every = addRadioButton(every, "Every", QStringLiteral("One dot every N pixels"));
    QFrame* total = addGroup("panelTotal");
    Total = addRadioButton(total, "Total", QStringLiteral("N dots in total"));
    // The N group is never hidden: updateAllowedControls does not touch it or the three dotting
    // groups.
    panelNDefinition = addGroup("panelNDefinition");
    addLabel(panelNDefinition, "labelN", QStringLiteral("N:"));
    // N ranges from 2 to 256 and starts at 8 until updateSettings loads the record.
    NSpinEdit = addSpinEdit(panelNDefinition, "NSpinEdit", 2, 256, 8);
    // The width of five zeros plus 30 pixels.
    NSpinEdit->setMaximumWidth(NSpinEdit->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 30);
    panelExtendedEditMode = addGroup("panelExtendedEditMode");
    checkBoxExtendedEditMode = addCheckBox(
        panelExtendedEditMode, "checkBoxExtendedEditMode", QStringLiteral("Extended shape editing"),
        QStringLiteral("Keep the shape open for editing with its handles after the drag"));
    panelPixelPerfectDrawing = addGroup("panelPixelPerfectDrawing");
    checkBoxPixelPerfectDrawing =
        addCheckBox(panelPixelPerfectDrawing, "checkBoxPixelPerfectDrawing", QStringLiteral("Pixel-perfect"),
                    QStringLiteral("Drop the corner pixels of single-pixel strokes"));
    panelEvenStepping = addGroup("panelEvenStepping");
    addLabel(panelEvenStepping, "labelShiftLock", QStringLiteral("Shift lock mode:"));
    radioButtonShiftIsomentricLock =
        addRadioButton(panelEvenStepping, "radioButtonShiftIsomentricLock", QStringLiteral("Isometric"),
                       QStringLiteral("Shift locks isometric angles"));
    radioButtonShiftEvenSegmentsLock =
        addRadioButton(panelEvenStepping, "radioButtonShiftEvenSegmentsLock", QStringLiteral("Even segments"),
                       QStringLiteral("Shift locks angles of even segment sizes"));

    // Each button passes itself, so one handler can tell which of the three was clicked.
    for (QRadioButton* button : {Continous, Every, Total})
        connect(button, &QRadioButton::clicked, this, [this, button] { dottingClick(button); });
    // Runs for every value change, typed or stepped, and sends one update per change.
    connect(NSpinEdit, &QSpinBox::valueChanged, this, [this](int value) { NSpinEditChange(value); });
    // These shift-lock, extended-editing and pixel-perfect handlers write the record but send no
    // UI update event.
    connect(radioButtonShiftIsomentricLock, &QRadioButton::clicked, this,
            [] { lineSettings.snapType = TLineSnapType::stIsometric; });
    connect(radioButtonShiftEvenSegmentsLock, &QRadioButton::clicked, this,
            [] { lineSettings.snapType = TLineSnapType::stEvenStep; });
    connect(checkBoxExtendedEditMode, &QCheckBox::clicked, this,
            [this] { lineSettings.extendedEditMode = checkBoxExtendedEditMode->isChecked(); });
    // The switch is the one of the continuous freehand frame.
    connect(checkBoxPixelPerfectDrawing, &QCheckBox::clicked, this, [this] {
        continuousPaintingSettings.pixelPerfectDrawingEnabled = checkBoxPixelPerfectDrawing->isChecked();
    });
}

// Does not call the base initialize, so it repeats the starting size and the reload itself. The
// handler is registered before the first reload.
void TFrameLineSettings::initialize() {
    resize(50, 50);
    registerEventHandler();
    attachSpinEditTrackBar(NSpinEdit);
    updateSettings();
}

// Every control is set through the Silently helpers, so loading is meant not to run the click and
// value handlers again. Any snap type other than stEvenStep checks Isometric.
void TFrameLineSettings::updateSettings() {
    setCheckBoxCheckedSilently(checkBoxExtendedEditMode, lineSettings.extendedEditMode);
    const bool evenStep = lineSettings.snapType == TLineSnapType::stEvenStep;
    setRadioButtonCheckedSilently(radioButtonShiftEvenSegmentsLock, evenStep);
    setRadioButtonCheckedSilently(radioButtonShiftIsomentricLock, !evenStep);
    setSpinEditValueSilently(NSpinEdit, lineSettings.dottingSettings.n);
    const TDotMode mode = lineSettings.dottingSettings.mode;
    // A mode other than these three leaves all three buttons unchecked.
    setRadioButtonCheckedSilently(Continous, mode == TDotMode::DContinous);
    setRadioButtonCheckedSilently(Every, mode == TDotMode::DNthPixel);
    setRadioButtonCheckedSilently(Total, mode == TDotMode::DNDots);
    setCheckBoxCheckedSilently(checkBoxPixelPerfectDrawing,
                               continuousPaintingSettings.pixelPerfectDrawingEnabled);
}

// The flags are read only here, so they must be set before this call; changing them later has no
// effect until the next call.
void TFrameLineSettings::updateAllowedControls() {
    panelExtendedEditMode->setVisible(allowExtendedEdit);
    panelEvenStepping->setVisible(allowEvenStepping);
    panelPixelPerfectDrawing->setVisible(allowPixelPerfectDrawing);
}

// Reloads for another sender's update of either record; the frame's own sends are ignored.
bool TFrameLineSettings::acceptsEvent(const TAppEvent& event) const {
    return isUiUpdateFromOther(
        event, {TUiUpdateElements::ueContinuousPaintingToolSettings, TUiUpdateElements::ueLineSettings});
}

void TFrameLineSettings::dottingClick(QRadioButton* clicked) {
    // Any button other than Every or Total selects the continuous mode.
    if (clicked == Every)
        lineSettings.dottingSettings.mode = TDotMode::DNthPixel;
    else if (clicked == Total)
        lineSettings.dottingSettings.mode = TDotMode::DNDots;
    else
        lineSettings.dottingSettings.mode = TDotMode::DContinous;
    // The three buttons sit in separate groups, so the others are unchecked here by hand; the
    // silent setters keep this from calling back into the handler.
    setRadioButtonCheckedSilently(clicked, true);
    for (QRadioButton* other : {Continous, Every, Total})
        if (other != clicked) setRadioButtonCheckedSilently(other, false);
    // Sent with this frame as sender: other frames showing line settings reload, while this one
    // keeps its controls as they are.
    sendUiUpdate({TUiUpdateElements::ueLineSettings}, true);
}

void TFrameLineSettings::NSpinEditChange(int value) {
    // The stored N is never below the spin edit's minimum of 2.
    lineSettings.dottingSettings.n = std::max(value, NSpinEdit->minimum());
    sendUiUpdate({TUiUpdateElements::ueLineSettings}, true);
}

} // namespace qv
