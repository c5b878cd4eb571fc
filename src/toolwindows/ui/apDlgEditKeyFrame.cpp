/*
 * Builds two modal dialogs on the project's timeline: one edits a key frame's title, colour, frame
 * position and main mark, and the other edits the audio track's file, start frame and mute flag.
 * TDlgEditKeyFrame opens an edit through TTimeLineEdits in its constructor. OK writes the controls
 * back and sets FAccepted, and the destructor cancels the edit while FAccepted is still false, so
 * any other way of closing rolls the edit back. TDlgEditAudioFile reads the timeline's audio
 * settings once when it is built and writes all three back on OK. Both dialogs share one OK/Cancel
 * row and treat Return or Enter as a press on OK.
 */
#include "toolwindows/ui/apDlgEditKeyFrame.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

#include "colourui/ui/apDlgSingleColorEdit.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "toolwindows/apTimeLineEdits.h"

namespace qv {

namespace {

// Creates OK, the default button, and Cancel, right-aligned by a leading stretch. The two buttons
// go back through the reference parameters so each dialog can connect them, and the caller owns
// the returned layout once it adds it to its own.
QHBoxLayout* keyFrameDialogButtons(QWidget* parent, QPushButton*& ok, QPushButton*& cancel) {
    ok = new QPushButton(QStringLiteral("OK"), parent);
    ok->setObjectName(QStringLiteral("OKBtn"));
    ok->setDefault(true);
    cancel = new QPushButton(QStringLiteral("Cancel"), parent);
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    return buttons;
}

} // namespace

TDlgEditKeyFrame::TDlgEditKeyFrame(TProject& project, int32_t frameIndex, QWidget* owner)
    : TBaseForm(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), FProject(project) {
    setObjectName(QStringLiteral("DlgEditKeyFrame"));
    setWindowTitle(QStringLiteral("Key Frame"));
    setModal(true);
    setBorderStyle(TFormBorderStyle::bsDialog);
    editCaption = new QLineEdit(this);
    editCaption->setObjectName(QStringLiteral("editCaption"));
    editCaption->setMaxLength(100);
    shapeColor = new QLabel(this);
    shapeColor->setObjectName(QStringLiteral("shapeColor"));
    shapeColor->setFixedSize(40, 20);
    shapeColor->setCursor(Qt::PointingHandCursor);
    // A QLabel has no click signal, so eventFilter turns a mouse release on the swatch into
    // shapeColorClick.
    shapeColor->installEventFilter(this);
    spinEditFrameNumber = new QSpinBox(this);
    spinEditFrameNumber->setObjectName(QStringLiteral("spinEditFrameNumber"));
    // This range only holds until a key frame loads, when the maximum is narrowed to the project's
    // frame count.
    spinEditFrameNumber->setRange(1, 9999);
    checkBoxMainKeyFrame = new QCheckBox(QStringLiteral("Main key frame"), this);
    checkBoxMainKeyFrame->setObjectName(QStringLiteral("checkBoxMainKeyFrame"));
    auto* grid = new QGridLayout();
    grid->addWidget(new QLabel(QStringLiteral("Title:"), this), 0, 0);
    grid->addWidget(editCaption, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Colour:"), this), 1, 0);
    grid->addWidget(shapeColor, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Frame:"), this), 2, 0);
    grid->addWidget(spinEditFrameNumber, 2, 1);
    grid->addWidget(checkBoxMainKeyFrame, 3, 0, 1, 3);
    auto* root = new QVBoxLayout(this);
    root->addLayout(grid);
    root->addLayout(keyFrameDialogButtons(this, OKBtn, BtnCancel));
    connect(OKBtn, &QPushButton::clicked, this, &TDlgEditKeyFrame::OKBtnClick);
    connect(BtnCancel, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
    TBaseForm::FormCreate();

    // Returns the key frame of frameIndex and sets keyFrameIsNew when it had to create one. When
    // it returns null, the controls keep their defaults.
    keyFrame = TTimeLineEdits::beginKeyFrameEdit(project, frameIndex, keyFrameIsNew);
    if (keyFrame != nullptr) {
        editCaption->setText(QString::fromStdString(keyFrame->title));
        setShapeColor(keyFrame->color);
        // The maximum is the frame count but at least 1, so a project with no frames still gets a
        // valid range of 1..1.
        spinEditFrameNumber->setMaximum(std::max(project.getFrameCount(), 1));
        spinEditFrameNumber->setValue(project.getTimeLine().getKeyFramePosition(keyFrame));
        checkBoxMainKeyFrame->setChecked(keyFrame->isMain);
    }
    // With no key frame there is nothing to apply; OKBtnClick also returns early in that case.
    OKBtn->setEnabled(keyFrame != nullptr);
    adjustSize();
}

TDlgEditKeyFrame::~TDlgEditKeyFrame() {
    // Runs on every close except OK, including Cancel and the title-bar close button, and removes
    // the key frame again when it was created for this dialog.
    if (!FAccepted) TTimeLineEdits::cancelKeyFrameEdit(FProject, keyFrame, keyFrameIsNew);
}

// Takes the low byte as red, the next as green and the third as blue. For example, value
// 0x00FF8000 gives rgb(0, 128, 255). FColor is what OK writes back; the swatch only shows it.
void TDlgEditKeyFrame::setShapeColor(TColorBGR color) {
    FColor = color;
    const uint32_t v = color.value;
    shapeColor->setStyleSheet(QStringLiteral("background: rgb(%1, %2, %3); border: 1px solid black;")
                                  .arg(v & 0xFFu)
                                  .arg(v >> 8 & 0xFFu)
                                  .arg(v >> 16 & 0xFFu));
}

void TDlgEditKeyFrame::shapeColorClick() {
    // The "colorEdit.picks.keyFrames" key is passed through unchanged to editColor; whatever
    // colour comes back replaces both FColor and the swatch.
    setShapeColor(editColor(FColor, "colorEdit.picks.keyFrames", this));
}

bool TDlgEditKeyFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == shapeColor && event->type() == QEvent::MouseButtonRelease) {
        shapeColorClick();
        // Returning true consumes the release, so the label does nothing further with it.
        return true;
    }
    return TBaseForm::eventFilter(watched, event);
}

void TDlgEditKeyFrame::OKBtnClick() {
    if (keyFrame == nullptr) return;
    TTimeLineEdits::TKeyFrameValues values;
    values.title = editCaption->text().toStdString();
    values.color = FColor;
    values.frameNumber = spinEditFrameNumber->value();
    values.isMain = checkBoxMainKeyFrame->isChecked();
    TTimeLineEdits::applyKeyFrameEdit(FProject, *keyFrame, values);
    // Set only after applyKeyFrameEdit, so the destructor skips the rollback just for an applied
    // edit.
    FAccepted = true;
    setModalResult(mrOk);
}

void TDlgEditKeyFrame::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Going through click() means a disabled OK, which happens when there is no key frame,
        // also ignores Return or Enter.
        OKBtn->click();
        return;
    }
    TBaseForm::keyPressEvent(event);
}

