/*
 * Builds the dialog that sets how a project's frames are written as numbered images: prefix, start
 * index, file type, folder and the frame export settings frame. The caller sets project before
 * showing it. FormShow runs on each show the program makes and copies the project's
 * frameExportSettings into the fields, then rebuilds the file type list from the file accessor
 * manager. OkBtnClick checks the input and lets the export settings frame finalize, then writes
 * the choices into the project and the application presets and ends with mrOk. Rows of Filters and
 * entries of fileAccessors share one index.
 */
#include "mainwindow/ui/apDlgSaveAnimationAsSingleImages.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QVBoxLayout>

#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "document/project/prProject.h"
#include "document/project/prProjectSettings.h"
#include "events/ui/apAppEventQueue.h"
#include "fileio/fiFileAccessorManager.h"
#include "mainwindow/apImageSeries.h"
#include "mainwindow/ui/apFrameFrameExportSettings.h"

namespace qv {

TDlgSaveAnimationAsSingleImages::TDlgSaveAnimationAsSingleImages(QWidget* owner) : TBaseForm(owner) {
    setObjectName(QStringLiteral("DlgSaveAnimationAsSingleImages"));
    setWindowTitle(QStringLiteral("Save Animation As Single Images"));
    setBorderStyle(TFormBorderStyle::bsDialog);
    editFileNamePrefix = new QLineEdit(this);
    editFileNamePrefix->setObjectName(QStringLiteral("editFileNamePrefix"));
    // The maximum lengths come from TImageSeriesNames, so the fields accept no more than its
    // checks allow.
    editFileNamePrefix->setMaxLength(int(TImageSeriesNames::kMaxPrefixLength));
    EditStartIndex = new QLineEdit(this);
    EditStartIndex->setObjectName(QStringLiteral("EditStartIndex"));
    EditStartIndex->setMaxLength(int(TImageSeriesNames::kMaxStartIndexLength));
    // Digits only: every other typed key is swallowed.
    EditStartIndex->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), EditStartIndex));
    Filters = new QComboBox(this);
    Filters->setObjectName(QStringLiteral("Filters"));
    btnChooseFolder = new QPushButton(QStringLiteral("Folder..."), this);
    btnChooseFolder->setObjectName(QStringLiteral("btnChooseFolder"));
    // Without this, a focused Folder button would become the dialog's default button, and Enter
    // would open the folder chooser instead of pressing OK.
    btnChooseFolder->setAutoDefault(false);
    DirLabel = new QLabel(this);
    DirLabel->setObjectName(QStringLiteral("DirLabel"));
    DirLabel->setMinimumWidth(300);
    frameExportSettings = new TFrameFrameExportSettings(this, false);
    OkBtn = new QPushButton(QStringLiteral("OK"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto* folder = new QHBoxLayout;
    folder->addWidget(DirLabel, 1);
    folder->addWidget(btnChooseFolder);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("File name prefix:"), editFileNamePrefix);
    form->addRow(QStringLiteral("Start index:"), EditStartIndex);
    form->addRow(QStringLiteral("File type:"), Filters);
    form->addRow(QStringLiteral("Folder:"), folder);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OkBtn);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(frameExportSettings);
    layout->addLayout(buttons);

    connect(btnChooseFolder, &QPushButton::clicked, this, [this] { btnChooseFolderClick(); });
    connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
    FormCreate();
}

void TDlgSaveAnimationAsSingleImages::setFolder(const std::string& folder) {
    FFolder = folder;
    const QString text = QString::fromStdString(folder);
    DirLabel->setToolTip(text);
    // ElideMiddle keeps the start and end of the path and puts an ellipsis in the middle so it
    // fits the label's width at the time of the call. The tooltip keeps the full path.
    DirLabel->setText(DirLabel->fontMetrics().elidedText(text, Qt::ElideMiddle, DirLabel->width()));
}

