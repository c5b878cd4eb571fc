#pragma once

// Brings the colours a foreign picture uses into the project's palette:
// the project palette in the grid, matching colours already placed, the
// rest placed by clicks or drags (right button takes one off) or
// automatically on unused entries; Import writes the palette as one undo
// step and leaves the map from foreign to project indexes.

#include <memory>

#include "appframe/ui/suBaseForm.h"
#include "colourui/apColorImportMapping.h"
#include "core/apGlobalDefinitions.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QWidget;

namespace qv {

class TPaletteEditDisplay;
class TProject;

class TDlgColorImport : public TBaseForm {
    Q_OBJECT
public:
    TDlgColorImport(QWidget* owner, TProject& project);
    ~TDlgColorImport() override;

    // Before showing: the foreign table and the usage of its pixels (with
    // its transparent index).
    void prepare(const TRGBTable8& foreignTable, const TBitmapStatistics& foreignStatistics);
    bool getRemapFlag() const;
    const TColorImportMapping& mapping() const { return *FMapping; }
    TPaletteEditDisplay& getPaletteEditDisplay() const { return *paletteEditDisplay; }

    // Hides checkBoxRemapSource (its state stays).
    bool hideRemapOption = false;

    QWidget* PaintboxPalette = nullptr;
    QLabel* lblColorDetails = nullptr;
    QLabel* labelColorsToImport = nullptr;
    QLabel* labelColorsPresent = nullptr;
    QLabel* labelColorsToAdd = nullptr;
    QLabel* labelLostColorsHeader = nullptr;
    QLabel* labelColorsLost = nullptr;
    QLabel* labelAllColorsPresent = nullptr;
    QLabel* imageMissingColors = nullptr;
    QPushButton* btnAuto = nullptr;
    QPushButton* btnReset = nullptr;
    QCheckBox* checkBoxRemapSource = nullptr;
    QPushButton* btnImport = nullptr;
    QPushButton* btnCancel = nullptr;

    void gridMousePress(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint at);
    void gridMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint at);
    void gridResized();
    void stripMouseMove(QPoint at);
    void btnImportClick();
    // The grid's picture with the markers over it.
    void drawGridMarkers(QPainter& painter) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void updateLabels();
    void drawMissingStrip();
    void showEntryDetails(int32_t entry);

    TProject& FProject;
    std::unique_ptr<TPaletteEditDisplay> paletteEditDisplay;
    std::unique_ptr<TColorImportMapping> FMapping;
};

} // namespace qv
