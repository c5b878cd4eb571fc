#pragma once

#include <cstdint>
#include <string>

#include "core/apGlobalDefinitions.h"
#include "core/apRectangle.h"

namespace qv {

class TBooleanMap;
class TFrame;

// The palette entries protected from painting. Applied to a mask it leaves
// out every pixel of a protected colour.
class TStencil {
public:
    TStencil();

    int32_t frameIndex = -1;

    void assign(const TStencil& other);
    void clear();
    void invert();
    bool getStencil(uint8_t index) const { return FTable[index]; }
    const TBoolArray8& getStencil() const { return FTable; }
    void setStencil(uint8_t index);
    // Copies the entries and sets the cached flag from them (its validity stays).
    void setStencil(const TBoolArray8& data);
    void clearStencil(uint8_t index);
    // With tolerance <= 0 only entry start; otherwise every entry whose
    // colour in the frame's table lies within tolerance (0 .. 255, where 255
    // spans the largest RGB distance) of the colour of start. select sets
    // the entries, else clears them. A start outside 0 .. 255 changes nothing.
    void applyByTolerance(bool select, int32_t start, const TFrame& frame, int32_t tolerance);
    // Clears the mask, then applies over the whole frame.
    void applyToMask(TBooleanMap& mask, const TFrame& frame) const;
    // Over the area clipped to the frame and the mask: a bit is set where the
    // pixel's index is free and cleared where it is protected.
    void applyToMask(TBooleanMap& mask, const TFrame& frame, const TRectangle& area) const;
    // 256 characters, "1" for a protected entry and "0" for a free one.
    std::string toString() const;
    // Character i protects entry i unless it is "0"; characters beyond the
    // 256th are ignored and entries beyond the text keep their value.
    void fromString(const std::string& value);
    // With update and an invalid cache the cache is refreshed first.
    bool isEnabled(bool update);
    bool isEmpty() const;
    void setEnabled(bool value) { FEnabled = value; }
    void setEnabledFlagValid(bool value) { FEnabledFlagValid = value; }
    bool getEnabled() const { return FEnabled; }
    bool getEnabledFlagValid() const { return FEnabledFlagValid; }

private:
    TBoolArray8 FTable{};
    // Cached: at least one entry is set; valid while FEnabledFlagValid.
    bool FEnabled = false;
    bool FEnabledFlagValid = false;
};

} // namespace qv
