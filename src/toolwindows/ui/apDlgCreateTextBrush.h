#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "appframe/ui/suBaseForm.h"
#include "tools/framework/apBitmapFont.h"
#include "tools/framework/apTextRasterizer.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFontComboBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTextEdit;
class QTimer;
class QToolButton;
class QWidget;

namespace qv {

class TBaseBitmap;

// The text-brush dialog: the text, and either a system font (family, size,
// style) or a bitmap font (from the user's fonts folder or an open bitmap-font
// project) with its space width and line gap and a live preview. Created once
// by the toolbox and shown again and again; after OK the caller reads the
// memo's lines, font and alignment, selectedBitmapFont and remapBrushColors.
class TDlgCreateTextBrush : public TBaseForm {
    Q_OBJECT
public:
    explicit TDlgCreateTextBrush(QWidget* owner = nullptr);
    ~TDlgCreateTextBrush() override;

    // The memo's text line by line, its alignment and its font as a system font.
    std::vector<std::string> getTextLines() const;
    TAlignment getTextAlignment() const;
    TTextFontSpec getTextFontSpec() const;

    // Results after OK.
    TBitmapFont* selectedBitmapFont = nullptr;
    bool remapBrushColors = false;

    // The preview as drawn last (the size of PaintBoxPreview).
    const TBaseBitmap& getPreviewBitmap() const { return *FPreviewBitmap; }
    // The fonts of the list, in its order (null for none).
    TBitmapFont* getListedFont(int32_t index) const;

    QTextEdit* memoInputText = nullptr;
    QFontComboBox* comboBoxTrueTypeFonts = nullptr;
    QSpinBox* spinEditFontSize = nullptr;
    QToolButton* btnBold = nullptr;
    QToolButton* btnItalic = nullptr;
    QToolButton* btnUnderlined = nullptr;
    QPushButton* btnSelectFontByDialog = nullptr;
    QRadioButton* radioButtonSystemFont = nullptr;
    QRadioButton* radioButtonBitmapFont = nullptr;
    QComboBox* comboBoxBitmapFonts = nullptr;
    QSpinBox* spinEditBitmapFontSpaceSize = nullptr;
    QSpinBox* spinEditBitmapFontLineDistance = nullptr;
    QPushButton* btnUseCurrentProjectAsBitmapFont = nullptr;
    QCheckBox* checkBoxTransparentBackground = nullptr;
    QCheckBox* checkBoxRemapColors = nullptr;
    QCheckBox* checkBoxLimitPreviewFontSize = nullptr;
    QToolButton* btnLeftAligned = nullptr;
    QToolButton* btnCenter = nullptr;
    QToolButton* btnRightAligned = nullptr;
    QPushButton* btnClearText = nullptr;
    QWidget* panelBitmapFontPreview = nullptr;
    QWidget* PaintBoxPreview = nullptr;
    QTimer* previewTimer = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

    // The steps the controls run; public so that a test can name them.
    void fillBitmapFontList();
    void updateControlStates();
    void updateMemoFontSize();
    void updatePreview();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyStyleButtons();
    void applyAlignment();
    void bitmapFontChosen();
    void storeBitmapFontPreset();
    void selectFontByDialog();
    void useCurrentProjectAsBitmapFont();
    void okClicked();

    std::unique_ptr<TBaseBitmap> FPreviewBitmap;
    // The list entries' fonts, parallel to comboBoxBitmapFonts.
    std::vector<TBitmapFont*> FListedFonts;
    QButtonGroup* FAlignmentGroup = nullptr;
    // A failed preset write is reported once per showing.
    bool FPresetErrorShown = false;
    bool FLoadingPreset = false;
};

} // namespace qv
