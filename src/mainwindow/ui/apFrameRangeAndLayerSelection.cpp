/*
 * Builds the frame-range and layer controls in a grid and keeps them in step with the public
 * fields: initialize reads firstFrame, lastFrame and the flags into the controls, and finalize
 * writes the spin edits back. FProject is set only by initialize, so the three buttons do nothing
 * before it runs. FLayerSelection follows the combo box through currentIndexChanged and is read
 * back from the driver after each set made in code.
 */
#include "mainwindow/ui/apFrameRangeAndLayerSelection.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>

#include "appframe/laLanguageManagement.h"
#include "appframe/ui/apUiUtils.h"
#include "document/project/prProject.h"
#include "mainwindow/apFrameRangeRules.h"

namespace qv {

TFrameRangeAndLayerSelection::TFrameRangeAndLayerSelection(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("FrameRangeAndLayerSelection"));
    auto* frames = new QLabel(QStringLiteral("Frames:"), this);
    frames->setObjectName(QStringLiteral("labelFrames"));
    FirstFrameSpin = new QSpinBox(this);
    FirstFrameSpin->setObjectName(QStringLiteral("FirstFrameSpin"));
    LastFrameSpin = new QSpinBox(this);
    LastFrameSpin->setObjectName(QStringLiteral("LastFrameSpin"));
    for (QSpinBox* spin : {FirstFrameSpin, LastFrameSpin}) {
        // The upper limit is only provisional here; initialize lowers the maximum to the project's
        // frame count.
        spin->setRange(1, TProject::kMaxFrameCount);
        spin->setValue(1);
    }
    auto* to = new QLabel(QStringLiteral("to"), this);
    to->setObjectName(QStringLiteral("labelTo"));
    btnAll = new QPushButton(QStringLiteral("All"), this);
    btnAll->setObjectName(QStringLiteral("btnAll"));
    btnRange = new QPushButton(QStringLiteral("Range"), this);
    btnRange->setObjectName(QStringLiteral("btnRange"));
    btnRange->setToolTip(QStringLiteral("The frames selected in the timeline"));
    btnCurrent = new QPushButton(QStringLiteral("Current"), this);
    btnCurrent->setObjectName(QStringLiteral("btnCurrent"));
    // Keeps these buttons from becoming the dialog's default button when they have the focus.
    for (QPushButton* button : {btnAll, btnRange, btnCurrent})
        button->setAutoDefault(false);
    labelLayers = new QLabel(QStringLiteral("Layers:"), this);
    labelLayers->setObjectName(QStringLiteral("labelLayers"));
    comboboxLayerSelection = new QComboBox(this);
    comboboxLayerSelection->setObjectName(QStringLiteral("comboboxLayerSelection"));
    FLayerDriver = std::make_unique<TLayerComboboxDriver>(comboboxLayerSelection, false);

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frames, 0, 0);
    layout->addWidget(FirstFrameSpin, 0, 1);
    layout->addWidget(to, 0, 2);
    layout->addWidget(LastFrameSpin, 0, 3);
    layout->addWidget(btnAll, 1, 1);
    layout->addWidget(btnRange, 1, 2);
    layout->addWidget(btnCurrent, 1, 3);
    layout->addWidget(labelLayers, 2, 0);
    layout->addWidget(comboboxLayerSelection, 2, 1, 1, 3);

    connect(btnAll, &QPushButton::clicked, this, [this] { btnAllClick(); });
    connect(btnRange, &QPushButton::clicked, this, [this] { btnRangeClick(); });
    connect(btnCurrent, &QPushButton::clicked, this, [this] { btnCurrentClick(); });
    connect(comboboxLayerSelection, &QComboBox::currentIndexChanged, this,
            [this] { FLayerSelection = FLayerDriver->getSelection(); });
}

TFrameRangeAndLayerSelection::~TFrameRangeAndLayerSelection() = default;

void TFrameRangeAndLayerSelection::initialize(TProject& project) {
    FProject = &project;
    // The count is at least 1 so that a project without frames still gives the spin edits the
    // valid range 1 to 1.
    const int32_t count = std::max(project.getFrameCount(), 1);
    FirstFrameSpin->setMaximum(count);
    LastFrameSpin->setMaximum(count);
    TFrameRangeRules::TInitialRequest request;
    request.firstFrame = firstFrame;
    request.lastFrame = lastFrame;
    request.autoSelectRange = autoSelectRange;
    request.preferCurrentFrame = preferCurrentFrame;
    // The values the spin edits still show from their last use go to the rules along with the
    // requested ones.
    request.shownFirst = FirstFrameSpin->value();
    request.shownLast = LastFrameSpin->value();
    const TFrameRange range = TFrameRangeRules::initialRange(project, request);
    setSpinEditValueSilently(FirstFrameSpin, range.first);
    setSpinEditValueSilently(LastFrameSpin, range.last);

    // Without the layer choice the frame ends below the spin edits.
    labelLayers->setVisible(displayLayerSelection);
    comboboxLayerSelection->setVisible(displayLayerSelection);
    // Read back for the same reason as in setLayerSelection.
    FLayerDriver->setSelection(FLayerSelection);
    FLayerSelection = FLayerDriver->getSelection();
    FLayerDriver->setAllowChange(allowLayerSelectionChange);

    // One frame or fewer leaves nothing to choose, so all five frame controls are disabled even
    // when a change is allowed.
    const bool rangeChangeable = allowFrameRangeSelectionChange && project.getFrameCount() > 1;
    for (QWidget* control :
         std::initializer_list<QWidget*>{FirstFrameSpin, LastFrameSpin, btnAll, btnRange, btnCurrent})
        control->setEnabled(rangeChangeable);
    // Resizes to the new contents, so the frame shrinks when the layer row is hidden.
    adjustSize();
}

void TFrameRangeAndLayerSelection::finalize() {
    // Until this runs, firstFrame and lastFrame keep the values that initialize read.
    const TFrameRange range =
        TFrameRangeRules::finalizeRange(FirstFrameSpin->value(), LastFrameSpin->value());
    firstFrame = range.first;
    lastFrame = range.last;
}

TFrameLayerSelection TFrameRangeAndLayerSelection::GetlayerSelection() const {
    return FLayerSelection;
}

void TFrameRangeAndLayerSelection::setLayerSelection(TFrameLayerSelection selection) {
    FLayerSelection = selection;
    FLayerDriver->setSelection(selection);
    // A value without an entry shows the first entry, and that is what counts.
    FLayerSelection = FLayerDriver->getSelection();
}

void TFrameRangeAndLayerSelection::btnAllClick() {
    if (!FProject) return;
    FirstFrameSpin->setValue(1);
    // With a project of no frames, the 0 is clamped to the spin edits' minimum of 1.
    LastFrameSpin->setValue(FProject->getFrameCount());
}

void TFrameRangeAndLayerSelection::btnRangeClick() {
    if (!FProject) return;
    const TFrameRange range = TFrameRangeRules::timelineRange(*FProject);
    FirstFrameSpin->setValue(range.first);
    LastFrameSpin->setValue(range.last);
}

void TFrameRangeAndLayerSelection::btnCurrentClick() {
    if (!FProject) return;
    // Both ends take the active frame, giving a range of one frame.
    FirstFrameSpin->setValue(FProject->getActiveFrameIndex());
    LastFrameSpin->setValue(FProject->getActiveFrameIndex());
}

} // namespace qv
