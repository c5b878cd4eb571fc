#pragma once

// The light-table settings of a project: which of the ten frames before and
// after the active frame are drawn under it and how opaque, the active frame
// itself, the tint colours and the three switches. Every change applies to
// the project at once and the views are redrawn shortly after; Cancel (and
// the close box) puts the settings back; OK with a change marks the project
// changed.

#include <QDialog>

#include <array>

#include "document/project/prProjectSettings.h"

class QCheckBox;
class QPushButton;
class QScrollBar;
class QTimer;
class QToolButton;

namespace qv {

class TDrawingFramework;
class TProject;

class TDlgLightTableSettings : public QDialog {
    Q_OBJECT
public:
    explicit TDlgLightTableSettings(QWidget* parent = nullptr);

    // Set by the caller before showing.
    TProject* project = nullptr;
    TDrawingFramework* drawingFramework = nullptr;

    void updateControls();
    const TLightTableSettings& getSettingsBackup() const { return FSettingsBackup; }
    // Counts the redraws the dialog asked for (one per burst of changes).
    int32_t redrawCount() const { return FRedrawCount; }
    // The colour editor on a tint colour; a new colour is stored and enabled.
    void pickTintColor(bool backward);

    std::array<QScrollBar*, 10> backwardFrameScrollbars{};
    std::array<QToolButton*, 10> backwardFrameSpeedButtons{};
    std::array<QScrollBar*, 10> forwardFrameScrollbars{};
    std::array<QToolButton*, 10> forwardFrameSpeedButtons{};
    QToolButton* activeFrameSpeedButton = nullptr;
    QScrollBar* activeFrameScrollbar = nullptr;
    QCheckBox* CheckBoxUseBackwardShapeColor = nullptr;
    QCheckBox* CheckBoxUseForwardShapeColor = nullptr;
    QCheckBox* checkBoxKeyFramesOnly = nullptr;
    QCheckBox* checkBoxTintWithColor = nullptr;
    QCheckBox* checkBoxLimit = nullptr;
    QToolButton* shapeBackwardColor = nullptr;
    QToolButton* ShapeForwardColor = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* BtnCancel = nullptr;
    QTimer* screenUpdateTimer = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    TLightTableSettings* settings() const;
    void frameButtonClicked(bool backward, int index);
    void frameScrollbarChanged(bool backward, int index);
    void redrawViews();

    TLightTableSettings FSettingsBackup;
    bool FUpdating = false;
    int32_t FRedrawCount = 0;
};

} // namespace qv
