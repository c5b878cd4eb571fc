#pragma once

#include <cstdint>
#include <memory>

namespace qv {

// Turns pen pressure into drawing values. This first form answers only the
// opacity questions of the shared drawing values, as when no tablet applies
// pressure; the tablet work completes it.
class TPenPressureTranslator {
public:
    virtual ~TPenPressureTranslator() = default;
    // Whether the pressure drives the drawing opacity now.
    virtual bool canApplyOpacity() const { return false; }
    // The opacity in percent for the preset opacity: the preset while the
    // pressure does not drive it.
    virtual int32_t getOpacityValue(int32_t presetOpacity100) const { return presetOpacity100; }
};

void createPenPressureTranslator();
void freePenPressureTranslator();
// Puts the given translator in place of the process-wide one.
void installPenPressureTranslator(std::unique_ptr<TPenPressureTranslator> translator);
// The process-wide translator; null before createPenPressureTranslator.
TPenPressureTranslator* getPenPressureTranslator();

} // namespace qv