TDlgEditAudioFile::TDlgEditAudioFile(TProject& project, QWidget* owner)
    : TBaseForm(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), FProject(project) {
    setObjectName(QStringLiteral("DlgEditAudioFile"));
    setWindowTitle(QStringLiteral("Audio Track"));
    setModal(true);
    setBorderStyle(TFormBorderStyle::bsDialog);
    editFileName = new QLineEdit(this);
    editFileName->setObjectName(QStringLiteral("editFileName"));
    editFileName->setMinimumWidth(280);
    btnSelectFile = new QPushButton(QStringLiteral("..."), this);
    btnSelectFile->setObjectName(QStringLiteral("btnSelectFile"));
    spinEditFrameNumber = new QSpinBox(this);
    spinEditFrameNumber->setObjectName(QStringLiteral("spinEditFrameNumber"));
    spinEditFrameNumber->setRange(1, 9999);
    btnCurrentFrame = new QPushButton(QStringLiteral("Current frame"), this);
    btnCurrentFrame->setObjectName(QStringLiteral("btnCurrentFrame"));
    checkBoxMute = new QCheckBox(QStringLiteral("Mute"), this);
    checkBoxMute->setObjectName(QStringLiteral("checkBoxMute"));
    auto* grid = new QGridLayout();
    grid->addWidget(new QLabel(QStringLiteral("WAV file:"), this), 0, 0);
    grid->addWidget(editFileName, 0, 1);
    grid->addWidget(btnSelectFile, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Starts at frame:"), this), 1, 0);
    grid->addWidget(spinEditFrameNumber, 1, 1);
    grid->addWidget(btnCurrentFrame, 1, 2);
    grid->addWidget(checkBoxMute, 2, 0, 1, 3);
    auto* root = new QVBoxLayout(this);
    root->addLayout(grid);
    root->addLayout(keyFrameDialogButtons(this, OKBtn, BtnCancel));
    connect(OKBtn, &QPushButton::clicked, this, &TDlgEditAudioFile::OKBtnClick);
    connect(BtnCancel, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
    connect(btnSelectFile, &QPushButton::clicked, this, &TDlgEditAudioFile::btnSelectFileClick);
    connect(btnCurrentFrame, &QPushButton::clicked, this, &TDlgEditAudioFile::btnCurrentFrameClick);
    TBaseForm::FormCreate();
    // Read once here; changes made to the timeline while the dialog is open are not shown.
    const TAudioSettings& audio = project.getTimeLine().getAudio();
    editFileName->setText(QString::fromStdString(audio.filePath));
    // The spin box clamps a stored start frame outside 1..9999 into that range.
    spinEditFrameNumber->setValue(audio.startFrame);
    checkBoxMute->setChecked(audio.mute);
    adjustSize();
}

void TDlgEditAudioFile::btnSelectFileClick() {
    // Starts in the current path. A cancelled file dialog returns an empty string, which keeps the
    // old path.
    const QString file =
        QFileDialog::getOpenFileName(this, QStringLiteral("Select audio file"), editFileName->text(),
                                     QStringLiteral("WAV Audio File (*.wav)"));
    if (!file.isEmpty()) editFileName->setText(file);
}

void TDlgEditAudioFile::btnCurrentFrameClick() {
    // The active frame index is taken as it stands, and the spin box clamps it into 1..9999.
    spinEditFrameNumber->setValue(FProject.getActiveFrameIndex());
}

void TDlgEditAudioFile::OKBtnClick() {
    // The path goes to applyAudioEdit as typed, even when it is empty, along with the start frame
    // and mute flag.
    TTimeLineEdits::applyAudioEdit(FProject, editFileName->text().toStdString(), spinEditFrameNumber->value(),
                                   checkBoxMute->isChecked());
    setModalResult(mrOk);
}

void TDlgEditAudioFile::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Same routing as in the key-frame dialog: Return or Enter behaves exactly like a click on
        // OK.
        OKBtn->click();
        return;
    }
    TBaseForm::keyPressEvent(event);
}

} // namespace qv
