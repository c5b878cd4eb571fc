#pragma once

#include <cstdint>
#include <vector>

#include "appframe/suBaseForm.h"
#include "core/apRectangle.h"

namespace qv {

// A window the arranger places: a tool window, or the work window docked in
// the workspace (which keeps its place). Areas are left, top, outer width
// and outer height in screen coordinates.
class IArrangedWindow {
public:
    virtual ~IArrangedWindow() = default;
    virtual bool isShownWindow() const = 0;
    virtual bool isPinnedWindow() const = 0;
    virtual TRectangle getArea() const = 0;
    virtual void setArea(const TRectangle& area) = 0;
    // The height the window wants when offered this one; 0 or less for none.
    virtual int32_t preferredHeight(int32_t offered) = 0;
    // The least width (0 = none).
    virtual int32_t minWidth() const = 0;
    // Embedded into the main window: it moves with it by itself.
    virtual bool isEmbeddedWindow() const = 0;
    // The area snapped on sizing against every other snap-target window.
    virtual TRectangle snapOnSizingToAll(const TRectangle& area, TFormSides sides) = 0;
};

// Lays tool windows out in up to three columns of a target area (the
// workspace) and snaps them to the main window and to each other. Made for
// one arrangement or one snap; it owns its lists, not the windows.
class TWindowArranger {
public:
    // The three lists become the columns in their order; every list keeps
    // only shown windows, and with ignorePinned only unpinned ones.
    void registerWindows(const std::vector<IArrangedWindow*>& left,
                         const std::vector<IArrangedWindow*>& middle,
                         const std::vector<IArrangedWindow*>& right, bool ignorePinned);
    // The windows are distributed to the columns by their place; sorted by
    // their top edge.
    void registerWindows(const std::vector<IArrangedWindow*>& windows, bool ignorePinned);
    void arrangeWindows(const TRectangle& targetAreaAtScreen);
    // Snaps the windows to the main window's area and to the largest of them.
    void autoSnapWindows(const std::vector<IArrangedWindow*>& windows, const TRectangle& mainWindowArea);

    // Where a window goes when the workspace changes from oldArea to newArea
    // (its distance from the right or lower edge kept when it lies beyond
    // them, scaled when it overlaps, moved along unless embedded).
    static TRectangle followedArea(const TRectangle& window, const TRectangle& oldArea,
                                   const TRectangle& newArea, bool embedded);

    const std::vector<IArrangedWindow*>& getLeftWindows() const { return FLeftWindowList; }
    const std::vector<IArrangedWindow*>& getMiddleWindows() const { return FMiddleWindowList; }
    const std::vector<IArrangedWindow*>& getRightWindows() const { return FRightWindowList; }
    const std::vector<IArrangedWindow*>& getAllWindows() const { return FAllWindowList; }

private:
    void layoutColumn(const std::vector<IArrangedWindow*>& windows, int32_t x, int32_t width);

    std::vector<IArrangedWindow*> FLeftWindowList;
    std::vector<IArrangedWindow*> FMiddleWindowList;
    std::vector<IArrangedWindow*> FRightWindowList;
    std::vector<IArrangedWindow*> FAllWindowList;
    TRectangle FTargetAreaAtScreen;
};

} // namespace qv
