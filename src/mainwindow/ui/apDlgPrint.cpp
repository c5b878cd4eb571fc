/*
 * The print dialog: the user picks a frame range and one of three ways of sizing the frames (width
 * in mm, resolution in dpi, frames per row), sees the resulting layout, sets up the paper and
 * prints. FPage holds the page setup in 1/100 mm and is the single source for the printer's page
 * layout; applyPageSetupToPrinter copies it into the QPrinter before every toolkit dialog and
 * before printing. The layout numbers come from TPrintLayout::updateLayoutInfo, which every change
 * of a spin box or sizing radio button reruns. Printing hands the project and a TPrintJob to
 * TFramePrinter::print, which draws through TPrinterSurface onto a QPainter scaled to 1/100 mm.
 * While FPrinting is set, the page setup, print, Cancel and key handlers all return at once.
 */
#include "mainwindow/ui/apDlgPrint.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "appframe/laLanguageManagement.h"
#include "core/apFileUtils.h"
#include "document/project/prProject.h"
#include "events/ui/apAppEventQueue.h"
#include "platform/ui/apKeyStateEventFilter.h"
#include "tools/framework/apInputUtils.h"

namespace qv {

namespace {

// Upper bound of both frame spin boxes; FormShow lowers their maximum to the project's frame
// count, but never raises it above this.
constexpr int32_t kMaxFrameNumber = 9999;

// 1/100 mm from millimetres.
int32_t toHundredths(qreal millimetres) {
    // Rounds to the nearest hundredth, e.g. 297.04 mm gives 29704 and 12.5 mm gives 1250.
    return int32_t(std::lround(millimetres * 100.0));
}

// The printed frames go to the printer's paper, in 1/100 mm from the
// paper's top-left corner.
class TPrinterSurface : public IPrintSurface {
public:
    // Holds references only, so it must not outlive the printer or the painter; printFrames keeps
    // it inside the painter's scope.
    TPrinterSurface(QPrinter& printer, QPainter& painter) : FPrinter(printer), FPainter(painter) {}
    bool newPage() override { return FPrinter.newPage(); }
    bool drawFrame(const TPixelARGB* pixels, int32_t width, int32_t height, int32_t x, int32_t y,
                   int32_t printWidth, int32_t printHeight) override {
        // This QImage constructor wraps the frame's pixels without copying, so the buffer must
        // stay valid until drawImage returns. The row stride is width * 4 bytes, computed as
        // qsizetype so that wide frames do not overflow int. RGB32 ignores the top byte, so any
        // alpha is not used. The target rectangle is in the painter's units, which printFrames
        // sets to 1/100 mm.
        const QImage image(reinterpret_cast<const uchar*>(pixels), width, height, qsizetype(width) * 4,
                           QImage::Format_RGB32);
        FPainter.drawImage(QRectF(x, y, printWidth, printHeight), image);
        // Success is judged by whether the painter is still active after drawing.
        return FPainter.isActive();
    }

private:
    QPrinter& FPrinter;
    QPainter& FPainter;
};

// The wait cursor for as long as it lives.
struct TWaitCursor {
    // Override cursors stack; the destructor pops exactly the one pushed here.
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    // Copying is deleted so that one object can never restore the cursor twice.
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// The value is set after the range, so it is clamped into [low, high].
QSpinBox* makeSpin(QWidget* parent, const char* name, int low, int high, int value) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QString::fromLatin1(name));
    spin->setRange(low, high);
    spin->setValue(value);
    spin->setMinimumWidth(80);
    return spin;
}

// The paper sizes the page setup offers for PDF output.
constexpr QPageSize::PageSizeId kPdfPageSizes[] = {QPageSize::A3, QPageSize::A4,     QPageSize::A5,
                                                   QPageSize::B5, QPageSize::Letter, QPageSize::Legal};

} // namespace