void TDlgSaveAnimationAsSingleImages::FormShow() {
    // Without a project, the fields keep their previous contents.
    if (!project) return;
    const TFrameExportSettings& settings = project->frameExportSettings;
    editFileNamePrefix->setText(QString::fromStdString(settings.imageSeriesFileNamePrefix));
    // A project file may hold more than the field allows, and more than digits.
    std::string startIndex = TImageSeriesNames::cutStartIndex(settings.imageSeriesFileNameStartIndex);
    // Any character other than a digit clears the whole index. For example, "12a" becomes an empty
    // field rather than "12".
    if (startIndex.find_first_not_of("0123456789") != std::string::npos) startIndex.clear();
    EditStartIndex->setText(QString::fromStdString(startIndex));
    setFolder(settings.imageSeriesExportFolder);
    Filters->clear();
    fileAccessors.clear();
    // Without a manager the list stays empty, Filters has no rows, and OkBtnClick returns at its
    // index check.
    if (TFileAccessorManager* registry = getFileAccessorManager())
        fileAccessors =
            registry->getMatchingImageAccessors({TImageFileUsageType::ifuAnimationFrame}, false, true);
    int selected = 0;
    for (size_t i = 0; i < fileAccessors.size(); ++i) {
        Filters->addItem(QString::fromStdString(fileAccessors[i]->getFileBoxDescription()));
        // If no entry matches the stored type, selected stays 0 and the first type is chosen. If
        // several match, the last one wins.
        if (fileAccessors[i]->getFileTypeId() == settings.imageSeriesExportFileType) selected = int(i);
    }
    Filters->setCurrentIndex(selected);
    // Both flags are set before initialize, which reads the project into the frame.
    frameExportSettings->allowFrameRangeSelectionChange = true;
    frameExportSettings->allowLayerSelectionChange = true;
    frameExportSettings->initialize(*project);
}

void TDlgSaveAnimationAsSingleImages::btnChooseFolderClick() {
    const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("Folder of the images"),
                                                             QString::fromStdString(FFolder));
    // A cancelled chooser returns an empty string, and the current folder is kept.
    if (!chosen.isEmpty()) setFolder(chosen.toStdString());
}

void TDlgSaveAnimationAsSingleImages::OkBtnClick() {
    if (!project) return;
    const int index = Filters->currentIndex();
    // Covers an empty file type list, where currentIndex is -1.
    if (index < 0 || index >= int(fileAccessors.size())) return;
    const std::string prefix = editFileNamePrefix->text().toStdString();
    std::string error = TImageSeriesNames::checkPrefix(prefix);
    // The missing folder is reported only when the prefix passes its check, so at most one error
    // is shown at a time.
    if (error.empty() && FFolder.empty()) error = getText("STRING_CONST.imageSeries.error.noFolder");
    if (!error.empty()) {
        QMessageBox::critical(this, messageBoxTitle(), QString::fromStdString(error));
        return;
    }
    // The export settings may refuse (they have told why): the dialog stays.
    if (!frameExportSettings->finalize()) return;
    // Nothing is written into the project or the presets before this point, so every earlier
    // return leaves them untouched.
    imageFileAccessor = fileAccessors[size_t(index)];
    TFrameExportSettings& settings = project->frameExportSettings;
    settings.imageSeriesFileNamePrefix = prefix;
    // The start index is stored as the typed digits, which may be empty.
    settings.imageSeriesFileNameStartIndex = EditStartIndex->text().toStdString();
    settings.imageSeriesExportFileType = imageFileAccessor->getFileTypeId();
    settings.imageSeriesExportFolder = FFolder;
    appPresets.animationSaveAsSingleImagesFolder = FFolder;
    setModalResult(mrOk);
}

void TDlgSaveAnimationAsSingleImages::showEvent(QShowEvent* event) {
    // The fields are filled before the base class handles the show. Spontaneous shows leave any
    // edits in place.
    if (!event->spontaneous()) FormShow();
    TBaseForm::showEvent(event);
}

void TDlgSaveAnimationAsSingleImages::keyPressEvent(QKeyEvent* event) {
    if (clickOnEnter(event, OkBtn)) return;
    TBaseForm::keyPressEvent(event);
}

} // namespace qv
