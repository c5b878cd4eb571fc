#pragma once

#include <string>
#include <vector>

#include "appframe/ui/suBaseForm.h"

class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qv {

class TFrameFrameExportSettings;
class TImageFileAccessor;
class TProject;

// Asks how the frames of a project are written as a numbered image series:
// file name prefix, start index (its length pads every number), folder,
// file type and the export settings. OK stores them into the project.
class TDlgSaveAnimationAsSingleImages : public TBaseForm {
    Q_OBJECT
public:
    explicit TDlgSaveAnimationAsSingleImages(QWidget* owner = nullptr);

    void FormShow();
    void OkBtnClick();
    void btnChooseFolderClick();
    // The folder the series goes to; shown shortened in the label.
    void setFolder(const std::string& folder);
    const std::string& getFolder() const { return FFolder; }

    QLineEdit* editFileNamePrefix = nullptr;
    QLineEdit* EditStartIndex = nullptr;
    QComboBox* Filters = nullptr;
    QPushButton* btnChooseFolder = nullptr;
    QLabel* DirLabel = nullptr;
    TFrameFrameExportSettings* frameExportSettings = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* btnCancel = nullptr;

    TProject* project = nullptr;
    // The chosen writer after OK.
    TImageFileAccessor* imageFileAccessor = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::vector<TImageFileAccessor*> fileAccessors;
    std::string FFolder;
};

} // namespace qv
