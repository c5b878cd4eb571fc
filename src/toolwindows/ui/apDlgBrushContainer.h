#pragma once

// The brush container window: a grid of square slots, one per entry of the
// shown brush container (the current project's or the global one, chosen by
// the tabs above). A click on the "+" slot or a right click stores the
// current brush, a left click on a brush makes it the current brush, the
// " x " button removes an entry; the options menu loads and saves the
// container as a ".brc" file.

#include <QFrame>
#include <QPointer>

#include <cstdint>
#include <vector>

#include "appframe/ui/suToolingForm.h"
#include "events/apAppEventQueue.h"

class QLabel;
class QMenu;
class QAction;
class QScrollArea;
class QTabBar;
class QToolButton;

namespace qv {

class TBitmapBrush;
class TBrushContainer;
class TDlgBrushContainer;

class TDlgBrushContainerAppEventHandler : public TAppEventHandler {
public:
    explicit TDlgBrushContainerAppEventHandler(TDlgBrushContainer& window) : FDlgBrushContainer(window) {}
    bool canProcess(const TAppEvent& event) override;
    void process(TAppEvent& event) override;

private:
    TDlgBrushContainer& FDlgBrushContainer;
};

// One slot of the grid: the thumbnail, the "+" caption of the empty entry,
// the remove button and the mark of an animated brush.
class TBrushContainerImageSlot : public QFrame {
    Q_OBJECT
public:
    TBrushContainerImageSlot(TDlgBrushContainer& window, int32_t number, QWidget* parent);

    int32_t number() const { return FNumber; }
    bool isEmpty() const { return FEmpty; }
    bool selected() const { return FSelected; }
    void setSelected(bool value);
    // Shows entry number of the container; false when the hint is unchanged.
    bool showEntry(const TBrushContainer& container, bool forceThumbnail);
    void resizeSlot(int32_t size);

    QLabel* image() const { return FImage; }
    QToolButton* clearButton() const { return FClearButton; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TDlgBrushContainer& FWindow;
    int32_t FNumber;
    bool FEmpty = true;
    bool FSelected = false;
    QLabel* FEmptyCaption = nullptr;
    QLabel* FImage = nullptr;
    QToolButton* FClearButton = nullptr;
    QLabel* FAnimBrushFlag = nullptr;
    void updateColour();
};

class TDlgBrushContainer : public TToolingForm {
    Q_OBJECT
public:
    explicit TDlgBrushContainer(QWidget* owner = nullptr);
    ~TDlgBrushContainer() override;

    // Shows the container of the chosen tab: the current project's (tab 0,
    // the global one without a project) or the global one (tab 1).
    void loadBrushContainerData();
    TBrushContainer* getBrushContainer() const { return brushContainer; }
    int32_t getLatestSelectedBrush() const { return latestSelectedBrush; }
    int32_t getSelectedPosition() const { return FSelectedPosition; }
    TBrushContainerImageSlot* slotAt(int32_t position) const;

    // Stores the brush by insertion at the selected position (after it with
    // afterSelected), never before the empty first entry.
    void insertBrushAtFocus(const TBitmapBrush& brush, bool afterSelected);
    // Position 0 inserts the current brush at 1; another position replaces
    // its brush, after a question when confirm is set.
    void storeCurrentBrushAt(int32_t position, bool confirm);
    // The entry's brush becomes the current brush.
    void selectBrush(int32_t position);
    // Removes the entry after a question.
    void removeEntryAsked(int32_t position);
    // The next brush in the direction of delta becomes the current brush.
    void cycleSelectedBrush(int32_t delta);
    // The options menu's commands; false when nothing was loaded or saved.
    bool loadContainerFile();
    bool saveContainerFile(bool saveAs);

    void slotClicked(TBrushContainerImageSlot& slot, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void refreshSlots(bool forceThumbnails);
    void layoutSlots();

    QTabBar* TabControlBrushContainerSelection = nullptr;
    QScrollArea* scrollBox = nullptr;
    QMenu* PopupMenuExtra = nullptr;
    QAction* miLoad = nullptr;
    QAction* miSave = nullptr;
    QAction* miSaveAs = nullptr;
    QAction* miInsert = nullptr;
    QAction* miDelete = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    TBrushContainer* brushContainer = nullptr;
    int32_t latestSelectedBrush = 0;
    int32_t FSelectedPosition = -1;
    int32_t FSlotSize = 0;
    int32_t slotColumns = 1;
    QWidget* FSlotHost = nullptr;
    std::vector<TBrushContainerImageSlot*> imageSlots;
    TDlgBrushContainerAppEventHandler* FEventHandler = nullptr;
    TAppEventQueue* FEventQueue = nullptr;

    void selectOnly(int32_t position);
    void containerChanged();
    void showMainMenuCheck(bool checked);
};

// The window of the program: created once by the start-up beside the main
// window, freed at shut-down; null outside that time.
void createBrushContainerWindow(QWidget* owner);
void freeBrushContainerWindow();
TDlgBrushContainer* getBrushContainerWindow();

} // namespace qv
