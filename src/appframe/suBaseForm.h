#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "core/apRectangle.h"
#include "platform/apPlatformTypes.h"

namespace qv {

// The geometry rules of every window: kept on screen, placed by default,
// snapped to other windows while moved or sized. The window classes in
// appframe/ui/ call these; they hold no window state of their own.

// A side of a window.
enum class TFormSide { fsTop, fsLeft, fsBottom, fsRight };

// A set of window sides; bit values 1, 2, 4 and 8 in the order of TFormSide.
class TFormSides {
public:
    constexpr TFormSides() = default;
    constexpr TFormSides(std::initializer_list<TFormSide> sides) {
        for (TFormSide side : sides)
            FBits |= bit(side);
    }
    static constexpr TFormSides all() {
        return {TFormSide::fsTop, TFormSide::fsLeft, TFormSide::fsBottom, TFormSide::fsRight};
    }
    static constexpr TFormSides fromBits(uint8_t bits) {
        TFormSides sides;
        sides.FBits = bits & 0x0F;
        return sides;
    }

    constexpr bool contains(TFormSide side) const { return (FBits & bit(side)) != 0; }
    constexpr bool isEmpty() const { return FBits == 0; }
    constexpr void include(TFormSide side) { FBits |= bit(side); }
    constexpr void exclude(TFormSide side) { FBits &= uint8_t(~bit(side)); }
    constexpr uint8_t bits() const { return FBits; }

    friend constexpr bool operator==(TFormSides, TFormSides) = default;

private:
    static constexpr uint8_t bit(TFormSide side) { return uint8_t(1u << unsigned(side)); }
    uint8_t FBits = 0;
};

// The border kinds of a window, in the class library's order. Windows with no
// border or a sizeable one remember their size as well as their position.
enum class TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };

// The four one-pixel lines just outside a snap target, which other windows
// snap to: the row above it, the column left of it, the row below it and the
// column right of it. All empty when the target is hidden.
struct TSnapLines {
    TRectangle top;
    TRectangle left;
    TRectangle bottom;
    TRectangle right;

    const TRectangle& side(TFormSide formSide) const;
    TRectangle& side(TFormSide formSide);
    bool isEmpty() const;
};

// Size limits of a window; 0 means no limit.
struct TSizeConstraints {
    int32_t minWidth = 0;
    int32_t minHeight = 0;
    int32_t maxWidth = 0;
    int32_t maxHeight = 0;
};

class TFormGeometry {
public:
    // Distance in pixels within which an edge snaps to a line.
    static constexpr int32_t cSnapDistance = 10;
    // How much of a window stays reachable on the screen.
    static constexpr int32_t cVisibleWidth = 64;
    static constexpr int32_t cVisibleHeight = 32;

    // Whether a window with this border remembers its size.
    static bool storesSize(TFormBorderStyle style);
    // The settings name of one stored value: "dlg.<form name><suffix>".
    static std::string positionValueName(const std::string& formName, const std::string& suffix);

    // Keeps at least 64 pixels of the width and the top 32 pixels of a window
    // inside the area (right and bottom one past the area, as the desktop and
    // a client rectangle give them). Only left and top change.
    static TRectangle ensureScreenRange(const TRectangle& window, const TRect& area);
    // Centred on the main window (integer halves).
    static TPoint defaultPosition(const TRectangle& mainWindow, int32_t width, int32_t height);

    // The lines other windows snap to, for a visible target covering the area.
    static TSnapLines snapLinesOf(const TRectangle& target);

    // Snaps a window being moved against one target: the sides name the
    // window's own edges that may snap; the window keeps its size.
    static TRectangle snapOnMove(const TRectangle& area, const TSnapLines& target, TFormSides sides);
    // Snaps a window being sized against one target: only the named edges of
    // the window move; the opposite edges stay.
    static TRectangle snapOnSizing(const TRectangle& area, const TSnapLines& target, TFormSides sides);

    // The start area moved by the cursor's distance from its start position.
    static TRectangle movedByCursor(const TRectangle& start, TPoint startCursor, TPoint cursor);
    // The start area with its moved sides following the cursor: a moving left
    // or top side shifts that side and shrinks the size by the same amount, a
    // moving right or bottom side grows the size.
    static TRectangle sizedByCursor(const TRectangle& start, TFormSides movedSides, TPoint startCursor,
                                    TPoint cursor);
    // Applies minimum width, minimum height, maximum width, maximum height in
    // that order. When the left (top) side is the moved one, the right
    // (bottom) edge stays where it is.
    static TRectangle applySizeConstraints(const TRectangle& area, const TSizeConstraints& constraints,
                                           TFormSides movedSides);
};

} // namespace qv