TDlgPdfPageSetup::TDlgPdfPageSetup(QWidget* owner, const TPrintPageSetup& page) : QDialog(owner) {
    setObjectName(QStringLiteral("DlgPdfPageSetup"));
    setWindowTitle(QStringLiteral("Page Setup"));
    setModal(true);
    comboPaper = new QComboBox(this);
    comboPaper->setObjectName(QStringLiteral("comboPaper"));
    // Each entry's data holds its PageSizeId as an int, which getPageSetup reads back.
    for (QPageSize::PageSizeId id : kPdfPageSizes)
        comboPaper->addItem(QPageSize::name(id), int(id));
    radioPortrait = new QRadioButton(QStringLiteral("Portrait"), this);
    radioPortrait->setObjectName(QStringLiteral("radioPortrait"));
    radioLandscape = new QRadioButton(QStringLiteral("Landscape"), this);
    radioLandscape->setObjectName(QStringLiteral("radioLandscape"));
    // Margins are stored in 1/100 mm and shown in mm with one decimal from 0 to 500, e.g. 1250 is
    // shown as 12.5 mm.
    auto margin = [this](const char* name, int32_t value) {
        auto* spin = new QDoubleSpinBox(this);
        spin->setObjectName(QString::fromLatin1(name));
        spin->setRange(0, 500);
        spin->setDecimals(1);
        spin->setSuffix(QStringLiteral(" mm"));
        spin->setValue(value / 100.0);
        return spin;
    };
    spinLeft = margin("spinLeft", page.marginLeft);
    spinTop = margin("spinTop", page.marginTop);
    spinRight = margin("spinRight", page.marginRight);
    spinBottom = margin("spinBottom", page.marginBottom);
    // The paper the setup holds, portrait or landscape; an unknown size is
    // taken as the nearest one offered.
    const bool landscape = page.pageWidth > page.pageHeight;
    // The size is always built short side first, so landscape paper is matched too: 29700 x 21000
    // becomes 210 x 297 mm, which is A4. FuzzyMatch maps a size close to a standard one onto that
    // standard size.
    const QPageSize current(QSizeF(std::min(page.pageWidth, page.pageHeight) / 100.0,
                                   std::max(page.pageWidth, page.pageHeight) / 100.0),
                            QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
    const int index = comboPaper->findData(int(current.id()));
    // A size not in the list (findData gives -1) falls back to entry 1, which is A4.
    comboPaper->setCurrentIndex(index >= 0 ? index : 1);
    (landscape ? radioLandscape : radioPortrait)->setChecked(true);

    auto* form = new QFormLayout();
    form->addRow(QStringLiteral("Paper:"), comboPaper);
    auto* orientation = new QHBoxLayout();
    orientation->addWidget(radioPortrait);
    orientation->addWidget(radioLandscape);
    form->addRow(QStringLiteral("Orientation:"), orientation);
    form->addRow(QStringLiteral("Left margin:"), spinLeft);
    form->addRow(QStringLiteral("Top margin:"), spinTop);
    form->addRow(QStringLiteral("Right margin:"), spinRight);
    form->addRow(QStringLiteral("Bottom margin:"), spinBottom);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* root = new QVBoxLayout(this);
    root->addLayout(form);
    root->addWidget(buttons);
}

// Landscape swaps the standard size's sides, e.g. A4 landscape gives 29700 x 21000. The margins
// are not checked here; setPageSetup rejects a page with no printable area.
TPrintPageSetup TDlgPdfPageSetup::getPageSetup() const {
    const QSizeF paper =
        QPageSize::size(QPageSize::PageSizeId(comboPaper->currentData().toInt()), QPageSize::Millimeter);
    const bool landscape = radioLandscape->isChecked();
    TPrintPageSetup page;
    page.pageWidth = toHundredths(landscape ? paper.height() : paper.width());
    page.pageHeight = toHundredths(landscape ? paper.width() : paper.height());
    page.marginLeft = toHundredths(spinLeft->value());
    page.marginTop = toHundredths(spinTop->value());
    page.marginRight = toHundredths(spinRight->value());
    page.marginBottom = toHundredths(spinBottom->value());
    return page;
}

TDlgPrint::TDlgPrint(QWidget* owner)
    : TBaseForm(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      FPrinter(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
    setObjectName(QStringLiteral("DlgPrint"));
    setWindowTitle(QStringLiteral("Print"));
    setModal(true);
    setBorderStyle(TFormBorderStyle::bsDialog);

    auto* framesBox = new QGroupBox(QStringLiteral("Frames"), this);
    framesBox->setObjectName(QStringLiteral("groupBoxFrames"));
    spinEditFirstFrame = makeSpin(framesBox, "spinEditFirstFrame", 1, kMaxFrameNumber, 1);
    spinEditLastFrame = makeSpin(framesBox, "spinEditLastFrame", 1, kMaxFrameNumber, 1);
    spinEditLastFrame->setToolTip(QStringLiteral("Double-click for the last frame of the project"));
    auto* framesLayout = new QHBoxLayout(framesBox);
    framesLayout->addWidget(new QLabel(QStringLiteral("From:"), framesBox));
    framesLayout->addWidget(spinEditFirstFrame);
    framesLayout->addWidget(new QLabel(QStringLiteral("To:"), framesBox));
    framesLayout->addWidget(spinEditLastFrame);
    framesLayout->addStretch(1);

    auto* sizeBox = new QGroupBox(QStringLiteral("Frame size"), this);
    sizeBox->setObjectName(QStringLiteral("groupBoxSize"));
    radioByWidth = new QRadioButton(QStringLiteral("Width in mm:"), sizeBox);
    radioByWidth->setObjectName(QStringLiteral("radioByWidth"));
    // Sizing by width is the default until the user picks another mode.
    radioByWidth->setChecked(true);
    spinEditImageWidth = makeSpin(sizeBox, "spinEditImageWidth", 10, 9999, 70);
    radioByResolution = new QRadioButton(QStringLiteral("Resolution in dpi:"), sizeBox);
    radioByResolution->setObjectName(QStringLiteral("radioByResolution"));
    spinEditDpi = makeSpin(sizeBox, "spinEditDpi", 10, 5000, 80);
    radioByFramesPerRow = new QRadioButton(QStringLiteral("Frames per row:"), sizeBox);
    radioByFramesPerRow->setObjectName(QStringLiteral("radioByFramesPerRow"));
    spinEditFramesPerRow = makeSpin(sizeBox, "spinEditFramesPerRow", 1, 50, 5);
    auto* sizeLayout = new QGridLayout(sizeBox);
    sizeLayout->addWidget(radioByWidth, 0, 0);
    sizeLayout->addWidget(spinEditImageWidth, 0, 1);
    sizeLayout->addWidget(radioByResolution, 1, 0);
    sizeLayout->addWidget(spinEditDpi, 1, 1);
    sizeLayout->addWidget(radioByFramesPerRow, 2, 0);
    sizeLayout->addWidget(spinEditFramesPerRow, 2, 1);
    sizeLayout->setColumnStretch(2, 1);

    auto* infoBox = new QGroupBox(QStringLiteral("Layout"), this);
    infoBox->setObjectName(QStringLiteral("groupBoxLayout"));
    auto makeLabel = [infoBox](const char* name) {
        auto* label = new QLabel(infoBox);
        label->setObjectName(QString::fromLatin1(name));
        return label;
    };
    lblImageSize = makeLabel("lblImageSize");
    lblFramesPerPage = makeLabel("lblFramesPerPage");
    lblNumPages = makeLabel("lblNumPages");
    lblPageSize = makeLabel("lblPageSize");
    auto* infoLayout = new QFormLayout(infoBox);
    infoLayout->addRow(QStringLiteral("Frame size (mm):"), lblImageSize);
    infoLayout->addRow(QStringLiteral("Frames per page:"), lblFramesPerPage);
    infoLayout->addRow(QStringLiteral("Pages:"), lblNumPages);
    infoLayout->addRow(QStringLiteral("Page size (mm):"), lblPageSize);

    auto* panelButtons = new QFrame(this);
    panelButtons->setObjectName(QStringLiteral("panelButtons"));
    btnPageSetup = new QPushButton(QStringLiteral("Page Setup..."), panelButtons);
    btnPageSetup->setObjectName(QStringLiteral("btnPageSetup"));
    btnPreviewPrint = new QPushButton(QStringLiteral("Print..."), panelButtons);
    btnPreviewPrint->setObjectName(QStringLiteral("btnPreviewPrint"));
    btnPreviewPrint->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), panelButtons);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto* buttons = new QHBoxLayout(panelButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(btnPageSetup);
    buttons->addStretch(1);
    buttons->addWidget(btnPreviewPrint);
    buttons->addWidget(btnCancel);

    auto* root = new QVBoxLayout(this);
    root->addWidget(framesBox);
    root->addWidget(sizeBox);
    root->addWidget(infoBox);
    root->addStretch(1);
    root->addWidget(panelButtons);

    // The event filter goes on both the spin box and its inner line edit, because focus and
    // double-clicks usually land on the line edit; eventFilter maps either one back to the spin
    // box.
    for (QSpinBox* spin :
         {spinEditFirstFrame, spinEditLastFrame, spinEditImageWidth, spinEditDpi, spinEditFramesPerRow}) {
        connect(spin, &QSpinBox::valueChanged, this, [this] { updateLayoutInfo(); });
        spin->installEventFilter(this);
        if (QLineEdit* edit = spin->findChild<QLineEdit*>()) edit->installEventFilter(this);
    }
    // toggled fires for the button being unchecked as well as the one being checked, so a switch
    // recomputes the layout twice; the result is the same.
    for (QRadioButton* radio : {radioByWidth, radioByResolution, radioByFramesPerRow})
        connect(radio, &QRadioButton::toggled, this, [this] { updateLayoutInfo(); });
    connect(btnPageSetup, &QPushButton::clicked, this, &TDlgPrint::btnPageSetupClick);
    connect(btnPreviewPrint, &QPushButton::clicked, this, &TDlgPrint::btnPreviewPrintClick);
    connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });

    // The printer takes FPage's layout before the first page setup or print dialog can show it.
    applyPageSetupToPrinter();
    TBaseForm::FormCreate();
    resize(360, 420);
    // The dialog is fixed at its initial size and cannot be resized.
    setFixedSize(size());
}

