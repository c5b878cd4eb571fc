#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "appframe/ui/suBaseForm.h"

class QComboBox;
class QFileSystemModel;
class QKeyEvent;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTreeView;

namespace qv {

// Chooses the images that become frames: a folder view, the folder's
// images of the chosen type in alphabetical order (several may be
// selected), and the offset at which every image sits in its frame.
class TDlgLoadAnimationFromSingleImages : public TBaseForm {
    Q_OBJECT
public:
    explicit TDlgLoadAnimationFromSingleImages(QWidget* owner = nullptr);

    // Shows the folder's files of the chosen type.
    void setFolder(const std::string& folder);
    const std::string& getFolder() const { return FFolder; }
    // Opens the folder view down to the chosen folder.
    void revealFolder();
    void updateFileList();
    // The selected files with their folder, in the list's order.
    std::vector<std::string> getSelectedFileNames() const;

    void FormShow();
    void OkBtnClick();

    QComboBox* DriveComboBox1 = nullptr;
    QTreeView* DirectoryListBox1 = nullptr;
    QLabel* DirLabel = nullptr;
    QListWidget* FileListBox1 = nullptr;
    QComboBox* FilterComboBox1 = nullptr;
    QPushButton* Button1 = nullptr;
    QSpinBox* alignXSpinEdit = nullptr;
    QSpinBox* alignYSpinEdit = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* btnCancel = nullptr;

    // After OK.
    int32_t alignX = 0;
    int32_t alignY = 0;
    std::vector<std::string> fileNames;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QFileSystemModel* FFolders = nullptr;
    std::string FFolder;
    // The patterns of each entry of the type box.
    std::vector<std::vector<std::string>> FPatterns;
};

} // namespace qv
