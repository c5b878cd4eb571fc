#include "pixeldata/apColorBlending.h"

#include "pixeldata/apColorProcessing.h"
#include "platform/apFormulaEvaluator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qv {

namespace {

// Channel values outside 0..255 would index outside the table; they count as the nearest end.
int32_t limitChannel(int32_t value) {
    return std::clamp<int32_t>(value, 0, 255);
}

uint8_t formulaValueToByte(double value) {
    if (!(value >= 0.0)) // below 0, or not a number
        return 0;
    return static_cast<uint8_t>(std::round(std::min(value, 1.0) * 255.0));
}

TColorRGB packResult(int32_t red, int32_t green, int32_t blue) {
    return TColorRGB::fromChannels(red, green, blue);
}

// Converts base and overlay to HSB, takes each component from the one the mode names and
// turns the mix back into the overlay's channels.
void blendHsb(bool hueFromOverlay, bool saturationFromOverlay, bool brightnessFromOverlay, int32_t red,
              int32_t green, int32_t blue, int32_t& redToBlend, int32_t& greenToBlend, int32_t& blueToBlend) {
    int32_t baseH = 0, baseS = 0, baseV = 0;
    int32_t overH = 0, overS = 0, overV = 0;
    TColorProcessing::RGB2HSB(red, green, blue, baseH, baseS, baseV);
    TColorProcessing::RGB2HSB(redToBlend, greenToBlend, blueToBlend, overH, overS, overV);
    TColorProcessing::HSB2RGB(hueFromOverlay ? overH : baseH, saturationFromOverlay ? overS : baseS,
                              brightnessFromOverlay ? overV : baseV, redToBlend, greenToBlend, blueToBlend);
}

void blendHsbPacked(bool hueFromOverlay, bool saturationFromOverlay, bool brightnessFromOverlay,
                    TColorRGB rgb, TColorRGB& rgbToBlend) {
    int32_t red = rgbToBlend.red(), green = rgbToBlend.green(), blue = rgbToBlend.blue();
    blendHsb(hueFromOverlay, saturationFromOverlay, brightnessFromOverlay, rgb.red(), rgb.green(), rgb.blue(),
             red, green, blue);
    rgbToBlend = packResult(red, green, blue);
}

} // namespace

TColorBlend::TColorBlend(std::string id, std::string title) : Fid(std::move(id)), Ftitle(std::move(title)) {}

TColorBlend::~TColorBlend() = default;

std::string TColorBlend::getTitle() const {
    return Ftitle;
}

TChannelColorBlendMode::TChannelColorBlendMode(std::string id, std::string title, std::string formula)
    : TColorBlend(std::move(id), std::move(title)), Fformula(std::move(formula)),
      FMap(std::make_unique<std::array<uint8_t, 65536>>()) {
    buildMap();
}

// Evaluates the formula once per pair of channel values. A rejected formula leaves the table
// all 0; an error part-way keeps the entries computed so far and leaves the rest 0.
void TChannelColorBlendMode::buildMap() {
    FMap->fill(0);
    TFormulaEvaluator evaluator;
    TFormulaVariable variables[2] = {};
    std::strncpy(variables[0].name, "a", sizeof(variables[0].name));
    std::strncpy(variables[1].name, "b", sizeof(variables[1].name));
    if (!evaluator.prepareDynamicFloat(Fformula, variables, 2)) {
        FFormulaError = evaluator.getError();
        return;
    }
    std::array<uint8_t, 65536>& map = *FMap;
    for (int32_t i = 0; i < 256; ++i) {
        variables[0].value = i / 255.0;
        for (int32_t j = 0; j < 256; ++j) {
            variables[1].value = j / 255.0;
            const double value = evaluator.calculateDynamicFloat();
            std::string error = evaluator.getError();
            if (!error.empty()) {
                FFormulaError = std::move(error);
                return;
            }
            map[i * 256 + j] = formulaValueToByte(value);
        }
    }
}

std::string TChannelColorBlendMode::getTitle() const {
    if (FFormulaError.empty()) return Ftitle;
    return Ftitle + "-" + FFormulaError;
}

uint8_t TChannelColorBlendMode::blendChannel(int32_t base, int32_t overlay) const {
    return (*FMap)[limitChannel(base) * 256 + limitChannel(overlay)];
}

void TChannelColorBlendMode::getBlendValue(int32_t red, int32_t green, int32_t blue, int32_t& redToBlend,
                                           int32_t& greenToBlend, int32_t& blueToBlend) const {
    redToBlend = blendChannel(red, redToBlend);
    greenToBlend = blendChannel(green, greenToBlend);
    blueToBlend = blendChannel(blue, blueToBlend);
}

