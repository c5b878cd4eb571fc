#pragma once

#include <cstdint>

#include "appframe/ui/suBaseForm.h"
#include "core/apGlobalDefinitions.h"

namespace qv {

// Seam: the pop-up palette grid of the palette windows, with the least the
// layer dialogs need until those windows are built. The caller fills
// palette, shows the form modally and reads colorIndex after OK; a click on
// a cell picks it and closes the grid with OK.
class TDlgBasicColorPalette : public TBaseForm {
    Q_OBJECT
public:
    explicit TDlgBasicColorPalette(QWidget* owner = nullptr);

    // The cell of an index, in the form's client coordinates (16 by 16 cells).
    QRect cellRect(int32_t index) const;

    TRGBTable8 palette{};
    // The clicked index; -1 until a cell was clicked.
    int32_t colorIndex = -1;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

} // namespace qv
