#pragma once

#include <cstdint>

#include "appframe/ui/suBaseForm.h"

class QFrame;
class QLabel;
class QPushButton;
class QScrollBar;

namespace qv {

class TFrame;

// Picks one palette index as the transparent colour of a frame. Without a
// frame there are no colours to show: the colour line reads "---", the
// swatch stays empty and the guess button is hidden.
class TDlgTransparentColor : public TBaseForm {
    Q_OBJECT
public:
    explicit TDlgTransparentColor(QWidget* owner = nullptr);

    uint8_t colorIndex = 0;
    const TFrame* frame = nullptr;

    QScrollBar* ColScroll = nullptr;
    QLabel* LabelDescr = nullptr;
    QLabel* LabelColorInfo = nullptr;
    QFrame* ShapeTransparentColor = nullptr;
    QPushButton* BtnGuess = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* btnCancel = nullptr;

    void FormShow();
    void ColScrollChange();
    void BtnGuessClick();
    void ShapeTransparentColorMouseUp();
    void OkBtnClick();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace qv
