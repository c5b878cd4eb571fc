/*
 * Shows the current project's tile library as a zoomable grid in a pinnable tool window, where the
 * user picks a tile as the brush, drags tiles to new positions and runs library commands from a
 * context menu or by key. An app-event handler passes project, UI-update, tile-engine and shortcut
 * events on to setProject, updateAllTiles, selectTileFromBrush and updateShortcuts. setProject
 * must run before drawing: it sets FProject, the grid box size and the zoom, and each drawing path
 * then checks shownProject so that only the current tile-map project is drawn. renderTiles lays
 * the tiles out with TTileSetGridLayout into FTilesBitmap, redraws only cells whose state differs
 * from FRenderState, and rebuilds the marker overlay that sits second in the display frame's
 * overlay list. One window instance is kept in a guarded pointer by the create, free and get
 * functions at the end.
 */
#include "tilemap/ui/tmDlgTilePalette.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "appframe/apMenuModel.h"
#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "document/project/apGridSettings.h"
#include "document/project/prProject.h"
#include "pixeldata/apBaseBitmap.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apItemSelection.h"
#include "pixeldata/suBmpUtils.h"
#include "platform/ui/apVirtualKeyMap.h"
#include "tilemap/apBitmapDisplayFrame.h"
#include "tilemap/tmTile.h"
#include "tilemap/tmTileLibrary.h"
#include "tilemap/tmTileMapEngine.h"
#include "tilemap/tmTileMappingUtils.h"
#include "tilemap/ui/apBitmapDisplayFrame.h"
#include "tilemap/ui/tmDlgTileSetWindowSettings.h"
#include "tilemap/ui/tmDlgTileSettings.h"
#include "tilemap/ui/tmTileZoomWindow.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apShortCutDefinitionUpdateEvent.h"

