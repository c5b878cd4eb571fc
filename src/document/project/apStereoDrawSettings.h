/*
 * Plain value types for stereo drawing: the copy mode, a small set of copy modes, the 3D display
 * mode, and the settings record that a stereo processor keeps and hands out by value.
 */
#pragma once

#include <cstdint>
#include <initializer_list>

#include "core/apColorTypes.h"

namespace qv {

// How a stroke is repeated for the second picture of a stereo pair.
enum class TStereoDrawMode : uint8_t { tdmNone, tdmCopy, tdmSmartCopy, tdmClone };
// Holds copy modes as one bit per enumerator in a byte, so the four modes fit with room to spare.
class TStereoDrawModeSet {
public:
    TStereoDrawModeSet() = default;
    TStereoDrawModeSet(std::initializer_list<TStereoDrawMode> modes) {
        for (auto mode : modes)
            include(mode);
    }
    // Tests the mode's bit; an empty set contains nothing and isEmpty is then true.
    bool contains(TStereoDrawMode mode) const { return (FBits & bit(mode)) != 0; }
    void include(TStereoDrawMode mode) { FBits = static_cast<uint8_t>(FBits | bit(mode)); }
    void exclude(TStereoDrawMode mode) { FBits = static_cast<uint8_t>(FBits & ~bit(mode)); }
    bool isEmpty() const { return FBits == 0; }
    // The defaulted comparison compares FBits only, so two sets are equal exactly when they hold
    // the same modes, whatever order they were built in.
    friend bool operator==(const TStereoDrawModeSet&, const TStereoDrawModeSet&) = default;

private:
    uint8_t FBits = 0;
    // Mode n maps to bit 1 << n: tdmNone is 0x01 and tdmClone (3) is 0x08, so even tdmNone takes a
    // bit.
    static uint8_t bit(TStereoDrawMode mode) { return static_cast<uint8_t>(1u << static_cast<int>(mode)); }
};
// How the stereo pair is shown.
enum class TStereoDraw3dDisplayMode : uint8_t { tddRedBlueAnaglyph, tdd3dDisplay, tddNone };

struct TStereoDrawSettings {
    int32_t baseOffset = 0;
    int32_t offsetDelta = 0;
    TStereoDrawMode mode = TStereoDrawMode::tdmNone;
    TStereoDraw3dDisplayMode displayMode = TStereoDraw3dDisplayMode::tddRedBlueAnaglyph;
    bool showRulers = false;
    TColorBGR rulerColor{};
};

} // namespace qv
