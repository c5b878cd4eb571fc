/*
 * Maps a foreign palette into the project's palette. A TColorImportMapping holds all of the
 * mapping state, and the grid, missing-colour strip and count labels are views that refresh
 * redraws from it after each change. The mapping starts from the table of the selected
 * indexed-colour frame, the project's palette statistics and its transparent index, and prepare
 * passes it the foreign table and statistics. A left press or drag on the grid places an entry,
 * and a right press or drag removes one. Auto and Reset act on the whole mapping. Import stores a
 * palette operation, writes the final table to the active layer and frame, and then finishes the
 * mapping with the remap flag.
 */
#include "colourui/ui/apDlgColorImport.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "appframe/ui/rsVisualResources.h"
#include "colourui/suPaletteEditDisplay.h"
#include "colourui/ui/apPaletteDisplayBox.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/hiOperationUtil.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "pixeldata/apFrame.h"

namespace qv {

namespace {

// The strip of colours still waiting to be placed.
class TMissingColorsStrip : public QLabel {
public:
    // Mouse tracking lets moves without a pressed button reach the dialog, which then names the
    // band under the pointer.
    TMissingColorsStrip(TDlgColorImport& dialog, QWidget* parent) : QLabel(parent), FDialog(dialog) {
        setObjectName(QStringLiteral("imageMissingColors"));
        setMouseTracking(true);
        setFrameStyle(QFrame::Panel | QFrame::Sunken);
        setToolTip(tr("The remaining colours wait to be placed: click the target palette to place one"));
    }

protected:
    void mouseMoveEvent(QMouseEvent* event) override { FDialog.stripMouseMove(event->position().toPoint()); }

private:
    TDlgColorImport& FDialog;
};

// Converts Qt's keyboard modifiers into the TShiftState that selectSingle takes.
TShiftState colorImportShiftState(Qt::KeyboardModifiers modifiers) {
    TShiftState state;
    if (modifiers & Qt::ShiftModifier) state.include(TShiftStateItem::ssShift);
    if (modifiers & Qt::ControlModifier) state.include(TShiftStateItem::ssCtrl);
    if (modifiers & Qt::AltModifier) state.include(TShiftStateItem::ssAlt);
    return state;
}

QLabel* colorImportSwatch(QWidget* parent, const char* name, QColor fill, QColor outline) {
    auto* swatch = new QLabel(parent);
    swatch->setObjectName(QString::fromLatin1(name));
    swatch->setFixedSize(10, 10);
    swatch->setStyleSheet(
        QStringLiteral("background: %1; border: 1px solid %2;").arg(fill.name(), outline.name()));
    return swatch;
}

QString colorImportDetails(int32_t index, const TRGBTableEntry& e) {
    // For example, index 10 with red 255, green 0 and blue 16 gives "10/$0A=255,0,16 #FF0010".
    // toUpper affects only the hex digits.
    return QStringLiteral("%1/$%2=%3,%4,%5 #%6")
        .arg(index)
        .arg(index, 2, 16, QLatin1Char('0'))
        .arg(e.red)
        .arg(e.green)
        .arg(e.blue)
        .arg(uint32_t(e.red) << 16 | uint32_t(e.green) << 8 | e.blue, 6, 16, QLatin1Char('0'))
        .toUpper();
}

// A single orange is shared by the transparent marker, its legend swatch, the lost-count label and
// the strip's underline.
const QColor kImportOrange(255, 127, 39);

bool colorImportSameRgb(const TRGBTableEntry& a, const TRGBTableEntry& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

} // namespace

TDlgColorImport::TDlgColorImport(QWidget* owner, TProject& project) : TBaseForm(owner), FProject(project) {
    setObjectName(QStringLiteral("DlgColorImport"));
    setWindowTitle(tr("Import colours"));
    setBorderStyle(TFormBorderStyle::bsDialog);
    resize(501, 389);
    paletteEditDisplay = std::make_unique<TPaletteEditDisplay>();
    paletteEditDisplay->setRenderOptions({TRenderOption::roSelection});
    paletteEditDisplay->setSelectionMode(TColorSelectionMode::csmSingle);
    // When no indexed-colour frame is selected, the mapping starts from a value-initialised table.
    TRGBTable8 projectTable{};
    if (const TFrame* frame = project.getSelectedFramePlane(TFrameContainerType::fctIndexedColor))
        projectTable = *frame->getRgbTablePtr();
    FMapping = std::make_unique<TColorImportMapping>(projectTable, projectPaletteStatistics(project),
                                                     project.getTransparentColorIndex());

    auto* top = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* grid = new TPaletteDisplayBox(*paletteEditDisplay, this);
    grid->onResized = [this] { gridResized(); };
    grid->onPress = [this](Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint at) {
        gridMousePress(button, modifiers, at);
    };
    grid->onMove = [this](Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint at) {
        gridMouseMove(buttons, modifiers, at);
    };
    // The second press of a double click is ignored.
    grid->onDoubleClick = [](Qt::MouseButton, QPoint) {};
    grid->onLeave = [this] { lblColorDetails->clear(); };
    grid->onPaintOver = [this](QPainter& painter) { drawGridMarkers(painter); };
    PaintboxPalette = grid;
    PaintboxPalette->setMinimumSize(256, 256);
    left->addWidget(PaintboxPalette, 1);
    lblColorDetails = new QLabel(this);
    lblColorDetails->setObjectName(QStringLiteral("lblColorDetails"));
    left->addWidget(lblColorDetails);
    top->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    auto* counts = new QGridLayout;
    // Returns the header label so that the caller can keep the "Still missing" header and recolour
    // it together with its count.
    const auto countRow = [&](int row, const QString& text, QLabel*& value, const char* name) {
        auto* header = new QLabel(text, this);
        counts->addWidget(header, row, 0);
        value = new QLabel(QStringLiteral("0"), this);
        value->setObjectName(QString::fromLatin1(name));
        counts->addWidget(value, row, 1);
        return header;
    };
    countRow(0, tr("Required:"), labelColorsToImport, "labelColorsToImport");
    countRow(1, tr("Present:"), labelColorsPresent, "labelColorsPresent");
    countRow(2, tr("Added:"), labelColorsToAdd, "labelColorsToAdd");
    labelLostColorsHeader = countRow(3, tr("Still missing:"), labelColorsLost, "labelColorsLost");
    labelLostColorsHeader->setObjectName(QStringLiteral("labelLostColorsHeader"));
    right->addLayout(counts);
    labelAllColorsPresent = new QLabel(tr("All colours present: the remapping loses nothing."), this);
    labelAllColorsPresent->setObjectName(QStringLiteral("labelAllColorsPresent"));
    labelAllColorsPresent->setWordWrap(true);
    labelAllColorsPresent->hide();
    right->addWidget(labelAllColorsPresent);
    imageMissingColors = new TMissingColorsStrip(*this, this);
    imageMissingColors->setFixedHeight(20);
    right->addWidget(imageMissingColors);
    const std::pair<QLabel*, QString> legend[] = {
        {colorImportSwatch(this, "shape2", QColor(0, 255, 0), QColor(0, 128, 0)),
         tr("Existing colour match")},
        {colorImportSwatch(this, "shape3", QColor(255, 0, 0), QColor(128, 0, 0)), tr("Colour in use")},
        {colorImportSwatch(this, "shapeTransparentColorIndicator", kImportOrange, QColor(191, 91, 22)),
         tr("Transparent colour")}};
    for (const auto& [swatch, text] : legend) {
        auto* row = new QHBoxLayout;
        row->addWidget(swatch);
        row->addWidget(new QLabel(text, this), 1);
        right->addLayout(row);
    }
    right->addStretch(1);
    btnAuto = new QPushButton(tr("Place all automatically"), this);
    btnAuto->setObjectName(QStringLiteral("btnAuto"));
    btnReset = new QPushButton(tr("Reset"), this);
    btnReset->setObjectName(QStringLiteral("btnReset"));
    checkBoxRemapSource = new QCheckBox(tr("Remap the source"), this);
    checkBoxRemapSource->setObjectName(QStringLiteral("checkBoxRemapSource"));
    checkBoxRemapSource->setChecked(true);
    btnImport = new QPushButton(tr("Import"), this);
    btnImport->setObjectName(QStringLiteral("btnImport"));
    btnImport->setDefault(true);
    btnCancel = new QPushButton(tr("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    for (QWidget* control :
         std::initializer_list<QWidget*>{btnAuto, btnReset, checkBoxRemapSource, btnImport, btnCancel})
        right->addWidget(control);
    top->addLayout(right);

    connect(btnAuto, &QPushButton::clicked, this, [this] {
        FMapping->autoPlace();
        refresh();
    });
    connect(btnReset, &QPushButton::clicked, this, [this] {
        // Reset clears the grid selection as well as the mapping before redrawing.
        paletteEditDisplay->clearSelection();
        FMapping->reset();
        refresh();
    });
    connect(btnImport, &QPushButton::clicked, this, [this] { btnImportClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
    FormCreate();
}

TDlgColorImport::~TDlgColorImport() = default;

void TDlgColorImport::prepare(const TRGBTable8& foreignTable, const TBitmapStatistics& foreignStatistics) {
    FMapping->prepare(foreignTable, foreignStatistics);
}

bool TDlgColorImport::getRemapFlag() const {
    return checkBoxRemapSource->isChecked();
}

void TDlgColorImport::showEvent(QShowEvent* event) {
    TBaseForm::showEvent(event);
    if (event->spontaneous()) return;
    // hideRemapOption is read only at show, so it must be set before then. A hidden box stays
    // ticked, so getRemapFlag still reports true.
    checkBoxRemapSource->setVisible(!hideRemapOption);
    // Sizes the display to the grid and performs the first refresh.
    gridResized();
}

void TDlgColorImport::gridResized() {
    // The max with 1 keeps the display from getting a zero size before the layout has given the
    // grid its size.
    paletteEditDisplay->resize(uint32_t(std::max(1, PaintboxPalette->width())),
                               uint32_t(std::max(1, PaintboxPalette->height())));
    refresh();
}

// Selection follows the placed entries; labels, grid and strip are drawn.
void TDlgColorImport::refresh() {
    // An entry counts as placed when projectToImportMap holds something other than -1 for it, and
    // the grid selection shows exactly those entries.
    TBoolArray8 placed{};
    for (size_t p = 0; p < 256; ++p)
        placed[p] = FMapping->projectToImportMap()[p] != -1;
    paletteEditDisplay->setBooleanSelection(placed);
    paletteEditDisplay->setPaletteColors(FMapping->finalTable());
    paletteEditDisplay->render();
    PaintboxPalette->update();
    updateLabels();
    drawMissingStrip();
}

void TDlgColorImport::drawGridMarkers(QPainter& painter) const {
    // Draws a 4 by 4 fill centred in the slot. The 3 by 3 outline rectangle covers the same 4
    // pixels, because the pen draws on its far edge.
    const auto marker = [&](int32_t entry, QColor fill, QColor outline) {
        const TRectangle slot = paletteEditDisplay->getColorSlotRect(entry);
        const int x = slot.left + slot.width / 2 - 2, y = slot.top + slot.height / 2 - 2;
        painter.fillRect(QRect(x, y, 4, 4), fill);
        painter.setPen(outline);
        painter.drawRect(QRect(x, y, 3, 3));
    };
    // Order decides which marker shows on top: used entries in red first, then green matches over
    // them, and the transparent entry last.
    for (int32_t p = 0; p < 256; ++p)
        if (FMapping->isProjectEntryUsed(p)) marker(p, QColor(255, 0, 0), QColor(128, 0, 0));
    // Green appears only where the mapping reports a match and the final colour still equals the
    // project's colour.
    for (int32_t p = 0; p < 256; ++p)
        if (FMapping->matchingProjectColors()[size_t(p)] &&
            colorImportSameRgb(FMapping->finalTable()[size_t(p)], FMapping->projectTable()[size_t(p)]))
            marker(p, QColor(0, 255, 0), QColor(0, 128, 0));
    if (FMapping->projectTransparentIndex() >= 0)
        marker(FMapping->projectTransparentIndex(), kImportOrange, QColor(191, 91, 22));
}

void TDlgColorImport::updateLabels() {
    labelColorsToImport->setNum(FMapping->requiredColors());
    labelColorsPresent->setNum(FMapping->presentColors());
    labelColorsToAdd->setNum(FMapping->addedColors());
    const std::vector<int32_t>& missing = FMapping->missingColors();
    labelColorsLost->setNum(int(missing.size()));
    labelAllColorsPresent->setVisible(FMapping->presentColors() == FMapping->requiredColors());
    // All present is shown in green. If the only missing colour is the foreign transparent index,
    // it is shown in orange; any other shortfall is shown in red.
    const QColor colour = missing.empty() ? QColor(0, 128, 0)
                          : missing.size() == 1 && missing.front() == FMapping->foreignTransparentIndex()
                              ? kImportOrange
                              : QColor(255, 0, 0);
    const QString style = QStringLiteral("color: %1;").arg(colour.name());
    labelColorsLost->setStyleSheet(style);
    labelLostColorsHeader->setStyleSheet(style);
}

void TDlgColorImport::drawMissingStrip() {
    const std::vector<int32_t>& missing = FMapping->missingColors();
    imageMissingColors->setVisible(!missing.empty());
    if (missing.empty()) return;
    // The max with 1 avoids an empty image while the strip has no size yet.
    const int w = std::max(1, imageMissingColors->width()), h = std::max(1, imageMissingColors->height());
    QImage strip(w, h, QImage::Format_RGB32);
    QPainter painter(&strip);
    const int n = int(missing.size());
    for (int i = 0; i < n; ++i) {
        // Splits the width into n near-equal bands: with w = 100 and n = 3 the bands are 0–33,
        // 33–66 and 66–100. The 64-bit product avoids overflow.
        const int left = int(int64_t(i) * w / n), right = int(int64_t(i + 1) * w / n);
        const TRGBTableEntry& e = FMapping->foreignTable()[size_t(missing[size_t(i)])];
        painter.fillRect(QRect(left, 0, right - left, h), QColor(e.red, e.green, e.blue));
        // A 3-pixel orange underline marks the foreign transparent colour.
        if (missing[size_t(i)] == FMapping->foreignTransparentIndex())
            painter.fillRect(QRect(left, h - 3, right - left, 3), kImportOrange);
    }
    painter.end();
    imageMissingColors->setPixmap(QPixmap::fromImage(strip));
}

void TDlgColorImport::stripMouseMove(QPoint at) {
    const std::vector<int32_t>& missing = FMapping->missingColors();
    const int w = std::max(1, imageMissingColors->width());
    if (missing.empty()) return;
    // Inverse of the strip's band split: x = 50 with 3 bands over 100 pixels gives 150 / 100 =
    // band 1. The clamp covers x below 0 or at the width and beyond.
    const int band =
        std::clamp(int(int64_t(at.x()) * int64_t(missing.size()) / w), 0, int(missing.size()) - 1);
    const int32_t index = missing[size_t(band)];
    lblColorDetails->setText(colorImportDetails(index, FMapping->foreignTable()[size_t(index)]));
}

void TDlgColorImport::showEntryDetails(int32_t entry) {
    lblColorDetails->setText(colorImportDetails(entry, FMapping->finalTable()[size_t(entry)]));
}

void TDlgColorImport::gridMousePress(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint at) {
    const int32_t entry = paletteEditDisplay->getColorIndex(at.x(), at.y(), true);
    if (button == Qt::LeftButton) {
        paletteEditDisplay->selectSingle(colorImportShiftState(modifiers), true, entry);
        // Every left press places the entry under the pointer and redraws.
        FMapping->place(entry, true);
    } else if (button == Qt::RightButton) {
        paletteEditDisplay->selectSingle({}, false, entry);
        FMapping->remove(entry);
    }
    refresh();
    // Details come from the final table, so they show what the entry will hold after the import.
    showEntryDetails(entry);
}

void TDlgColorImport::gridMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint at) {
    const int32_t entry = paletteEditDisplay->getColorIndex(at.x(), at.y(), true);
    const int32_t cursorNumber = paletteEditDisplay->isMovementActive() ? 28 : 25;
    // The cursor changes only when that numbered screen cursor exists.
    if (hasScreenCursor(cursorNumber)) PaintboxPalette->setCursor(getScreenCursor(cursorNumber));
    // Dragging with a button held keeps placing or removing at every entry the pointer crosses.
    if (buttons & Qt::LeftButton) {
        paletteEditDisplay->selectSingle({}, !(modifiers & Qt::ControlModifier), entry);
        FMapping->place(entry, true);
        refresh();
    } else if (buttons & Qt::RightButton) {
        paletteEditDisplay->selectSingle({}, false, entry);
        FMapping->remove(entry);
        refresh();
    }
    showEntryDetails(entry);
}

void TDlgColorImport::btnImportClick() {
    // Without an active layer that has frames, no palette is written, but the mapping is still
    // finished and the result is OK.
    const TProjectLayer* layer = FProject.getLayerStack().getActiveLayerWithFrames();
    if (layer != nullptr) {
        const int32_t frame = FProject.getActiveFrameIndex();
        // The palette operation is stored before setColorPalette, so it captures the palette as it
        // was before the import.
        TOperationUtil::savePaletteOperation(&FProject, layer->getId(), frame, false);
        FProject.setColorPalette(layer->getId(), frame, FMapping->finalTable(),
                                 TFramePaletteStorageMode::fpsBackupCurrent, true);
        FProject.setUnsavedChanges(true);
    }
    // Runs after the palette is set, whether or not a layer was found, passing the remap flag from
    // the check box.
    FMapping->finishForImport(getRemapFlag());
    setModalResult(mrOk);
}

} // namespace qv