TDlgPrint::~TDlgPrint() = default;

bool TDlgPrint::ensureSelectedPaper() {
    // Qt writes PDF files on every system: with no print queue the output
    // goes to a file, so there is always somewhere to print to.
    if (FPage.pageWidth > 0) return true;
    // Returns false if the user cancels the setup or the chosen page is rejected, because FPage
    // then still has no width.
    btnPageSetupClick();
    return FPage.pageWidth > 0;
}

// A page with no printable area leaves FPage, the printer and the labels unchanged.
bool TDlgPrint::setPageSetup(const TPrintPageSetup& page) {
    if (!page.hasPrintableArea()) return false;
    FPage = page;
    applyPageSetupToPrinter();
    updateLayoutInfo();
    return true;
}

void TDlgPrint::applyPageSetupToPrinter() {
    // The orientation is always Portrait because FPage's width and height already carry the
    // orientation; a landscape page is simply a page wider than it is tall.
    const QPageLayout layout(
        QPageSize(QSizeF(FPage.pageWidth / 100.0, FPage.pageHeight / 100.0), QPageSize::Millimeter),
        QPageLayout::Portrait,
        QMarginsF(FPage.marginLeft / 100.0, FPage.marginTop / 100.0, FPage.marginRight / 100.0,
                  FPage.marginBottom / 100.0),
        QPageLayout::Millimeter, QMarginsF(0, 0, 0, 0));
    // A printer with larger minimum margins keeps its own; the frames are
    // placed by the margins of the page setup all the same.
    FPrinter->setPageLayout(layout);
}