void TChannelColorBlendMode::getBlendValue(TColorRGB rgb, TColorRGB& rgbToBlend) const {
    rgbToBlend =
        packResult(blendChannel(rgb.red(), rgbToBlend.red()), blendChannel(rgb.green(), rgbToBlend.green()),
                   blendChannel(rgb.blue(), rgbToBlend.blue()));
}

THueBlendMode::THueBlendMode(std::string id, std::string title)
    : TColorBlend(std::move(id), std::move(title)) {}

void THueBlendMode::getBlendValue(int32_t red, int32_t green, int32_t blue, int32_t& redToBlend,
                                  int32_t& greenToBlend, int32_t& blueToBlend) const {
    blendHsb(true, false, false, red, green, blue, redToBlend, greenToBlend, blueToBlend);
}

void THueBlendMode::getBlendValue(TColorRGB rgb, TColorRGB& rgbToBlend) const {
    blendHsbPacked(true, false, false, rgb, rgbToBlend);
}

TSaturationBlendMode::TSaturationBlendMode(std::string id, std::string title)
    : TColorBlend(std::move(id), std::move(title)) {}

void TSaturationBlendMode::getBlendValue(int32_t red, int32_t green, int32_t blue, int32_t& redToBlend,
                                         int32_t& greenToBlend, int32_t& blueToBlend) const {
    blendHsb(false, true, false, red, green, blue, redToBlend, greenToBlend, blueToBlend);
}

void TSaturationBlendMode::getBlendValue(TColorRGB rgb, TColorRGB& rgbToBlend) const {
    blendHsbPacked(false, true, false, rgb, rgbToBlend);
}

TColorBlendMode::TColorBlendMode(std::string id, std::string title)
    : TColorBlend(std::move(id), std::move(title)) {}

void TColorBlendMode::getBlendValue(int32_t red, int32_t green, int32_t blue, int32_t& redToBlend,
                                    int32_t& greenToBlend, int32_t& blueToBlend) const {
    blendHsb(true, true, false, red, green, blue, redToBlend, greenToBlend, blueToBlend);
}

void TColorBlendMode::getBlendValue(TColorRGB rgb, TColorRGB& rgbToBlend) const {
    blendHsbPacked(true, true, false, rgb, rgbToBlend);
}

TLuminanceBlendMode::TLuminanceBlendMode(std::string id, std::string title)
    : TColorBlend(std::move(id), std::move(title)) {}

void TLuminanceBlendMode::getBlendValue(int32_t red, int32_t green, int32_t blue, int32_t& redToBlend,
                                        int32_t& greenToBlend, int32_t& blueToBlend) const {
    blendHsb(false, false, true, red, green, blue, redToBlend, greenToBlend, blueToBlend);
}

void TLuminanceBlendMode::getBlendValue(TColorRGB rgb, TColorRGB& rgbToBlend) const {
    blendHsbPacked(false, false, true, rgb, rgbToBlend);
}

TColorBlendManager::TColorBlendManager() = default;

// The map only refers to the modes, so it goes first; the list then frees every mode.
TColorBlendManager::~TColorBlendManager() {
    FIdHashMap.clear();
    FBlendModes.clear();
}

TColorBlend* TColorBlendManager::addBlendMode(std::unique_ptr<TColorBlend> blendMode) {
    if (!blendMode) return nullptr;
    TColorBlend* added = blendMode.get();
    FBlendModes.push_back(std::move(blendMode));
    FIdHashMap.putValue(added->getId(), added);
    return added;
}

std::unique_ptr<TColorBlend> TColorBlendManager::removeBlendMode(const TColorBlend* blendMode) {
    auto it =
        std::find_if(FBlendModes.begin(), FBlendModes.end(),
                     [blendMode](const std::unique_ptr<TColorBlend>& m) { return m.get() == blendMode; });
    if (it == FBlendModes.end()) return nullptr;
    std::unique_ptr<TColorBlend> removed = std::move(*it);
    FBlendModes.erase(it);
    // The id goes to the latest remaining mode that has it, so that no listed mode becomes
    // unreachable and no entry points at the removed one.
    const std::string& id = removed->getId();
    if (FIdHashMap.getValue(id) == removed.get()) {
        auto last = std::find_if(FBlendModes.rbegin(), FBlendModes.rend(),
                                 [&id](const std::unique_ptr<TColorBlend>& m) { return m->getId() == id; });
        if (last != FBlendModes.rend())
            FIdHashMap.putValue(id, last->get());
        else
            FIdHashMap.erase(id);
    }
    return removed;
}

TColorBlend* TColorBlendManager::getTrueColorBlendMode(std::string_view blendModeId) const {
    return FIdHashMap.getValue(std::string(blendModeId));
}

} // namespace qv
