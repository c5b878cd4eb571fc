#pragma once

#include "appframe/ui/suBaseForm.h"
#include "mainwindow/apFileCommands.h"

class QPushButton;
class QRadioButton;

namespace qv {

// Asks how the modified projects that were never saved as project files are
// to be saved when the program closes: as project files, to the image or
// animation file they came from (else as project files), or as image and
// animation files only. The choice is remembered.
class TDlgSaveAllOptions : public TBaseForm {
    Q_OBJECT
public:
    explicit TDlgSaveAllOptions(QWidget* owner = nullptr);

    // The checked choice; the answer when the result is OK.
    TSaveProjectOption saveProjectOption = TSaveProjectOption::spCreateProject;

    void OKBtnClick();

    QRadioButton* rbCreateProject = nullptr;
    QRadioButton* rbCreateProjectIfNeeded = nullptr;
    QRadioButton* rbNoProjects = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* BitBtn2 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace qv
