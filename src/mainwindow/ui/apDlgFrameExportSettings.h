#pragma once

#include <cstdint>

#include "appframe/ui/suBaseForm.h"

class QKeyEvent;
class QPushButton;

namespace qv {

class TFrameFrameExportSettings;
class TProject;

// The export settings of a project as a dialog of their own, shown by the
// image and animation saves: filled on show, stored into the project on OK.
class TDlgFrameExportSettings : public TBaseForm {
    Q_OBJECT
public:
    explicit TDlgFrameExportSettings(QWidget* owner = nullptr);

    // Shows the dialog for the project; true on OK (the settings stored).
    static bool execute(TProject& project, int32_t singleFrameIdx, QWidget* owner);

    void FormShow();
    void OkBtnClick();

    TFrameFrameExportSettings* frameExportSettings = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* btnCancel = nullptr;

    TProject* project = nullptr;
    int32_t singleFrameIdx = -1;
    bool allowFrameRangeSelectionChange = true;
    bool allowLayerSelectionChange = true;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
};

} // namespace qv
