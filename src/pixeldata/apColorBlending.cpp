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

// The parts of the conversions between RGB and HSB that depend on one value
// alone, worked out once with the same arithmetic as the conversions, so
// that a row of colours is blended without a division per pixel.
struct THsbRowTables {
    // The saturation of a colour by its highest channel * 256 + the
    // distance of its lowest channel from that.
    std::array<uint8_t, 65536> saturation{};
    // s / 100.0 for 0..100.
    std::array<double, 101> hundredths{};
    // trunc(h / 60.0) and h / 60.0 minus that, for hues 0..359.
    std::array<int32_t, 360> sector{};
    std::array<double, 360> fraction{};
};

const THsbRowTables& hsbRowTables() {
    static const THsbRowTables tables = [] {
        THsbRowTables t;
        for (int32_t high = 0; high < 256; ++high)
            for (int32_t delta = 0; delta <= high; ++delta)
                t.saturation[size_t(high * 256 + delta)] =
                    uint8_t(TColorProcessing::getSaturation(high, high - delta, high - delta));
        for (int32_t i = 0; i <= 100; ++i)
            t.hundredths[size_t(i)] = i / 100.0;
        for (int32_t h = 0; h < 360; ++h) {
            t.sector[size_t(h)] = int32_t(std::trunc(h / 60.0));
            t.fraction[size_t(h)] = h / 60.0 - t.sector[size_t(h)];
        }
        return t;
    }();
    return tables;
}

// std::round of a value from 0 up to 2^31, without the library call: the
// conversion truncates, and the fraction it leaves is exact.
inline int32_t roundFromZeroUp(double value) {
    const int32_t whole = int32_t(value);
    return whole + (value - double(whole) >= 0.5 ? 1 : 0);
}

// TColorProcessing::HSB2RGB for hues 0..359 and saturations and
// brightnesses 0..100, packed, through the tables.
inline uint32_t hsbToPackedRgb(const THsbRowTables& t, int32_t h, int32_t s, int32_t v) {
    const double val = t.hundredths[size_t(v)];
    if (s == 0) {
        const uint32_t c = uint32_t(roundFromZeroUp(val * 255));
        return c << 16 | c << 8 | c;
    }
    const double sat = t.hundredths[size_t(s)];
    const double f = t.fraction[size_t(h)];
    const double p = val * (1 - sat);
    const double q = val * (1 - sat * f);
    const double u = val * (1 - sat * (1 - f));
    const uint32_t bytes[4] = {uint32_t(roundFromZeroUp(val * 255)), uint32_t(roundFromZeroUp(p * 255)),
                               uint32_t(roundFromZeroUp(q * 255)), uint32_t(roundFromZeroUp(u * 255))};
    // Which of val, p, q and t each channel takes in each sector.
    static constexpr uint8_t kPick[6][3] = {{0, 3, 1}, {2, 0, 1}, {1, 0, 3}, {1, 2, 0}, {3, 1, 0}, {0, 1, 2}};
    const uint8_t* pick = kPick[t.sector[size_t(h)]];
    return bytes[pick[0]] << 16 | bytes[pick[1]] << 8 | bytes[pick[2]];
}

// The colours of the hue, saturation and brightness triples met last, one
// table per thread (the renderer's bands blend at the same time): slot by
// a hash of the triple, 0 an empty key.
struct THsbResultCache {
    static constexpr uint32_t kSize = 4096;
    std::array<uint32_t, kSize> keys{};
    std::array<uint32_t, kSize> colours{};
};

THsbResultCache& hsbResultCache() {
    thread_local THsbResultCache cache;
    return cache;
}

// A colour's hue, saturation and brightness as RGB2HSB gives them, only
// those asked for.
struct THsbParts {
    int32_t h = 0, s = 0, v = 0;
};

