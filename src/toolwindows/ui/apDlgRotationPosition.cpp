/*
 * Brush position and rotation editor with a wire-frame preview. TWireFrameBox paints an optional
 * background plus coloured lines, and it reports left-button presses and drags. The dialog keeps
 * the delta position and rotation read from six text edits, or produced by dragging in the box.
 * calculateWireFramePosition poses the centred brush with those deltas, and renderPreview hands
 * the box the resulting lines. showEvent sizes the box and sets the pixel-to-project scales that
 * drags divide by.
 */
#include "toolwindows/ui/apDlgRotationPosition.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

#include "appframe/apSystemPresets.h"
#include "appframe/ui/apUiUtils.h"

namespace qv {

TWireFrameBox::TWireFrameBox(QWidget* parent) : QWidget(parent) {
    // paintEvent covers the whole rectangle with the image or with black, so Qt need not clear it
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TWireFrameBox::setLines(std::vector<TWireFrameLine> lines) {
    // Replaces all lines and schedules a repaint.
    FLines = std::move(lines);
    update();
}

void TWireFrameBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!FBackground.isNull())
        painter.drawImage(rect(), FBackground);
    else
        painter.fillRect(rect(), Qt::black);
    for (const TWireFrameLine& line : FLines) {
        // The alpha byte is forced to 0xFF, so every line is drawn opaque whatever the top byte of
        // rgb holds.
        painter.setPen(QColor::fromRgb(QRgb(0xFF000000u | line.rgb)));
        painter.drawLine(QPoint(line.from.x, line.from.y), QPoint(line.to.x, line.to.y));
    }
}

void TWireFrameBox::mousePressEvent(QMouseEvent* event) {
    // Only the left button starts a drag. clicked comes first, then dragStarted with the press
    // point.
    if (event->button() != Qt::LeftButton) return;
    emit clicked();
    emit dragStarted(event->position().toPoint());
}

void TWireFrameBox::mouseMoveEvent(QMouseEvent* event) {
    // Moves report positions only while the left button is held.
    if (event->buttons() & Qt::LeftButton) emit dragged(event->position().toPoint());
}

// Reads with the user's locale first, then with the C locale, so "1.5" is also accepted where the
// comma is the decimal mark. Text that neither can read, or that gives infinity or NaN, counts as
// 0.
double readPoseEdit3d(const QString& text) {
    bool ok = false;
    double value = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok) value = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

// Maps the offsets dx and dy (already in project units) onto a copy of the start pose s, so the
// axes not named stay unchanged. For position, screen y grows downward and is negated, and z moves
// 5 units per unit of drag. For example, position with XZ, dx=3 and dy=2 turns (0,0,0) into
// (3,0,-10). For rotation, a vertical drag turns about x or z and a horizontal drag turns about y
// or z.
TPoint3 TDlgRotationPosition::dragged(const TPoint3& s, TDragAxes axes, bool position, int32_t dx,
                                      int32_t dy) {
    TPoint3 r = s;
    switch (axes) {
    case TDragAxes::daXY:
        if (position) {
            r.x = s.x + dx;
            r.y = s.y - dy;
        } else {
            r.x = s.x - dy;
            r.y = s.y + dx;
        }
        break;
    case TDragAxes::daXZ:
        if (position) {
            r.x = s.x + dx;
            r.z = s.z - 5.0 * dy;
        } else {
            r.x = s.x - dy;
            r.z = s.z + dx;
        }
        break;
    case TDragAxes::daZY:
        if (position) {
            r.z = s.z + dx;
            r.y = s.y - 5.0 * dy;
        } else {
            r.z = s.z + dy;
            r.y = s.y + dx;
        }
        break;
    case TDragAxes::daX:
        r.x = position ? s.x + dx : s.x - dy;
        break;
    case TDragAxes::daY:
        r.y = position ? s.y - dy : s.y + dx;
        break;
    case TDragAxes::daZ:
        r.z = position ? s.z + 5.0 * dx : s.z + dx;
        break;
    }
    return r;
}

