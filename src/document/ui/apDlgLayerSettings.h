#pragma once

#include <memory>

#include "appframe/ui/suBaseForm.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimer;

namespace qv {

class TProject;
class TProjectLayer;

// The modal dialog that edits a layer's name, opacity and transparent
// colour. The layer changes live while the dialog is open, so the canvas
// shows the result at once; OK records one undoable step with the settings
// of before, and every other way out (Cancel, Escape, the close box) puts
// the settings of before back and records nothing.
class TDlgLayerSettings : public TBaseForm {
    Q_OBJECT
public:
    // project: the layer's project; the current project when null.
    explicit TDlgLayerSettings(QWidget* owner = nullptr, TProject* project = nullptr);
    ~TDlgLayerSettings() override;

    // Shows the dialog for the layer and answers whether it was confirmed;
    // the hook of the layer settings command.
    static bool execute(TProject& project, TProjectLayer& layer);

    void FormShow();
    void editLayerNameChange();
    void SpinEditOpacityChange();
    void ShapeTransparentColorMouseUp();
    void BtnGuessClick();
    void BtnOpaqueClick();
    void UpdateTimerTimer();
    void BtnCancelClick();
    void OKBtnClick();

    QPushButton* OKBtn;
    QPushButton* BtnCancel;
    QTimer* UpdateTimer;
    QLabel* Label3;
    QLineEdit* editLayerName;
    QLabel* Label2;
    QSpinBox* SpinEditOpacity;
    QFrame* Bevel1;
    QFrame* panelTransparentColor;
    QFrame* BevelTransparentColor;
    QLabel* ShapeTransparentColor;
    QLabel* lblTransparentColor;
    QLabel* labelTransparentColorIndex;
    QPushButton* BtnGuess;
    QPushButton* BtnOpaque;

    // The layer being edited; set by the caller before showing.
    TProjectLayer* layer = nullptr;

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TProject& project() const;
    void updateTransparentColorDisplay();

    TProject* FProject;
    std::unique_ptr<TProjectLayer> layerCopyFromStartup;
    // True from the first show until the dialog ended one way or the other.
    bool FEditing = false;
};

// Puts the dialog into the layer settings command.
void installLayerSettingsDialog();

} // namespace qv
