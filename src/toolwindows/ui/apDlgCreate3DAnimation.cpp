/*
 * Runs the modal dialog that sets up a brush animation moving from a start pose to an end pose
 * over a range of frames. Fifteen line edits hold start and end position and rotation and the
 * brush handle; any edit, clear, swap or pose-dialog change goes through readEdits, which parses
 * them into the 3D fields, then updateBrushPositions, which poses a copy of the centred brush quad
 * and redraws the start and end wire frames. execute clones the brush, sizes the boxes to the
 * project's proportions, fills handle and focal length and runs the dialog; Render passes
 * settings() to the renderer and accepts on success. Preview animates a wire frame in a loop that
 * processes events and is stopped through FStopPreviewRequested.
 */
#include "toolwindows/ui/apDlgCreate3DAnimation.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "appframe/ui/apUiUtils.h"
#include "canvas/apDrawingFramework.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "tools/framework/apBitmapBrush.h"
#include "toolwindows/ui/apDlgRotationPosition.h"

namespace qv {

namespace {

// Side of the wire frame boxes; execute shrinks one side to the project's proportions.
constexpr int kC3dBoxSide = 160;

// Numeric pose edit starting at "0", at most 5 characters.
QLineEdit* c3dEdit(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(QStringLiteral("0"), parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMaxLength(5);
    edit->setFixedWidth(52);
    return edit;
}

// No button becomes default on focus, so Enter only triggers Render, which is set as default.
QPushButton* c3dButton(QWidget* parent, const char* name, const QString& caption, const QString& hint = {}) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    if (!hint.isEmpty()) button->setToolTip(hint);
    button->setAutoDefault(false);
    return button;
}

// Exchanges the texts of two edits without textChanged signals; the caller reads the edits once
// afterwards.
void c3dSwap(QLineEdit* a, QLineEdit* b) {
    const QString text = a->text();
    setEditTextSilently(a, b->text());
    setEditTextSilently(b, text);
}

} // namespace

TDlgCreate3DAnimation::TDlgCreate3DAnimation(QWidget* owner)
    : TBaseForm(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("DlgCreate3DAnimation"));
    setWindowTitle(QStringLiteral("Create 3D Animation"));
    setModal(true);