namespace {

QLineEdit* rpPoseEdit(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(QStringLiteral("0"), parent);
    edit->setObjectName(QString::fromLatin1(name));
    // Five characters hold values up to "-9999" or "99999".
    edit->setMaxLength(5);
    edit->setFixedWidth(52);
    return edit;
}

QToolButton* rpAxesButton(QWidget* parent, const char* name, const QString& caption) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(caption);
    // Checkable buttons. The exclusive QButtonGroup in the constructor leaves at most one of them
    // checked.
    button->setCheckable(true);
    button->setMinimumWidth(32);
    return button;
}

QString rpNumberText(double value) {
    // Uses '.' as the decimal mark whatever the user's locale, with up to 10 significant digits.
    return QLocale::c().toString(value, 'g', 10);
}

} // namespace

// Project sizes are kept at 1 or more, since showEvent divides by them for the aspect and the drag
// scales.
TDlgRotationPosition::TDlgRotationPosition(int32_t projectWidth, int32_t projectHeight, int32_t brushWidth,
                                           int32_t brushHeight, QWidget* owner)
    : TBaseForm(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      FProjectWidth(std::max(projectWidth, 1)), FProjectHeight(std::max(projectHeight, 1)) {
    setObjectName(QStringLiteral("DlgRotationPosition"));
    setWindowTitle(QStringLiteral("Brush Position and Rotation"));
    setModal(true);
    FCenteredPreviewBrushPos3d = TBrush3dPos::from(brushWidth, brushHeight);

    PaintBox = new TWireFrameBox(this);
    PaintBox->setObjectName(QStringLiteral("PaintBox"));
    editPosX = rpPoseEdit(this, "editPosX");
    editPosY = rpPoseEdit(this, "editPosY");
    editPosZ = rpPoseEdit(this, "editPosZ");
    editRotationX = rpPoseEdit(this, "editRotationX");
    editRotationY = rpPoseEdit(this, "editRotationY");
    editRotationZ = rpPoseEdit(this, "editRotationZ");
    PosCheck = new QRadioButton(QStringLiteral("Position"), this);
    PosCheck->setObjectName(QStringLiteral("PosCheck"));
    RotCheck = new QRadioButton(QStringLiteral("Rotation"), this);
    RotCheck->setObjectName(QStringLiteral("RotCheck"));
    PosCheck->setChecked(true);
    btnControlXY = rpAxesButton(this, "btnControlXY", QStringLiteral("XY"));
    btnControlXZ = rpAxesButton(this, "btnControlXZ", QStringLiteral("XZ"));
    btnControlZY = rpAxesButton(this, "btnControlZY", QStringLiteral("ZY"));
    btnControlX = rpAxesButton(this, "btnControlX", QStringLiteral("X"));
    btnControlY = rpAxesButton(this, "btnControlY", QStringLiteral("Y"));
    btnControlZ = rpAxesButton(this, "btnControlZ", QStringLiteral("Z"));
    // QButtonGroup is exclusive by default, so picking one axes button unchecks the previous one.
    auto* axes = new QButtonGroup(this);
    for (QToolButton* b : {btnControlXY, btnControlXZ, btnControlZY, btnControlX, btnControlY, btnControlZ})
        axes->addButton(b);
    btnControlXY->setChecked(true);
    checkBoxShowFrame = new QCheckBox(QStringLiteral("Show frame"), this);
    checkBoxShowFrame->setObjectName(QStringLiteral("checkBoxShowFrame"));
    OkBtn = new QPushButton(QStringLiteral("OK"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    Button1 = new QPushButton(QStringLiteral("Cancel"), this);
    Button1->setObjectName(QStringLiteral("Button1"));

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("X"), this), 0, 1, Qt::AlignHCenter);
    grid->addWidget(new QLabel(QStringLiteral("Y"), this), 0, 2, Qt::AlignHCenter);
    grid->addWidget(new QLabel(QStringLiteral("Z"), this), 0, 3, Qt::AlignHCenter);
    grid->addWidget(PosCheck, 1, 0);
    grid->addWidget(editPosX, 1, 1);
    grid->addWidget(editPosY, 1, 2);
    grid->addWidget(editPosZ, 1, 3);
    grid->addWidget(RotCheck, 2, 0);
    grid->addWidget(editRotationX, 2, 1);
    grid->addWidget(editRotationY, 2, 2);
    grid->addWidget(editRotationZ, 2, 3);
    auto* axesRow = new QHBoxLayout;
    axesRow->addWidget(new QLabel(QStringLiteral("Mouse moves:"), this));
    for (QToolButton* b : {btnControlXY, btnControlXZ, btnControlZY, btnControlX, btnControlY, btnControlZ})
        axesRow->addWidget(b);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(checkBoxShowFrame);
    buttons->addStretch();
    buttons->addWidget(OkBtn);
    buttons->addWidget(Button1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PaintBox, 1, Qt::AlignHCenter);
    layout->addLayout(grid);
    layout->addLayout(axesRow);
    layout->addLayout(buttons);

    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
    for (QLineEdit* edit : {editPosX, editPosY, editPosZ, editRotationX, editRotationY, editRotationZ}) {
        // Any edit re-reads all six fields and then recomputes the pose and the preview.
        connect(edit, &QLineEdit::textChanged, this, [this] {
            updateedits();
            calculateWireFramePosition();
            renderPreview();
        });
        // The filter selects Position or Rotation on focus and handles Enter.
        edit->installEventFilter(this);
    }
    connect(checkBoxShowFrame, &QCheckBox::clicked, this, [this](bool checked) {
        // The choice is stored in the application presets, so showEvent restores it the next time
        // the dialog opens.
        appPresets.showFrameIn3dAnimationCreator = checked;
        renderPreview();
    });
    connect(PaintBox, &TWireFrameBox::dragStarted, this, [this](QPoint at) {
        // Snapshots the start values, so each move is measured from the press point instead of
        // adding up small steps.
        FMouseDragStart = at;
        FPositionDragStartValue = FDeltaPosition3d;
        FRotationDragStartValue = FDeltaRotation3d;
    });
    connect(PaintBox, &TWireFrameBox::dragged, this, [this](QPoint at) {
        // Screen pixels are divided by the box-to-project scale and truncated toward zero. At
        // scale 0.5, a 7-pixel move gives 14.
        const int32_t dx = int32_t(std::trunc((at.x() - FMouseDragStart.x()) / FBrushWireFrameScaleX));
        const int32_t dy = int32_t(std::trunc((at.y() - FMouseDragStart.y()) / FBrushWireFrameScaleY));
        if (PosCheck->isChecked())
            FDeltaPosition3d = dragged(FPositionDragStartValue, dragAxes(), true, dx, dy);
        else
            FDeltaRotation3d = dragged(FRotationDragStartValue, dragAxes(), false, dx, dy);
        // Written silently, so textChanged does not re-read the edits and render a second time.
        setEditTextSilently(editPosX, rpNumberText(FDeltaPosition3d.x));
        setEditTextSilently(editPosY, rpNumberText(FDeltaPosition3d.y));
        setEditTextSilently(editPosZ, rpNumberText(FDeltaPosition3d.z));
        setEditTextSilently(editRotationX, rpNumberText(FDeltaRotation3d.x));
        setEditTextSilently(editRotationY, rpNumberText(FDeltaRotation3d.y));
        setEditTextSilently(editRotationZ, rpNumberText(FDeltaRotation3d.z));
        calculateWireFramePosition();
        renderPreview();
    });
    FormCreate();
}

// XY is the fallback when none of the other axes buttons is checked.
TDlgRotationPosition::TDragAxes TDlgRotationPosition::dragAxes() const {
    if (btnControlXZ->isChecked()) return TDragAxes::daXZ;
    if (btnControlZY->isChecked()) return TDragAxes::daZY;
    if (btnControlX->isChecked()) return TDragAxes::daX;
    if (btnControlY->isChecked()) return TDragAxes::daY;
    if (btnControlZ->isChecked()) return TDragAxes::daZ;
    return TDragAxes::daXY;
}

void TDlgRotationPosition::showEvent(QShowEvent* event) {
    setCheckBoxCheckedSilently(checkBoxShowFrame, appPresets.showFrameIn3dAnimationCreator);
    // Without a frame picture, the frame cannot be shown, so the box is unchecked and disabled
    // whatever the preset says.
    if (frameBackground.isNull()) {
        setCheckBoxCheckedSilently(checkBoxShowFrame, false);
        checkBoxShowFrame->setEnabled(false);
    } else {
        checkBoxShowFrame->setEnabled(true);
    }
    // One picture pixel per screen pixel when the work area holds it, else
    // the largest box of the picture's proportions.
    QSize box(FProjectWidth, FProjectHeight);
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        // 16 pixels of width and 220 of height are left for the frame and the controls. For
        // example, with a 1280×800 area and a 2000×1000 picture, the aspect is 2, w=1264 and
        // h=632. That exceeds 580, so h becomes 580 and w becomes 1160.
        const int reserve = 220;
        if (area.width() < FProjectWidth + 16 || area.height() < FProjectHeight + reserve) {
            const double aspect = double(FProjectWidth) / FProjectHeight;
            int w = area.width() - 16;
            int h = int(std::trunc(w / aspect));
            if (h > area.height() - reserve) {
                h = area.height() - reserve;
                w = int(std::trunc(aspect * h));
            }
            box = QSize(std::max(w, 1), std::max(h, 1));
        }
    }
    PaintBox->setFixedSize(box);
    // These scales turn drag pixels into project units; 1160/2000 gives 0.58.
    FBrushWireFrameScaleX = double(box.width()) / FProjectWidth;
    FBrushWireFrameScaleY = double(box.height()) / FProjectHeight;
    updateedits();
    calculateWireFramePosition();
    renderPreview();
    TBaseForm::showEvent(event);
}

