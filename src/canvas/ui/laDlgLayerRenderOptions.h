#pragma once

#include <functional>
#include <memory>

#include <QListWidget>

#include "appframe/ui/suBaseForm.h"

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QScrollArea;

namespace qv {

class TFrameEffectRendererOptions;
class TLayerEffectRenderer;
class TProject;
class TProjectLayer;

// The list of a layer's effects: a check box per item, and items that are
// dragged within the list itself to reorder them. The list does not move
// items on its own; it reports where a drag began and where it was dropped.
class TEffectCheckListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TEffectCheckListBox(QWidget* parent = nullptr);

    std::function<void(QPoint)> onMouseDown;
    std::function<void(QPoint)> onDragDrop;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

// The modal editor of one layer's effect stack. Every change acts on the
// live layer at once; OK turns all of them into one undoable step, and any
// other way out (Cancel, Escape, the close box) puts the layer's settings
// back as they were when the editor was initialised.
class TDlgLayerRenderOptions : public TBaseForm {
    Q_OBJECT
public:
    // A layer takes no more effects than this.
    static constexpr int32_t kMaxEffects = 10;

    explicit TDlgLayerRenderOptions(QWidget* owner = nullptr);
    ~TDlgLayerRenderOptions() override;

    // Called after creation and before showing.
    void initialize(TProject* project, TProjectLayer* layerEntry);
    // Shows the editor for the layer and answers whether it was confirmed;
    // the hook of the layer effects command.
    static bool execute(TProject& project, TProjectLayer& layer);

    void btnAddClick();
    void btnRemoveClick();
    void checkListBoxEffectsClickCheck();
    // The end of a drag in the list: the item where it began moves to the
    // item under dropPoint (the last one when the point lies below them all).
    void checkListBoxEffectsDragDrop(QPoint dropPoint);
    void selectItem(int32_t index);
    void OKBtnClick();
    void BtnCancelClick();

    TFrameEffectRendererOptions* getCurrentSettingsFrame() const { return FCurrentSettingsFrame.get(); }
    TLayerEffectRenderer* getSelectedRenderer() const { return FSelectedRenderer; }

    QFrame* panelOverall;
    TEffectCheckListBox* checkListBoxEffects;
    QGroupBox* groupBoxEffectSettings;
    QScrollArea* settingsScrollbox;
    QLabel* labelNoEffectsYet;
    QComboBox* ComboBoxEffects;
    QPushButton* btnAdd;
    QPushButton* btnRemove;
    QPushButton* OKBtn;
    QPushButton* BtnCancel;
    QFrame* Bevel1;

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuildList();
    void freeSettingsFrame();
    void redrawViews();

    TProject* FProject = nullptr;
    TProjectLayer* FLayerEntry = nullptr;
    std::unique_ptr<TFrameEffectRendererOptions> FCurrentSettingsFrame;
    std::unique_ptr<TProjectLayer> layerCopyFromStartup;
    QPoint FDragStartPoint;
    TLayerEffectRenderer* FSelectedRenderer = nullptr;
    QWidget* FSettingsHost = nullptr;
    bool FEditing = false;
};

// Puts the editor into the layer effects command.
void installLayerEffectsDialog();

} // namespace qv
