#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "appframe/ui/suBaseForm.h"
#include "core/apGlobalDefinitions.h"
#include "pixeldata/apFrameContainer.h"

class QFrame;
class QLabel;
class QPushButton;
class QToolButton;

namespace qv {

class TColorTable;
class TPaletteEditDisplay;
class TProject;

// The modal palette dialog: one palette in the palette grid, from which the
// user picks entries (Add, Replace) or which they edit (OK): single entries
// by a double click, ranges by the two ramps. It works on the palette of the
// project's active frame, which changes only when the dialog is confirmed,
// as one undo step, or on a colour table handed to it, which it never
// writes back.
class TDlgColorPalette : public TBaseForm {
    Q_OBJECT
public:
    // Project mode: colour modification allowed.
    TDlgColorPalette(QWidget* owner, TProject* project);
    // Table mode on a copy of the table: no colour modification.
    TDlgColorPalette(QWidget* owner, const TRGBTable8& rgbTable);
    ~TDlgColorPalette() override;

    // Each index is selected in the grid; the selection survives the opening.
    void setSelectedColors(const std::vector<int32_t>& indexes);
    // The selected indexes, ascending.
    std::vector<int32_t> getSelectedColors() const;
    // The working copy the dialog edits.
    const TColorTable& getCurrentPalette() const;
    TPaletteEditDisplay& getPaletteEditDisplay() const { return *paletteEditDisplay; }

    bool allowColorModification = false;
    bool editOnlyMode = false;
    int32_t initialRangeStart = -1;
    int32_t initialRangeEnd = -1;
    bool forceSingleSelection = false;
    bool addSelected = false;
    bool replaceSelected = false;
    TFrameContainerType planeType = TFrameContainerType::fctIndexedColor;

    // The grid area.
    QWidget* PaintboxPalette = nullptr;
    QFrame* panelColorInfo = nullptr;
    QLabel* lblColorDetails = nullptr;
    QToolButton* btnSingleSelectCE = nullptr;
    QToolButton* btnRangeSelectionCE = nullptr;
    QToolButton* btnRectangleSelectionCE = nullptr;
    QToolButton* btnRampColorsRgb = nullptr;
    QToolButton* btnRampColorsHSL = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnReplace = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* BitBtn2 = nullptr;

    // Grid input, in grid coordinates (the paint box calls these).
    void gridMousePress(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint at);
    void gridMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint at);
    void gridDoubleClick(QPoint at);
    void gridResized();

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void setSelectionMode(TColorSelectionMode mode);
    int32_t entryAt(QPoint at) const;
    void redrawGrid();
    void updateRampButtons();
    void ramp(bool hsl);
    void confirm(bool add, bool replace);
    void cancel();
    // The saved tables back into the active layer and frame.
    void restoreProjectPalette();
    void storeSelectionMode();

    std::unique_ptr<TPaletteEditDisplay> paletteEditDisplay;
    TProject* FProject = nullptr;
    TRGBTable8 FRGBTable{};
    TRGBTable8 FUndoPalette{};
    TRGBTable8 FUndoBackupPalette{};
    std::unique_ptr<TColorTable> FCurrentPalette;
    int32_t FLatestColorClicked = -1;
    int32_t dragStartColor = -1;
    std::vector<int32_t> FPresetSelection;
};

} // namespace qv
