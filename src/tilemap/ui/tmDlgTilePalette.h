#pragma once

// The tile set window: the tile library of the current tile-map project as
// a grid. A click picks a tile as the brush; the grid marks the selected,
// duplicated and empty tiles; an enlarged view follows the cursor; a drag
// moves a tile (the maps follow); a double click edits a tile's code; the
// context menu holds the library commands. Every library change is one undo
// step through the engine (tilemap/tmTileMappingUtils.h). One window,
// created at start-up as a tool window of the main window.

#include <QPointer>

#include <functional>
#include <utility>
#include <vector>

#include <map>
#include <memory>
#include <string>

#include "appframe/apKeyboardShortCuts.h"
#include "appframe/ui/suToolingForm.h"
#include "core/apMath2d.h"
#include "core/apRectangle.h"
#include "events/apAppEventQueue.h"
#include "tilemap/tmTileSetLayout.h"

class QAction;
class QLabel;
class QMenu;
class QScrollBar;
class QWidget;

namespace qv {

class TBaseBitmap;
class TBitmapDisplayFrame;
class TDlgTilePalette;
class TGridSettings;
class TItemSelection;
class TMultiOverlayRenderer;
class TProject;
class TTile;
class TTileZoomWindow;

class TDlgTilePaletteAppEventHandler : public TAppEventHandler {
public:
    explicit TDlgTilePaletteAppEventHandler(TDlgTilePalette& window) : FWindow(window) {}
    bool canProcess(const TAppEvent& event) override;
    void process(TAppEvent& event) override;

private:
    TDlgTilePalette& FWindow;
};

class TDlgTilePalette : public TToolingForm {
    Q_OBJECT
public:
    explicit TDlgTilePalette(QWidget* owner = nullptr);
    ~TDlgTilePalette() override;

    // The library of a tile-map project; null (or another project) shows nothing.
    void setProject(TProject* project);
    TProject* getProject() const { return FProject; }
    void updateAllTiles();
    void renderTiles(bool force);
    void selectTileFromBrush();
    void ensureActiveTileInView();
    // Closes the window without clearing the "show the window" preset.
    void applyAutomaticClose();
    void processMouseWheel(int32_t wheelDelta);
    int32_t getPreferredHeight(int32_t precalculated) override;
    // Runs a library command of the context menu by its action name.
    void executeAction(const std::string& name);
    QAction* findAction(const std::string& name) const;
    void updateShortcuts();

    // Installed by the main window: the keys of the library commands go to
    // this window while it is active (an empty list gives them back).
    using TWindowShortcutList = std::vector<std::pair<TShortCut, std::function<void()>>>;
    std::function<void(TWindowShortcutList)> setWindowShortcuts;

    // The grid as drawn, for the view and for tests.
    const TTileSetGridLayout& getLayout() const { return FLayout; }
    const TItemSelection& getSelection() const { return *FSelection; }
    TBaseBitmap* getTilesBitmap() const { return FTilesBitmap.get(); }
    TBitmapDisplayFrame* getDisplayFrame() const { return FTilesDisplayFrame; }
    TTileZoomWindow* getZoomWindow() const;
    // The cell of a tile in the display frame's paint box coordinates.
    QPoint cellCentreOnScreen(int32_t tileIndex) const;

    QWidget* panelBottom = nullptr;
    QLabel* labelTileCountCaption = nullptr;
    QLabel* labelTileCount = nullptr;
    QLabel* labelSelectedTileCaption = nullptr;
    QLabel* labelSelectedTileIndex = nullptr;
    QScrollBar* scrollBarScale = nullptr;
    QLabel* labelScaleValue = nullptr;
    QMenu* popupMenuExtras = nullptr;
    QAction* miAutoActivateTilePlaceMode = nullptr;
    QAction* miDisplaySettings = nullptr;
    QMenu* popupMenuTiles = nullptr;

    // The display frame's handlers.
    void TilesDisplayMouseDown(TExtendedMouseButton button, TShiftState shift, TFloatPoint bitmapPos);
    void TilesDisplayMouseUp(TExtendedMouseButton button, TShiftState shift, TFloatPoint bitmapPos);
    void TilesDisplayMouseMove(TShiftState shift, TFloatPoint bitmapPos);
    void TilesDisplayDoubleClick();
    void TilesDisplayMouseLeave();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildControls();
    void buildMenus();
    QAction* addTileAction(const char* name, const QString& caption);
    void scrollBarScaleChange(int position);
    void rebuildUnusedTile();
    void rebuildBoxMarkers();
    void showTileZoom(int32_t index);
    void useFocusedTileAsBrush();
    void updateSelectedTileLabel();
    void updateTileCountLabel();
    void miDisplaySettingsClick();
    int32_t getFocusedTile() const;
    TProject* shownProject() const;
    void showMainMenuCheck(bool checked);

    TProject* FProject = nullptr;
    std::unique_ptr<TBaseBitmap> FTilesBitmap;
    TBitmapDisplayFrame* FTilesDisplayFrame = nullptr;
    TMultiOverlayRenderer* FTileIndicatorRenderer = nullptr;
    std::unique_ptr<TGridSettings> gridSettings;
    TTileSetGridLayout FLayout;
    QPointer<TTileZoomWindow> tileZoomWindow;
    int32_t tileIndex = -1;
    TFloatPoint FLatestMouseDown = TFloatPoint::asEmpty();
    bool FDragCursor = false;
    std::unique_ptr<TTile> unusedTile;
    std::unique_ptr<TItemSelection> FSelection;
    std::unique_ptr<TTileSetRenderState> FRenderState;
    bool FDontUpdateDisplayPreset = false;
    bool FSettingProject = false;
    TDlgTilePaletteAppEventHandler* FEventHandler = nullptr;
    std::map<std::string, QAction*> FActions;
    std::map<std::string, TShortCut> FShortcuts;
};

// The one tile set window of the program.
void createTilePaletteWindow(QWidget* owner);
void freeTilePaletteWindow();
TDlgTilePalette* getTilePaletteWindow();

} // namespace qv
