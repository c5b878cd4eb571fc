#pragma once

// The enlarged view of the tile under the cursor in the tile set window: a
// borderless window above the others with the tile on the transparency
// pattern, its index, its code in decimal and hexadecimal, and a warning
// when the library holds a duplicate of it.

#include "appframe/ui/suBaseForm.h"
#include "canvas/apScreenBitmap.h"
#include "core/apMath2d.h"

class QLabel;
class QWidget;

namespace qv {

class TBaseBitmap;
class TTile;

class TTileZoomWindow : public TBaseForm {
    Q_OBJECT
public:
    explicit TTileZoomWindow(QWidget* owner = nullptr);

    // bitmap: the tile as a true-colour source of tile width by tile height.
    void showTile(const TTile& tile, int32_t index, const TBaseBitmap& bitmap, int32_t zoom,
                  TPoint pixelSize);
    const TScreenBitmap& getScreenBitmap() const { return screenBitmap; }

    QWidget* panelBottom = nullptr;
    QLabel* lblTileIndex = nullptr;
    QLabel* lblTileCode = nullptr;
    QLabel* lblTileCodeHex = nullptr;
    QLabel* lblHasDuplicate = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TScreenBitmap screenBitmap;
};

} // namespace qv
