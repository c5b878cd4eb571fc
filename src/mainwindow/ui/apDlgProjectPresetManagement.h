#pragma once

#include <string>
#include <vector>

#include "appframe/ui/suBaseForm.h"

class QListWidget;
class QPushButton;
class QTextBrowser;
class QUrl;

namespace qv {

class TProjectConfigurations;
class TProjectPreset;

// Lists the presets of a TProjectConfigurations and adds, edits, duplicates,
// deletes, imports, exports and selects them. The presets file is written
// after every change, so it is current even when the dialog is cancelled.
// Select closes with OK (the selected preset is the answer), Cancel with
// the close result.
class TDlgProjectPresetManagement : public TBaseForm {
    Q_OBJECT
public:
    explicit TDlgProjectPresetManagement(QWidget* owner = nullptr);

    // The presets shown (not owned) and the one to select when shown.
    TProjectConfigurations* projectConfigurations = nullptr;
    TProjectPreset* preselectedPreset = nullptr;

    // The preset of the current item when that item is also selected.
    TProjectPreset* getSelectedPreset() const;
    // The presets of every selected item, in list order.
    std::vector<TProjectPreset*> getSelectedPresets() const;
    void refreshPresetList();
    void selectPresetInList(TProjectPreset* preset);
    void listBoxPresetsClick();

    void btnAddClick();
    void btnEditClick();
    void btnDuplicateClick();
    void btnDeleteClick();
    void btnImportClick();
    void btnExportClick();
    // The work of import and export once a file is chosen; an error is shown.
    void importFrom(const std::string& fileName);
    void exportTo(const std::string& chosenName);

    QListWidget* listBoxPresets = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnEdit = nullptr;
    QPushButton* btnDuplicate = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnImport = nullptr;
    QPushButton* btnExport = nullptr;
    QTextBrowser* editNotes = nullptr;
    QPushButton* btnSelect = nullptr;
    QPushButton* CancelBtn = nullptr;

    // Links in notes open only for these schemes, through the desktop.
    static bool isOpenableLink(const QUrl& url);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void savePresets();
    bool FShown = false;
};

} // namespace qv
