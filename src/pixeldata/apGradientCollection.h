#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pixeldata/apFrameContainer.h"
#include "pixeldata/apGradient.h"
#include "platform/apCustomIniFile.h"

namespace qv {

// The gradients of one plane of a project with the selected one, stored as a
// gradient set in one section of an ini-style store. The selected gradient is
// always one of the collection's gradients, or none.
class TGradientCollection {
public:
    // A stored set is read up to these limits (the gradient windows allow no
    // more gradients, and a slot names one of 256 palette entries), so that
    // a hostile count cannot exhaust memory.
    static constexpr int32_t kMaxStoredGradients = 64;
    static constexpr int32_t kMaxStoredSlots = 256;

    explicit TGradientCollection(TFrameContainerType planeType);
    TGradientCollection(const TGradientCollection&) = delete;
    TGradientCollection& operator=(const TGradientCollection&) = delete;

    TFrameContainerType getPlaneType() const { return FPlaneType; }
    TGradient* getSelectedGradient() const { return FSelectedGradient; }
    const std::vector<std::unique_ptr<TGradient>>& getGradients() const { return FGradients; }
    int32_t getCount() const { return static_cast<int32_t>(FGradients.size()); }

    void clear();
    bool isEmpty() const { return FGradients.empty(); }
    TGradient* addGradient();
    // The selection first moves on when the gradient is the selected one.
    void removeGradient(TGradient* gradient);
    // Moves the gradient at position from to position to, the others
    // closing up; positions outside the list change nothing.
    void moveGradient(int32_t from, int32_t to);
    // The position must be valid.
    TGradient* getGradient(int32_t idx) const;
    TGradient* getGradientById(const std::string& id) const;
    // The position of the first gradient with the same id, or -1.
    int32_t getGradientPosition(const TGradient* gradient) const;
    // Only a gradient of this collection is selected.
    void setSelectedGradient(TGradient* gradient);
    // An invalid position changes nothing.
    void setGradientIndex(int32_t index);
    // With wrap-around; with nothing selected the first or the last.
    void selectNextGradient(bool increase);

    bool hasGradientWithColorCycling() const;
    bool hasGradientWithMultiShade() const;
    TGradient* findFirstMultiShadeGradientWithColor(int32_t color) const;
    void updateGradients(const TRGBTable8& rgbTable);

    // Copies of the other's gradients (with new ids), the copy of its
    // selected gradient selected.
    void assign(const TGradientCollection& other);
    bool equals(const TGradientCollection& other) const;

    // The gradient set as keys of the section; alpha collections prefix every
    // key with "alpha-". load does not compute automatic slots.
    void load(const TCustomIniFile& iniFile, const std::string& section);
    void save(TCustomIniFile& iniFile, const std::string& section) const;

private:
    std::string keyPrefix() const;

    TFrameContainerType FPlaneType;
    TGradient* FSelectedGradient = nullptr;
    std::vector<std::unique_ptr<TGradient>> FGradients;
};

} // namespace qv