void TDlgPrint::updateLayoutInfo() {
    TPrintLayoutRequest request;
    if (project != nullptr) {
        request.projectWidth = project->getWidth();
        request.projectHeight = project->getHeight();
    }
    // The first checked button wins: resolution, then frames per row, and sizing by width
    // otherwise.
    request.sizing = radioByResolution->isChecked()     ? TPrintSizing::psByResolution
                     : radioByFramesPerRow->isChecked() ? TPrintSizing::psByFramesPerRow
                                                        : TPrintSizing::psByWidth;
    request.imageWidthMm = spinEditImageWidth->value();
    request.dpi = spinEditDpi->value();
    request.framesPerRow = spinEditFramesPerRow->value();
    request.firstFrame = spinEditFirstFrame->value();
    request.lastFrame = spinEditLastFrame->value();
    request.page = FPage;
    FInfo = TPrintLayout::updateLayoutInfo(request);
    // The frame size is kept in fields because printFrames passes these values to the print job.
    frameWidth = FInfo.frameWidth;
    frameHeight = FInfo.frameHeight;
    lblPageSize->setText(QString::fromStdString(TPrintLayout::sizeText(FPage.pageWidth, FPage.pageHeight)));
    if (FInfo.valid) {
        lblImageSize->setText(QString::fromStdString(TPrintLayout::sizeText(frameWidth, frameHeight)));
        lblFramesPerPage->setText(QString::number(FInfo.framesPerPage));
        lblNumPages->setText(QString::number(FInfo.numPages));
    } else {
        lblImageSize->setText(QStringLiteral("-"));
        lblFramesPerPage->setText(QStringLiteral("-"));
        lblNumPages->setText(QStringLiteral("-"));
    }
    // Printing needs a project and a valid layout with at least one page, and is never offered
    // while a print is running.
    btnPreviewPrint->setEnabled(!FPrinting && project != nullptr && FInfo.valid && FInfo.numPages > 0);
}

