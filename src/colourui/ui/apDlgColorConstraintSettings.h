#pragma once

// Edits colour constraints: the overall colour limit, the per-tile limit
// (with tile palettes), the colours allowed everywhere (picked from a
// palette) and the highest usable palette index. The caller copies the
// constraints into settings and the palette into rgbTable, and takes
// settings back when the dialog answers OK.

#include <string>

#include "appframe/ui/suBaseForm.h"
#include "core/apGlobalDefinitions.h"
#include "pixeldata/apColorConstraintProcessor.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace qv {

// "---" for no colours, else the count, ": " and the indexes in list order
// separated by ",".
std::string globalColorsLabelText(const std::vector<int32_t>& indexes);

class TDlgColorConstraintSettings : public TBaseForm {
    Q_OBJECT
public:
    explicit TDlgColorConstraintSettings(QWidget* owner = nullptr);
    ~TDlgColorConstraintSettings() override;

    TColorConstraintSettings settings;
    TRGBTable8 rgbTable{};

    QCheckBox* checkBoxAllowGlobalColors = nullptr;
    QLabel* labelColorsAllowedEveryWhere = nullptr;
    QPushButton* btnSelectGlobalColors = nullptr;
    QCheckBox* checkBoxLimitOverallColors = nullptr;
    QSpinBox* spinEditMaxOverallColors = nullptr;
    QCheckBox* checkBoxLimitOnTiles = nullptr;
    QLabel* labelTileSize = nullptr;
    QSpinBox* spinEditTileWidth = nullptr;
    QSpinBox* spinEditTileHeight = nullptr;
    QLabel* labelLimitColorsPerTile = nullptr;
    QSpinBox* spinEditColorsPerTile = nullptr;
    QCheckBox* checkBoxUseTilePalettes = nullptr;
    QCheckBox* checkBoxUseColor0InsteadOfTilePaletteColor0 = nullptr;
    QCheckBox* checkBoxLimitMaxPaletteIndex = nullptr;
    QSpinBox* spinEditMaxPaletteEntry = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    void FormShow();
    void updateEnabling();
    void btnSelectGlobalColorsClick();
    void OKBtnClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    TColorConstraintSettings FSettings;
};

} // namespace qv
