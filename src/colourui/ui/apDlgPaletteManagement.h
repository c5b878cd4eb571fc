#pragma once

#include <QFrame>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "appframe/ui/suBaseForm.h"

class QLabel;
class QPushButton;
class QScrollArea;

namespace qv {

class TColorPaletteManager;
class TImage32View;
struct TManagedColorPalette;

// One palette of the library list: its colour strip and its name. A click
// selects it, a double click chooses it.
class TFramePaletteManagementEntry : public QFrame {
    Q_OBJECT
public:
    static constexpr int cEntryWidth = 524;
    static constexpr int cEntryHeight = 45;
    static constexpr int cPreviewWidth = 512;
    static constexpr int cPreviewHeight = 10;

    explicit TFramePaletteManagementEntry(QWidget* parent = nullptr);

    // Shows the palette (not owned; it outlives the entry), deselected.
    void initialize(const TManagedColorPalette& palette);
    void setSelected(bool selected);
    bool isSelected() const { return FSelected; }
    const TManagedColorPalette* getPalette() const { return FManagedColorPalette; }

    std::function<void(TFramePaletteManagementEntry&)> onSelection;
    std::function<void(TFramePaletteManagementEntry&)> onDoubleClick;

    TImage32View* imagePalettePreview = nullptr;
    QLabel* LabelName = nullptr;
    QFrame* separator = nullptr;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void renderPreview();

    const TManagedColorPalette* FManagedColorPalette = nullptr;
    bool FSelected = false;
};

// The palette library: the palette files below a folder, each shown as a
// strip of its colours; the chosen file goes back to the caller. The caller
// may set selectedPaletteFile before showing it; after OK it holds the
// chosen file's full path.
class TDlgPaletteManagement : public TBaseForm {
    Q_OBJECT
public:
    // At most this many palettes are listed.
    static constexpr int32_t cMaxListedPalettes = 100;
    // The list scrolls this far per wheel notch.
    static constexpr int cWheelStep = 40;

    explicit TDlgPaletteManagement(QWidget* owner = nullptr);
    ~TDlgPaletteManagement() override;

    std::string selectedPaletteFile;

    // Shows the folder (the palette folder when it does not exist) and lists it.
    void setFolder(const std::string& folder);
    const std::string& getFolder() const { return FFolder; }
    void rebuildList();
    void selectEntry(TFramePaletteManagementEntry* entry);
    const std::vector<TFramePaletteManagementEntry*>& getEntries() const { return FColorPaletteEntries; }
    TFramePaletteManagementEntry* getSelectedEntry() const { return FSelectedEntry; }

    QLabel* LabelFolder = nullptr;
    QScrollArea* scrollBox = nullptr;
    QLabel* labelNoPaletteFileFound = nullptr;
    QPushButton* btnChooseFolder = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showFolderLabel();
    void selectPaletteFileEntry();
    void chooseFolder();
    void okClick();

    std::string FFolder;
    std::vector<TFramePaletteManagementEntry*> FColorPaletteEntries;
    std::unique_ptr<TColorPaletteManager> FColorPaletteManager;
    TFramePaletteManagementEntry* FSelectedEntry = nullptr;
    QWidget* FListHost = nullptr;
};

} // namespace qv
