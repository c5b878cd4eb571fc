/*
 * Lets the user pick a folder and several image files in it as an animation's frames, together
 * with an x/y placement. The constructor builds a folder tree backed by a QFileSystemModel, a file
 * list, and a type box whose entries pair one-to-one with FPatterns. setFolder drives the tree,
 * the label and the file list together, and the tree is revealed again as the model loads folders
 * in the background. Each program-triggered show restores the saved settings and the last folder.
 * OK copies the selection and offsets into public fields, stores the settings and the folder, and
 * closes with mrOk.
 */
#include "mainwindow/ui/apDlgLoadAnimationFromSingleImages.h"

#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

#include "appframe/apSystemPresets.h"
#include "colourui/ui/apDlgColorQuantization.h"
#include "core/apFileUtils.h"
#include "fileio/fiFileAccessorManager.h"

namespace qv {

namespace {

// The readers a series may come from: formats for icons or animation frames.
std::vector<TImageFileAccessor*> seriesReaders() {
    // Keeps each reader whose usage names icons or animation frames, in the registry's order. With
    // no accessor manager the list is simply empty.
    std::vector<TImageFileAccessor*> readers;
    if (TFileAccessorManager* registry = getFileAccessorManager())
        for (TImageFileAccessor* reader : registry->imageReadFileAccessors()) {
            const TImageFileUsage usage = reader->getImageFileUsage();
            if (usage.contains(TImageFileUsageType::ifuIcon) ||
                usage.contains(TImageFileUsageType::ifuAnimationFrame))
                readers.push_back(reader);
        }
    return readers;
}

} // namespace

TDlgLoadAnimationFromSingleImages::TDlgLoadAnimationFromSingleImages(QWidget* owner) : TBaseForm(owner) {
    setObjectName(QStringLiteral("DlgLoadAnimationFromSingleImages"));
    setWindowTitle(QStringLiteral("Load Animation As Single Images"));
    setBorderStyle(TFormBorderStyle::bsDialog);

    // Linux has one tree of folders: the drive box names its root only.
    DriveComboBox1 = new QComboBox(this);
    DriveComboBox1->setObjectName(QStringLiteral("DriveComboBox1"));
    DriveComboBox1->addItem(QStringLiteral("/"));
    DriveComboBox1->setEnabled(false);
    DirLabel = new QLabel(this);
    DirLabel->setObjectName(QStringLiteral("DirLabel"));
    FFolders = new QFileSystemModel(this);
    // Only folders are listed, without the . and .. entries, so the tree holds nothing but folders
    // to pick; the files go to FileListBox1.
    FFolders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    FFolders->setRootPath(QStringLiteral("/"));
    DirectoryListBox1 = new QTreeView(this);
    DirectoryListBox1->setObjectName(QStringLiteral("DirectoryListBox1"));
    DirectoryListBox1->setModel(FFolders);
    // Only the name column stays visible; the model's other columns, such as size and date, are
    // hidden.
    for (int column = 1; column < FFolders->columnCount(); ++column)
        DirectoryListBox1->hideColumn(column);
    DirectoryListBox1->header()->hide();
    DirectoryListBox1->setMinimumSize(240, 260);
    FileListBox1 = new QListWidget(this);
    FileListBox1->setObjectName(QStringLiteral("FileListBox1"));
    // ExtendedSelection lets Shift and Ctrl pick several files, which getSelectedFileNames returns
    // in list order.
    FileListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FileListBox1->setMinimumSize(240, 260);
    FilterComboBox1 = new QComboBox(this);
    FilterComboBox1->setObjectName(QStringLiteral("FilterComboBox1"));
    Button1 = new QPushButton(QStringLiteral("True-color reduction..."), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    // Not auto-default, so pressing Enter with this button focused does not open the reduction
    // dialog; keyPressEvent hands Enter to clickOnEnter with OkBtn.
    Button1->setAutoDefault(false);
    // The true-colour pictures of the series are reduced as these presets say.
    connect(Button1, &QPushButton::clicked, this, [this] {
        // The reduction dialog edits a copy of the global presets, which is written back only when
        // it closes with mrOk; Cancel leaves the presets as they were.
        TDlgColorQuantization dialog(this);
        dialog.presets = appPresets.colorQuantizationPresets;
        if (dialog.showModal() == mrOk) appPresets.colorQuantizationPresets = dialog.presets;
    });
    alignXSpinEdit = new QSpinBox(this);
    alignXSpinEdit->setObjectName(QStringLiteral("alignXSpinEdit"));
    alignYSpinEdit = new QSpinBox(this);
    alignYSpinEdit->setObjectName(QStringLiteral("alignYSpinEdit"));
    for (QSpinBox* spin : {alignXSpinEdit, alignYSpinEdit})
        spin->setRange(-32768, 32768);
    OkBtn = new QPushButton(QStringLiteral("OK"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    // The type box: all files, every supported extension, then each format.
    std::vector<std::string> all;
    // Each reader adds its own entry even when another reader has the same extension, while all
    // keeps each extension only once, in first-seen order.
    std::vector<std::pair<std::string, std::string>> formats;
    for (TImageFileAccessor* reader : seriesReaders()) {
        const std::string extension = reader->getFileExtension();
        formats.emplace_back(reader->getFileBoxDescription(), extension);
        if (std::find(all.begin(), all.end(), extension) == all.end()) all.push_back(extension);
    }
    FilterComboBox1->addItem(QStringLiteral("All files (*.*)"));
    // FPatterns gets one entry per addItem, so a combo index is also an FPatterns index. An empty
    // entry means no name filter, which lists every file.
    FPatterns.push_back({});
    QString supported;
    for (const std::string& extension : all)
        supported += QStringLiteral(" *.") + QString::fromStdString(extension);
    // Example: readers for gif and png give the entry "All supported files (*.gif *.png)"; trimmed
    // drops the space the loop puts before the first pattern.
    FilterComboBox1->addItem(QStringLiteral("All supported files (") + supported.trimmed() +
                             QLatin1Char(')'));
    FPatterns.push_back(all);
    for (const auto& [description, extension] : formats) {
        FilterComboBox1->addItem(QString::fromStdString(description + " (*." + extension + ")"));
        FPatterns.push_back({extension});
    }
    // Starts on the supported-files entry. The index signal is connected only further down and
    // FFolder is still empty, so no list is built here.
    FilterComboBox1->setCurrentIndex(1);

    auto* lists = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(DriveComboBox1);
    left->addWidget(DirectoryListBox1, 1);
    lists->addLayout(left);
    lists->addWidget(FileListBox1, 1);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("File type:"), FilterComboBox1);
    auto* align = new QHBoxLayout;
    align->addWidget(new QLabel(QStringLiteral("x"), this));
    align->addWidget(alignXSpinEdit);
    align->addWidget(new QLabel(QStringLiteral("y"), this));
    align->addWidget(alignYSpinEdit);
    align->addStretch(1);
    form->addRow(QStringLiteral("Place images at:"), align);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button1);
    buttons->addStretch(1);
    buttons->addWidget(OkBtn);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DirLabel);
    layout->addLayout(lists, 1);
    layout->addLayout(form);
    layout->addLayout(buttons);

    // A click on a folder makes it the chosen folder and refills the file list.
    connect(DirectoryListBox1, &QTreeView::clicked, this,
            [this](const QModelIndex& index) { setFolder(FFolders->filePath(index).toStdString()); });
    // The folders are read in the background: the chosen one is shown once
    // its parents are there.
    connect(FFolders, &QFileSystemModel::directoryLoaded, this, [this](const QString& path) {
        // A loaded path that is a prefix of the chosen folder may be one of its ancestors, so the
        // reveal is tried again. revealFolder returns quietly while the folder's own index is not
        // there yet.
        if (QString::fromStdString(FFolder).startsWith(path)) revealFolder();
    });
    // Changing the type refilters the current folder.
    connect(FilterComboBox1, &QComboBox::currentIndexChanged, this, [this] { updateFileList(); });
    connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
    FormCreate();
}

void TDlgLoadAnimationFromSingleImages::setFolder(const std::string& folder) {
    // The folder is stored before revealing and listing, because both read FFolder.
    FFolder = folder;
    DirLabel->setText(QString::fromStdString(folder));
    revealFolder();
    updateFileList();
}

void TDlgLoadAnimationFromSingleImages::revealFolder() {
    const QModelIndex index = FFolders->index(QString::fromStdString(FFolder));
    // An invalid index means the model has not loaded the path yet; the directoryLoaded handler
    // calls again later.
    if (!index.isValid()) return;
    // Every ancestor is expanded, from the nearest upward, so the folder's row is visible before
    // it is selected and centred.
    for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
        DirectoryListBox1->expand(parent);
    DirectoryListBox1->setCurrentIndex(index);
    DirectoryListBox1->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

void TDlgLoadAnimationFromSingleImages::updateFileList() {
    FileListBox1->clear();
    // With no folder chosen, the list stays empty.
    if (FFolder.empty()) return;
    QDir folder(QString::fromStdString(FFolder));
    QStringList patterns;
    const int type = FilterComboBox1->currentIndex();
    // An index outside FPatterns, such as -1 for an empty box, leaves patterns empty. Like the
    // all-files entry, that sets no name filter. Example: an entry with extension png adds the
    // pattern *.png.
    if (type >= 0 && type < int(FPatterns.size()))
        for (const std::string& extension : FPatterns[size_t(type)])
            patterns << QStringLiteral("*.") + QString::fromStdString(extension);
    folder.setNameFilters(patterns);
    // The names in alphabetical order, as the list shows them.
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    FileListBox1->addItems(names);
}

std::vector<std::string> TDlgLoadAnimationFromSingleImages::getSelectedFileNames() const {
    std::vector<std::string> names;
    // In the list's order, never in the order the names were clicked.
    for (int row = 0; row < FileListBox1->count(); ++row)
        if (FileListBox1->item(row)->isSelected())
            names.push_back(joinPath(FFolder, FileListBox1->item(row)->text().toStdString()));
    return names;
}

void TDlgLoadAnimationFromSingleImages::FormShow() {
    // Settings are loaded first. Then the folder saved by the last OK is used, or the home folder
    // when that is empty or no longer exists.
    loadFromRegistry("");
    std::string folder = appPresets.animationLoadFolder;
    if (folder.empty() || !QDir(QString::fromStdString(folder)).exists())
        folder = QDir::homePath().toStdString();
    setFolder(folder);
}

void TDlgLoadAnimationFromSingleImages::OkBtnClick() {
    // The selection and offsets are copied out before the dialog closes, so callers read
    // fileNames, alignX and alignY after mrOk. An empty selection still closes with mrOk.
    fileNames = getSelectedFileNames();
    alignX = alignXSpinEdit->value();
    alignY = alignYSpinEdit->value();
    storeToRegistry("");
    appPresets.animationLoadFolder = FFolder;
    setModalResult(mrOk);
}

void TDlgLoadAnimationFromSingleImages::showEvent(QShowEvent* event) {
    // Only program-triggered shows rerun FormShow; a spontaneous show sent by the window system
    // keeps what the user has chosen.
    if (!event->spontaneous()) FormShow();
    TBaseForm::showEvent(event);
}

void TDlgLoadAnimationFromSingleImages::keyPressEvent(QKeyEvent* event) {
    // When clickOnEnter handles the key it goes no further; otherwise the base form gets it.
    if (clickOnEnter(event, OkBtn)) return;
    TBaseForm::keyPressEvent(event);
}

} // namespace qv
