#pragma once

#include "appframe/ui/suBaseForm.h"

class QPushButton;
class QWidget;

namespace qv {

class TFrameGradientList;
class TGradient;
class TGradientCollection;
class TProject;
struct TGradientListChange;

// The gradient manager over the gradients of the project's colour plane: it
// hosts the shared gradient list while it is open. OK returns the selected
// gradient. Reorders and toggles made in the list are undo steps of the
// project.
class TDlgGradients : public TBaseForm {
    Q_OBJECT
public:
    TDlgGradients(QWidget* owner, TProject& project);
    ~TDlgGradients() override;

    TGradient* getSelectedGradient() const;

    QWidget* panelGradientList = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* BitBtn2 = nullptr;

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Gives the shared list back: hidden rows, no parent, no callbacks.
    void releaseList();
    void gradientChanged(const TGradientListChange& change);

    TProject& FProject;
    TGradientCollection& FGradients;
    TFrameGradientList* frameGradientList = nullptr;
};

} // namespace qv