    // The frame spins allow 1 to 32000, but readEdits enables Render only up to 9999.
    spinEditFirstFrame = createNamedSpinBox(this, "spinEditFirstFrame", 1, 32000, 1);
    spinEditLastFrame = createNamedSpinBox(this, "spinEditLastFrame", 1, 32000, 1);
    StartBox = new TWireFrameBox(this);
    StartBox->setObjectName(QStringLiteral("StartBox"));
    StartBox->setToolTip(QStringLiteral("Click to set the start pose with the mouse"));
    EndBox = new TWireFrameBox(this);
    EndBox->setObjectName(QStringLiteral("EndBox"));
    EndBox->setToolTip(QStringLiteral("Click to set the end pose with the mouse"));
    PreviewBox = new TWireFrameBox(this);
    PreviewBox->setObjectName(QStringLiteral("PreviewBox"));
    px1edit = c3dEdit(this, "px1edit");
    py1edit = c3dEdit(this, "py1edit");
    pz1edit = c3dEdit(this, "pz1edit");
    rx1edit = c3dEdit(this, "rx1edit");
    ry1edit = c3dEdit(this, "ry1edit");
    rz1edit = c3dEdit(this, "rz1edit");
    px2edit = c3dEdit(this, "px2edit");
    py2edit = c3dEdit(this, "py2edit");
    pz2edit = c3dEdit(this, "pz2edit");
    rx2edit = c3dEdit(this, "rx2edit");
    ry2edit = c3dEdit(this, "ry2edit");
    rz2edit = c3dEdit(this, "rz2edit");
    editBrushHandleX = c3dEdit(this, "editBrushHandleX");
    editBrushHandleY = c3dEdit(this, "editBrushHandleY");
    editBrushHandleZ = c3dEdit(this, "editBrushHandleZ");
    btnClearStartPosition =
        c3dButton(this, "btnClearStartPosition", QStringLiteral("0"), QStringLiteral("Clear"));
    btnClearStartRotation =
        c3dButton(this, "btnClearStartRotation", QStringLiteral("0"), QStringLiteral("Clear"));
    btnClearEndPosition =
        c3dButton(this, "btnClearEndPosition", QStringLiteral("0"), QStringLiteral("Clear"));
    btnClearEndRotation =
        c3dButton(this, "btnClearEndRotation", QStringLiteral("0"), QStringLiteral("Clear"));
    btnClearBrushHandle =
        c3dButton(this, "btnClearBrushHandle", QStringLiteral("0"), QStringLiteral("Clear"));
    btnSwapStartEndPosition = c3dButton(this, "btnSwapStartEndPosition", QStringLiteral("<>"),
                                        QStringLiteral("Swap start and end position"));
    btnSwapRotation = c3dButton(this, "btnSwapRotation", QStringLiteral("<>"),
                                QStringLiteral("Swap start and end rotation"));
    btnGetLastCanvasBrushUsePositionForStart =
        c3dButton(this, "btnGetLastCanvasBrushUsePositionForStart", QStringLiteral("+"),
                  QStringLiteral("Take the last position used on the canvas"));
    btnGetLastCanvasBrushUsePositionForEnd =
        c3dButton(this, "btnGetLastCanvasBrushUsePositionForEnd", QStringLiteral("+"),
                  QStringLiteral("Take the last position used on the canvas"));
    radioLinear = new QRadioButton(QStringLiteral("Linear"), this);
    radioLinear->setObjectName(QStringLiteral("radioLinear"));
    radioAccelerate = new QRadioButton(QStringLiteral("Accelerate"), this);
    radioAccelerate->setObjectName(QStringLiteral("radioAccelerate"));
    radioDecelerate = new QRadioButton(QStringLiteral("Decelerate"), this);
    radioDecelerate->setObjectName(QStringLiteral("radioDecelerate"));
    radioLinear->setChecked(true);
    checkBoxCycle = new QCheckBox(QStringLiteral("Cyclic animation"), this);
    checkBoxCycle->setObjectName(QStringLiteral("checkBoxCycle"));
    checkBoxClearFrames = new QCheckBox(QStringLiteral("Clear frames"), this);
    checkBoxClearFrames->setObjectName(QStringLiteral("checkBoxClearFrames"));
    comboBoxPreProcessing = new QComboBox(this);
    comboBoxPreProcessing->setObjectName(QStringLiteral("comboBoxPreProcessing"));
    comboBoxPreProcessing->addItems({QStringLiteral("None"), QStringLiteral("Scale3x")});
    comboBoxPostProcessing = new QComboBox(this);
    comboBoxPostProcessing->setObjectName(QStringLiteral("comboBoxPostProcessing"));
    comboBoxPostProcessing->addItems({QStringLiteral("None"), QStringLiteral("Bilinear")});
    checkBoxPerspectiveRendering = new QCheckBox(QStringLiteral("Perspective"), this);
    checkBoxPerspectiveRendering->setObjectName(QStringLiteral("checkBoxPerspectiveRendering"));
    // Focal length 50 to 500, starting at 500; execute puts the stored focal length in.
    spinEditFocalLength = createNamedSpinBox(this, "spinEditFocalLength", 50, 500, 500);
    btnPreview = c3dButton(this, "btnPreview", QStringLiteral("Preview"));
    btnRender = c3dButton(this, "btnRender", QStringLiteral("Render"));
    btnRender->setDefault(true);
    btnCancel = c3dButton(this, "btnCancel", QStringLiteral("Cancel"));

    for (TWireFrameBox* box : {StartBox, EndBox, PreviewBox})
        box->setFixedSize(kC3dBoxSide, kC3dBoxSide);

