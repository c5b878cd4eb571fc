#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include <QFrame>

#include "appframe/ui/suBaseForm.h"
#include "pixeldata/apHalftonePattern.h"
#include "platform/apPlatformTypes.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QTimer;

namespace qv {

class TImage32View;

// One row of the pattern window: the pattern's title and its preview (a
// fixed pattern as itself, a repeating one as a ramp from black to white).
class TFrameHalftonePatternManagementEntry : public QFrame {
public:
    using TRowEvent = std::function<void(TFrameHalftonePatternManagementEntry& row)>;

    explicit TFrameHalftonePatternManagementEntry(QWidget* parent = nullptr);

    // Takes the pattern (not owned; its picture is read here when it was not
    // read before), lays the row out and draws the preview.
    void initialize(TManagedHalftonePattern* managedHalftonePattern, TPoint pixelSize);
    void setSelected(bool selected);
    bool getSelected() const { return FSelected; }
    TManagedHalftonePattern* getPattern() const { return FManagedHalftonePattern; }

    QLabel* LabelName = nullptr;
    QFrame* separator = nullptr;
    TImage32View* imagePatternPreview = nullptr;

    TRowEvent onSelection;
    TRowEvent onDoubleClick;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    TManagedHalftonePattern* FManagedHalftonePattern = nullptr;
    bool FSelected = false;
    TPoint FPixelSize{1, 1};
};

// The modal window in which the user picks a pattern of the halftone pattern
// library: one row per pattern, the library's folder with buttons to choose
// another folder, to read it again and to open it in the file manager.
class TDlgHalftonePatternManagement : public TBaseForm {
    Q_OBJECT
public:
    explicit TDlgHalftonePatternManagement(QWidget* owner = nullptr);
    ~TDlgHalftonePatternManagement() override;

    // In: the pattern to preselect (by its exact file name); out after OK:
    // the chosen library pattern (the library owns it; callers copy it).
    TManagedHalftonePattern* selectedHalftonePattern = nullptr;
    TPoint pixelSize{1, 1};
    std::set<TPatternType> patternTypes{TPatternType::ptRepeating, TPatternType::ptFixed};
    // Patterns of other types may be shown when the box is cleared.
    bool allowNonMatching = false;

    const std::vector<TFrameHalftonePatternManagementEntry*>& getEntries() const {
        return FHalftonePatternEntries;
    }
    TFrameHalftonePatternManagementEntry* getSelectedEntry() const { return FSelectedEntry; }

    void rebuildEntries();
    void selectInitialPattern();
    void select(TFrameHalftonePatternManagementEntry* row);

    QLabel* LabelFolder = nullptr;
    QLabel* labelNoPaletteFileFound = nullptr;
    QScrollArea* scrollBox = nullptr;
    QPushButton* btnChooseFolder = nullptr;
    QPushButton* btnRefresh = nullptr;
    QPushButton* btnOpenExplorerFolder = nullptr;
    QCheckBox* checkBoxOnlyShowMatching = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    // Rebuilds when the library signals a change of its folder (nothing
    // signals one yet: a hook for watching the folder).
    QTimer* timerAsyncPatternUpdate = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void btnChooseFolderClick();
    void btnRefreshClick();
    void btnOpenExplorerFolderClick();
    void OKBtnClick();
    void timerAsyncPatternUpdateTimer();
    void showFolder();

    std::vector<TFrameHalftonePatternManagementEntry*> FHalftonePatternEntries;
    TFrameHalftonePatternManagementEntry* FSelectedEntry = nullptr;
    int32_t FPatternFolderUpdateCounter = 0;
    QWidget* FRowsHost = nullptr;
};

} // namespace qv
