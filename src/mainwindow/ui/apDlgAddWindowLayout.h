#pragma once

#include <string>

#include "appframe/ui/suBaseForm.h"
#include "mainwindow/apWindowLayoutManager.h"

class QCheckBox;
class QComboBox;
class QPushButton;

namespace qv {

class TProject;

// "Save Workspace As": stores the captured window places under a new or an
// existing name and assigns it to the current project, to tile-map projects
// and to font projects as the boxes say.
class TDlgAddWindowLayout : public TBaseForm {
    Q_OBJECT
public:
    explicit TDlgAddWindowLayout(QWidget* owner = nullptr);

    // Shows the dialog modally; true when closed with OK (the layout stored).
    static bool process(const TAppWindowPositions& newWindowPositions, const std::string& currentLayout,
                        TProject* currentProject, QWidget* owner = nullptr);

    void FormShow();
    void comboBoxLayoutsChange();
    void btnOKClick();

    QComboBox* comboBoxLayouts = nullptr;
    QCheckBox* checkBoxAssignToCurrentProject = nullptr;
    QCheckBox* checkBoxAssignToTileMapProjects = nullptr;
    QCheckBox* checkBoxAssignToFontProjects = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

    TAppWindowPositions FNewPositions;
    std::string FCurrentLayout;
    TProject* FCurrentProject = nullptr;
};

} // namespace qv