bool TDlgRotationPosition::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        // Focusing an edit selects the matching radio, so a later drag changes the values the user
        // was looking at.
        if (watched == editPosX || watched == editPosY || watched == editPosZ) PosCheck->setChecked(true);
        if (watched == editRotationX || watched == editRotationY || watched == editRotationZ)
            RotCheck->setChecked(true);
    }
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Enter re-reads and redraws. The key is consumed, so it does not reach the edit or the
        // dialog's default OK button.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            updateedits();
            calculateWireFramePosition();
            renderPreview();
            return true;
        }
    }
    return TBaseForm::eventFilter(watched, event);
}

// Any field that cannot be read counts as 0.
void TDlgRotationPosition::updateedits() {
    FDeltaPosition3d = TPoint3{readPoseEdit3d(editPosX->text()), readPoseEdit3d(editPosY->text()),
                               readPoseEdit3d(editPosZ->text())};
    FDeltaRotation3d = TPoint3{readPoseEdit3d(editRotationX->text()), readPoseEdit3d(editRotationY->text()),
                               readPoseEdit3d(editRotationZ->text())};
}

void TDlgRotationPosition::calculateWireFramePosition() {
    // Poses the centred brush with the deltas around brushHandle3d. The result is kept for
    // renderPreview.
    FFinalBrushPosition3d =
        FCenteredPreviewBrushPos3d.posed(FDeltaPosition3d, FDeltaRotation3d, brushHandle3d);
}

void TDlgRotationPosition::renderPreview() {
    // The background is shown only while the frame box is checked. The lines are mapped from the
    // project size into the box's current size.
    PaintBox->setBackground(checkBoxShowFrame->isChecked() ? frameBackground : QImage());
    PaintBox->setLines(wireFrameLines(FFinalBrushPosition3d, PaintBox->width(), PaintBox->height(),
                                      FProjectWidth, FProjectHeight));
}

} // namespace qv
