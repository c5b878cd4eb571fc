#pragma once

#include <cstdint>
#include <initializer_list>

namespace qv {

// The modifier keys and mouse buttons held during an input event.
enum class TShiftStateItem : uint8_t { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };

// The mouse button of a press or release.
enum class TMouseButton : uint8_t { mbLeft, mbRight, mbMiddle, mbExtra1, mbExtra2 };

// A set of TShiftStateItem values.
class TShiftState {
public:
    constexpr TShiftState() = default;
    constexpr TShiftState(std::initializer_list<TShiftStateItem> items) {
        for (TShiftStateItem item : items)
            FBits |= bit(item);
    }

    constexpr bool contains(TShiftStateItem item) const { return (FBits & bit(item)) != 0; }
    constexpr bool isEmpty() const { return FBits == 0; }
    constexpr void include(TShiftStateItem item) { FBits |= bit(item); }
    constexpr void exclude(TShiftStateItem item) { FBits &= uint16_t(~bit(item)); }

    friend constexpr bool operator==(TShiftState, TShiftState) = default;

private:
    static constexpr uint16_t bit(TShiftStateItem item) { return uint16_t(1u << unsigned(item)); }
    uint16_t FBits = 0;
};

} // namespace qv