template <bool kHue, bool kSaturation, bool kBrightness>
inline THsbParts hsbPartsOf(const THsbRowTables& t, uint32_t rgb) {
    const int32_t r = int32_t(rgb >> 16 & 0xFFu), g = int32_t(rgb >> 8 & 0xFFu), b = int32_t(rgb & 0xFFu);
    const int32_t high = std::max({r, g, b});
    THsbParts parts;
    if constexpr (kHue) parts.h = TColorProcessing::getRGBHue(r, g, b);
    if constexpr (kSaturation) parts.s = t.saturation[size_t(high * 256 + high - std::min({r, g, b}))];
    if constexpr (kBrightness) parts.v = high * 100 / 255;
    return parts;
}

// blendHsbPacked over a row: the overlay's parts are worked out again only
// where its colour changes, the colour of a triple only when it is not in
// the thread's table.
template <bool kHueFromOverlay, bool kSaturationFromOverlay, bool kBrightnessFromOverlay>
void blendHsbRow(const uint32_t* base, const uint32_t* overlay, uint32_t* out, int32_t count) {
    const THsbRowTables& t = hsbRowTables();
    THsbResultCache& cache = hsbResultCache();
    uint32_t lastOverlay = 0xFFFFFFFFu;
    THsbParts over;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t o = overlay[i] & 0x00FFFFFFu;
        if (o != lastOverlay) {
            over = hsbPartsOf<kHueFromOverlay, kSaturationFromOverlay, kBrightnessFromOverlay>(t, o);
            lastOverlay = o;
        }
        const THsbParts below =
            hsbPartsOf<!kHueFromOverlay, !kSaturationFromOverlay, !kBrightnessFromOverlay>(
                t, base[i] & 0x00FFFFFFu);
        const int32_t h = kHueFromOverlay ? over.h : below.h;
        const int32_t saturation = kSaturationFromOverlay ? over.s : below.s;
        const int32_t v = kBrightnessFromOverlay ? over.v : below.v;
        const uint32_t key = (uint32_t(h) << 14 | uint32_t(saturation) << 7 | uint32_t(v)) + 1;
        const uint32_t slot = (key * 2654435761u) >> 20;
        if (cache.keys[slot] != key) {
            cache.keys[slot] = key;
            cache.colours[slot] = hsbToPackedRgb(t, h, saturation, v);
        }
        out[i] = cache.colours[slot];
    }
}

} // namespace

TColorBlend::TColorBlend(std::string id, std::string title) : Fid(std::move(id)), Ftitle(std::move(title)) {}

void TColorBlend::blendRow(const uint32_t* base, const uint32_t* overlay, uint32_t* out,
                           int32_t count) const {
    for (int32_t i = 0; i < count; ++i) {
        TColorRGB result(overlay[i] & 0x00FFFFFFu);
        getBlendValue(TColorRGB(base[i] & 0x00FFFFFFu), result);
        out[i] = result.value & 0x00FFFFFFu;
    }
}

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
    FRoundedProduct = true;
    for (uint32_t i = 0; i < 256 && FRoundedProduct; ++i)
        for (uint32_t j = 0; j < 256; ++j)
            if (map[i * 256 + j] != roundedChannelProduct(i, j)) {
                FRoundedProduct = false;
                break;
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

void THueBlendMode::blendRow(const uint32_t* base, const uint32_t* overlay, uint32_t* out,
                             int32_t count) const {
    blendHsbRow<true, false, false>(base, overlay, out, count);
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

void TSaturationBlendMode::blendRow(const uint32_t* base, const uint32_t* overlay, uint32_t* out,
                                    int32_t count) const {
    blendHsbRow<false, true, false>(base, overlay, out, count);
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

void TColorBlendMode::blendRow(const uint32_t* base, const uint32_t* overlay, uint32_t* out,
                               int32_t count) const {
    blendHsbRow<true, true, false>(base, overlay, out, count);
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

void TLuminanceBlendMode::blendRow(const uint32_t* base, const uint32_t* overlay, uint32_t* out,
                                   int32_t count) const {
    blendHsbRow<false, false, true>(base, overlay, out, count);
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
