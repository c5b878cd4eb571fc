#pragma once

#include <cstdint>

#include "appframe/ui/suBaseForm.h"
#include "core/apGlobalDefinitions.h"

class QLabel;

namespace qv {

// The palette pop-up: a borderless 16 by 16 grid of a palette's entries shown
// below the control that opened it. It holds the mouse while open: releasing
// any button over the grid picks that entry (OK), anywhere else cancels. The
// label under the grid describes the entry under the mouse.
class TDlgBasicColorPalette : public TBaseForm {
    Q_OBJECT
public:
    static constexpr int32_t cCellSize = 16;
    static constexpr int32_t cGridSize = 16 * cCellSize;

    explicit TDlgBasicColorPalette(QWidget* owner = nullptr);

    // The cell of an index, in the form's client coordinates.
    QRect cellRect(int32_t index) const;
    // The index under a point of the grid, or -1 outside it.
    static int32_t indexAt(QPoint at);

    TRGBTable8 palette{};
    // In: the index in use (-1: none); out: the clicked index after OK.
    int32_t colorIndex = -1;

    QLabel* LabelColorIdx = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

// Opens the pop-up below the control on the table, starting at colorIndex;
// true, with the clicked index, when one was chosen.
bool pickPaletteEntry(const TRGBTable8& palette, int32_t& colorIndex, QWidget* control);

} // namespace qv
