#pragma once

#include <memory>

#include "appframe/ui/suBaseForm.h"
#include "mainwindow/apPrintLayout.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPrinter;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace qv {

class TProject;

// The page setup of PDF output (the toolkit's own serves print queues only):
// a paper size, portrait or landscape, and the four margins in millimetres.
class TDlgPdfPageSetup : public QDialog {
    Q_OBJECT
public:
    TDlgPdfPageSetup(QWidget* owner, const TPrintPageSetup& page);
    TPrintPageSetup getPageSetup() const;

    QComboBox* comboPaper = nullptr;
    QRadioButton* radioPortrait = nullptr;
    QRadioButton* radioLandscape = nullptr;
    QDoubleSpinBox* spinLeft = nullptr;
    QDoubleSpinBox* spinTop = nullptr;
    QDoubleSpinBox* spinRight = nullptr;
    QDoubleSpinBox* spinBottom = nullptr;
};

// Prints a range of the project's frames on paper, side by side and row by
// row: each frame by a width in millimetres, by a resolution or by a number
// of frames per row. The labels show the frame and page sizes and how many
// frames and pages it takes. Without print queues the output goes to a PDF
// file, which counts as a printer. The control values are remembered.
class TDlgPrint : public TBaseForm {
    Q_OBJECT
public:
    explicit TDlgPrint(QWidget* owner = nullptr);
    ~TDlgPrint() override;

    // True while there is somewhere to print to (the PDF output always is)
    // and the page setup holds a page; else asks for the page setup.
    bool ensureSelectedPaper();
    // Recomputes the frame size and the labels from the controls.
    void updateLayoutInfo();
    // The page and margins the layout uses, in 1/100 mm.
    const TPrintPageSetup& getPageSetup() const { return FPage; }
    // A page setup that leaves no printable area is refused: false, and the
    // setup stays as it was.
    bool setPageSetup(const TPrintPageSetup& page);
    QPrinter& getPrinter() { return *FPrinter; }
    const TPrintLayoutInfo& getLayoutInfo() const { return FInfo; }

    void btnPageSetupClick();
    void btnPreviewPrintClick();

    TProject* project = nullptr;
    int32_t frameWidth = 0;
    int32_t frameHeight = 0;

    QSpinBox* spinEditFirstFrame = nullptr;
    QSpinBox* spinEditLastFrame = nullptr;
    QRadioButton* radioByWidth = nullptr;
    QSpinBox* spinEditImageWidth = nullptr;
    QRadioButton* radioByResolution = nullptr;
    QSpinBox* spinEditDpi = nullptr;
    QRadioButton* radioByFramesPerRow = nullptr;
    QSpinBox* spinEditFramesPerRow = nullptr;
    QLabel* lblImageSize = nullptr;
    QLabel* lblFramesPerPage = nullptr;
    QLabel* lblNumPages = nullptr;
    QLabel* lblPageSize = nullptr;
    QPushButton* btnPageSetup = nullptr;
    QPushButton* btnPreviewPrint = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void reject() override;

private:
    void FormShow();
    // Prints to the chosen printer; the copies end early while Escape is held.
    void printFrames();
    void applyPageSetupToPrinter();

    std::unique_ptr<QPrinter> FPrinter;
    TPrintPageSetup FPage;
    TPrintLayoutInfo FInfo;
    bool FPrinting = false;
};

} // namespace qv
