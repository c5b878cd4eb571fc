#include "tools/framework/apPenPressureTranslator.h"

namespace qv {

namespace {
std::unique_ptr<TPenPressureTranslator> gPenPressureTranslator;
}

void createPenPressureTranslator() {
    gPenPressureTranslator = std::make_unique<TPenPressureTranslator>();
}

void freePenPressureTranslator() {
    gPenPressureTranslator.reset();
}

void installPenPressureTranslator(std::unique_ptr<TPenPressureTranslator> translator) {
    gPenPressureTranslator = std::move(translator);
}

TPenPressureTranslator* getPenPressureTranslator() {
    return gPenPressureTranslator.get();
}

} // namespace qv