    auto* poses = new QGridLayout;
    poses->addWidget(new QLabel(QStringLiteral("First frame"), this), 0, 0);
    poses->addWidget(spinEditFirstFrame, 0, 1, 1, 3);
    poses->addWidget(new QLabel(QStringLiteral("Last frame"), this), 0, 5);
    poses->addWidget(spinEditLastFrame, 0, 6, 1, 3);
    poses->addWidget(StartBox, 1, 0, 1, 4);
    poses->addWidget(EndBox, 1, 5, 1, 4);
    // Position and rotation rows: each lays its caption over 9 columns, then the three start edits
    // in columns 0 to 2, clear and swap in 3 and 4, the three end edits in 5 to 7 and the end
    // clear in 8.
    const struct {
        const char* caption;
        QLineEdit* edits[6];
        QPushButton* clear1;
        QPushButton* swap;
        QPushButton* clear2;
    } rows[] = {
        {"Position",
         {px1edit, py1edit, pz1edit, px2edit, py2edit, pz2edit},
         btnClearStartPosition,
         btnSwapStartEndPosition,
         btnClearEndPosition},
        {"Rotation",
         {rx1edit, ry1edit, rz1edit, rx2edit, ry2edit, rz2edit},
         btnClearStartRotation,
         btnSwapRotation,
         btnClearEndRotation},
    };
    int row = 2;
    for (const auto& r : rows) {
        poses->addWidget(new QLabel(QString::fromLatin1(r.caption), this), row, 0, 1, 9);
        ++row;
        for (int i = 0; i < 3; ++i)
            poses->addWidget(r.edits[i], row, i);
        poses->addWidget(r.clear1, row, 3);
        poses->addWidget(r.swap, row, 4);
        for (int i = 0; i < 3; ++i)
            poses->addWidget(r.edits[3 + i], row, 5 + i);
        poses->addWidget(r.clear2, row, 8);
        ++row;
    }
    auto* canvasRow = new QHBoxLayout;
    canvasRow->addWidget(btnGetLastCanvasBrushUsePositionForStart);
    canvasRow->addWidget(new QLabel(QStringLiteral("Last canvas position"), this));
    canvasRow->addStretch();
    canvasRow->addWidget(btnGetLastCanvasBrushUsePositionForEnd);
    poses->addLayout(canvasRow, row++, 0, 1, 9);
    poses->addWidget(new QLabel(QStringLiteral("Brush handle"), this), row, 0, 1, 3);
    // The handle edits sit under the end columns 5 to 7, with their clear button in 8.
    poses->addWidget(editBrushHandleX, row, 3 + 2);
    poses->addWidget(editBrushHandleY, row, 6);
    poses->addWidget(editBrushHandleZ, row, 7);
    poses->addWidget(btnClearBrushHandle, row, 8);

    auto* options = new QVBoxLayout;
    auto* labelPreview = new QLabel(QStringLiteral("Preview"), this);
    labelPreview->setObjectName(QStringLiteral("labelPreview"));
    options->addWidget(labelPreview, 0, Qt::AlignHCenter);
    options->addWidget(PreviewBox, 0, Qt::AlignHCenter);
    options->addWidget(radioLinear);
    options->addWidget(radioAccelerate);
    options->addWidget(radioDecelerate);
    options->addWidget(checkBoxCycle);
    options->addWidget(checkBoxClearFrames);
    auto* processing = new QGridLayout;
    processing->addWidget(new QLabel(QStringLiteral("Pre-processing"), this), 0, 0);
    processing->addWidget(comboBoxPreProcessing, 0, 1);
    processing->addWidget(new QLabel(QStringLiteral("Sampling"), this), 1, 0);
    processing->addWidget(comboBoxPostProcessing, 1, 1);
    processing->addWidget(new QLabel(QStringLiteral("Focal length"), this), 2, 0);
    processing->addWidget(spinEditFocalLength, 2, 1);
    options->addLayout(processing);
    options->addWidget(checkBoxPerspectiveRendering);
    options->addStretch();