namespace qv {

namespace tileSetWindowDetail {

using TileSetUE = TUiUpdateElements;

// The commands of the context menu and the main window's entries whose keys
// they take while the window is active.
struct TTileSetShortcutName {
    // Object name of the context-menu action, which is also its key in FShortcuts and the command
    // name that executeAction dispatches on.
    const char* action;
    // Name looked up in the active shortcut set; when that set has no such entry, the action gets
    // no key.
    const char* shortcut;
};
// Only five of the seven menu commands are listed here, so the two unused-tile commands never get
// a key in this window.
constexpr TTileSetShortcutName kTileSetShortcutNames[] = {
    {"actionInsertEmptyTile", "shortCutTileLibraryInsertEmptyTile"},
    {"actionInsertDuplicateTile", "shortCutTileLibraryInsertDuplicateTile"},
    {"actionJoinDuplicateTiles", "shortCutTileLibraryJoinDuplicates"},
    {"actionRemoveSelectedTiles", "shortCutTileLibraryRemoveSelected"},
    {"actionEmptySelectedTiles", "shortCutTileLibraryEmptySelectedTiles"},
};

// Wrapper that lets the marker colours below read as alpha, red, green and blue, in that order.
constexpr TPixelARGB tileSetArgb(int32_t alpha, int32_t red, int32_t green, int32_t blue) {
    return TPixelARGB::fromChannels(alpha, red, green, blue);
}

// Builds the program's shift state from Qt modifiers for shortcut matching; only Shift, Ctrl and
// Alt are carried over, and any other modifier is dropped.
TShiftState tileSetShiftState(Qt::KeyboardModifiers modifiers) {
    TShiftState shift;
    if (modifiers & Qt::ShiftModifier) shift.include(TShiftStateItem::ssShift);
    if (modifiers & Qt::ControlModifier) shift.include(TShiftStateItem::ssCtrl);
    if (modifiers & Qt::AltModifier) shift.include(TShiftStateItem::ssAlt);
    return shift;
}

// The label is created with its parent, so the panel owns it, and it gets an object name for
// lookup.
QLabel* makeTileSetLabel(QWidget* parent, const char* name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// The project's colour table of its selected colour frame, or grey levels.
TRGBTable8 tileSetColourTable(TProject& project) {
    // When a selected indexed-colour frame exists, its table is returned as a copy; renderTiles
    // compares that copy with the last drawn table to decide whether to redraw everything.
    if (const TFrame* frame = project.getSelectedFramePlane(TFrameContainerType::fctIndexedColor))
        return *frame->getRgbTablePtr();
    // Fallback table: entry i holds grey level i in all three channels, so index 128 becomes
    // (128,128,128), with the fourth byte zero.
    TRGBTable8 table{};
    for (int i = 0; i < 256; ++i)
        table[size_t(i)] = TRGBTableEntry{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    return table;
}

// A tile as true-colour rows, the way the project shows it: with the alpha
// plane through its levels, otherwise with the transparent colour clear.
class TTileSetSource {
public:
    // Reads the colour table, alpha palette and transparent index once, so a source reflects the
    // project as it was when built; renderTiles and showTileZoom each build a fresh one per call.
    explicit TTileSetSource(TProject& project) : FTable(tileSetColourTable(project)) {
        // The alpha path is taken only when the project enables alpha and also has a selected
        // alpha plane; otherwise FUseAlpha stays false.
        if (project.isAlphaEnabled())
            if (TFrame* alpha = project.getSelectedFramePlane(TFrameContainerType::fctAlpha)) {
                FAlphaTable = alpha->getGrayScalePalette();
                FUseAlpha = true;
            }
        FTransparent = project.getTransparentColorIndex();
    }
    // Valid until the next call.
    const TBaseBitmap& of(const TTile& tile) {
        // The returned object is one of the two members below, set up again on every call, which
        // is why the note above limits its life to the next call.
        const TFrame& colour = tile.getColorFrame();
        // A tile without an alpha frame falls back to simple transparency, even when the project
        // uses alpha.
        if (FUseAlpha && tile.getAlphaFrame() != nullptr) {
            FAlpha.setDataSource(colour.Picture.getPointer(), tile.getAlphaFrame()->Picture.getPointer(),
                                 colour.getWidth(), colour.getHeight(), FTable, FAlphaTable);
            return FAlpha;
        }
        FSimple.setDataSource(colour.Picture.getPointer(), colour.getWidth(), colour.getHeight(), FTable,
                              FTransparent);
        return FSimple;
    }

private:
    // Colour table used by both paths.
    TRGBTable8 FTable;
    // Grey-scale palette of the project's alpha plane; it stays zeroed when alpha is off.
    TByteArray8 FAlphaTable{};
    bool FUseAlpha = false;
    // Palette index drawn clear on the simple path; it is -1 until the constructor reads the
    // project.
    int32_t FTransparent = -1;
    // Output objects reused across calls; of() returns a reference to one of them.
    TIndexedBitmapSimpleTransparency FSimple;
    TIndexedBitmapAlphaTransparency FAlpha;
};

// Guarded pointer to the single window; it becomes null by itself when the widget is destroyed,
// and createTilePaletteWindow relies on that to make a new one.
QPointer<TDlgTilePalette> gTilePaletteWindow;

} // namespace tileSetWindowDetail

using namespace tileSetWindowDetail;

// ---------------------------------------------------------------------------
// Event handler

bool TDlgTilePaletteAppEventHandler::canProcess(const TAppEvent& event) {
    // A UI update is accepted only if its elements share at least one kind with the four this
    // window draws; their set product with wanted is then not empty.
    if (const auto* update = dynamic_cast<const TUiUpdateEvent*>(&event)) {
        const TUiUpdateElementsSet wanted{TileSetUE::ueColorPalettes, TileSetUE::ueProjectAttributes,
                                          TileSetUE::ueTileLibrary, TileSetUE::ueAllProjectElements};
        return !(update->getElements() * wanted).isEmpty();
    }
    // Engine events count only when the brush tile changed, so the selection can follow the brush.
    if (const auto* engine = dynamic_cast<const TTileMapEngineEvent*>(&event))
        return engine->getElements().contains(TTileMapEngineEventElements::tmBrushTileChanged);
    // Project events count only when the current project changed.
    if (const auto* project = dynamic_cast<const TProjectEvent*>(&event))
        return project->getElements().contains(TProjectEventElements::peProjectChanged);
    // Every shortcut-definition change is accepted, whatever it contains.
    return dynamic_cast<const TShortCutDefinitionUpdateEvent*>(&event) != nullptr;
}

void TDlgTilePaletteAppEventHandler::process(TAppEvent& event) {
    // A shortcut change only rebuilds the key table and menu captions and never leads to a redraw.
    if (dynamic_cast<TShortCutDefinitionUpdateEvent*>(&event) != nullptr) {
        FWindow.updateShortcuts();
        return;
    }
    // Kept for the dispatch at the end: any accepted UI update causes a full redraw.
    const auto* update = dynamic_cast<TUiUpdateEvent*>(&event);
    // A project switch or a whole-project update first decides which project the window shows,
    // before any drawing.
    if (dynamic_cast<TProjectEvent*>(&event) != nullptr ||
        (update != nullptr && update->getElements().contains(TileSetUE::ueAllProjectElements))) {
        // The window follows the current project: shown for a tile-map
        // project when the user keeps it shown, closed for any other.
        TProject* current = getCurrentProject();
        const bool tileMap = current != nullptr && current->isTileMappingEnabled();
        // Passing nullptr detaches the window, drops its cached render state and hides the zoom
        // window.
        FWindow.setProject(tileMap ? current : nullptr);
        if (!tileMap) {
            // Closing through applyAutomaticClose keeps the user's preference to show the window,
            // so the window can come back with the next tile-map project.
            FWindow.applyAutomaticClose();
        } else if (appPresets.showTileLibraryWindow && !FWindow.isVisible()) {
            // Shown without taking focus from the main window; the attribute is cleared again
            // afterwards, so later shows by the user activate normally.
            FWindow.setAttribute(Qt::WA_ShowWithoutActivating);
            FWindow.show();
            FWindow.setAttribute(Qt::WA_ShowWithoutActivating, false);
        }
    }
    // Drawing is skipped unless the visible window shows the current tile-map project; for
    // example, an event that arrives while another project is current draws nothing.
    TProject* shown = FWindow.getProject();
    if (!FWindow.isVisible() || shown == nullptr || shown != getCurrentProject() ||
        !shown->isTileMappingEnabled())
        return;
    if (update != nullptr) {
        // Any accepted UI update redraws every cell and refreshes the labels.
        FWindow.updateAllTiles();
    } else if (dynamic_cast<TTileMapEngineEvent*>(&event) != nullptr) {
        // A brush change moves the selection to the brush tile, redraws only the changed cells,
        // and then scrolls the focused tile into view.
        FWindow.selectTileFromBrush();
        FWindow.renderTiles(false);
        FWindow.ensureActiveTileInView();
    }
}

// ---------------------------------------------------------------------------
// The window

TDlgTilePalette::TDlgTilePalette(QWidget* owner) : TToolingForm(owner, TFormBorderStyle::bsSizeToolWin) {
    setObjectName(QStringLiteral("DlgTilePalette"));
    setCaption(QStringLiteral("Tile Set"));
    setMinimumSize(50, 50);
    // The bitmap, selection and render state are created before buildControls, which hands
    // FTilesBitmap to the display frame.
    FTilesBitmap = std::make_unique<TBaseBitmap>();
    FSelection = std::make_unique<TItemSelection>();
    FRenderState = std::make_unique<TTileSetRenderState>();
    buildControls();
    // buildMenus must run before setExtraFunctions below, which takes popupMenuExtras.
    buildMenus();

    // The tile grid: one box entry of the cell size, set with the project.
    gridSettings = std::make_unique<TGridSettings>();
    auto entry = std::make_unique<TGridEntry>();
    entry->enabled = true;
    entry->mode = TGridEntryMode::grBox;
    entry->color = TColorBGR(8421504);
    entry->horizontalRule = true;
    entry->verticalRule = true;
    // A 16x16 box is only the starting size; setProject replaces it with the tile size times the
    // project's pixel size.
    entry->boxWidth = 16;
    entry->boxHeight = 16;
    gridSettings->grids.push_back(std::move(entry));
    gridSettings->enabled = true;
    // The grid renderer is given the settings object, and setProject edits that same entry in
    // place without replacing the renderer; it is overlay 0.
    FTilesDisplayFrame->getOverlayRenderers().push_back(
        std::make_unique<TOverlayGridRenderer>(*gridSettings));
    // Overlay 1 is a marker renderer that stays empty until rebuildBoxMarkers replaces it at the
    // same index.
    auto markers = std::make_unique<TMultiOverlayRenderer>();
    FTileIndicatorRenderer = markers.get();
    FTilesDisplayFrame->getOverlayRenderers().push_back(std::move(markers));

    // Created without a Qt parent, so it floats as its own top-level window; the destructor
    // deletes it explicitly.
    tileZoomWindow = new TTileZoomWindow(nullptr);
    setExtraFunctions(popupMenuExtras);
    allowPin(true);
    setAllowOnTopPin(true);
    setPinnedWindow(true);
    loadPinnedState();
    resize(420, 220);

    // The queue owns the handler, and only a raw pointer is kept, for removal in the destructor.
    // Without a queue the window receives no events.
    if (TAppEventQueue* queue = getAppEventQueue()) {
        auto handler = std::make_unique<TDlgTilePaletteAppEventHandler>(*this);
        FEventHandler = handler.get();
        queue->addHandler(std::move(handler));
    }
    // Fills FShortcuts and the menu captions right away, so keys work before the first shortcut
    // event arrives.
    updateShortcuts();
}

TDlgTilePalette::~TDlgTilePalette() {
    // Clears the window-level shortcut list only while this window is active, which is when
    // changeEvent installed its keys there.
    if (setWindowShortcuts && isActiveWindow()) setWindowShortcuts({});
    // The handler is removed first, so no more events reach the window while it is being
    // destroyed.
    if (FEventHandler != nullptr)
        if (TAppEventQueue* queue = getAppEventQueue()) queue->removeHandler(FEventHandler);
    FEventHandler = nullptr;
    // The frame's bitmap pointer is cleared before the FTilesBitmap member is released.
    if (FTilesDisplayFrame != nullptr) FTilesDisplayFrame->setBitmapToDisplay(nullptr);
    // The zoom window has no parent, so nothing else deletes it.
    delete tileZoomWindow.data();
}

void TDlgTilePalette::buildControls() {
    auto* root = new QVBoxLayout(clientArea());
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    FTilesDisplayFrame = new TBitmapDisplayFrame(clientArea());
    FTilesDisplayFrame->setObjectName(QStringLiteral("FTilesDisplayFrame"));
    // The frame shows FTilesBitmap through a pointer; renderTiles resizes and redraws that same
    // bitmap in place.
    FTilesDisplayFrame->setBitmapToDisplay(FTilesBitmap.get());
    // The mouse callbacks receive bitmap coordinates, which FLayout maps to tile indices.
    FTilesDisplayFrame->onBitmapDisplayMouseDown = [this](TExtendedMouseButton button, TShiftState shift,
                                                          TFloatPoint at) {
        TilesDisplayMouseDown(button, shift, at);
    };
    FTilesDisplayFrame->onBitmapDisplayMouseUp = [this](TExtendedMouseButton button, TShiftState shift,
                                                        TFloatPoint at) {
        TilesDisplayMouseUp(button, shift, at);
    };
    FTilesDisplayFrame->onBitmapDisplayMouseMove = [this](TShiftState shift, TFloatPoint at) {
        TilesDisplayMouseMove(shift, at);
    };
    FTilesDisplayFrame->onBitmapDisplayDoubleClick = [this](TFloatPoint) { TilesDisplayDoubleClick(); };
    FTilesDisplayFrame->onBitmapDisplayMouseLeave = [this] { TilesDisplayMouseLeave(); };
    // Every resize of the frame redraws in full, because the available width can change the number
    // of columns.
    FTilesDisplayFrame->onBitmapDisplayResize = [this] { updateAllTiles(); };
    root->addWidget(FTilesDisplayFrame, 1);

    panelBottom = new QWidget(clientArea());
    panelBottom->setObjectName(QStringLiteral("panelBottom"));
    auto* bottom = new QHBoxLayout(panelBottom);
    bottom->setContentsMargins(4, 2, 4, 2);
    labelTileCountCaption = makeTileSetLabel(panelBottom, "labelTileCountCaption", QStringLiteral("Tiles:"));
    labelTileCount = makeTileSetLabel(panelBottom, "labelTileCount", QStringLiteral("0"));
    labelSelectedTileCaption =
        makeTileSetLabel(panelBottom, "labelSelectedTileCaption", QStringLiteral("Selected:"));
    labelSelectedTileIndex = makeTileSetLabel(panelBottom, "labelSelectedTileIndex", QStringLiteral("-"));
    scrollBarScale = new QScrollBar(Qt::Horizontal, panelBottom);
    scrollBarScale->setObjectName(QStringLiteral("scrollBarScale"));
    // The bar position is a zoom step that TTileSetZoom turns into a scale; with a page step of 1,
    // each click moves one step.
    scrollBarScale->setRange(TTileSetZoom::cMinPosition, TTileSetZoom::cMaxPosition);
    scrollBarScale->setPageStep(1);
    scrollBarScale->setValue(0);
    scrollBarScale->setMinimumWidth(80);
    scrollBarScale->setToolTip(QStringLiteral("Zoom of the tile set"));
    labelScaleValue = makeTileSetLabel(panelBottom, "labelScaleValue", QStringLiteral("1x"));
    labelScaleValue->setMinimumWidth(32);
    bottom->addWidget(labelTileCountCaption);
    bottom->addWidget(labelTileCount);
    bottom->addSpacing(12);
    bottom->addWidget(labelSelectedTileCaption);
    bottom->addWidget(labelSelectedTileIndex);
    bottom->addStretch(1);
    bottom->addWidget(scrollBarScale);
    bottom->addWidget(labelScaleValue);
    root->addWidget(panelBottom);
    // valueChanged fires only on a real change, which is why setProject calls scrollBarScaleChange
    // itself when the value already matches.
    connect(scrollBarScale, &QScrollBar::valueChanged, this,
            [this](int value) { scrollBarScaleChange(value); });
}

QAction* TDlgTilePalette::addTileAction(const char* name, const QString& caption) {
    QAction* action = popupMenuTiles->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    const std::string command = name;
    // The name is captured as a std::string copy; it also serves as the object name, the FActions
    // key and the command executeAction dispatches on.
    connect(action, &QAction::triggered, this, [this, command] { executeAction(command); });
    // A repeated name would replace the earlier FActions entry.
    FActions[command] = action;
    return action;
}

void TDlgTilePalette::buildMenus() {
    popupMenuExtras = new QMenu(this);
    popupMenuExtras->setObjectName(QStringLiteral("popupMenuExtras"));
    miAutoActivateTilePlaceMode =
        popupMenuExtras->addAction(QStringLiteral("Switch to tile placing on pick"));
    miAutoActivateTilePlaceMode->setObjectName(QStringLiteral("miAutoActivateTilePlaceMode"));
    miAutoActivateTilePlaceMode->setCheckable(true);
    // Checked by default; showEvent sets it again from appPresets each time the window is shown.
    miAutoActivateTilePlaceMode->setChecked(true);
    // Toggling writes straight to the global preset that useFocusedTileAsBrush reads.
    connect(miAutoActivateTilePlaceMode, &QAction::triggered, this,
            [this](bool checked) { appPresets.autoActivateTilePlaceMode = checked; });
    miDisplaySettings = popupMenuExtras->addAction(QStringLiteral("Display settings..."));
    miDisplaySettings->setObjectName(QStringLiteral("miDisplaySettings"));
    connect(miDisplaySettings, &QAction::triggered, this, [this] { miDisplaySettingsClick(); });

    popupMenuTiles = new QMenu(this);
    popupMenuTiles->setObjectName(QStringLiteral("popupMenuTiles"));
    addTileAction("actionInsertEmptyTile", QStringLiteral("Insert empty tile"));
    popupMenuTiles->addSeparator();
    addTileAction("actionInsertDuplicateTile", QStringLiteral("Insert duplicate"));
    addTileAction("actionJoinDuplicateTiles", QStringLiteral("Join duplicates"));
    popupMenuTiles->addSeparator();
    addTileAction("actionRemoveSelectedTiles", QStringLiteral("Remove selected tiles"));
    addTileAction("actionEmptySelectedTiles", QStringLiteral("Empty selected tiles"));
    popupMenuTiles->addSeparator();
    addTileAction("actionRemoveUnusedTiles", QStringLiteral("Remove unused tiles"));
    addTileAction("actionEmptyUnusedTiles", QStringLiteral("Empty unused tiles"));
}

QAction* TDlgTilePalette::findAction(const std::string& name) const {
    auto found = FActions.find(name);
    // Returns nullptr for a name that was never added.
    return found == FActions.end() ? nullptr : found->second;
}

void TDlgTilePalette::updateShortcuts() {
    // Cleared first, so if activeShortcuts throws, the window ends up with no keys rather than
    // stale ones.
    FShortcuts.clear();
    try {
        const TKeyboardShortcuts& shortcuts = activeShortcuts();
        for (const TTileSetShortcutName& entry : kTileSetShortcutNames) {
            const TKeyboardShortcut found = shortcuts.findByName(entry.shortcut);
            // A negative index means the shortcut is not defined; a key of 0 means none, so it is
            // skipped in the menu text and when matching keys.
            const TShortCut key = found.index >= 0 ? found.shortCut : TShortCut(0);
            FShortcuts[entry.action] = key;
            if (QAction* action = findAction(entry.action)) {
                // Removes any earlier key text after the tab so that repeated updates don't pile
                // up; for example, "Insert duplicate", a tab and an old key become "Insert
                // duplicate" before the current key is appended.
                const QString caption = action->text().section(QLatin1Char('\t'), 0, 0);
                action->setText(key != 0 ? caption + QLatin1Char('\t') +
                                               QString::fromStdString(shortCutToDisplayText(key))
                                         : caption);
            }
        }
    } catch (const std::logic_error&) {
        // No shortcut sets (a window made outside the program): no keys.
    }
}

void TDlgTilePalette::setProject(TProject* project) {
    // Only a project with tile mapping and an engine is taken; anything else, including nullptr,
    // detaches the window.
    if (project != nullptr && project->isTileMappingEnabled() && project->getTileMapEngine() != nullptr) {
        // Setting the same project again keeps the selection and tileIndex, so repeated events
        // don't lose the user's pick.
        const bool changed = FProject != project;
        FProject = project;
        // Runs after FProject is assigned, because rebuildUnusedTile reads it.
        rebuildUnusedTile();
        if (changed) {
            FSelection->clear();
            tileIndex = -1;
        }
        const TTileMapEngine& engine = *project->getTileMapEngine();
        const TPoint pixelSize = project->getProjectSettings().getPixelSize();
        TGridEntry& entry = *gridSettings->grids.front();
        // Cell size in bitmap pixels: 8x8 tiles with a pixel size of 2x3 give a 16x24 grid box,
        // and a pixel size below 1 counts as 1.
        entry.boxWidth = engine.getTileWidth() * std::max(1, pixelSize.x);
        entry.boxHeight = engine.getTileHeight() * std::max(1, pixelSize.y);
        entry.calculateGridLines();
        // The zoom factor stored in the project is turned back into a scroll position.
        const int32_t position =
            TTileSetZoom::positionOfScale(project->getProjectSettings().getTileWindowZoomFactor());
        FSettingProject = true;
        // When the position is unchanged, valueChanged would not fire, so the handler is called
        // directly to apply the scale and redraw for this project.
        if (scrollBarScale->value() != position)
            scrollBarScale->setValue(position);
        else
            scrollBarScaleChange(position);
        FSettingProject = false;
        return;
    }
    // Detached: the cached render state is reset and the zoom popup is hidden.
    FProject = nullptr;
    FRenderState->reset();
    if (tileZoomWindow) tileZoomWindow->hide();
}

// Builds the placeholder drawn in grid cells after the last tile; it is rebuilt only when the cell
// size changes.
void TDlgTilePalette::rebuildUnusedTile() {
    const TTileMapEngine* engine = FProject != nullptr ? FProject->getTileMapEngine() : nullptr;
    if (engine == nullptr) return;
    const TPoint pixelSize = FProject->getProjectSettings().getPixelSize();
    const int32_t width = engine->getTileWidth() * std::max(1, pixelSize.x);
    const int32_t height = engine->getTileHeight() * std::max(1, pixelSize.y);
    if (unusedTile && unusedTile->getWidth() == width && unusedTile->getHeight() == height) return;
    // The previous placeholder is released when the unique_ptr is reassigned.
    unusedTile = std::make_unique<TTile>(width, height, false);
    TFrame& frame = unusedTile->getColorFrame();
    TRGBTable8& table = *frame.getRgbTablePtr();
    // Two palette entries, a darker and a lighter grey, are used to draw a diagonal stripe.
    table[0] = TRGBTableEntry{80, 80, 80, 0};
    table[1] = TRGBTableEntry{200, 200, 200, 0};
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            frame.setPixel(x, y, (x + y) % 4 == 0 ? 0 : 1);
}

// Called by the scroll bar and directly by setProject; it applies the scale, stores it in the
// project only when it differs, updates the label and redraws.
void TDlgTilePalette::scrollBarScaleChange(int position) {
    const float scale = TTileSetZoom::scaleOfPosition(position);
    FTilesDisplayFrame->setScaleFactor(scale);
    // The shownProject check keeps the zoom from being written into a project that is no longer
    // current.
    if (shownProject() != nullptr && FProject->getProjectSettings().getTileWindowZoomFactor() != scale)
        FProject->getProjectSettings().setTileWindowZoomFactor(scale);
    labelScaleValue->setText(QString::fromStdString(TTileSetZoom::scaleText(scale)));
    updateAllTiles();
}

TProject* TDlgTilePalette::shownProject() const {
    // A project closed since it was shown is not touched: only the current
    // one can be the window's.
    return FProject != nullptr && FProject == getCurrentProject() && FProject->isTileMappingEnabled() &&
                   FProject->getTileMapEngine() != nullptr
               ? FProject
               : nullptr;
}

// Full redraw path: every cell is forced, the display area is laid out again and repainted, and
// then both labels are refreshed from the new FLayout.
void TDlgTilePalette::updateAllTiles() {
    if (shownProject() == nullptr) return;
    renderTiles(true);
    FTilesDisplayFrame->arrangeDrawingArea(true);
    FTilesDisplayFrame->render();
    updateTileCountLabel();
    updateSelectedTileLabel();
}

void TDlgTilePalette::renderTiles(bool force) {
    if (shownProject() == nullptr) return;
    TTileMapEngine* engine = FProject->getTileMapEngine();
    ITileLibrary& library = engine->getTileLibrary();
    const int32_t count = library.getTileCount();
    // The selection is never sized below one, so an empty library still has a usable selection.
    FSelection->resize(std::max(1, count));
    const TPoint pixelSize = FProject->getProjectSettings().getPixelSize();
    const int32_t cellWidth = library.getTileWidth() * std::max(1, pixelSize.x);
    const bool fixed = engine->getTileSetDisplaySettings().useFixedTileColumns;
    // Fixed columns come from the export limit, at least 1; otherwise 0 is passed and the layout
    // fits the columns to the width.
    const int32_t fixedColumns =
        fixed ? std::max(1, engine->getExportSettings().limitTilesPerLineInLibrary) : 0;
    // The width passed on is never less than one cell, so a narrow frame still gets one column.
    const int32_t available = FTilesDisplayFrame->getMinDisplayableBitmapWidth();
    FLayout = TTileSetGridLayout::make(count, library.getTileWidth(), library.getTileHeight(), pixelSize,
                                       fixedColumns, std::max(available, cellWidth));
    // A forced call, a resized bitmap, or a changed library or colour table redraws every cell;
    // otherwise only cells whose state changed are redrawn.
    bool full = force;
    if (FTilesBitmap->getWidth() != FLayout.getBitmapWidth() ||
        FTilesBitmap->getHeight() != FLayout.getBitmapHeight()) {
        // A library too large for one bitmap shows nothing rather than failing later.
        if (!FTilesBitmap->resize(std::max(1, FLayout.getBitmapWidth()),
                                  std::max(1, FLayout.getBitmapHeight())))
            return;
        full = true;
    }
    // A copy is taken each call, to compare with the table stored at the end.
    const TRGBTable8 table = tileSetColourTable(*FProject);
    if (FRenderState->needsUpdate(&library, table)) full = true;
    TTileSetSource source(*FProject);
    // Updates the duplicate flags before each cell reads them below.
    library.markAmbiguousTiles();

    // Union of the redrawn cells, so the frame repaints only that area.
    TRectangle changed;
    auto include = [&changed](const TRectangle& cell) {
        if (changed.isEmpty())
            changed = cell;
        else
            changed.include(cell);
    };
    // Walks every grid cell, including the trailing ones after the last tile in the final row.
    const int32_t cells = FLayout.columns * FLayout.rows;
    for (int32_t i = 0; i < cells; ++i) {
        const TRectangle cell = FLayout.getCellArea(i);
        if (i >= count) {
            // Placeholder cells change only on a full redraw, when the layout or the bitmap size
            // may have changed.
            if (!full || !unusedTile) continue;
            TIndexedBitmapSimpleTransparency placeholder(unusedTile->getColorFrame(), -1);
            FTilesBitmap->setPixels(cell.left, cell.top, cell.width, cell.height, placeholder, 0, 0);
            include(cell);
            continue;
        }
        TTile* tile = library.getTile(i);
        // A gap in the library is drawn as the library's empty tile.
        if (tile == nullptr) tile = &library.getEmptyTile();
        const bool selected = FSelection->isSelected(i);
        const uint32_t hash = uint32_t(tile->getHash());
        // An incremental redraw compares the selection, the duplicate flag and the low 32 bits of
        // the tile hash with FRenderState; a tile whose only change is its duplicate flag is still
        // redrawn.
        if (!full && !FRenderState->needsUpdate(i, selected, tile->getHasDuplicate(), hash)) continue;
        const TBaseBitmap& pixels = source.of(*tile);
        // Each tile pixel is drawn as a block of pixelSize; the copied area is limited by both the
        // source size and the tile size.
        FTilesBitmap->setPixels(cell.left, cell.top, std::max(1, pixelSize.x), std::max(1, pixelSize.y),
                                pixels, 0, 0, std::min(pixels.getWidth(), tile->getWidth()),
                                std::min(pixels.getHeight(), tile->getHeight()));
        FRenderState->storeState(i, tile->getHasDuplicate(), hash);
        include(cell);
    }
    // Markers are rebuilt on every call, full or not, because the selection may have changed.
    rebuildBoxMarkers();
    // When no cell was drawn, nothing is repainted.
    if (!changed.isEmpty()) FTilesDisplayFrame->render(changed);
    // The selection is stored for every tile after the loop, including skipped ones, so the next
    // call compares against what is selected now.
    for (int32_t i = 0; i < count; ++i)
        FRenderState->storeSelection(i, FSelection->isSelected(i));
    // Records which library and colour table were drawn, for the needsUpdate check on the next
    // call.
    FRenderState->storeInstance(engine->getTileLibraryReference(), table);
}

// Replaces overlay 1 with boxes for marked cells: magenta for selected tiles, a red outline on
// yellow fill for duplicates and green for empty tiles; one cell can get several boxes.
void TDlgTilePalette::rebuildBoxMarkers() {
    auto markers = std::make_unique<TMultiOverlayRenderer>();
    if (shownProject() != nullptr) {
        TTileMapEngine& engine = *FProject->getTileMapEngine();
        ITileLibrary& library = engine.getTileLibrary();
        const TTileSetDisplaySettings& display = engine.getTileSetDisplaySettings();
        const int32_t background = library.getBackgroundColor();
        for (int32_t i = 0; i < FLayout.tileCount; ++i) {
            const TRectangle cell = FLayout.getCellArea(i);
            TTile* tile = library.getTile(i);
            if (FSelection->isSelected(i))
                markers->add(std::make_unique<TPixelAlignedBoxRenderer>(cell, tileSetArgb(255, 255, 0, 255),
                                                                        2, tileSetArgb(80, 255, 0, 255)));
            if (display.markDuplicateTiles && tile != nullptr && tile->getHasDuplicate())
                markers->add(std::make_unique<TPixelAlignedBoxRenderer>(cell, tileSetArgb(176, 255, 0, 0), 2,
                                                                        tileSetArgb(80, 255, 255, 0)));
            // Tile 0 is never marked as empty.
            if (i > 0 && display.markEmptyTiles && tile != nullptr && tile->isEmpty(background))
                markers->add(std::make_unique<TPixelAlignedBoxRenderer>(cell, tileSetArgb(176, 0, 128, 0), 2,
                                                                        tileSetArgb(128, 0, 128, 0)));
        }
    }
    // The raw pointer is taken before the unique_ptr moves into the frame's list.
    FTileIndicatorRenderer = markers.get();
    std::vector<std::unique_ptr<TOverlayRenderer>>& renderers = FTilesDisplayFrame->getOverlayRenderers();
    // Slot 1 is the marker overlay the constructor placed; if the list is shorter, the markers are
    // appended instead.
    if (renderers.size() >= 2)
        renderers[1] = std::move(markers);
    else
        renderers.push_back(std::move(markers));
}

// Checked against the last layout, so a focus left over from a larger library gives -1.
int32_t TDlgTilePalette::getFocusedTile() const {
    const int32_t focused = FSelection->getFocused();
    return focused >= 0 && focused < FLayout.tileCount ? focused : -1;
}

void TDlgTilePalette::selectTileFromBrush() {
    FSelection->clear();
    const TBitmapBrush* brush = getCurrentBrush();
    // A brush tile number of 65535, or one at or after the laid-out tile count, selects nothing
    // and clears the focus.
    if (brush != nullptr && brush->getTileNumber() != 65535 && brush->getTileNumber() < FLayout.tileCount) {
        FSelection->select(brush->getTileNumber(), true);
        FSelection->setFocused(brush->getTileNumber());
    } else {
        FSelection->setFocused(-1);
    }
    updateSelectedTileLabel();
}

void TDlgTilePalette::ensureActiveTileInView() {
    const int32_t focused = getFocusedTile();
    if (focused >= 0) FTilesDisplayFrame->ensureVisible(FLayout.getCellArea(focused));
}

void TDlgTilePalette::applyAutomaticClose() {
    // An already hidden window is left as it is.
    if (!isVisible()) return;
    // The flag keeps closeEvent from clearing showTileLibraryWindow, so an automatic close isn't
    // taken as the user's choice.
    FDontUpdateDisplayPreset = true;
    close();
    FDontUpdateDisplayPreset = false;
}

int32_t TDlgTilePalette::getPreferredHeight(int32_t precalculated) {
    // Keeps the height between 100 and 300: 40 gives 100, and 500 gives 300.
    return std::clamp(precalculated, 100, 300);
}

void TDlgTilePalette::processMouseWheel(int32_t wheelDelta) {
    // A delta of zero counts as a downward step.
    if (wheelDelta <= 0)
        FTilesDisplayFrame->executeWheelDown();
    else
        FTilesDisplayFrame->executeWheelUp();
}

void TDlgTilePalette::updateSelectedTileLabel() {
    const int32_t focused = getFocusedTile();
    labelSelectedTileIndex->setText(focused >= 0 ? QString::number(focused) : QStringLiteral("-"));
}

void TDlgTilePalette::updateTileCountLabel() {
    labelTileCount->setText(QString::number(FLayout.tileCount));
}

TTileZoomWindow* TDlgTilePalette::getZoomWindow() const {
    return tileZoomWindow.data();
}

QPoint TDlgTilePalette::cellCentreOnScreen(int32_t index) const {
    const TRectangle cell = FTilesDisplayFrame->bitmapToScreen(FLayout.getCellArea(index));
    // Centre of the cell in screen coordinates, with halves rounded down.
    return QPoint(cell.left + cell.width / 2, cell.top + cell.height / 2);
}

// ---------------------------------------------------------------------------
// Mouse

void TDlgTilePalette::TilesDisplayMouseDown(TExtendedMouseButton button, TShiftState shift,
                                            TFloatPoint bitmapPos) {
    scrollBarScale->setFocus();
    // Any earlier drag start is dropped first, so a double click, a click on another project or a
    // click outside the tiles never starts a drag.
    FLatestMouseDown = TFloatPoint::asEmpty();
    if (shift.contains(TShiftStateItem::ssDouble)) return;
    if (FProject == nullptr || FProject != getCurrentProject()) return;
    // tileIndex is a member and keeps the clicked index, or -1 for a click outside the tiles.
    tileIndex = FLayout.getTileAt(bitmapPos);
    if (tileIndex < 0) return;
    // The pressed modifiers are not passed on; an empty shift state is used for the selection.
    FSelection->processSelectAction(TShiftState{}, tileIndex);
    renderTiles(false);
    // A left click arms a drag from this point and makes the tile the brush; a right click opens
    // the context menu.
    if (button == TExtendedMouseButton::embLeft) {
        FLatestMouseDown = bitmapPos;
        useFocusedTileAsBrush();
    } else if (button == TExtendedMouseButton::embRight) {
        TTileMapEngine* engine = FProject->getTileMapEngine();
        TTile* tile = engine != nullptr ? engine->getTileLibrary().getTile(tileIndex) : nullptr;
        // Join duplicates is enabled only for a tile flagged as having a duplicate.
        if (QAction* join = findAction("actionJoinDuplicateTiles"))
            join->setEnabled(tile != nullptr && tile->getHasDuplicate());
        popupMenuTiles->popup(QCursor::pos());
    }
    updateSelectedTileLabel();
}

void TDlgTilePalette::useFocusedTileAsBrush() {
    const int32_t focused = getFocusedTile();
    TBitmapBrush* brush = getCurrentBrush();
    if (focused < 0 || brush == nullptr || shownProject() == nullptr) return;
    TTileSetCommands::useTileAsBrush(*brush, *FProject, focused, appPresets.autoActivateTilePlaceMode);
}

void TDlgTilePalette::TilesDisplayMouseMove(TShiftState, TFloatPoint bitmapPos) {
    const int32_t index = FLayout.getTileAt(bitmapPos);
    if (index >= 0)
        showTileZoom(index);
    else if (tileZoomWindow)
        tileZoomWindow->hide();
    // A move of more than 4 bitmap pixels on either axis from the press switches to the drag
    // cursor.
    if (!FLatestMouseDown.isEmpty() && (std::abs(bitmapPos.x() - FLatestMouseDown.x()) > 4 ||
                                        std::abs(bitmapPos.y() - FLatestMouseDown.y()) > 4)) {
        FTilesDisplayFrame->Paintbox->setCursor(Qt::DragMoveCursor);
    }
}

void TDlgTilePalette::TilesDisplayMouseUp(TExtendedMouseButton button, TShiftState, TFloatPoint bitmapPos) {
    if (button != TExtendedMouseButton::embLeft) return;
    const TFloatPoint pressed = FLatestMouseDown;
    // The drag start is cleared before any return, so a later release can't reuse it.
    FLatestMouseDown = TFloatPoint::asEmpty();
    FTilesDisplayFrame->Paintbox->unsetCursor();
    if (FProject == nullptr || FProject != getCurrentProject() || pressed.isEmpty()) return;
    const int32_t count = FLayout.tileCount;
    const int32_t destination = FLayout.getTileIndexAt(bitmapPos);
    // The start index is capped at the last tile. Tile 0 can neither move nor be a target, and
    // dropping on the start tile does nothing; with 10 tiles, dragging 3 onto 7 moves it, while
    // dragging onto 0 is refused.
    const int32_t start = std::min(FLayout.getTileIndexAt(pressed), count - 1);
    if (start < 1 || destination < 1 || start >= count || destination >= count || start == destination)
        return;
    TProject& project = *FProject;
    if (!TTileSetCommands::moveTile(project, start, destination)) return;
    // On success the moved tile becomes the only selection and the brush, and then every view is
    // updated.
    FSelection->clear();
    FSelection->select(destination, true);
    FSelection->setFocused(destination);
    useFocusedTileAsBrush();
    TTileSetCommands::updateAfterLibraryChange(project);
    updateSelectedTileLabel();
}

void TDlgTilePalette::TilesDisplayDoubleClick() {
    const int32_t focused = getFocusedTile();
    if (focused < 0 || shownProject() == nullptr) return;
    TTileMapEngine& engine = *FProject->getTileMapEngine();
    TTile* tile = engine.getTileLibrary().getTile(focused);
    if (tile == nullptr) return;
    TDlgTileSettings dialog(this);
    dialog.tile = tile;
    // Only OK marks all projects as changed.
    if (dialog.showModal() == mrOk) engine.setUnsavedChangesToAllProjects();
}

void TDlgTilePalette::TilesDisplayMouseLeave() {
    if (tileZoomWindow) tileZoomWindow->hide();
    // The cursor is reset only when no drag is pending, so leaving and coming back during a drag
    // keeps the drag cursor.
    if (FLatestMouseDown.isEmpty()) FTilesDisplayFrame->Paintbox->unsetCursor();
}

void TDlgTilePalette::showTileZoom(int32_t index) {
    if (!tileZoomWindow || shownProject() == nullptr) return;
    ITileLibrary& library = FProject->getTileMapEngine()->getTileLibrary();
    // An index after the library's last tile shows the empty tile.
    TTile* tile = index < library.getTileCount() ? library.getTile(index) : nullptr;
    if (tile == nullptr) tile = &library.getEmptyTile();
    TTileSetSource source(*FProject);
    const TBaseBitmap& pixels = source.of(*tile);
    const TPoint pixelSize = FProject->getProjectSettings().getPixelSize();
    // The zoom is first chosen from the current scale and the tile size, then adjusted for the
    // tile width and pixel size.
    int32_t zoom =
        TTileZoom::requestedZoom(FTilesDisplayFrame->getScaleFactor(), tile->getWidth(), tile->getHeight());
    zoom = TTileZoom::shownZoom(zoom, tile->getWidth(), pixelSize);
    tileZoomWindow->showTile(*tile, index, pixels, zoom, pixelSize);
    const QPoint cursor = QCursor::pos();
    QScreen* screen = QGuiApplication::screenAt(cursor);
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    // If there is no screen at all, a fixed 1920x1080 area is used.
    const QRect desktop = screen != nullptr ? screen->geometry() : QRect(0, 0, 1920, 1080);
    // The bounds are one past the right and bottom edges, because QRect::right and bottom are
    // inclusive.
    const TPoint at = TTileZoom::placement(TPoint{cursor.x(), cursor.y()},
                                           TPoint{tileZoomWindow->width(), tileZoomWindow->height()},
                                           TPoint{desktop.right() + 1, desktop.bottom() + 1});
    tileZoomWindow->move(at.x, at.y);
    if (!tileZoomWindow->isVisible()) tileZoomWindow->show();
    // Raised each time so the popup stays in front.
    tileZoomWindow->raise();
}

// ---------------------------------------------------------------------------
// Commands

void TDlgTilePalette::executeAction(const std::string& name) {
    // Commands act only on the current project, and only when it has an engine.
    if (FProject == nullptr || FProject != getCurrentProject() || FProject->getTileMapEngine() == nullptr)
        return;
    TProject& project = *FProject;
    TTileMapEngine& engine = *project.getTileMapEngine();
    const int32_t focused = getFocusedTile();
    bool changed = false;
    if (name == "actionInsertEmptyTile") {
        // Both insert commands need a focused tile above 0, while join also accepts tile 0.
        changed = focused > 0 && TTileSetCommands::insertEmptyTile(project, focused);
    } else if (name == "actionInsertDuplicateTile") {
        changed = focused > 0 && TTileSetCommands::insertDuplicateTile(project, focused);
    } else if (name == "actionJoinDuplicateTiles") {
        changed = focused >= 0 && TTileSetCommands::joinDuplicateTiles(project, focused);
    } else if (name == "actionRemoveSelectedTiles") {
        // These commands use the whole selection, not just the focused tile.
        changed = TTileMappingUtils::removeSelectedTiles(project, *FSelection);
    } else if (name == "actionEmptySelectedTiles") {
        changed = TTileMappingUtils::emptySelectedTiles(project, *FSelection);
    } else if (name == "actionRemoveUnusedTiles") {
        const std::vector<int32_t> unused = engine.findUnusedTiles();
        // With no unused tiles nothing runs and nothing counts as changed.
        changed = !unused.empty() && TTileMappingUtils::removeTiles(project, unused);
    } else if (name == "actionEmptyUnusedTiles") {
        const std::vector<int32_t> unused = engine.findUnusedTiles();
        changed = !unused.empty() && TTileMappingUtils::emptyTiles(project, unused);
    }
    // A refused or empty command leaves the projects as they were: not
    // even marked as changed.
    if (changed) TTileSetCommands::updateAfterLibraryChange(project);
}

void TDlgTilePalette::miDisplaySettingsClick() {
    if (shownProject() == nullptr) return;
    TDlgTileSetWindowSettings dialog(this);
    dialog.project = FProject;
    // OK in the settings dialog leads to a full redraw.
    if (dialog.showModal() == mrOk) updateAllTiles();
}

// ---------------------------------------------------------------------------
// Form events

void TDlgTilePalette::showEvent(QShowEvent* event) {
    TToolingForm::showEvent(event);
    TProject* current = getCurrentProject();
    // Takes the current project on show if it changed while the window was hidden.
    if (current != nullptr && current->isTileMappingEnabled() && current != FProject) setProject(current);
    // The check is synced from the preset, which may have changed while the window was hidden.
    miAutoActivateTilePlaceMode->setChecked(appPresets.autoActivateTilePlaceMode);
    // The main menu's window item mirrors whether the window is visible.
    showMainMenuCheck(true);
    if (shownProject() != nullptr) {
        selectTileFromBrush();
        updateAllTiles();
    }
}

void TDlgTilePalette::hideEvent(QHideEvent* event) {
    // The zoom popup is a separate window, so it is hidden together with this one.
    if (tileZoomWindow) tileZoomWindow->hide();
    showMainMenuCheck(false);
    TToolingForm::hideEvent(event);
}

void TDlgTilePalette::closeEvent(QCloseEvent* event) {
    // A close by the user turns the preset off, so the window stays closed for later projects.
    if (!FDontUpdateDisplayPreset) appPresets.showTileLibraryWindow = false;
    TToolingForm::closeEvent(event);
}

void TDlgTilePalette::resizeEvent(QResizeEvent* event) {
    TToolingForm::resizeEvent(event);
    // Only an incremental render here; the frame's own resize callback does the full redraw.
    renderTiles(false);
}

void TDlgTilePalette::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Up and Down scroll by half a page, at least 1: a page step of 50 gives 25.
    if (key == Qt::Key_Down || key == Qt::Key_Up) {
        if (QScrollBar* bar = FTilesDisplayFrame->ScrollBarVertical) {
            const int step = std::max(1, bar->pageStep() / 2);
            bar->setValue(bar->value() + (key == Qt::Key_Down ? step : -step));
        }
        event->accept();
        return;
    }
    // Left and Right are taken here and never reach the base form.
    if (key == Qt::Key_Left || key == Qt::Key_Right) {
        event->accept();
        return;
    }
    // The key becomes a virtual key plus shift state; a virtual key of 0 gives shortcut 0, which
    // matches nothing.
    const uint8_t virtualKey = qtKeyToVirtualKey(key, event->modifiers(), event->nativeVirtualKey());
    const TShortCut shortCut =
        virtualKey == 0 ? 0 : makeShortCut(virtualKey, tileSetShiftState(event->modifiers()));
    if (shortCut != 0)
        for (const auto& [action, assigned] : FShortcuts)
            if (assigned == shortCut) {
                // The first FShortcuts entry with this key runs, and the key is consumed.
                executeAction(action);
                event->accept();
                return;
            }
    TToolingForm::keyPressEvent(event);
}

void TDlgTilePalette::changeEvent(QEvent* event) {
    TToolingForm::changeEvent(event);
    // Only activation changes matter, and only when a window-shortcut hook is installed.
    if (event->type() != QEvent::ActivationChange || !setWindowShortcuts) return;
    if (!isActiveWindow()) {
        // On deactivation this window's keys are removed from the app-wide list.
        setWindowShortcuts({});
        return;
    }
    scrollBarScale->setFocus();
    TWindowShortcutList shortcuts;
    for (const auto& [action, key] : FShortcuts) {
        if (key == 0) continue;
        // Each callback holds a guarded pointer, so it does nothing once the window is deleted.
        QPointer<TDlgTilePalette> window = this;
        const std::string name = action;
        shortcuts.emplace_back(key, [window, name] {
            if (window) window->executeAction(name);
        });
    }
    setWindowShortcuts(std::move(shortcuts));
}

void TDlgTilePalette::wheelEvent(QWheelEvent* event) {
    // Only the sign of the vertical delta is used: one step per event.
    processMouseWheel(event->angleDelta().y() < 0 ? -1 : 1);
    event->accept();
}

void TDlgTilePalette::showMainMenuCheck(bool checked) {
    // Finds the main menu item by its object name and sets its check; a missing form or item is
    // ignored.
    if (QWidget* main = TBaseForm::mainForm())
        if (auto* item = main->findChild<QAction*>(QStringLiteral("miShowTilePaletteWindow"))) {
            item->setCheckable(true);
            item->setChecked(checked);
        }
}

void createTilePaletteWindow(QWidget* owner) {
    // Creates the window only when none exists, so repeated calls keep a single instance.
    if (gTilePaletteWindow.isNull()) gTilePaletteWindow = new TDlgTilePalette(owner);
}

void freeTilePaletteWindow() {
    // The guarded pointer clears itself on deletion, so create can make a new window afterwards.
    delete gTilePaletteWindow.data();
}

TDlgTilePalette* getTilePaletteWindow() {
    // Returns nullptr before the window is created and after it is freed.
    return gTilePaletteWindow.data();
}

} // namespace qv
