#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/apGlobalDefinitions.h"

namespace qv {

class TGradient;
class TGradientSlot;
class TProject;

// What the gradient editor does to its working copy of one gradient, without
// a window: the slot strip's cursor and selection, slot moves, colours added
// from the palette, automatic slots, removal, the function menu and the
// commit. Positions are shape positions of the strip: 0 .. length - 1 are
// the slots, length is the append position (the gradient's hidden slot).
class TGradientSlotEditor {
public:
    // The strip shapes are at most this wide.
    static constexpr int32_t kMaxShapeWidth = 24;
    // A gradient keeps at most this many slots (a stored set holds no more).
    static constexpr int32_t kMaxSlots = 256;

    enum class TSortKind { skBrightness, skHue, skSaturation, skColor };
    enum class TCommitResult { crCommitted, crDuplicateColors };

    // A working copy of the gradient with the same id; the gradient itself
    // changes only on commit.
    explicit TGradientSlotEditor(TGradient& gradientProvided);
    ~TGradientSlotEditor();

    TGradient& getGradient() const { return *FGradientToEdit; }
    TGradient& getGradientProvided() const { return FGradientProvided; }

    // Shapes of the strip: the slots and the append position.
    int32_t getShapeCount() const;
    // Shape width on a strip of that width: min(24, width div count).
    static int32_t shapeWidth(int32_t panelWidth, int32_t shapeCount);
    TGradientSlot* slotOfShape(int32_t position) const;

    int32_t getCursor() const { return FCursor; }
    // Cut to the shapes; -1 for none.
    void setCursor(int32_t position);
    bool isSelected(int32_t position) const;
    void setSelected(int32_t position, bool selected);
    void clearSelection();
    // The selected slot positions, ascending (the append position excluded).
    std::vector<int32_t> getSelectedSlots() const;

    // A press on a shape: Shift (with a cursor) selects the run from the
    // cursor (Ctrl keeps the selection before it), Ctrl toggles, a plain
    // press on an unselected shape selects only it; the cursor moves there.
    void pressShape(int32_t position, bool shift, bool ctrl);
    // The selected slots move by the distance from source to target, as far
    // as the ends allow, keeping their order; answers the source's new
    // position (the new cursor), or -1 when nothing moved.
    int32_t dropShape(int32_t source, int32_t target);

    // Each palette index a new key slot, in order: appended (no cursor, the
    // cursor on the append position, or after replace) or inserted before the
    // cursor; the cursor moves on behind them. Stops at kMaxSlots.
    void defineColors(const std::vector<int32_t>& paletteIndexes, bool replace, const TRGBTable8& table);
    // An automatic slot before the cursor; false without a cursor or at the limit.
    bool addAutoSlot(const TRGBTable8& table);
    // The selected slots (and the last slot for a cursor on the append
    // position); false without a cursor.
    bool removeSelectedSlots(const TRGBTable8& table);
    void fixateAutoSlots();
    void flip();
    // False (nothing changed) while the gradient has automatic slots.
    bool sort(TSortKind kind);
    // The caller's gradient again; no cursor, nothing selected.
    void reset();
    void clear();
    // Renumbers the slots and computes the automatic ones from the table.
    void update(const TRGBTable8& table);

    // The copy, titled, into the caller's gradient: refused while multi-shade
    // is wanted and a colour is used twice; cycling is dropped when the copy
    // is not a range gradient. With a project and storeUndoData the change is
    // one undo step of the project's current colour or alpha gradients.
    TCommitResult commit(const std::string& title, bool multiShade, bool cycling, TProject* project,
                         bool storeUndoData);

private:
    // The cursor is kept on a valid shape after the strip changed.
    void limitCursor();

    TGradient& FGradientProvided;
    std::unique_ptr<TGradient> FGradientToEdit;
    int32_t FCursor = -1;
    // Selected slots by identity, so that a selection follows its slots.
    std::set<const TGradientSlot*> FSelected;
};

} // namespace qv