    auto* top = new QHBoxLayout;
    top->addLayout(poses);
    top->addSpacing(12);
    top->addLayout(options);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnPreview);
    buttons->addStretch();
    buttons->addWidget(btnRender);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);

    // Any edit or frame change reads all edits again and redraws the start and end frames.
    auto changed = [this] {
        readEdits();
        updateBrushPositions();
    };
    for (QLineEdit* edit : {px1edit, py1edit, pz1edit, rx1edit, ry1edit, rz1edit, px2edit, py2edit, pz2edit,
                            rx2edit, ry2edit, rz2edit, editBrushHandleX, editBrushHandleY, editBrushHandleZ})
        connect(edit, &QLineEdit::textChanged, this, changed);
    for (QSpinBox* spin : {spinEditFirstFrame, spinEditLastFrame})
        connect(spin, &QSpinBox::valueChanged, this, changed);
    // The focal length is stored at once and the frames redrawn; no edit changed, so readEdits is
    // not needed.
    connect(spinEditFocalLength, &QSpinBox::valueChanged, this, [this](int value) {
        setFocalLength3d(value);
        updateBrushPositions();
    });
    // Sets the given edits to "0" without signals, then reads and redraws once.
    auto clear = [this](std::initializer_list<QLineEdit*> edits) {
        for (QLineEdit* edit : edits)
            setEditTextSilently(edit, QStringLiteral("0"));
        readEdits();
        updateBrushPositions();
    };
    connect(btnClearStartPosition, &QPushButton::clicked, this, [this, clear] { clear({px1edit, py1edit, pz1edit}); });
    connect(btnClearStartRotation, &QPushButton::clicked, this, [this, clear] { clear({rx1edit, ry1edit, rz1edit}); });
    connect(btnClearEndPosition, &QPushButton::clicked, this, [this, clear] { clear({px2edit, py2edit, pz2edit}); });
    connect(btnClearEndRotation, &QPushButton::clicked, this, [this, clear] { clear({rx2edit, ry2edit, rz2edit}); });
    connect(btnClearBrushHandle, &QPushButton::clicked, this, [this, clear] {
        clear({editBrushHandleX, editBrushHandleY, editBrushHandleZ});
    });
    connect(btnSwapStartEndPosition, &QPushButton::clicked, this, [this] {
        c3dSwap(px1edit, px2edit);
        c3dSwap(py1edit, py2edit);
        c3dSwap(pz1edit, pz2edit);
        readEdits();
        updateBrushPositions();
    });
    connect(btnSwapRotation, &QPushButton::clicked, this, [this] {
        c3dSwap(rx1edit, rx2edit);
        c3dSwap(ry1edit, ry2edit);
        c3dSwap(rz1edit, rz2edit);
        readEdits();
        updateBrushPositions();
    });
    connect(btnGetLastCanvasBrushUsePositionForStart, &QPushButton::clicked, this,
            [this] { takeLastCanvasPosition(true); });
    connect(btnGetLastCanvasBrushUsePositionForEnd, &QPushButton::clicked, this,
            [this] { takeLastCanvasPosition(false); });
    connect(StartBox, &TWireFrameBox::clicked, this, [this] { openPoseDialog(true); });
    connect(EndBox, &TWireFrameBox::clicked, this, [this] { openPoseDialog(false); });
    connect(btnPreview, &QPushButton::clicked, this, &TDlgCreate3DAnimation::btnPreviewClick);
    connect(btnRender, &QPushButton::clicked, this, &TDlgCreate3DAnimation::btnRenderClick);
    // Cancel also stops a running preview, whose loop checks the flag while it waits.
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        FStopPreviewRequested = true;
        reject();
    });
    FormCreate();
}

TDlgCreate3DAnimation::~TDlgCreate3DAnimation() = default;

