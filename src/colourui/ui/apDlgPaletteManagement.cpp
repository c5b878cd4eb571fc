/*
 * A modal picker for palette files. It owns a TColorPaletteManager that loads at most
 * cMaxListedPalettes palettes from FFolder and sorts them. rebuildList then builds one
 * fixed-height TFramePaletteManagementEntry per palette, in the manager's order, so an entry's
 * index equals the manager's palette index. On show, the folder of the previously chosen file (or
 * the palette folder) is loaded and that file is preselected through indexOfFile. OK writes the
 * chosen file name back to selectedPaletteFile.
 */
#include "colourui/ui/apDlgPaletteManagement.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <filesystem>
#include <system_error>

#include "colourui/apColorPaletteManager.h"
#include "colourui/ui/apImage32View.h"
#include "core/apColorTypes.h"
#include "core/apFileUtils.h"

namespace qv {

namespace {

// The colour of the selected entry.
const QColor kPaletteLibrarySelectionColor(55, 132, 168);

// The alpha channel is always 255 (opaque).
TPixelARGB paletteLibraryPixelOf(const QColor& colour) {
    return TPixelARGB::fromChannels(255, colour.red(), colour.green(), colour.blue());
}

// The error_code overload makes missing or unreadable paths return false instead of throwing. An
// empty name is rejected before any file system call.
bool paletteLibraryFileExists(const std::string& fileName) {
    std::error_code error;
    return !fileName.empty() && std::filesystem::is_regular_file(fileName, error);
}

bool paletteLibraryFolderExists(const std::string& folder) {
    std::error_code error;
    return !folder.empty() && std::filesystem::is_directory(folder, error);
}

} // namespace

// ---------------------------------------------------------------------------
// List entry

TFramePaletteManagementEntry::TFramePaletteManagementEntry(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("FramePaletteManagementEntry"));
    // Fixed size, because rebuildList places entry i at i * cEntryHeight and sizes the host from
    // the entry count.
    setFixedSize(cEntryWidth, cEntryHeight);
    setAutoFillBackground(true);
    imagePalettePreview = new TImage32View(this);
    imagePalettePreview->setObjectName(QStringLiteral("imagePalettePreview"));
    imagePalettePreview->setGeometry(6, 8, cPreviewWidth, cPreviewHeight);
    LabelName = new QLabel(this);
    LabelName->setObjectName(QStringLiteral("LabelName"));
    LabelName->setGeometry(6, 22, cPreviewWidth, 18);
    // Plain text, so titles are never read as rich text.
    LabelName->setTextFormat(Qt::PlainText);
    separator = new QFrame(this);
    separator->setObjectName(QStringLiteral("separator"));
    separator->setFrameShape(QFrame::HLine);
    // The separator takes the entry's last pixel row.
    separator->setGeometry(0, cEntryHeight - 1, cEntryWidth, 1);
}

void TFramePaletteManagementEntry::initialize(const TManagedColorPalette& palette) {
    // Keeps a pointer into the manager's palette list. rebuildList deletes the entries before the
    // manager loads again, so no entry outlives the palette it points to.
    FManagedColorPalette = &palette;
    LabelName->setText(QString::fromStdString(palette.title));
    LabelName->setToolTip(QString::fromStdString(palette.fileName));
    setSelected(false);
}

void TFramePaletteManagementEntry::setSelected(bool selected) {
    FSelected = selected;
    const QPalette& style = QApplication::palette();
    QPalette own = palette();
    // The selected background is a fixed colour, while the unselected one follows the
    // application's Button colour.
    own.setColor(QPalette::Window, selected ? kPaletteLibrarySelectionColor : style.color(QPalette::Button));
    setPalette(own);
    QPalette label = LabelName->palette();
    label.setColor(QPalette::WindowText,
                   selected ? style.color(QPalette::HighlightedText) : style.color(QPalette::ButtonText));
    LabelName->setPalette(label);
    // Every selection change redraws the preview.
    renderPreview();
}

