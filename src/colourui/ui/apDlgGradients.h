#pragma once

#include "appframe/ui/suBaseForm.h"
#include "core/apGlobalDefinitions.h"

class QLabel;
class QPushButton;
class QScrollBar;
class QToolButton;
class QWidget;

namespace qv {

class TFrameGradientList;
class TGradient;
class TGradientCollection;
class TOperationHistory;
class TProject;
struct TGradientListChange;

// The gradient manager over the gradients of the project's colour plane (or
// of a project preset): it hosts the shared gradient list while it is open,
// adds, duplicates, edits and removes gradients, sets the cycling speed and
// cycles the colours on the canvas while its play button is held. With a
// project OK returns the selected gradient, and every change is an undo step
// of the project; a preset's collection is changed in place, unrecorded.
class TDlgGradients : public TBaseForm {
    Q_OBJECT
public:
    // A collection holds at most this many gradients.
    static constexpr int32_t kMaxGradients = 64;

    TDlgGradients(QWidget* owner, TProject& project);
    // Palette-table mode (project presets): the collection with the palette
    // its gradients take their colours from; no project.
    TDlgGradients(QWidget* owner, TGradientCollection& gradients, const TRGBTable8& rgbTable,
                  TOperationHistory* operationHistory);
    ~TDlgGradients() override;

    TGradient* getSelectedGradient() const;

    QWidget* panelGradientList = nullptr;
    QWidget* panelBottom = nullptr;
    QPushButton* btnAddGradient = nullptr;
    QPushButton* btnEdit = nullptr;
    QPushButton* btnDuplicate = nullptr;
    QPushButton* btnRemove = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* labelCycleSpeed = nullptr;
    QScrollBar* speedScrollbar = nullptr;
    QToolButton* GradPlayBtn = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* BitBtn2 = nullptr;

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    // Gives the shared list back: hidden rows, no parent, no callbacks.
    void releaseList();
    void gradientChanged(const TGradientListChange& change);
    void selectionUpdate(TGradient* gradient);
    void btnAddGradientClick();
    void btnDuplicateClick();
    void btnEditClick();
    void btnRemoveClick();
    void speedScrollbarChange(int position);
    void gradPlayBtnDown();
    void gradPlayBtnUp();
    // Edits a gradient just added to the collection: kept and recorded on
    // OK, removed again on cancel.
    void editNewGradient(TGradient* gradient, bool selectionUpdateAfter);
    // The list shows the collection again, with the gradient selected.
    void showListWith(TGradient* gradient);
    void forwardGradientsToConnectedProjects();

    TOperationHistory* FOperationHistory = nullptr;
    TGradientCollection& FGradients;
    TProject* FProject = nullptr;
    TRGBTable8 FRGBTable{};
    TFrameGradientList* frameGradientList = nullptr;
    bool FPlayPressed = false;
};

} // namespace qv