// Works on a clone, so the caller's brush is not changed; a failed clone returns false. True only
// when Render succeeded and accepted the dialog; the clone and the project are dropped either way.
bool TDlgCreate3DAnimation::execute(TProject& project, const TBitmapBrush& brush) {
    FProject = &project;
    FBrush = brush.clone();
    if (!FBrush) return false;
    // The boxes take the project's proportions.
    const double w = std::max(project.getWidth(), 1);
    const double h = std::max(project.getHeight(), 1);
    // A 320 by 200 project keeps width 160 and gets height trunc(200 / 320 * 160) = 100; a 100 by
    // 400 project gets width 40; a side is never under 1.
    QSize box(kC3dBoxSide, kC3dBoxSide);
    if (w < h)
        box.setWidth(std::max(1, int(std::trunc(w / h * kC3dBoxSide))));
    else
        box.setHeight(std::max(1, int(std::trunc(h / w * kC3dBoxSide))));
    for (TWireFrameBox* b : {StartBox, EndBox, PreviewBox}) {
        b->setFixedSize(box);
        b->setLines({});
    }
    // The centred quad of the brush's size is the base that every pose starts from.
    FCenteredPreviewBrushPos3d = TBrush3dPos::from(FBrush->getWidth(), FBrush->getHeight());
    // The handle edits start at the brush's own handle X and Y, Z at 0.
    const TPoint3 handle = brushHandle3dOf(*FBrush);
    setEditTextSilently(editBrushHandleX, QString::number(int(handle.x)));
    setEditTextSilently(editBrushHandleY, QString::number(int(handle.y)));
    setEditTextSilently(editBrushHandleZ, QStringLiteral("0"));
    setSpinEditValueSilently(spinEditFocalLength, getFocalLength3d());
    readEdits();
    updateBrushPositions();
    // Runs the modal loop; the dialog's fields are used until it returns.
    const bool rendered = exec() == QDialog::Accepted;
    FBrush.reset();
    FProject = nullptr;
    return rendered;
}

// Draws the wire frames once the boxes are shown at their size.
void TDlgCreate3DAnimation::showEvent(QShowEvent* event) {
    TBaseForm::showEvent(event);
    drawStartAndEndWireFrames();
}

// Closing stops a running preview.
void TDlgCreate3DAnimation::closeEvent(QCloseEvent* event) {
    FStopPreviewRequested = true;
    TBaseForm::closeEvent(event);
}

// Escape during a preview stops the preview instead of closing the dialog.
void TDlgCreate3DAnimation::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && FPreviewIsRunning) {
        FStopPreviewRequested = true;
        return;
    }
    TBaseForm::keyPressEvent(event);
}

// The frames are valid when both are at least 1 and neither passes 9999; Preview also needs
// different first and last frames. Each edit is parsed by readPoseEdit3d.
void TDlgCreate3DAnimation::readEdits() {
    const int first = spinEditFirstFrame->value();
    const int last = spinEditLastFrame->value();
    const bool valid = first >= 1 && last >= 1 && std::max(first, last) <= 9999;
    btnRender->setEnabled(valid);
    btnPreview->setEnabled(valid && first != last);
    FStartPosition3d = TPoint3{readPoseEdit3d(px1edit->text()), readPoseEdit3d(py1edit->text()),
                               readPoseEdit3d(pz1edit->text())};
    FStartRotation3d = TPoint3{readPoseEdit3d(rx1edit->text()), readPoseEdit3d(ry1edit->text()),
                               readPoseEdit3d(rz1edit->text())};
    FEndPosition3d = TPoint3{readPoseEdit3d(px2edit->text()), readPoseEdit3d(py2edit->text()),
                             readPoseEdit3d(pz2edit->text())};
    FEndRotation3d = TPoint3{readPoseEdit3d(rx2edit->text()), readPoseEdit3d(ry2edit->text()),
                             readPoseEdit3d(rz2edit->text())};
    FBrushHandle3d =
        TPoint3{readPoseEdit3d(editBrushHandleX->text()), readPoseEdit3d(editBrushHandleY->text()),
                readPoseEdit3d(editBrushHandleZ->text())};
}

// update() runs on a copy of the centred quad, which is then posed for the start and for the end
// with the same brush handle.
void TDlgCreate3DAnimation::updateBrushPositions() {
    TBrush3dPos quad = FCenteredPreviewBrushPos3d;
    quad.update();
    FStartFrameBrushPos3d = quad.posed(FStartPosition3d, FStartRotation3d, FBrushHandle3d);
    FEndFrameBrushPos3d = quad.posed(FEndPosition3d, FEndRotation3d, FBrushHandle3d);
    drawStartAndEndWireFrames();
}

