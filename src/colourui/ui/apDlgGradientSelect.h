#pragma once

#include "appframe/ui/suToolingForm.h"

class QPushButton;
class QWidget;

namespace qv {

class TFrameGradientList;
class TGradient;
class TGradientCollection;

// The gradient chooser: a small window that pops up at a screen position
// over the current project's gradients and closes as soon as a row is
// pressed, returning its gradient. It can add a gradient, and can ask its
// caller to open the gradient manager instead (cancel with
// gotoGradientEditor set).
class TDlgGradientSelect : public TToolingForm {
    Q_OBJECT
public:
    explicit TDlgGradientSelect(QWidget* owner = nullptr);
    ~TDlgGradientSelect() override;

    using TBaseForm::showModal;
    // The window's top-left corner at the screen point, shown modally.
    int showModal(int left, int top);

    // The result after OK.
    TGradient* selectedGradient = nullptr;
    bool gotoGradientEditor = false;

    QWidget* panelGradients = nullptr;
    QWidget* panelBottom = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnGradientManager = nullptr;

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void pick(TGradient* gradient);
    void btnAddClick();
    void releaseList();

    TFrameGradientList* frameGradientList = nullptr;
    TGradientCollection* FGradients = nullptr;
};

} // namespace qv