void TFramePaletteManagementEntry::renderPreview() {
    if (!FManagedColorPalette) return;
    // Draws the palette's RGB table into the view's bitmap at the preview size, with the
    // application's Base colour passed to the renderer.
    TColorSlotRenderer::renderMinimalTableBar(
        FManagedColorPalette->RGBTable, imagePalettePreview->image().bitmap,
        paletteLibraryPixelOf(QApplication::palette().color(QPalette::Base)), cPreviewWidth, cPreviewHeight);
    imagePalettePreview->update();
}

void TFramePaletteManagementEntry::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && onSelection) onSelection(*this);
    // Accepted, so the press is not passed on to the host or the scroll area.
    event->accept();
}

void TFramePaletteManagementEntry::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && onDoubleClick) onDoubleClick(*this);
    event->accept();
}

// ---------------------------------------------------------------------------
// Window

TDlgPaletteManagement::TDlgPaletteManagement(QWidget* owner)
    : TBaseForm(owner), FColorPaletteManager(std::make_unique<TColorPaletteManager>()) {
    setObjectName(QStringLiteral("DlgPaletteManagement"));
    setWindowTitle(QStringLiteral("Palette library"));
    LabelFolder = new QLabel(this);
    LabelFolder->setObjectName(QStringLiteral("LabelFolder"));
    LabelFolder->setTextFormat(Qt::PlainText);
    LabelFolder->setMinimumWidth(100);
    btnChooseFolder = new QPushButton(QStringLiteral("Choose folder..."), this);
    btnChooseFolder->setObjectName(QStringLiteral("btnChooseFolder"));
    scrollBox = new QScrollArea(this);
    scrollBox->setObjectName(QStringLiteral("scrollBox"));
    scrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollBox->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Not resizable: rebuildList sets the host's size itself.
    scrollBox->setWidgetResizable(false);
    FListHost = new QWidget;
    FListHost->setObjectName(QStringLiteral("paletteList"));
    scrollBox->setWidget(FListHost);
    scrollBox->viewport()->installEventFilter(this);
    labelNoPaletteFileFound = new QLabel(QStringLiteral("No palette file found in this folder."), this);
    labelNoPaletteFileFound->setObjectName(QStringLiteral("labelNoPaletteFileFound"));
    labelNoPaletteFileFound->setAlignment(Qt::AlignCenter);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    OKBtn->setEnabled(false);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));

    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(LabelFolder, 1);
    folderRow->addWidget(btnChooseFolder);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(folderRow);
    layout->addWidget(scrollBox, 1);
    // Shares its slot with the scroll box; rebuildList makes exactly one of the two visible.
    layout->addWidget(labelNoPaletteFileFound, 1);
    layout->addLayout(buttons);
    resize(569, 543);

    connect(btnChooseFolder, &QPushButton::clicked, this, &TDlgPaletteManagement::chooseFolder);
    connect(OKBtn, &QPushButton::clicked, this, &TDlgPaletteManagement::okClick);
    connect(CancelBtn, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
    // Stays hidden until rebuildList finds at least one palette.
    scrollBox->hide();
    FormCreate();
}

TDlgPaletteManagement::~TDlgPaletteManagement() = default;

void TDlgPaletteManagement::showEvent(QShowEvent* event) {
    TBaseForm::showEvent(event);
    // Shows the system triggers (such as restoring a minimized window) keep the current list and
    // selection; only a show from the application reloads.
    if (event->spontaneous()) return;
    // The folder of the file chosen before, else the palette folder.
    if (paletteLibraryFileExists(selectedPaletteFile))
        setFolder(std::filesystem::path(selectedPaletteFile).parent_path().string());
    else
        setFolder(getPalettesFolder().string());
    selectPaletteFileEntry();
}

void TDlgPaletteManagement::setFolder(const std::string& folder) {
    // A missing or empty folder falls back to the palette folder, so FFolder is never left
    // empty-handed.
    FFolder = paletteLibraryFolderExists(folder) ? folder : getPalettesFolder().string();
    showFolderLabel();
    rebuildList();
}

void TDlgPaletteManagement::showFolderLabel() {
    const QString text = QString::fromStdString(FFolder);
    LabelFolder->setToolTip(text);
    LabelFolder->setText(
        QFontMetrics(LabelFolder->font()).elidedText(text, Qt::ElideMiddle, LabelFolder->width()));
}