// Nothing is drawn before execute sets the project; box and project sizes are passed to
// wireFrameLines.
void TDlgCreate3DAnimation::drawStartAndEndWireFrames() {
    if (FProject == nullptr) return;
    const int32_t pw = FProject->getWidth();
    const int32_t ph = FProject->getHeight();
    StartBox->setLines(wireFrameLines(FStartFrameBrushPos3d, StartBox->width(), StartBox->height(), pw, ph));
    EndBox->setLines(wireFrameLines(FEndFrameBrushPos3d, EndBox->width(), EndBox->height(), pw, ph));
}

// Collects the dialog into render settings; motion is linear unless accelerate or decelerate is
// checked, and index 1 of each combo box turns its processing on.
TBrushAnimation3dSettings TDlgCreate3DAnimation::settings() const {
    TBrushAnimation3dSettings s;
    s.firstFrame = spinEditFirstFrame->value();
    s.lastFrame = spinEditLastFrame->value();
    s.startPosition = FStartPosition3d;
    s.startRotation = FStartRotation3d;
    s.endPosition = FEndPosition3d;
    s.endRotation = FEndRotation3d;
    s.brushHandle = FBrushHandle3d;
    s.motion = radioAccelerate->isChecked()   ? TMotion3d::mAccelerate
               : radioDecelerate->isChecked() ? TMotion3d::mDecelerate
                                              : TMotion3d::mLinear;
    s.cycle = checkBoxCycle->isChecked();
    s.clearFrames = checkBoxClearFrames->isChecked();
    s.scale3x = comboBoxPreProcessing->currentIndex() == 1;
    s.bilinear = comboBoxPostProcessing->currentIndex() == 1;
    s.perspective = checkBoxPerspectiveRendering->isChecked();
    return s;
}