void TDlgPrint::showEvent(QShowEvent* event) {
    TBaseForm::showEvent(event);
    // Spontaneous show events, such as restoring a minimised window, do not reload the stored
    // settings; only a show from the program does.
    if (!event->spontaneous()) FormShow();
}

void TDlgPrint::FormShow() {
    loadFromRegistry("");
    // A project with zero frames still allows frame 1.
    const int32_t frames = project != nullptr ? std::max(project->getFrameCount(), 1) : 1;
    // The maximum is set after loadFromRegistry, so a stored frame number beyond the project is
    // clamped, e.g. a stored last frame of 10 becomes 3 for a project of 3 frames.
    spinEditFirstFrame->setMaximum(std::min(frames, kMaxFrameNumber));
    spinEditLastFrame->setMaximum(std::min(frames, kMaxFrameNumber));
    updateLayoutInfo();
    const TPoint position = getDefaultPosition();
    move(position.x, position.y);
    btnPreviewPrint->setFocus();
}

bool TDlgPrint::eventFilter(QObject* watched, QEvent* event) {
    // Events arrive from a spin box or from its line edit; for the line edit its parent is the
    // spin box.
    QWidget* spin = qobject_cast<QSpinBox*>(watched) ? static_cast<QWidget*>(watched)
                                                     : qobject_cast<QWidget*>(watched->parent());
    if (event->type() == QEvent::FocusIn) {
        // Entering a size field chooses its way of sizing.
        if (spin == spinEditImageWidth) radioByWidth->setChecked(true);
        if (spin == spinEditDpi) radioByResolution->setChecked(true);
        if (spin == spinEditFramesPerRow) radioByFramesPerRow->setChecked(true);
    } else if (event->type() == QEvent::MouseButtonDblClick && spin == spinEditLastFrame && project) {
        spinEditLastFrame->setValue(project->getFrameCount());
        return true;
    }
    return TBaseForm::eventFilter(watched, event);
}

void TDlgPrint::keyPressEvent(QKeyEvent* event) {
    // Escape is read between copies while printing; it closes nothing then.
    if (FPrinting) return;
    // When clickOnEnter reports that it handled the key, it goes no further.
    if (clickOnEnter(event, btnPreviewPrint)) return;
    TBaseForm::keyPressEvent(event);
}

void TDlgPrint::reject() {
    // While printing, reject does nothing, so Cancel and the close button cannot interrupt the
    // job. Otherwise the settings are stored even when the dialog is cancelled.
    if (FPrinting) return;
    storeToRegistry("");
    TBaseForm::reject();
}

void TDlgPrint::btnPageSetupClick() {
    if (FPrinting) return;
    // The printer is given FPage first, so the native dialog opens showing the current setup.
    applyPageSetupToPrinter();
    TPrintPageSetup page;
    // A queue printer uses the toolkit's page setup, which edits the printer's layout directly;
    // the paper and margins are then read back from the printer and converted to 1/100 mm.
    if (FPrinter->outputFormat() == QPrinter::NativeFormat) {
        QPageSetupDialog dialog(FPrinter.get(), this);
        if (dialog.exec() != QDialog::Accepted) return;
        const QPageLayout layout = FPrinter->pageLayout();
        const QRectF paper = layout.fullRect(QPageLayout::Millimeter);
        const QMarginsF margins = layout.margins(QPageLayout::Millimeter);
        page.pageWidth = toHundredths(paper.width());
        page.pageHeight = toHundredths(paper.height());
        page.marginLeft = toHundredths(margins.left());
        page.marginTop = toHundredths(margins.top());
        page.marginRight = toHundredths(margins.right());
        page.marginBottom = toHundredths(margins.bottom());
    } else {
        // The toolkit's page setup serves print queues only; PDF output has
        // a setup of its own.
        TDlgPdfPageSetup dialog(this, FPage);
        if (dialog.exec() != QDialog::Accepted) return;
        page = dialog.getPageSetup();
    }
    // The native dialog has already changed the printer's layout, so a rejected page puts the
    // printer back to the unchanged FPage before the error is shown.
    if (!setPageSetup(page)) {
        applyPageSetupToPrinter();
        QMessageBox::critical(this, messageBoxTitle(),
                              QString::fromStdString(getText("STRING_CONST.dlgPrint.error.noPrintableArea")));
    }
}

