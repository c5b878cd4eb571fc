/*
 * Lists the patterns of the halftone pattern library that getHalftonePatternManager() returns, one
 * TFrameHalftonePatternManagementEntry per pattern, and lets the user pick one. rebuildEntries
 * throws every row away and builds new ones, then selectInitialPattern selects the row whose file
 * name matches selectedHalftonePattern. This pair runs on show, on toggling the check box, on a
 * screen change, and when the timer sees the library's folder update counter move. Choosing a
 * folder or refreshing only rebuilds. Each row reports clicks through its onSelection and
 * onDoubleClick callbacks, which reach select and OKBtnClick. OK writes the chosen library pattern
 * back into selectedHalftonePattern.
 */
#include "colourui/ui/apDlgHalftonePatternManagement.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>

#include <string>

#include "colourui/apHalftonePatternManager.h"
#include "colourui/apHalftonePatternSlotRenderer.h"
#include "colourui/ui/apImage32View.h"
#include "core/apFileUtils.h"
#include "tools/framework/apPaintModeSettings.h"

namespace qv {

namespace {

// Shared by the row frame, its separator and the rows host, so every row spans the host's full
// width inside the 556-wide scroll area.
constexpr int kPatternRowWidth = 540;
// Offset of the preview inside a row; initialize takes the row height from this top plus the
// preview height.
constexpr int kPatternPreviewLeft = 16;
constexpr int kPatternPreviewTop = 24;
// Pixels scrolled for one wheel notch of 120 angle units.
constexpr int kPatternWheelStep = 40;

} // namespace

TFrameHalftonePatternManagementEntry::TFrameHalftonePatternManagementEntry(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("FrameHalftonePatternManagementEntry"));
    setAutoFillBackground(true);
    resize(kPatternRowWidth, 82);
    LabelName = new QLabel(this);
    LabelName->setObjectName(QStringLiteral("LabelName"));
    LabelName->move(6, 9);
    // Clicks on the title fall through to the frame, so mousePressEvent sees them too.
    LabelName->setAttribute(Qt::WA_TransparentForMouseEvents);
    imagePatternPreview = new TImage32View(this);
    imagePatternPreview->setObjectName(QStringLiteral("imagePatternPreview"));
    // Placeholder size until initialize sets the renderer's preview size.
    imagePatternPreview->setGeometry(kPatternPreviewLeft, kPatternPreviewTop, 512, 48);
    separator = new QFrame(this);
    separator->setObjectName(QStringLiteral("separator"));
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    separator->setGeometry(0, 80, kPatternRowWidth, 2);
    setSelected(false);
}

// A null pattern gives an empty title and a default-constructed pattern; the row then has no
// visible preview.
void TFrameHalftonePatternManagementEntry::initialize(TManagedHalftonePattern* managedHalftonePattern,
                                                      TPoint pixelSize) {
    FManagedHalftonePattern = managedHalftonePattern;
    FPixelSize = pixelSize;
    LabelName->setText(
        QString::fromStdString(managedHalftonePattern ? managedHalftonePattern->getTitle() : ""));
    LabelName->adjustSize();
    // Static, so the reference below stays valid for rows without a pattern.
    static const THalftonePattern kNoPattern;
    const THalftonePattern& pattern =
        managedHalftonePattern ? managedHalftonePattern->getPattern() : kNoPattern;
    const TPoint size = THalftonePatternSlotRenderer::getRowPreviewSize(pattern, pixelSize);
    imagePatternPreview->setGeometry(kPatternPreviewLeft, kPatternPreviewTop, size.x, size.y);
    THalftonePatternSlotRenderer::renderRowPreview(imagePatternPreview->image(), pattern, pixelSize);
    // A pattern that could not be read keeps a blank preview.
    imagePatternPreview->setVisible(!pattern.isEmpty());
    // With a 48-pixel preview, bottom is 72, the row is 82 high and the separator sits at 80, the
    // same as the constructor's defaults.
    const int bottom = kPatternPreviewTop + size.y;
    resize(kPatternRowWidth, bottom + 10);
    separator->setGeometry(0, bottom + 8, kPatternRowWidth, 2);
    imagePatternPreview->update();
    setSelected(false);
}

