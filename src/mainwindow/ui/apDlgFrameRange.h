#pragma once

#include <cstdint>
#include <string>

#include "appframe/ui/suBaseForm.h"
#include "core/apGlobalDefinitions.h"

class QKeyEvent;
class QPushButton;

namespace qv {

class TFrameRangeAndLayerSelection;
class TProject;

// Asks for the frames and layers a frame command works on. With one frame
// and nothing to choose among the layers it answers OK without showing.
// With a classifier its control values are remembered under the form's
// name, "-" and the classifier.
class TDlgFrameRange : public TBaseForm {
    Q_OBJECT
public:
    // project: the current project when null.
    explicit TDlgFrameRange(QWidget* owner = nullptr, TProject* project = nullptr);

    // Shows the dialog modally, or answers OK at once when there is nothing
    // to choose: the project has one frame and either the layer selection
    // may not change or the project has one layer.
    int ShowModal();
    // Whether ShowModal answers without showing.
    bool answersWithoutShowing() const;

    void FormShow();
    void OkBtnClick();

    TFrameRangeAndLayerSelection* frameRangeAndLayerSelection = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* btnCancel = nullptr;

    bool autoSelectRange = true;
    // 0: not given.
    int32_t firstFrame = 0;
    int32_t lastFrame = 0;
    // flsUndefined: not given.
    TFrameLayerSelection layerSelection = TFrameLayerSelection::flsUndefined;
    bool allowLayerSelectionChange = false;
    bool allowFrameRangeSelectionChange = true;
    bool preferCurrentFrame = false;
    // Empty: nothing remembered.
    std::string registryClassifier;
    TProject* project = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Hands the fields to the picker and fills it.
    void preparePicker();
};

} // namespace qv
