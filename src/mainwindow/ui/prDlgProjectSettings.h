#pragma once

#include "appframe/ui/suBaseForm.h"
#include "document/project/prProjectSettings.h"

class QFrame;
class QPushButton;

namespace qv {

class TFrameProjectSettings;

// The project settings dialog around the settings frame. The caller copies
// settings into projectSettings before showing it and reads them back after
// OK; Cancel leaves projectSettings as it was.
class TDlgProjectSettings : public TBaseForm {
    Q_OBJECT
public:
    explicit TDlgProjectSettings(QWidget* owner = nullptr);

    TProjectSettings projectSettings;
    bool defaultSettingsMode = false;

    void FormShow();
    void OkBtnClick();

    TFrameProjectSettings* frameProjectSettings = nullptr;
    QFrame* panelButtons = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace qv
