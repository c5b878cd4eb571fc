/*
 * Builds the settings panel for the four-point transformation: a bold heading above a vertical
 * stack of five groups (mode, processing, reference point, flip and rotate, extra) that options
 * can hide. Each user edit writes into the shared transformationSettings and is announced at once
 * as a settings-changed event naming the one element that changed. Command buttons and the
 * reference-point grid post an operation-triggered event instead. A nested handler on the
 * application event queue carries changes the other way: settings events refresh the controls
 * under signal blockers, and transformation events check the grid button for the edited
 * transformation's dock. initialize must run after construction to sync the controls and register
 * that handler, and the destructor removes the handler only while the same queue is still current.
 */
#include "tools/ui/apFrameFourPointTransformation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "tools/framework/apShortCutDefinitionUpdateEvent.h"
#include "tools/framework/apToolSettingsEvents.h"

namespace qv {

namespace fourPointTransformationFrame {

using TDock = TFourPointTransformation::TReferencePointDock;
using TOperation = TTransformationOperationTriggered::TOperation;

// Creates a bare container under parent, with a Latin-1 object name so the group can be looked up
// by name.
QFrame* makeGroup(QWidget* parent, const char* name) {
    auto* group = new QFrame(parent);
    group->setObjectName(QString::fromLatin1(name));
    return group;
}

// The caption is decoded as UTF-8, while the object name is decoded as Latin-1, like the other
// helpers.
QLabel* makeGroupLabel(QWidget* parent, const char* name, const char* caption) {
    auto* label = new QLabel(QString::fromUtf8(caption), parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// A null hint leaves the box with no tooltip at all.
QCheckBox* makeCheckBox(QWidget* parent, const char* name, const char* caption, const char* hint) {
    auto* box = new QCheckBox(QString::fromUtf8(caption), parent);
    box->setObjectName(QString::fromLatin1(name));
    if (hint != nullptr) box->setToolTip(QString::fromUtf8(hint));
    return box;
}

// NoFocus keeps a click from moving keyboard focus onto the button.
QPushButton* makeCommandButton(QWidget* parent, const char* name, const char* caption, const char* hint) {
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(QString::fromUtf8(hint));
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// One reference-point button: its object name, its tooltip, the dock it selects and the operation
// its click posts.
struct TReferencePointButtonInfo {
    const char* name;
    const char* hint;
    TDock dock;
    TOperation operation;
};

// Row-major over the 3x3 grid, because the constructor places entry i at row 1 + i/3 and column
// i%3; for example, entry 4 (Centre) lands at row 2, column 1. The order must also match the
// fields array in the constructor.
constexpr TReferencePointButtonInfo kReferencePointButtons[] = {
    {"btnTopLeft", "Top left", TDock::rpdTopLeft, TOperation::opSetReferencePointTopLeft},
    {"btnTopCenter", "Top centre", TDock::rpdTopCenter, TOperation::opSetReferencePointTopCenter},
    {"btnTopRight", "Top right", TDock::rpdTopRight, TOperation::opSetReferencePointTopRight},
    {"btnLeftCenter", "Left centre", TDock::rpdLeftCenter, TOperation::opSetReferencePointLeftCenter},
    {"btnCenter", "Centre", TDock::rpdCenter, TOperation::opSetReferencePointCenter},
    {"btnRightCenter", "Right centre", TDock::rpdRightCenter, TOperation::opSetReferencePointRightCenter},
    {"btnBottomLeft", "Bottom left", TDock::rpdBottomLeft, TOperation::opSetReferencePointBottomLeft},
    {"btnBottomCenter", "Bottom centre", TDock::rpdBottomCenter, TOperation::opSetReferencePointBottomCenter},
    {"btnBottomRight", "Bottom right", TDock::rpdBottomRight, TOperation::opSetReferencePointBottomRight},
};

} // namespace fourPointTransformationFrame

using namespace fourPointTransformationFrame;

// Follows shortcut definitions, the transformation being edited and the
// transformation settings for its panel.
class TFrameFourPointTransformation::TLocalAppEventHandler : public TAppEventHandler {
public:
    // Keeps a reference to the frame, so the handler has to leave the queue before the frame is
    // destroyed, which the destructor takes care of.
    explicit TLocalAppEventHandler(TFrameFourPointTransformation& frame)
        : FFrameFourPointTransformation(frame) {}

    // Accepts exactly the three event kinds that process tells apart below.
    bool canProcess(const TAppEvent& event) override {
        return dynamic_cast<const TShortCutDefinitionUpdateEvent*>(&event) != nullptr ||
               dynamic_cast<const TTransformationChanged*>(&event) != nullptr ||
               dynamic_cast<const TTransformationSettingsChangedEvent*>(&event) != nullptr;
    }

    void process(TAppEvent& event) override {
        if (dynamic_cast<const TShortCutDefinitionUpdateEvent*>(&event) != nullptr) {
            FFrameFourPointTransformation.updateShortcuts();
        } else if (auto* changed = dynamic_cast<const TTransformationChanged*>(&event)) {
            // A null handler means there is no transformation to mirror, so the grid keeps its
            // current state.
            if (changed->FFourPointTransformationHandler != nullptr)
                FFrameFourPointTransformation.updateReferencePointButtons(
                    changed->FFourPointTransformationHandler->getTransformation().getReferencePointDock());
        } else if (dynamic_cast<const TTransformationSettingsChangedEvent*>(&event) != nullptr) {
            // Rereads the shared settings, so edits made elsewhere show up here without being
            // announced again.
            FFrameFourPointTransformation.updateControls();
        }
    }

private:
    TFrameFourPointTransformation& FFrameFourPointTransformation;
};

// Each group is parented to flowPanel and gets its own layout; the stacking layout at the end
// orders the groups, and the signal connections come last, once every control exists.
TFrameFourPointTransformation::TFrameFourPointTransformation(QWidget* owner) : QFrame(owner) {
    setObjectName(QStringLiteral("FrameFourPointTransformation"));

    panelHeading = makeGroup(this, "panelHeading");
    Label3 = makeGroupLabel(panelHeading, "Label3", "Four-point transformation");
    // Takes a copy of the label's own font so that only the weight changes.
    QFont bold = Label3->font();
    bold.setBold(true);
    Label3->setFont(bold);
    auto* heading = new QHBoxLayout(panelHeading);
    heading->setContentsMargins(4, 2, 4, 2);
    heading->addWidget(Label3);

    flowPanel = makeGroup(this, "flowPanel");

    panelTransformationMode = makeGroup(flowPanel, "panelTransformationMode");
    Label1 = makeGroupLabel(panelTransformationMode, "Label1", "Mode:");
    radioButtonLinear = new QRadioButton(QStringLiteral("Linear"), panelTransformationMode);
    radioButtonLinear->setObjectName(QStringLiteral("radioButtonLinear"));
    radioButtonPerspective = new QRadioButton(QStringLiteral("Perspective"), panelTransformationMode);
    radioButtonPerspective->setObjectName(QStringLiteral("radioButtonPerspective"));
    auto* mode = new QHBoxLayout(panelTransformationMode);
    mode->setContentsMargins(4, 2, 4, 2);
    mode->addWidget(Label1);
    mode->addWidget(radioButtonLinear);
    mode->addWidget(radioButtonPerspective);
    mode->addStretch(1);

    panelProcessing = makeGroup(flowPanel, "panelProcessing");
    comboBoxPreProcessing = new QComboBox(panelProcessing);
    comboBoxPreProcessing->setObjectName(QStringLiteral("comboBoxPreProcessing"));
    // The item order is load-bearing: the change handler maps index 1 to Scale3x, and
    // updateControls casts the enum straight to an index.
    comboBoxPreProcessing->addItems({QStringLiteral("None"), QStringLiteral("Scale3x")});
    Label2 = makeGroupLabel(panelProcessing, "Label2", "Pre-processing:");
    Label2->setBuddy(comboBoxPreProcessing);
    comboBoxPostProcessing = new QComboBox(panelProcessing);
    comboBoxPostProcessing->setObjectName(QStringLiteral("comboBoxPostProcessing"));
    comboBoxPostProcessing->addItems({QStringLiteral("None"), QStringLiteral("Bilinear")});
    label7 = makeGroupLabel(panelProcessing, "label7", "Post-processing:");
    label7->setBuddy(comboBoxPostProcessing);
    checkBoxPreviewProcessing =
        makeCheckBox(panelProcessing, "checkBoxPreviewProcessing", "Preview processing",
                     "Process the pixels while transforming (slower)");
    auto* processing = new QGridLayout(panelProcessing);
    processing->setContentsMargins(4, 2, 4, 2);
    processing->addWidget(Label2, 0, 0);
    processing->addWidget(comboBoxPreProcessing, 0, 1);
    processing->addWidget(label7, 1, 0);
    processing->addWidget(comboBoxPostProcessing, 1, 1);
    // The preview box spans both columns of row 2, and the stretch on the empty column 2 keeps the
    // grid packed to the left.
    processing->addWidget(checkBoxPreviewProcessing, 2, 0, 1, 2);
    processing->setColumnStretch(2, 1);

    panelReferencePoint = makeGroup(flowPanel, "panelReferencePoint");
    label5 = makeGroupLabel(panelReferencePoint, "label5", "Reference point:");
    auto* referencePoint = new QGridLayout(panelReferencePoint);
    referencePoint->setContentsMargins(4, 2, 4, 2);
    referencePoint->setSpacing(1);
    // The caption spans row 0 across five columns; the nine buttons then fill rows 1 to 3 in
    // columns 0 to 2.
    referencePoint->addWidget(label5, 0, 0, 1, 5);
    // Must follow the same order as kReferencePointButtons so that each table row fills the member
    // of the same name.
    QToolButton** fields[] = {&btnTopLeft,     &btnTopCenter,  &btnTopRight,     &btnLeftCenter, &btnCenter,
                              &btnRightCenter, &btnBottomLeft, &btnBottomCenter, &btnBottomRight};
    // 9 is the number of rows in kReferencePointButtons.
    for (int i = 0; i < 9; ++i) {
        const TReferencePointButtonInfo& info = kReferencePointButtons[i];
        auto* button = new QToolButton(panelReferencePoint);
        button->setObjectName(QString::fromLatin1(info.name));
        button->setToolTip(QString::fromUtf8(info.hint));
        button->setCheckable(true);
        button->setFixedSize(20, 20);
        button->setFocusPolicy(Qt::NoFocus);
        referencePoint->addWidget(button, 1 + i / 3, i % 3);
        *fields[i] = button;
        // Also stores the button by dock value, so updateReferencePointButtons can reach it
        // without the table; for example, rpdCenter goes to slot size_t(rpdCenter).
        FReferencePointButtons[size_t(info.dock)] = button;
        // Copied into locals so that each lambda captures its own dock and operation by value, not
        // a reference into the loop.
        const TDock dock = info.dock;
        const TOperation operation = info.operation;
        // The click toggles the checkable button first, so clicking an already-down button would
        // raise it; resetting the grid to this dock restores it before the operation is posted.
        connect(button, &QToolButton::clicked, this, [this, dock, operation] {
            // One button of the grid is down at a time.
            updateReferencePointButtons(dock);
            trigger(operation);
        });
    }
    checkBoxRelativeReferencePoint = makeCheckBox(panelReferencePoint, "checkBoxRelativeReferencePoint",
                                                  "Relative", "Move the reference point with the object");
    // An 8-pixel gap column between the grid and the Relative box, which sits on the middle grid
    // row; column 5 absorbs the spare width.
    referencePoint->setColumnMinimumWidth(3, 8);
    referencePoint->addWidget(checkBoxRelativeReferencePoint, 2, 4);
    referencePoint->setColumnStretch(5, 1);

    panelMetaTransform = makeGroup(flowPanel, "panelMetaTransform");
    Label4 = makeGroupLabel(panelMetaTransform, "Label4", "Flip and rotate:");
    btnXFlip = makeCommandButton(panelMetaTransform, "btnXFlip", "Flip X", "Flip horizontally");
    btnYFlip = makeCommandButton(panelMetaTransform, "btnYFlip", "Flip Y", "Flip vertically");
    // Degree sign followed by anticlockwise and clockwise open-circle arrows as the caption.
    btnRotate90Ccw = makeCommandButton(panelMetaTransform, "btnRotate90Ccw", "90\u00B0 \u21BA",
                                       "Rotate 90 degrees counter-clockwise");
    btnRotate90Cw = makeCommandButton(panelMetaTransform, "btnRotate90Cw", "90\u00B0 \u21BB",
                                      "Rotate 90 degrees clockwise");
    auto* meta = new QHBoxLayout(panelMetaTransform);
    meta->setContentsMargins(4, 2, 4, 2);
    meta->addWidget(Label4);
    for (QPushButton* button : {btnXFlip, btnYFlip, btnRotate90Ccw, btnRotate90Cw})
        meta->addWidget(button);
    meta->addStretch(1);
    connect(btnXFlip, &QPushButton::clicked, this, [this] { trigger(TOperation::opFlipX); });
    connect(btnYFlip, &QPushButton::clicked, this, [this] { trigger(TOperation::opFlipY); });
    connect(btnRotate90Ccw, &QPushButton::clicked, this, [this] { trigger(TOperation::op90Ccw); });
    connect(btnRotate90Cw, &QPushButton::clicked, this, [this] { trigger(TOperation::op90Cw); });

    panelExtra = makeGroup(flowPanel, "panelExtra");
    label8 = makeGroupLabel(panelExtra, "label8", "Extra:");
    checkBoxShowHandles =
        makeCheckBox(panelExtra, "checkBoxShowHandles", "Show handles", "Show the transformation handles");
    auto* extra = new QHBoxLayout(panelExtra);
    extra->setContentsMargins(4, 2, 4, 2);
    extra->addWidget(label8);
    extra->addWidget(checkBoxShowHandles);
    extra->addStretch(1);

    // Groups are stacked with 2-pixel spacing, and the trailing stretch keeps them at the top;
    // updateMinimumSize reads this same spacing back.
    auto* flow = new QVBoxLayout(flowPanel);
    flow->setContentsMargins(0, 0, 0, 0);
    flow->setSpacing(2);
    for (QFrame* group :
         {panelTransformationMode, panelProcessing, panelReferencePoint, panelMetaTransform, panelExtra})
        flow->addWidget(group);
    flow->addStretch(1);

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    main->addWidget(panelHeading);
    // The flow panel takes all extra height, and with zero spacing it sits directly under the
    // heading.
    main->addWidget(flowPanel, 1);

    // The clicked signal fires only on user clicks, not on setChecked, so refreshing the radios
    // never announces a change.
    connect(radioButtonLinear, &QRadioButton::clicked, this, [this] { radioButtonModeClick(); });
    connect(radioButtonPerspective, &QRadioButton::clicked, this, [this] { radioButtonModeClick(); });
    // Unlike clicked, currentIndexChanged also fires on setCurrentIndex, which is why
    // updateControls blocks the combo boxes' signals.
    connect(comboBoxPreProcessing, &QComboBox::currentIndexChanged, this,
            [this] { comboBoxPreProcessingChange(); });
    connect(comboBoxPostProcessing, &QComboBox::currentIndexChanged, this,
            [this] { comboBoxPostProcessingChange(); });
    connect(checkBoxPreviewProcessing, &QCheckBox::clicked, this,
            [this] { checkBoxPreviewProcessingClick(); });
    connect(checkBoxRelativeReferencePoint, &QCheckBox::clicked, this,
            [this] { checkBoxRelativeReferencePointClick(); });
    connect(checkBoxShowHandles, &QCheckBox::clicked, this, [this] { checkBoxShowHandlesClick(); });

    // All groups are on to begin with, matching the widgets, which are all visible until
    // setOptions hides some.
    FOptions = TOptions{TOption::fptoTransformationMode, TOption::fptoProcessing, TOption::fptoReferencePoint,
                        TOption::fptoMetaTransform, TOption::fptoExtra};
}

// Removes the handler only if it was registered and the current queue is still the one it was
// added to; otherwise the queue is not touched.
TFrameFourPointTransformation::~TFrameFourPointTransformation() {
    // The queue would otherwise still call the freed panel.
    if (FEventHandler != nullptr && FEventQueue != nullptr && getAppEventQueue() == FEventQueue)
        FEventQueue->removeHandler(FEventHandler);
    FEventHandler = nullptr;
}

// The handler is registered at most once: FEventHandler guards a repeated call, and if no queue
// exists yet, a later call can try again.
void TFrameFourPointTransformation::initialize() {
    resize(50, 50);
    updateControls();
    if (FEventHandler == nullptr)
        if (TAppEventQueue* queue = getAppEventQueue()) {
            // The queue takes ownership through the unique_ptr; FEventHandler and FEventQueue keep
            // non-owning pointers only, for removal in the destructor.
            auto handler = std::make_unique<TLocalAppEventHandler>(*this);
            FEventHandler = handler.get();
            FEventQueue = queue;
            queue->addHandler(std::move(handler));
        }
    updateShortcuts();
    // Computed last, after the controls hold their final contents, because the minimum size hints
    // depend on them.
    updateMinimumSize();
}

// Visibility follows the options, then the minimum size is recomputed because hidden groups no
// longer count toward it.
void TFrameFourPointTransformation::setOptions(TOptions options) {
    FOptions = options;
    panelTransformationMode->setVisible(options.contains(TOption::fptoTransformationMode));
    panelProcessing->setVisible(options.contains(TOption::fptoProcessing));
    panelReferencePoint->setVisible(options.contains(TOption::fptoReferencePoint));
    panelMetaTransform->setVisible(options.contains(TOption::fptoMetaTransform));
    panelExtra->setVisible(options.contains(TOption::fptoExtra));
    updateMinimumSize();
}

// isHidden reflects an explicit setVisible(false) even while the frame itself is not shown, so the
// size is right before first display. Example: a heading 200x30 plus two shown groups 180x40 and
// 220x60 with spacing 2 gives width 220 and height 30 + 40 + (60 + 2) = 132.
void TFrameFourPointTransformation::updateMinimumSize() {
    // The heading and the visible groups stacked, each at its own smallest size.
    int width = panelHeading->minimumSizeHint().width();
    int height = panelHeading->minimumSizeHint().height();
    const int spacing = flowPanel->layout()->spacing();
    int shown = 0;
    for (QFrame* group :
         {panelTransformationMode, panelProcessing, panelReferencePoint, panelMetaTransform, panelExtra}) {
        if (group->isHidden()) continue;
        const QSize smallest = group->minimumSizeHint();
        width = std::max(width, smallest.width());
        // Spacing is added only between groups, never before the first one, matching the stacking
        // layout.
        height += smallest.height() + (shown > 0 ? spacing : 0);
        ++shown;
    }
    setMinimumSize(width, height);
}

// Every edited control is blocked, so setCurrentIndex and setChecked here cannot reach the change
// handlers and announce the same settings back; the blockers release on return. The combo indices
// rely on the enum values matching the item order.
void TFrameFourPointTransformation::updateControls() {
    const TTransformationSettings& settings = transformationSettings;
    const QSignalBlocker blockLinear(radioButtonLinear);
    const QSignalBlocker blockPerspective(radioButtonPerspective);
    const QSignalBlocker blockPre(comboBoxPreProcessing);
    const QSignalBlocker blockPost(comboBoxPostProcessing);
    const QSignalBlocker blockPreview(checkBoxPreviewProcessing);
    const QSignalBlocker blockRelative(checkBoxRelativeReferencePoint);
    const QSignalBlocker blockHandles(checkBoxShowHandles);
    radioButtonLinear->setChecked(settings.transformationMode == TTransformationType::ttLinear);
    radioButtonPerspective->setChecked(settings.transformationMode == TTransformationType::ttPerspective);
    comboBoxPreProcessing->setCurrentIndex(int(settings.preprocessing));
    comboBoxPostProcessing->setCurrentIndex(int(settings.postprocessing));
    checkBoxPreviewProcessing->setChecked(settings.previewProcessing);
    checkBoxRelativeReferencePoint->setChecked(settings.relativeReferencePoint);
    checkBoxShowHandles->setChecked(settings.showHandles);
}

void TFrameFourPointTransformation::updateReferencePointButtons(
    TFourPointTransformation::TReferencePointDock dock) {
    // Starts at 1 because slot 0 holds no button; a dock value that matches no slot leaves every
    // button up.
    for (size_t i = 1; i < FReferencePointButtons.size(); ++i) {
        const QSignalBlocker block(FReferencePointButtons[i]);
        FReferencePointButtons[i]->setChecked(i == size_t(dock));
    }
}

// Sends a copy of the whole settings, with a set that names only the one element that changed.
void TFrameFourPointTransformation::announce(TTransformationSettingsElement element) {
    processAppEventNow(std::make_unique<TTransformationSettingsChangedEvent>(
        transformationSettings, TTransformationSettingsElements{element}));
}

// The panel itself does not carry out the operation; it only posts it for whichever handler
// processes it.
void TFrameFourPointTransformation::trigger(TTransformationOperationTriggered::TOperation operation) {
    processAppEventNow(std::make_unique<TTransformationOperationTriggered>(operation));
}

void TFrameFourPointTransformation::radioButtonModeClick() {
    // After a click one radio is checked; if neither were, the mode would stay unchanged but would
    // still be announced.
    if (radioButtonLinear->isChecked())
        transformationSettings.transformationMode = TTransformationType::ttLinear;
    else if (radioButtonPerspective->isChecked())
        transformationSettings.transformationMode = TTransformationType::ttPerspective;
    announce(TTransformationSettingsElement::tsTransformationMode);
}

void TFrameFourPointTransformation::comboBoxPreProcessingChange() {
    // Any index other than 1, including 0 for None and -1 for an empty box, maps to tprNone.
    transformationSettings.preprocessing = comboBoxPreProcessing->currentIndex() == 1
                                               ? TTransformationPreProcessing::tprScale3x
                                               : TTransformationPreProcessing::tprNone;
    announce(TTransformationSettingsElement::tsPreprocessing);
}

void TFrameFourPointTransformation::comboBoxPostProcessingChange() {
    // As with pre-processing, only index 1 selects bilinear; every other index means none.
    transformationSettings.postprocessing = comboBoxPostProcessing->currentIndex() == 1
                                                ? TTransformationPostProcessing::tpoBilinear
                                                : TTransformationPostProcessing::tpoNone;
    announce(TTransformationSettingsElement::tsPostprocessing);
}

void TFrameFourPointTransformation::checkBoxPreviewProcessingClick() {
    // Reads the box after the click has toggled it, so the stored value is the new state.
    transformationSettings.previewProcessing = checkBoxPreviewProcessing->isChecked();
    announce(TTransformationSettingsElement::tsPreviewProcessing);
}

void TFrameFourPointTransformation::checkBoxRelativeReferencePointClick() {
    // The relative option is announced under the reference-point element, not an element of its
    // own.
    transformationSettings.relativeReferencePoint = checkBoxRelativeReferencePoint->isChecked();
    announce(TTransformationSettingsElement::tsReferencePoint);
}

void TFrameFourPointTransformation::checkBoxShowHandlesClick() {
    // The stored flag is announced as a handles-visibility change.
    transformationSettings.showHandles = checkBoxShowHandles->isChecked();
    announce(TTransformationSettingsElement::tsHandlesVisibility);
}

} // namespace qv
