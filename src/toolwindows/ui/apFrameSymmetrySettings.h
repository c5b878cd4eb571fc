#pragma once

// The symmetry tab of the tool options window: the centre (typed, or placed
// on the canvas with the symmetry-centre tool), the symmetry type, the number
// of dots of the multi-dot types, and whether the axes are shown. It edits
// the current project's symmetry directly (not undoable), follows project
// switches and picked centres, and is disabled without a project.

#include "toolwindows/ui/apFrameToolSettings.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace qv {

class TProject;

class TFrameSymmetrySettings : public TFrameToolSettings {
    Q_OBJECT
public:
    explicit TFrameSymmetrySettings(QWidget* owner = nullptr);
    ~TFrameSymmetrySettings() override;

    void initialize() override;
    // Shows the project's symmetry without running handlers; disabled
    // without a project.
    void switchProject(TProject* project);
    TProject* getProject() const { return FProject; }

    QPushButton* btnPlaceSymmetryCenter = nullptr;
    QLineEdit* editSymmetryX = nullptr;
    QLineEdit* editSymmetryY = nullptr;
    QComboBox* ComboBoxMode = nullptr;
    QSpinBox* NumSymmetryDotsSpin = nullptr;
    QCheckBox* checkBoxShowRulerOnCanvas = nullptr;

private:
    class THandler;
    // The dots edit follows the type; a user's choice is written and announced.
    void modeChange(bool fromUser);
    void centreEdited(bool xEdit);
    void redrawOverlays();
    void announce();

    TProject* FProject = nullptr;
    THandler* FHandler = nullptr;
    TAppEventQueue* FHandlerQueue = nullptr;
};

} // namespace qv