// A click while running asks the loop to stop. The loop shows steps k = 0 to d, where d is the
// frame distance; with Cycle, previewMotion3d gets d + 1 as its span. Each step ends no sooner
// than 40 ms times its count from the start, so frames 10 apart take 11 steps and about 440 ms. A
// distance of 0 shows nothing.
void TDlgCreate3DAnimation::btnPreviewClick() {
    if (FPreviewIsRunning) {
        FStopPreviewRequested = true;
        return;
    }
    if (FProject == nullptr) return;
    FPreviewIsRunning = true;
    FStopPreviewRequested = false;
    const int32_t d = std::abs(spinEditLastFrame->value() - spinEditFirstFrame->value());
    const int32_t b = checkBoxCycle->isChecked() && d > 0 ? d + 1 : d;
    const TMotion3d motion = settings().motion;
    TBrush3dPos quad = FCenteredPreviewBrushPos3d;
    quad.update();
    QElapsedTimer clock;
    clock.start();
    for (int32_t k = 0; k <= d && !FStopPreviewRequested && d > 0; ++k) {
        btnPreview->setText(QString::number(k + 1));
        // g is the fraction of the way from start to end; every coordinate of position and
        // rotation is interpolated by it.
        const double g = previewMotion3d(motion, k, b, d) / d;
        auto between = [g](const TPoint3& a, const TPoint3& e) {
            return TPoint3{a.x + (e.x - a.x) * g, a.y + (e.y - a.y) * g, a.z + (e.z - a.z) * g};
        };
        const TBrush3dPos pose = quad.posed(between(FStartPosition3d, FEndPosition3d),
                                            between(FStartRotation3d, FEndRotation3d), FBrushHandle3d);
        PreviewBox->setLines(wireFrameLines(pose, PreviewBox->width(), PreviewBox->height(),
                                            FProject->getWidth(), FProject->getHeight()));
        // Keeps the dialog responsive while it waits and checks the stop flag each round, which
        // Cancel, Escape, closing or a second Preview click set.
        while (!FStopPreviewRequested && clock.elapsed() < 40 * (k + 1))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // Restores the caption and clears both flags for the next preview.
    btnPreview->setText(QStringLiteral("Preview"));
    FPreviewIsRunning = false;
    FStopPreviewRequested = false;
}

// Ignored while Render is disabled by invalid frames. Any running preview is asked to stop, the
// edits are read once more, and the dialog closes only when rendering with the current paint
// reports success.
void TDlgCreate3DAnimation::btnRenderClick() {
    if (FProject == nullptr || !FBrush || !btnRender->isEnabled()) return;
    FStopPreviewRequested = true;
    readEdits();
    if (TBrushAnimation3dRender::render(*FProject, *FBrush, settings(),
                                        TBrushAnimation3dRender::currentPaint()))
        accept();
}

// Turns the active layer's indexed colour frame into an RGB image through its colour table, as the
// pose dialog's background; a null image for a frame outside 1 to the frame count, no layer with
// frames or no colour frame.
QImage TDlgCreate3DAnimation::framePicture(int32_t frame) const {
    if (FProject == nullptr || frame < 1 || frame > FProject->getFrameCount()) return {};
    TProjectLayer* layer = FProject->getLayerStack().getActiveLayerWithFrames();
    if (layer == nullptr) return {};
    const TFrame* colour = layer->getFramePlanes()->getFrame(TFrameContainerType::fctIndexedColor, frame);
    if (colour == nullptr) return {};
    QImage picture(colour->getWidth(), colour->getHeight(), QImage::Format_RGB32);
    const TRGBTable8& table = *colour->getRgbTablePtr();
    for (int32_t y = 0; y < colour->getHeight(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int32_t x = 0; x < colour->getWidth(); ++x) {
            const TRGBTableEntry& e = table[colour->getPixel(x, y)];
            row[x] = qRgb(e.red, e.green, e.blue);
        }
    }
    return picture;
}

// Copies this side's six position and rotation texts into the pose dialog, with the frame number,
// the brush handle and that frame's picture, and copies them back only when the dialog is
// accepted.
void TDlgCreate3DAnimation::openPoseDialog(bool start) {
    if (FProject == nullptr || !FBrush) return;
    const int32_t frame = start ? spinEditFirstFrame->value() : spinEditLastFrame->value();
    QLineEdit* const edits[2][6] = {{px1edit, py1edit, pz1edit, rx1edit, ry1edit, rz1edit},
                                    {px2edit, py2edit, pz2edit, rx2edit, ry2edit, rz2edit}};
    const auto& mine = edits[start ? 0 : 1];
    TDlgRotationPosition dialog(FProject->getWidth(), FProject->getHeight(), FBrush->getWidth(),
                                FBrush->getHeight(), this);
    dialog.FrameNr = frame;
    dialog.brushHandle3d = FBrushHandle3d;
    dialog.frameBackground = framePicture(frame);
    QLineEdit* const theirs[6] = {dialog.editPosX,      dialog.editPosY,      dialog.editPosZ,
                                  dialog.editRotationX, dialog.editRotationY, dialog.editRotationZ};
    for (int i = 0; i < 6; ++i)
        setEditTextSilently(theirs[i], mine[i]->text());
    if (dialog.exec() != QDialog::Accepted) return;
    for (int i = 0; i < 6; ++i)
        setEditTextSilently(mine[i], theirs[i]->text());
    readEdits();
    updateBrushPositions();
}

// Turns the last canvas position where the cursor was released into centred coordinates with y up:
// in a 320 by 200 project a release at (200, 40) gives x = 40 and y = 60. Only X and Y of the
// start or end change; Z stays.
void TDlgCreate3DAnimation::takeLastCanvasPosition(bool start) {
    const TDrawingFramework* framework = getDrawingFramework();
    if (FProject == nullptr || framework == nullptr) return;
    const TFloatPoint up = framework->latestProjectCursorUpPosition;
    const int x = int(std::trunc(up.Fx - FProject->getWidth() / 2.0));
    const int y = int(std::trunc(FProject->getHeight() / 2.0 - up.Fy));
    setEditTextSilently(start ? px1edit : px2edit, QString::number(x));
    setEditTextSilently(start ? py1edit : py2edit, QString::number(y));
    readEdits();
    updateBrushPositions();
}

} // namespace qv
