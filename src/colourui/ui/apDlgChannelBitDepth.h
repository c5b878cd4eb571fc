#pragma once

// The channel bit-depth dialogs: TDlgModifyColorChannel changes the current
// project's depths with a live preview of the reduced palettes and one undo
// step; TDlgColorChannels only edits a depth record (for a preset or a new
// project).

#include <memory>

#include "appframe/ui/suBaseForm.h"
#include "core/apGlobalDefinitions.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace qv {

class TChannelBitDepthChange;
class TProject;

// The controls both dialogs share.
class TChannelBitDepthControls {
public:
    QLabel* LabelExplain = nullptr;
    QSpinBox* RedBitSpin = nullptr;
    QSpinBox* GreenBitSpin = nullptr;
    QSpinBox* BlueBitSpin = nullptr;
    QSpinBox* AlphaBitSpin = nullptr;
    QLabel* lblAlphaChannel = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;

    TChannelBitDepthSettings values() const;
    // Sets the four spin edits without running their change handlers.
    void setValuesSilently(const TChannelBitDepthSettings& depths);
};

class TDlgModifyColorChannel : public TBaseForm, public TChannelBitDepthControls {
    Q_OBJECT
public:
    TDlgModifyColorChannel(QWidget* owner, TProject& project);
    ~TDlgModifyColorChannel() override;

    QCheckBox* CheckBoxAutoUpdate = nullptr;

    void FormShow();
    void preview();
    void BtnOkClick();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override;

private:
    TProject& FProject;
    std::unique_ptr<TChannelBitDepthChange> FChange;
    bool initPhase = false;
    bool FClosed = false;
};

class TDlgColorChannels : public TBaseForm, public TChannelBitDepthControls {
    Q_OBJECT
public:
    explicit TDlgColorChannels(QWidget* owner = nullptr);

    TChannelBitDepthSettings channelBitDepthSettings;

    void FormShow();
    void BtnOkClick();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace qv
