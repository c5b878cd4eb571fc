#pragma once

#include <string>
#include <vector>

#include "appframe/ui/suBaseForm.h"

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;

namespace qv {

// The start-up tips: one tip at random, the next on request (after the last
// comes the first), and the choice whether the tips show at the next start,
// which goes into the preferences when the dialog closes.
class TDlgStartupTips : public TBaseForm {
    Q_OBJECT
public:
    explicit TDlgStartupTips(QWidget* owner = nullptr);

    // The keys of the tips in the order shown.
    static std::vector<std::string> tipKeys();

    const std::vector<std::string>& getTips() const { return tips; }
    int getTipIndex() const { return tipIdx; }
    // Shows the tip at that index (0 when outside the list).
    void showTip(int index);
    void BtnNextTipClick();

    QLabel* Header = nullptr;
    QFrame* Panel1 = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* LabelText = nullptr;
    QCheckBox* CheckBoxShowAtStart = nullptr;
    QPushButton* BtnNextTip = nullptr;
    QPushButton* CloseBtn = nullptr;

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::vector<std::string> tips;
    int tipIdx = 0;
    bool FShownOnce = false;
};

} // namespace qv
