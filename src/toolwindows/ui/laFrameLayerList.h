#pragma once

// The layer list of the layers window: one row per layer of the project's
// stack in a scrolling box (the topmost layer first, a group's members after
// it), group folding, selection by mouse and modifier keys, and dragging
// layers to another place with a drop indicator and automatic scrolling.
// Rows are recycled: a row not needed after a refill goes into a cache and
// serves the next refill, so refilling a long list creates no controls.

#include <QFrame>
#include <QMenu>
#include <QPointer>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/apShiftState.h"

class QLabel;
class QScrollArea;
class QTimer;
class QToolButton;

namespace qv {

class TFrameLayerList;
class TProject;
class TProjectLayer;
class TProjectLayerStack;

// The modifier keys (and the button) of a Qt input event as a shift state.
TShiftState layerListShiftState(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons = Qt::NoButton);

class TFrameLayerListEntry : public QFrame {
    Q_OBJECT
public:
    explicit TFrameLayerListEntry(TFrameLayerList& list);

    TProjectLayer* getLayer() const { return FProjectLayerEntry; }
    void setLayer(TProjectLayer* layer) { FProjectLayerEntry = layer; }
    void updateVisualization();
    // Opacity, blend mode and the still-image mark of the layer.
    static std::string getAdditionalInfoText(const TProjectLayer& layer);

    QToolButton* btnToggleVisibility = nullptr;
    QToolButton* btnToggleVisibilityInactive = nullptr;
    QToolButton* btnGroup = nullptr;
    QLabel* labelTitle = nullptr;
    QLabel* labelAdditionalInfo = nullptr;
    QWidget* panelOptions = nullptr;
    QToolButton* btnLock = nullptr;
    QToolButton* btnLockInactive = nullptr;
    QToolButton* btnEffects = nullptr;
    QToolButton* btnLightTable = nullptr;
    QToolButton* btnGlobalPalette = nullptr;

    // The indent of a grouping level: 25 pixels and 22 more per level.
    static constexpr int kIndentBase = 25;
    static constexpr int kIndentStep = 22;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void visibilityButtonReleased(QToolButton* button, Qt::MouseButton mouseButton,
                                  Qt::KeyboardModifiers modifiers);
    void btnLockClick(QToolButton* button);
    void btnEffectsClick();
    void btnLightTableClick();
    void btnGlobalPaletteClick();
    void btnGroupMouseUp();
    void settingsChanged(TProjectLayer* layer);

    TFrameLayerList& FFrameLayerList;
    TProjectLayer* FProjectLayerEntry = nullptr;
    int FMouseStartDragY = -1;
    bool FDragCreatesCopies = false;
    bool FDragging = false;
};

class TFrameLayerList : public QFrame {
    Q_OBJECT
public:
    using TLayerSettingsChangedCallback = std::function<void(TProjectLayer*)>;
    using TSelectedLayerChangedCallback = std::function<void(TProjectLayer*)>;
    using TRenderingRequiredCallback = std::function<void()>;
    // Opens the effect settings of the layer; true when confirmed.
    using TEditEffectsCallback = std::function<bool(TProject&, TProjectLayer&)>;

    explicit TFrameLayerList(QWidget* parent = nullptr);
    ~TFrameLayerList() override;

    void initialize(TProject* project);
    TProject* getProject() const { return FProject; }
    void redrawList();
    void refillEntries();
    void clearEntries();
    void updateEntryVisualizations();
    void updateEntryArrangements();
    void selectLayer(TShiftState shift, TFrameLayerListEntry* entry);
    void scrollToActiveLayer();
    TFrameLayerListEntry* getActiveLayer() const;
    TFrameLayerListEntry* findEntry(const TProjectLayer* layer) const;
    int32_t getPosition(const TFrameLayerListEntry* entry) const;
    const std::vector<TFrameLayerListEntry*>& entries() const { return FLayerListEntries; }
    int32_t cachedEntryCount() const { return int32_t(FListEntryCache.size()); }
    int32_t createdEntryCount() const { return FCreatedEntries; }

    void setPopupMenu(QMenu* menu) { FPopupMenu = menu; }
    QMenu* getPopupMenu() const { return FPopupMenu; }
    void setOnLayerSettingsChangedCallback(TLayerSettingsChangedCallback callback) {
        FOnLayerSettingsChangedCallback = std::move(callback);
    }
    void setOnSelectedLayerChangedCallback(TSelectedLayerChangedCallback callback) {
        FOnSelectedLayerChangedCallback = std::move(callback);
    }
    void setOnRenderingRequiredCallback(TRenderingRequiredCallback callback) {
        FOnRenderingRequiredCallback = std::move(callback);
    }
    void setOnEditEffectsCallback(TEditEffectsCallback callback) {
        FOnEditEffectsCallback = std::move(callback);
    }

    // Dragging: started by a row, the pointer in screen coordinates.
    void beginDrag(TFrameLayerListEntry* source, bool createsCopies);
    void dragMoveTo(QPoint globalPos);
    void dropAt(QPoint globalPos);
    void cancelDrag();
    bool isDragging() const { return FDragSource != nullptr; }
    // The row under the screen point and the height in it; null over empty space.
    TFrameLayerListEntry* entryAt(QPoint globalPos, int32_t& yInRow) const;
    // Moves (or, with copies, duplicates and moves) the selection for a drop
    // at height y of the row; false when the drop was refused.
    bool dropOnEntry(TFrameLayerListEntry* target, int32_t y, bool createsCopies);
    void showDropIndicator(TFrameLayerListEntry* atEntry, bool showOnTopEdge, int32_t level);
    void hideDropIndicator();

    QScrollArea* ScrollBoxLayers = nullptr;
    QFrame* panelDropIndicator = nullptr;
    QTimer* dragScrollTimer = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The rows are parts of the list: they live in its content widget and
    // pass their changes on through its callbacks.
    friend class TFrameLayerListEntry;

    TFrameLayerListEntry* takeEntryFromCache();
    void placeEntries();
    void scrollForDragging(int delta);

    TLayerSettingsChangedCallback FOnLayerSettingsChangedCallback;
    TSelectedLayerChangedCallback FOnSelectedLayerChangedCallback;
    TRenderingRequiredCallback FOnRenderingRequiredCallback;
    TEditEffectsCallback FOnEditEffectsCallback;
    // The widget in the scroll box that holds the rows.
    QWidget* FContent = nullptr;
    TProject* FProject = nullptr;
    TProjectLayerStack* FProjectLayerStack = nullptr;
    std::vector<TFrameLayerListEntry*> FLayerListEntries;
    std::vector<TFrameLayerListEntry*> FListEntryCache;
    // Holds the cached rows out of sight; never shown.
    QWidget* FCacheHolder = nullptr;
    QPointer<QMenu> FPopupMenu;
    bool FRefillInProgess = false;
    bool FDragScrollGranted = false;
    int32_t FCreatedEntries = 0;
    TFrameLayerListEntry* FLayerListEntryDropIndicatorTarget = nullptr;
    TFrameLayerListEntry* FDragSource = nullptr;
    bool FDragCreatesCopies = false;
};

} // namespace qv