void TDlgPrint::btnPreviewPrintClick() {
    if (FPrinting || project == nullptr) return;
    // interpretText commits digits that were typed but not yet confirmed, so the layout and the
    // print job use what the field shows.
    spinEditFirstFrame->interpretText();
    spinEditLastFrame->interpretText();
    updateLayoutInfo();
    if (!FInfo.valid || FInfo.numPages <= 0) return;
    applyPageSetupToPrinter();
    // With no printers and no output file chosen yet, the output becomes a PDF in the base folder
    // named after the project file's stem, e.g. a project file named walk gives walk.pdf, and an
    // unnamed project gives frames.pdf. A file name chosen earlier is kept.
    if (QPrinterInfo::availablePrinterNames().isEmpty() && FPrinter->outputFileName().isEmpty()) {
        FPrinter->setOutputFormat(QPrinter::PdfFormat);
        std::filesystem::path name = std::filesystem::path(project->getFileName()).stem();
        if (name.empty()) name = "frames";
        name += ".pdf";
        FPrinter->setOutputFileName(QString::fromStdString((getBaseFolder() / name).string()));
    }
    {
        // The print dialog is scoped so that it is closed before printing starts.
        QPrintDialog dialog(FPrinter.get(), this);
        dialog.setObjectName(QStringLiteral("PrintDialog"));
        dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
        if (dialog.exec() != QDialog::Accepted) return;
    }
    // After printing, the settings are stored and the dialog closes with mrOk whether or not
    // printFrames showed an error.
    printFrames();
    storeToRegistry("");
    setModalResult(mrOk);
}

void TDlgPrint::printFrames() {
    FPrinting = true;
    btnPreviewPrint->setEnabled(false);
    TPrintJob job;
    job.page = FPage;
    job.frameWidth = frameWidth;
    job.frameHeight = frameHeight;
    job.firstFrame = spinEditFirstFrame->value();
    job.lastFrame = spinEditLastFrame->value();
    // The copies are printed one after the other, so that Escape can end
    // them; the printer itself makes one of each page.
    job.copies = std::max(FPrinter->copyCount(), 1);
    FPrinter->setCopyCount(1);
    // With full-page mode the painter's origin is the paper's corner rather than the printable
    // area's, matching the coordinates TPrinterSurface receives.
    FPrinter->setFullPage(true);
    std::string error;
    {
        TWaitCursor wait;
        QPainter painter;
        if (!painter.begin(FPrinter.get())) {
            error = getText("STRING_CONST.001F");
        } else {
            // 1/100 mm from the paper's top-left corner.
            const qreal scale = FPrinter->resolution() / 2540.0;
            painter.scale(scale, scale);
            // Without smooth transforms the frames are scaled by nearest neighbour, so their
            // pixels stay sharp.
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
            TPrinterSurface surface(*FPrinter, painter);
            // The callback returns true to stop the print when Escape is held.
            const TPrintResult result = TFramePrinter::print(*project, job, surface, [] {
                // The key state is read between copies only: the events are
                // let in once, the dialog ignoring Escape and clicks meanwhile.
                QApplication::processEvents();
                TKeyStateEventFilter::refreshHeldKeys();
                return TInputUtils::isEscapeDown();
            });
            // The painter is ended before any check, which finishes the job. An error reported by
            // the frame printer takes priority over a failed end or a printer error state.
            const bool ended = painter.end();
            if (!result.errorKey.empty())
                error = getText(result.errorKey);
            else if (!ended || FPrinter->printerState() == QPrinter::Error)
                error = getText("STRING_CONST.001F");
        }
        // For file output the file's path is added to the message so the user can find which file
        // failed.
        if (!error.empty() && !FPrinter->outputFileName().isEmpty())
            error += "\n" + FPrinter->outputFileName().toStdString();
    }
    // The user's copy count is restored, so the next print dialog shows it again.
    FPrinter->setCopyCount(job.copies);
    FPrinting = false;
    // Recomputing the layout re-enables the print button now that FPrinting is cleared.
    updateLayoutInfo();
    if (!error.empty()) QMessageBox::critical(this, messageBoxTitle(), QString::fromStdString(error));
}

} // namespace qv
