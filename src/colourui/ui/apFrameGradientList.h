#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <QFrame>

class QLabel;
class QScrollArea;
class QTimer;
class QToolButton;

namespace qv {

class TFrameGradientList;
class TGradient;
class TGradientCollection;
class TImage32View;
struct TGradientListChange;

using TGradientDoubleClickCallback = std::function<void(TGradient* gradient)>;
using TGradientSelectCallback = std::function<void(TGradient* gradient)>;
// A change of the collection made from the list (a reorder or a toggle): the
// host applies it, recording it where the collection belongs to a project.
using TGradientChangeCallback = std::function<void(const TGradientListChange& change)>;

// One row of the gradient list: the gradient's title, its flat strip and the
// toggles for colour cycling and the multi-shade paint mode. A click selects
// the row, a double click opens it, a drag of more than 7 pixels moves it.
class TFrameGradientListEntry : public QFrame {
public:
    static constexpr int kDesignWidth = 352;
    static constexpr int kDesignHeight = 56;
    // A press that moves more than this many pixels up or down starts a drag.
    static constexpr int kDragThreshold = 7;

    explicit TFrameGradientListEntry(TFrameGradientList* frameGradientList);

    TGradient* getGradient() const { return FGradient; }
    // Both toggles are enabled only for a gradient of the colour plane.
    void setGradient(TGradient* gradient);
    bool getSelected() const { return FSelected; }
    void setSelected(bool selected) { FSelected = selected; }
    // Title, strip, colours of the selection and the toggles' states.
    void updateVisualization();
    bool isDragging() const { return FDragging; }

    TImage32View* gradientImage = nullptr;
    QLabel* labelTitle = nullptr;
    QFrame* Bevel1 = nullptr;
    QToolButton* btnGradientColorCyclingEnabled = nullptr;
    QToolButton* btnGradientEnabledForMultiShade = nullptr;

    TGradientDoubleClickCallback onGradientDoubleClickCallback;
    TGradientSelectCallback onGradientSelectCallback;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void cyclingClicked();
    void multiShadeClicked();

    TFrameGradientList* FFrameGradientList;
    TGradient* FGradient = nullptr;
    int FMouseStartDragY = -1;
    bool FSelected = false;
    bool FDragging = false;
};

// The list of the gradients of one collection, in collection order. A single
// instance is shared by the windows that show gradients: each puts it into a
// panel of its own while it is open and gives it back when it closes.
class TFrameGradientList : public QFrame {
public:
    // Rows scroll by this many pixels per wheel notch or drag step.
    static constexpr int kScrollStep = 60;
    // A drag scrolls at most one step per this many milliseconds.
    static constexpr int kDragScrollInterval = 100;

    static TFrameGradientList* getInstance();
    static void resetInstance();
    static void releaseInstance();

    TFrameGradientList();
    ~TFrameGradientList() override;

    // With a collection: shows it from the next redraw and selects its
    // selected gradient; with none: every row is removed.
    void initialize(TGradientCollection* gradients);
    TGradientCollection* getGradients() const { return FGradients; }
    void redrawList();
    void updateEntryVisualizations();
    void updateEntryArrangements();
    TGradient* getSelectedGradient() const { return FSelectedGradient; }
    // Rows are not redrawn by this.
    void setSelectedGradient(TGradient* gradient);
    TFrameGradientListEntry* getSelectedGradientEntry() const;
    TFrameGradientListEntry* getEntryOfGradient(const TGradient* gradient) const;
    void scrollToActiveGradient();
    // Moves the source row's gradient to the destination row's place; false
    // when either is missing or both are the same.
    bool move(TFrameGradientListEntry* source, TFrameGradientListEntry* dest);
    void scrollDownGradients(int delta);
    void scrollUpGradients(int delta);
    void scrollDownOneGradientForDragging();
    void scrollUpOneGradientForDragging();
    bool isUpperGradientVisibleInScrollbox(const TFrameGradientListEntry* entry) const;
    bool isLowerGradientVisibleInScrollbox(const TFrameGradientListEntry* entry) const;
    // Every row is hidden and forgets its gradient; the rows stay for reuse.
    void release();
    // Released, hidden, taken off its host window and without the host's
    // callbacks, so that another window can take the shared list.
    void detachFromHost();
    // Applies a change through the host's callback (or directly without one).
    void applyChange(const TGradientListChange& change);

    // A dragged row over the list (global position) and its drop.
    void beginDrag();
    void dragOver(TFrameGradientListEntry* source, const QPoint& globalPosition);
    void drop(TFrameGradientListEntry* source, const QPoint& globalPosition);
    TFrameGradientListEntry* entryAt(const QPoint& globalPosition) const;

    const std::vector<TFrameGradientListEntry*>& getEntries() const { return FGradientListEntries; }
    int getScrollPosition() const;

    QScrollArea* ScrollBoxGradients = nullptr;
    QTimer* dragScrollTimer = nullptr;

    TGradientDoubleClickCallback onGradientDoubleClickCallback;
    TGradientSelectCallback onGradientSelectCallback;
    TGradientChangeCallback onGradientChangeCallback;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refillEntries();
    void clearEntries();
    void placeEntry(TFrameGradientListEntry* entry, int index);
    void entrySelected(TGradient* gradient);
    void entryDoubleClicked(TGradient* gradient);
    int rowPitch() const;

    QWidget* FRowsHost = nullptr;
    std::vector<TFrameGradientListEntry*> FGradientListEntries;
    TGradientCollection* FGradients = nullptr;
    bool FRefillInProgess = false;
    bool FDragScrollGranted = false;
    TGradient* FSelectedGradient = nullptr;
};

} // namespace qv
