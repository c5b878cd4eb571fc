#pragma once

#include <cstdint>
#include <string>

#include "appframe/ui/suBaseForm.h"

class QLineEdit;
class QPushButton;
class QSpinBox;

namespace qv {

class TProject;
class TProjectManager;

// Creates an empty tile-map project that takes its tile size, mirroring,
// transparency and palette from a base project. The caller sets
// baseProject; after OK newProject is the new project (owned by the
// project manager), named after the base project and the untitled counter.
class TDlgCreateNewConnectedTileMapProject : public TBaseForm {
    Q_OBJECT
public:
    static constexpr int32_t kMaxMapPixels = 32768;
    static constexpr int32_t kMaxFrames = 9999;

    explicit TDlgCreateNewConnectedTileMapProject(QWidget* owner = nullptr);

    TProject* baseProject = nullptr;
    TProject* newProject = nullptr;
    // Null: the program's project manager.
    TProjectManager* projectManager = nullptr;

    // Map width and height times the base project's tile size fit 32,768
    // pixels, and fewer than 10,000 frames.
    bool isValid() const;
    // "<base name> - Untitled <n>".
    std::string proposedName() const;

    QLineEdit* editProjectName = nullptr;
    QSpinBox* spinEditMapWidth = nullptr;
    QSpinBox* spinEditMapHeight = nullptr;
    QSpinBox* spinEditFrameCount = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

    void loadFromRegistry(const std::string& classifier) override;
    void storeToRegistry(const std::string& classifier) override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override;

private:
    void FormShow();
    void btnOkClick();
    void updateOkButton();
};

} // namespace qv