// Reads only the Highlight, HighlightedText, Base and Text roles and writes only Window and
// WindowText, so repeated calls do not feed their own output back in.
void TFrameHalftonePatternManagementEntry::setSelected(bool selected) {
    FSelected = selected;
    QPalette colours = palette();
    const QPalette& style = QWidget::palette();
    colours.setColor(QPalette::Window,
                     selected ? style.color(QPalette::Highlight) : style.color(QPalette::Base));
    colours.setColor(QPalette::WindowText,
                     selected ? style.color(QPalette::HighlightedText) : style.color(QPalette::Text));
    setPalette(colours);
    // The label gets the same palette so its text colour follows the selection.
    LabelName->setPalette(colours);
}

void TFrameHalftonePatternManagementEntry::mousePressEvent(QMouseEvent* event) {
    // Only the left button counts, and a row without a callback ignores the press.
    if (event->button() == Qt::LeftButton && onSelection) onSelection(*this);
}

void TFrameHalftonePatternManagementEntry::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && onDoubleClick) onDoubleClick(*this);
}

TDlgHalftonePatternManagement::TDlgHalftonePatternManagement(QWidget* owner) : TBaseForm(owner) {
    setObjectName(QStringLiteral("DlgHalftonePatternManagement"));
    setWindowTitle(tr("Halftone Patterns"));
    setBorderStyle(TFormBorderStyle::bsDialog);
    resize(572, 543);
    LabelFolder = new QLabel(this);
    LabelFolder->setObjectName(QStringLiteral("LabelFolder"));
    LabelFolder->setGeometry(8, 10, 330, 25);
    btnChooseFolder = new QPushButton(tr("..."), this);
    btnChooseFolder->setObjectName(QStringLiteral("btnChooseFolder"));
    btnChooseFolder->setToolTip(tr("Choose the folder of the patterns"));
    btnChooseFolder->setGeometry(344, 8, 30, 27);
    btnRefresh = new QPushButton(tr("Refresh"), this);
    btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
    btnRefresh->setToolTip(tr("Read the folder again"));
    btnRefresh->setGeometry(378, 8, 80, 27);
    btnOpenExplorerFolder = new QPushButton(tr("Open Folder"), this);
    btnOpenExplorerFolder->setObjectName(QStringLiteral("btnOpenExplorerFolder"));
    btnOpenExplorerFolder->setToolTip(tr("Open the folder in the file manager"));
    btnOpenExplorerFolder->setGeometry(462, 8, 102, 27);
    labelNoPaletteFileFound = new QLabel(tr("The folder holds no pattern pictures."), this);
    labelNoPaletteFileFound->setObjectName(QStringLiteral("labelNoPaletteFileFound"));
    labelNoPaletteFileFound->setGeometry(16, 48, 530, 25);
    scrollBox = new QScrollArea(this);
    scrollBox->setObjectName(QStringLiteral("scrollBox"));
    scrollBox->setGeometry(8, 40, 556, 417);
    scrollBox->setFrameShape(QFrame::NoFrame);
    scrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Wheel events over the rows go to eventFilter, which scrolls by a fixed step instead of Qt's
    // default amount.
    scrollBox->viewport()->installEventFilter(this);
    // Created without a parent; setWidget makes the scroll area its owner.
    FRowsHost = new QWidget;
    FRowsHost->setObjectName(QStringLiteral("patternRows"));
    scrollBox->setWidget(FRowsHost);
    checkBoxOnlyShowMatching = new QCheckBox(tr("Only show matching patterns"), this);
    checkBoxOnlyShowMatching->setObjectName(QStringLiteral("checkBoxOnlyShowMatching"));
    // Shown only when allowNonMatching is set (see showEvent); while it is hidden, rebuildEntries
    // ignores its state.
    checkBoxOnlyShowMatching->setChecked(true);
    checkBoxOnlyShowMatching->setGeometry(8, 468, 300, 25);
    OKBtn = new QPushButton(tr("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    OKBtn->setGeometry(380, 505, 88, 30);
    CancelBtn = new QPushButton(tr("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(476, 505, 88, 30);
    timerAsyncPatternUpdate = new QTimer(this);
    timerAsyncPatternUpdate->setObjectName(QStringLiteral("timerAsyncPatternUpdate"));
    // Polls every 2000 ms once showEvent starts it.
    timerAsyncPatternUpdate->setInterval(2000);

    connect(btnChooseFolder, &QPushButton::clicked, this, [this] { btnChooseFolderClick(); });
    connect(btnRefresh, &QPushButton::clicked, this, [this] { btnRefreshClick(); });
    connect(btnOpenExplorerFolder, &QPushButton::clicked, this, [this] { btnOpenExplorerFolderClick(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
    // A toggle changes which rows exist, so the selection has to be looked up again by file name.
    connect(checkBoxOnlyShowMatching, &QCheckBox::toggled, this, [this] {
        rebuildEntries();
        selectInitialPattern();
    });
    connect(timerAsyncPatternUpdate, &QTimer::timeout, this, [this] { timerAsyncPatternUpdateTimer(); });
    FormCreate();
}

TDlgHalftonePatternManagement::~TDlgHalftonePatternManagement() = default;

// The label shows the path cut in the middle to its width; the tooltip holds the full path, or an
// empty string when there is no library.
void TDlgHalftonePatternManagement::showFolder() {
    const THalftonePatternManager* library = getHalftonePatternManager();
    const QString folder = QString::fromStdString(library ? library->getFolder() : std::string());
    LabelFolder->setToolTip(folder);
    LabelFolder->setText(
        LabelFolder->fontMetrics().elidedText(folder, Qt::ElideMiddle, LabelFolder->width()));
}

// Callers set selectedHalftonePattern, pixelSize, patternTypes and allowNonMatching before
// showing, because everything here is built from them.
void TDlgHalftonePatternManagement::showEvent(QShowEvent* event) {
    TBaseForm::showEvent(event);
    showFolder();
    checkBoxOnlyShowMatching->setVisible(allowNonMatching);
    rebuildEntries();
    selectInitialPattern();
    timerAsyncPatternUpdate->start();
}

void TDlgHalftonePatternManagement::changeEvent(QEvent* event) {
    TBaseForm::changeEvent(event);
    // Previews are drawn in screen pixels: a new screen scale redraws them.
    if (event->type() == QEvent::ScreenChangeInternal && isVisible()) {
        rebuildEntries();
        selectInitialPattern();
    }
}

bool TDlgHalftonePatternManagement::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scrollBox->viewport() && event->type() == QEvent::Wheel) {
        // Integer division: a delta below 120 gives 0 notches and no scroll, yet the event is
        // still consumed. One notch up (+120) lowers the bar value by 40.
        const int notches = static_cast<QWheelEvent*>(event)->angleDelta().y() / 120;
        QScrollBar* bar = scrollBox->verticalScrollBar();
        bar->setValue(bar->value() - notches * kPatternWheelStep);
        // Returning true keeps the scroll area from scrolling a second time.
        return true;
    }
    return TBaseForm::eventFilter(watched, event);
}

void TDlgHalftonePatternManagement::rebuildEntries() {
    scrollBox->verticalScrollBar()->setValue(0);
    // Cleared before the rows are deleted so no dangling row pointer survives.
    FSelectedEntry = nullptr;
    for (TFrameHalftonePatternManagementEntry* row : FHalftonePatternEntries)
        delete row;
    FHalftonePatternEntries.clear();
    THalftonePatternManager* library = getHalftonePatternManager();
    int top = 0;
    if (library) {
        // Other types are listed only when they are allowed and the box is cleared. Otherwise a
        // pattern whose type is not in patternTypes is skipped.
        const bool showOthers = allowNonMatching && !checkBoxOnlyShowMatching->isChecked();
        for (size_t j = 0; j < library->getPatterns().size(); ++j) {
            TManagedHalftonePattern* pattern = library->getPatterns()[j].get();
            // The picture is read here the first time.
            const TPatternType type = pattern->getPattern().getPatternType();
            if (!patternTypes.count(type) && !showOthers) continue;
            auto* row = new TFrameHalftonePatternManagementEntry(FRowsHost);
            // The suffix is the library index j, so after filtering the numbering can have gaps.
            row->setObjectName(QStringLiteral("FrameHalftonePatternManagementEntry%1").arg(j));
            row->initialize(pattern, pixelSize);
            row->move(0, top);
            row->show();
            // Rows are stacked by their own heights, which initialize derives from each preview.
            top += row->height();
            row->onSelection = [this](TFrameHalftonePatternManagementEntry& picked) { select(&picked); };
            row->onDoubleClick = [this](TFrameHalftonePatternManagementEntry& picked) {
                select(&picked);
                OKBtnClick();
            };
            FHalftonePatternEntries.push_back(row);
        }
    }
    // The scroll area is not resizable, so the host must be sized to the total height of the rows.
    FRowsHost->resize(kPatternRowWidth, top);
    // No row is selected after a rebuild; selectInitialPattern or a click enables OK again.
    OKBtn->setEnabled(false);
    scrollBox->setVisible(!FHalftonePatternEntries.empty());
    labelNoPaletteFileFound->setVisible(FHalftonePatternEntries.empty());
    // Stored so the timer can notice a later change of the library's folder.
    FPatternFolderUpdateCounter = library ? library->getFolderUpdateCounter() : 0;
}

// A null row clears every highlight and disables OK.
void TDlgHalftonePatternManagement::select(TFrameHalftonePatternManagementEntry* row) {
    for (TFrameHalftonePatternManagementEntry* entry : FHalftonePatternEntries)
        entry->setSelected(entry == row);
    FSelectedEntry = row;
    OKBtn->setEnabled(row != nullptr);
}

void TDlgHalftonePatternManagement::selectInitialPattern() {
    if (!selectedHalftonePattern) return;
    for (TFrameHalftonePatternManagementEntry* row : FHalftonePatternEntries)
        if (row->getPattern()->getFileName() == selectedHalftonePattern->getFileName()) {
            select(row);
            scrollBox->ensureWidgetVisible(row, 0, 0);
            return;
        }
}

void TDlgHalftonePatternManagement::OKBtnClick() {
    // With no row selected, the dialog stays open.
    if (!FSelectedEntry) return;
    selectedHalftonePattern = FSelectedEntry->getPattern();
    setModalResult(mrOk);
}

void TDlgHalftonePatternManagement::btnChooseFolderClick() {
    THalftonePatternManager* library = getHalftonePatternManager();
    if (!library) return;
    std::string folder = library->getFolder();
    // When selectFolder returns false, nothing changes.
    if (!selectFolder(tr("Folder of the halftone patterns").toStdString(), folder)) return;
    library->loadPatterns(folder);
    // A folder that does not exist leaves the library where it was.
    if (library->getFolder() == folder)
        if (TPaintModeSettings* settings = getPaintModeSettings()) settings->halftonePatternsFolder = folder;
    showFolder();
    // Only a rebuild: the previous selection is not restored here.
    rebuildEntries();
}

void TDlgHalftonePatternManagement::btnRefreshClick() {
    if (THalftonePatternManager* library = getHalftonePatternManager()) library->loadPatterns("");
    rebuildEntries();
}

void TDlgHalftonePatternManagement::btnOpenExplorerFolderClick() {
    const THalftonePatternManager* library = getHalftonePatternManager();
    // Does nothing without a library or with an empty folder.
    if (!library || library->getFolder().empty()) return;
    // The folder is handed over as a file address, never through a shell.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(library->getFolder())));
}

void TDlgHalftonePatternManagement::timerAsyncPatternUpdateTimer() {
    const THalftonePatternManager* library = getHalftonePatternManager();
    // Only a changed counter causes a rebuild, so an unchanged library keeps the rows and the
    // scroll position.
    if (library && library->getFolderUpdateCounter() != FPatternFolderUpdateCounter) {
        rebuildEntries();
        selectInitialPattern();
    }
}

} // namespace qv
