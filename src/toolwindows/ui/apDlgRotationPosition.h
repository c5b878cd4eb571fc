#pragma once

#include <QWidget>

#include <cstdint>
#include <vector>

#include "appframe/ui/suBaseForm.h"
#include "core/apMath3d.h"
#include "toolwindows/apBrushAnimation3d.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace qv {

// A black box showing wire frames of brush poses; a click reports itself.
class TWireFrameBox : public QWidget {
    Q_OBJECT
public:
    explicit TWireFrameBox(QWidget* parent = nullptr);
    void setLines(std::vector<TWireFrameLine> lines);
    void setBackground(const QImage& background) { FBackground = background; }
    const std::vector<TWireFrameLine>& getLines() const { return FLines; }

signals:
    void clicked();
    void dragStarted(QPoint at);
    void dragged(QPoint at);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    std::vector<TWireFrameLine> FLines;
    QImage FBackground;
};

// Reads a pose entry: a number in the user's number format (or with a
// point), 0 when the text is no number.
double readPoseEdit3d(const QString& text);

// The pose dialog: one position and rotation of the brush, typed or dragged
// with the mouse over a preview of the picture.
class TDlgRotationPosition : public TBaseForm {
    Q_OBJECT
public:
    enum class TDragAxes { daXY, daXZ, daZY, daX, daY, daZ };
    // The position or rotation after a drag of dx, dy picture pixels from
    // start along the axes.
    static TPoint3 dragged(const TPoint3& start, TDragAxes axes, bool position, int32_t dx, int32_t dy);

    TDlgRotationPosition(int32_t projectWidth, int32_t projectHeight, int32_t brushWidth, int32_t brushHeight,
                         QWidget* owner = nullptr);

    // Set by the caller before showing, together with the edit texts.
    int32_t FrameNr = 1;
    TPoint3 brushHandle3d;
    // The frame picture shown behind the wire frame when asked for (empty:
    // none to show).
    QImage frameBackground;

    void updateedits();
    void calculateWireFramePosition();
    void renderPreview();

    TWireFrameBox* PaintBox = nullptr;
    QLineEdit* editPosX = nullptr;
    QLineEdit* editPosY = nullptr;
    QLineEdit* editPosZ = nullptr;
    QLineEdit* editRotationX = nullptr;
    QLineEdit* editRotationY = nullptr;
    QLineEdit* editRotationZ = nullptr;
    QRadioButton* PosCheck = nullptr;
    QRadioButton* RotCheck = nullptr;
    QToolButton* btnControlXY = nullptr;
    QToolButton* btnControlXZ = nullptr;
    QToolButton* btnControlZY = nullptr;
    QToolButton* btnControlX = nullptr;
    QToolButton* btnControlY = nullptr;
    QToolButton* btnControlZ = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* Button1 = nullptr;
    QCheckBox* checkBoxShowFrame = nullptr;

    const TBrush3dPos& getFinalBrushPosition3d() const { return FFinalBrushPosition3d; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TDragAxes dragAxes() const;

    TPoint3 FDeltaPosition3d, FDeltaRotation3d, FPositionDragStartValue, FRotationDragStartValue;
    TBrush3dPos FCenteredPreviewBrushPos3d, FFinalBrushPosition3d;
    QPoint FMouseDragStart;
    double FBrushWireFrameScaleX = 1, FBrushWireFrameScaleY = 1;
    int32_t FProjectWidth, FProjectHeight;
};

} // namespace qv