void TDlgPaletteManagement::resizeEvent(QResizeEvent* event) {
    TBaseForm::resizeEvent(event);
    // The elided text depends on the label's width, so it is recomputed on every resize.
    showFolderLabel();
}

void TDlgPaletteManagement::rebuildList() {
    // Loading is synchronous; the wait cursor is restored at the end, with nothing in between that
    // returns early.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FSelectedEntry = nullptr;
    // Deleted before loadPalettes, because each entry points into the manager's palette storage.
    for (TFramePaletteManagementEntry* entry : FColorPaletteEntries)
        delete entry;
    FColorPaletteEntries.clear();
    FColorPaletteManager->loadPalettes(FFolder, cMaxListedPalettes);
    // Sorted before entries are built, so entry i shows manager palette i, which
    // selectPaletteFileEntry relies on.
    FColorPaletteManager->sort();
    scrollBox->verticalScrollBar()->setValue(0);
    for (int32_t i = 0; i < FColorPaletteManager->getCount(); ++i) {
        auto* entry = new TFramePaletteManagementEntry(FListHost);
        // Names count from 1 while positions count from 0.
        entry->setObjectName(QStringLiteral("FramePaletteManagementEntry%1").arg(i + 1));
        entry->move(0, i * TFramePaletteManagementEntry::cEntryHeight);
        entry->initialize(FColorPaletteManager->getPalette(i));
        entry->onSelection = [this](TFramePaletteManagementEntry& chosen) { selectEntry(&chosen); };
        entry->onDoubleClick = [this](TFramePaletteManagementEntry& chosen) {
            selectEntry(&chosen);
            OKBtn->click();
        };
        entry->show();
        FColorPaletteEntries.push_back(entry);
    }
    // For example, 3 palettes give a host of 3 * cEntryHeight pixels, the span the scroll bar
    // covers.
    FListHost->resize(TFramePaletteManagementEntry::cEntryWidth,
                      int(FColorPaletteEntries.size()) * TFramePaletteManagementEntry::cEntryHeight);
    // A fresh list has no selection.
    OKBtn->setEnabled(false);
    const bool any = !FColorPaletteEntries.empty();
    scrollBox->setVisible(any);
    labelNoPaletteFileFound->setVisible(!any);
    QApplication::restoreOverrideCursor();
}

void TDlgPaletteManagement::selectEntry(TFramePaletteManagementEntry* entry) {
    for (TFramePaletteManagementEntry* each : FColorPaletteEntries)
        each->setSelected(each == entry);
    FSelectedEntry = entry;
    OKBtn->setEnabled(entry != nullptr);
}

void TDlgPaletteManagement::selectPaletteFileEntry() {
    if (selectedPaletteFile.empty()) return;
    // A negative index means the file is not among the loaded palettes, which can happen when it
    // lies past the cMaxListedPalettes limit.
    const int32_t index = FColorPaletteManager->indexOfFile(selectedPaletteFile);
    if (index < 0) return;
    TFramePaletteManagementEntry* entry = FColorPaletteEntries[size_t(index)];
    selectEntry(entry);
    scrollBox->ensureWidgetVisible(entry, 0, 0);
}

void TDlgPaletteManagement::chooseFolder() {
    // The folder picker starts at the current folder; on cancel nothing changes.
    std::string folder = FFolder;
    if (!selectFolder("Palette folder", folder)) return;
    setFolder(folder);
}

void TDlgPaletteManagement::okClick() {
    // Without a selected entry with a palette, the dialog stays open.
    if (!FSelectedEntry || !FSelectedEntry->getPalette()) return;
    selectedPaletteFile = FSelectedEntry->getPalette()->fileName;
    setModalResult(mrOk);
}

bool TDlgPaletteManagement::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scrollBox->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        // Integer division: deltas under 120 give no scroll, but the event is still consumed so
        // the scroll area does not scroll by itself.
        const int notches = wheel->angleDelta().y() / 120;
        if (notches != 0) {
            QScrollBar* bar = scrollBox->verticalScrollBar();
            bar->setValue(bar->value() - notches * cWheelStep);
        }
        return true;
    }
    return TBaseForm::eventFilter(watched, event);
}

} // namespace qv
