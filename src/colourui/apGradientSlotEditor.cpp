/*
 * Edits a private copy of one gradient's slots for the gradient editor and writes it back only on
 * commit. The constructor copies the caller's gradient into an owned working gradient with the
 * same id, and every cursor, selection, move, insert, removal and sort acts on that copy. Cursor
 * and selection use strip positions, where the length is the append position; the selection holds
 * slot pointers, so it follows slots as they move. Edits that add or remove slots end in update,
 * which recomputes the automatic slots and pulls the cursor back onto a shape.
 */
#include "colourui/apGradientSlotEditor.h"

#include <algorithm>
#include <utility>

#include "document/history/hiOperationHistory.h"
#include "document/history/project/hiGradientOperation.h"
#include "document/project/prProject.h"
#include "pixeldata/apColorTable.h"
#include "pixeldata/apGradient.h"
#include "tilemap/tmTileMapEngineForwarding.h"

namespace qv {

TGradientSlotEditor::TGradientSlotEditor(TGradient& gradientProvided)
    : FGradientProvided(gradientProvided),
      FGradientToEdit(std::make_unique<TGradient>(gradientProvided.getPlaneType())) {
    // The id is set after the assign, so the copy always carries the id of the gradient it stands
    // for.
    FGradientToEdit->assign(gradientProvided);
    FGradientToEdit->setId(gradientProvided.getId());
}

TGradientSlotEditor::~TGradientSlotEditor() = default;

int32_t TGradientSlotEditor::getShapeCount() const {
    // The extra shape is the append position, so even an empty gradient shows one shape.
    return FGradientToEdit->getLength() + 1;
}

int32_t TGradientSlotEditor::shapeWidth(int32_t panelWidth, int32_t shapeCount) {
    if (shapeCount <= 0) return kMaxShapeWidth;
    // A panel of 100 with 5 shapes gives 20; a panel of 300 with 5 shapes gives 60, which is
    // capped at 24. A negative panel width counts as 0.
    return std::min(kMaxShapeWidth, std::max(0, panelWidth) / shapeCount);
}

TGradientSlot* TGradientSlotEditor::slotOfShape(int32_t position) const {
    if (position < 0 || position >= getShapeCount()) return nullptr;
    return FGradientToEdit->getSlot(position);
}

void TGradientSlotEditor::setCursor(int32_t position) {
    // Any negative position means no cursor. With 4 slots there are 5 shapes, so setCursor(9) puts
    // the cursor on 4, the append position.
    FCursor = position < 0 ? -1 : std::min(position, getShapeCount() - 1);
}

void TGradientSlotEditor::limitCursor() {
    if (FCursor >= getShapeCount()) FCursor = getShapeCount() - 1;
}

bool TGradientSlotEditor::isSelected(int32_t position) const {
    const TGradientSlot* slot = slotOfShape(position);
    // A position outside the shapes has no slot and so is never selected.
    return slot && FSelected.count(slot) > 0;
}

void TGradientSlotEditor::setSelected(int32_t position, bool selected) {
    const TGradientSlot* slot = slotOfShape(position);
    if (!slot) return;
    if (selected)
        FSelected.insert(slot);
    else
        FSelected.erase(slot);
}

void TGradientSlotEditor::clearSelection() {
    FSelected.clear();
}

std::vector<int32_t> TGradientSlotEditor::getSelectedSlots() const {
    std::vector<int32_t> positions;
    for (int32_t i = 0; i < FGradientToEdit->getLength(); ++i)
        if (FSelected.count(FGradientToEdit->getSlot(i))) positions.push_back(i);
    return positions;
}

void TGradientSlotEditor::pressShape(int32_t position, bool shift, bool ctrl) {
    if (position < 0 || position >= getShapeCount()) return;
    // Shift works only with a cursor; without one the press falls through to the Ctrl or plain
    // branch. The run includes both ends: with the cursor on 5, a press on 2 selects 2 through 5.
    if (shift && FCursor >= 0) {
        if (!ctrl) clearSelection();
        for (int32_t i = std::min(FCursor, position); i <= std::max(FCursor, position); ++i)
            setSelected(i, true);
    } else if (ctrl) {
        setSelected(position, !isSelected(position));
    } else if (!isSelected(position)) {
        // A press on a selected shape keeps the selection for a drag.
        clearSelection();
        setSelected(position, true);
    }
    // Every press inside the range moves the cursor, whichever branch ran.
    FCursor = position;
}

int32_t TGradientSlotEditor::dropShape(int32_t source, int32_t target) {
    const int32_t length = FGradientToEdit->getLength();
    if (source < 0 || target < 0 || source >= getShapeCount() || target >= getShapeCount()) return -1;
    // The append position is no slot and never moves.
    const std::vector<int32_t> selected = getSelectedSlots();
    if (selected.empty()) return -1;
    TGradientSlot* sourceSlot = slotOfShape(source);
    // The distance is clamped so the whole selected block stays inside the slots. With length 10
    // and {6, 8} selected, a drag from 6 to 9 gives a distance of 3; 8 + 3 reaches 10, so the
    // distance becomes 1 and the slots move to 7 and 9.
    int32_t distance = target - source;
    const int32_t first = selected.front();
    const int32_t last = selected.back();
    if (distance + last >= length)
        distance = length - last - 1;
    else if (distance + first < 0)
        distance = -first;
    if (distance == 0) return -1;
    std::vector<TGradientSlot*> slots;
    for (int32_t position : selected)
        slots.push_back(FGradientToEdit->getSlot(position));
    // Slots moving towards the end are moved rightmost first, so the moves keep the selected slots
    // in their order.
    if (distance > 0) std::reverse(slots.begin(), slots.end());
    for (TGradientSlot* slot : slots) {
        int32_t destination = FGradientToEdit->indexOfSlot(slot) + distance;
        if (destination >= length) destination %= length;
        FGradientToEdit->moveSlot(slot, destination);
    }
    const int32_t moved = FGradientToEdit->indexOfSlot(sourceSlot);
    // A source outside the selection (the append position) keeps its place.
    FCursor = moved >= 0 ? moved : source;
    return FCursor;
}

void TGradientSlotEditor::defineColors(const std::vector<int32_t>& paletteIndexes, bool replace,
                                       const TRGBTable8& table) {
    TGradient& gradient = *FGradientToEdit;
    if (replace) {
        gradient.clear();
        clearSelection();
        FCursor = 0;
    }
    // Slots are appended after a replace, or when the cursor is on no slot (none, or the append
    // position). Otherwise they are inserted at the cursor, whose value is captured once before
    // the loop.
    const bool append = replace || FCursor < 0 || FCursor >= gradient.getLength();
    const int32_t insertAt = FCursor;
    int32_t added = 0;
    for (int32_t index : paletteIndexes) {
        if (gradient.getLength() >= kMaxSlots) break;
        // Indexes outside 0..255 are skipped without being counted, so the slots that are kept
        // still land side by side.
        if (index < 0 || index > 255) continue;
        TGradientSlot* slot = nullptr;
        if (append) {
            slot = gradient.addSlot();
        } else {
            // Each new slot goes right after the one before it. With the cursor on 2 and indexes
            // [7, 9], the slots land at 2 and 3 and the cursor ends on 4.
            gradient.insertSlot(insertAt + added);
            slot = gradient.getSlot(insertAt + added);
        }
        slot->isKeyIndex = true;
        slot->paletteIndex = index;
        ++added;
    }
    clearSelection();
    // Behind the new slots: the append position when they were appended.
    FCursor = append ? gradient.getLength() : insertAt + added;
    update(table);
}

bool TGradientSlotEditor::addAutoSlot(const TRGBTable8& table) {
    TGradient& gradient = *FGradientToEdit;
    if (FCursor < 0 || gradient.getLength() >= kMaxSlots) return false;
    // The slot under the cursor is shifted one place by the insert. It is deselected here and
    // selected again at its new position, cursor + 1, so afterwards it sits selected just behind
    // the new automatic slot.
    setSelected(FCursor, false);
    // An insert past the end appends.
    gradient.insertSlot(FCursor);
    // The min covers the append case, where the new slot is the last one.
    TGradientSlot* slot = gradient.getSlot(std::min(FCursor, gradient.getLength() - 1));
    slot->isKeyIndex = false;
    slot->paletteIndex = -1;
    ++FCursor;
    setSelected(FCursor, true);
    update(table);
    return true;
}

bool TGradientSlotEditor::removeSelectedSlots(const TRGBTable8& table) {
    TGradient& gradient = *FGradientToEdit;
    if (FCursor < 0) return false;
    std::vector<int32_t> removed = getSelectedSlots();
    // A cursor on the append position also removes the last slot.
    if (FCursor >= gradient.getLength() && gradient.getLength() > 0)
        removed.push_back(gradient.getLength() - 1);
    std::sort(removed.begin(), removed.end());
    // Sorting and dropping duplicates keep the last slot from being removed twice when it was also
    // selected.
    removed.erase(std::unique(removed.begin(), removed.end()), removed.end());
    // Removing from the highest index down keeps the lower indexes still to be removed valid.
    for (auto it = removed.rbegin(); it != removed.rend(); ++it) {
        // The pointer leaves the selection before its slot is removed, so the set never keeps a
        // pointer to a removed slot.
        FSelected.erase(gradient.getSlot(*it));
        gradient.removeSlot(*it);
    }
    limitCursor();
    setSelected(FCursor, true);
    update(table);
    return true;
}

void TGradientSlotEditor::fixateAutoSlots() {
    FGradientToEdit->fixateAutoSlots();
}

void TGradientSlotEditor::flip() {
    FGradientToEdit->flip();
}

bool TGradientSlotEditor::sort(TSortKind kind) {
    // The check comes before any sorter runs, so a refused sort leaves the copy untouched.
    if (FGradientToEdit->hasAutoSlots()) return false;
    switch (kind) {
    case TSortKind::skBrightness: {
        TColorSorterByBrightness sorter;
        FGradientToEdit->sort(sorter);
        break;
    }
    case TSortKind::skHue: {
        TColorSorterByHue sorter;
        FGradientToEdit->sort(sorter);
        break;
    }
    case TSortKind::skSaturation: {
        TColorSorterBySaturation sorter;
        FGradientToEdit->sort(sorter);
        break;
    }
    case TSortKind::skColor: {
        TColorSorterByColor sorter;
        FGradientToEdit->sort(sorter);
        break;
    }
    }
    return true;
}

void TGradientSlotEditor::reset() {
    FGradientToEdit->assign(FGradientProvided);
    FCursor = -1;
    clearSelection();
}

void TGradientSlotEditor::clear() {
    FGradientToEdit->clear();
    FCursor = -1;
    clearSelection();
}

void TGradientSlotEditor::update(const TRGBTable8& table) {
    FGradientToEdit->update(table);
    limitCursor();
}

TGradientSlotEditor::TCommitResult TGradientSlotEditor::commit(const std::string& title, bool multiShade,
                                                               bool cycling, TProject* project,
                                                               bool storeUndoData) {
    TGradient& copy = *FGradientToEdit;
    // Only the colour plane has shade paint modes.
    if (multiShade && copy.getPlaneType() == TFrameContainerType::fctIndexedColor &&
        !copy.hasDistinctEntries())
        return TCommitResult::crDuplicateColors;
    copy.multiShadeEnabled = multiShade;
    // Cycling is switched off for any gradient that is not a range gradient, whatever the caller
    // asked.
    copy.cycleEnabled = cycling && copy.isRangeGradient();
    copy.title = title;
    // An OK that changes nothing is no step of the project's history.
    const bool changed = !FGradientProvided.equals(copy);
    std::unique_ptr<TGradientOperation> operation;
    // An undo step is built only when something changed, undo data is wanted and there is a
    // project.
    if (changed && storeUndoData && project) {
        operation = std::make_unique<TGradientOperation>(
            &project->getOperationHistory(), "", FGradientProvided.getId(), FGradientProvided.getPlaneType(),
            TGradientOperationType::gopModification);
        // The operation stores its data before the assign below, while the provided gradient still
        // holds its old slots.
        operation->store();
    }
    FGradientProvided.assign(copy);
    // Forwarding comes after the assign, so the tile map engine receives the committed gradients.
    if (project && project->isTileMappingEnabled() && project->getTileMapEngine())
        forwardGradients(*project->getTileMapEngine());
    // An operation that reports no changes is not appended and is destroyed when it goes out of
    // scope; the commit still reports crCommitted.
    if (operation && operation->getContainsChanges())
        project->getOperationHistory().append(std::move(operation));
    return TCommitResult::crCommitted;
}

} // namespace qv
