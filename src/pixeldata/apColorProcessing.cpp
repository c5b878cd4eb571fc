/*
 * Converts and measures colours given as 8-bit RGB channels. It covers HSB, HSL, CIE Lab and LCh,
 * RYB hue mapping, bit-depth reduction, brightness and contrast, distances, hue harmonies, ramps,
 * mixing and text. RGB2CIELAB and the RGB form of getPerceivedDistance consult an optional
 * process-wide TCieLabCache, set up by createCieLabCache and dropped by freeCieLabCache; with none
 * present they compute every time. The cache keeps a separate pair of hash maps per thread, so
 * threads never see each other's entries. RGB2XXX and XXX2RGB dispatch on a colour space and carry
 * the interpolation in ramp.
 */
#include "pixeldata/apColorProcessing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>

namespace qv {

namespace {

// A whole double as a 32-bit integer. Inputs far outside the documented
// ranges (a lightness of millions from a settings file, say) saturate
// instead of overflowing; not-a-number gives 0.
int32_t toInt32(double value) {
    if (std::isnan(value)) return 0;
    return int32_t(std::clamp(value, -2147483648.0, 2147483647.0));
}

// Half away from zero, as a 32-bit integer.
int32_t roundAway(double value) {
    return toInt32(std::round(value));
}

// Halves to even (the current rounding mode is round-to-nearest).
int32_t roundEven(double value) {
    return toInt32(std::nearbyint(value));
}

int32_t packKey(int32_t r, int32_t g, int32_t b) {
    return int32_t(TColorRGB::fromChannels(r, g, b).value);
}

int64_t packPairKey(int32_t r1, int32_t g1, int32_t b1, int32_t r2, int32_t g2, int32_t b2) {
    // First colour in the high 32 bits, second in the low, so a pair and its swapped pair are
    // distinct cache keys.
    return int64_t(uint64_t(uint32_t(packKey(r1, g1, b1))) << 32 | uint32_t(packKey(r2, g2, b2)));
}

constexpr double cDegToRad = std::numbers::pi / 180.0;
constexpr double cRadToDeg = 180.0 / std::numbers::pi;

// One entry per 15 degrees of the source hue, 0 to 360.
constexpr int32_t cRgbToRybHue[25] = {0,   26,  52,  83,  120, 130, 141, 151, 162, 177, 190, 204, 218,
                                      232, 246, 261, 275, 288, 303, 317, 330, 338, 345, 352, 360};
constexpr int32_t cRybToRgbHue[25] = {0,   8,   17,  26,  34,  41,  48,  54,  60,  81,  103, 123, 138,
                                      155, 171, 187, 204, 219, 234, 251, 267, 282, 298, 329, 360};

int32_t mapHue(const int32_t (&table)[25], int32_t hue) {
    // The tables cover 0..359; an HSL hue can be 360, so every hue is brought
    // into range first instead of reading past the table.
    hue %= 360;
    if (hue < 0) hue += 360;
    // Linear interpolation between 15-degree entries: hue 20 uses entries 1 and 2 and moves 5/15
    // of the way, which in the RGB-to-RYB table is 26 + 26 * 5 / 15 = 34.67, rounded to 35.
    const int32_t i = hue / 15;
    const double mapped = table[i] + (table[i + 1] - table[i]) * (hue % 15) / 15.0;
    // The modulo turns an end value of 360 back into 0.
    return roundAway(mapped) % 360;
}

double linearise(double c) {
    // The sRGB transfer curve: a linear segment near black, a 2.4 power above 0.04045.
    return c > 0.04045 ? std::pow((c + 0.055) / 1.055, 2.4) : c / 12.92;
}

double labF(double t) {
    // Cube root above the threshold, linear segment below; at t = 0 it gives 16/116, so black
    // comes out with L = 0.
    return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0;
}

double labFInverse(double t) {
    const double t3 = t * t * t;
    // Inverse of labF: the cube when that passes the threshold, else the linear segment undone.
    return t3 > 0.008856 ? t3 : (t - 16.0 / 116.0) / 7.787;
}

double compand(double c) {
    // Inverse of linearise, turning a linear value back into an sRGB one.
    return c > 0.0031308 ? 1.055 * std::pow(c, 1.0 / 2.4) - 0.055 : 12.92 * c;
}

float roundToHundredth(double value) {
    // Two decimals, e.g. 53.2408 becomes 53.24, before narrowing to float.
    return float(std::round(value * 100.0) / 100.0);
}

// getCieLabCache returns null until createCieLabCache runs and again after freeCieLabCache.
std::unique_ptr<TCieLabCache> gCieLabCache;

} // namespace

// ---- TCieLabCache

namespace {

// Starts at 1, so the zero serial of a thread's unused maps never matches a cache and the first
// access always initialises them.
std::atomic<uint64_t> gNextCacheSerial{1};

bool channelsInRange(int32_t r, int32_t g, int32_t b) {
    // Casting to unsigned turns a negative channel into a value above 255, so one comparison
    // rejects both negative and too large channels; such colours are neither looked up nor stored.
    return (uint32_t(r) | uint32_t(g) | uint32_t(b)) <= 255;
}

} // namespace

// One cache's entries for one thread, tagged with that cache's serial and the generation they were
// filled under.
struct TCieLabCache::TThreadMaps {
    uint64_t serial = 0, generation = 0;
    THashMap<int32_t, TLABTableEntry> lab;
    THashMap<int64_t, double> distance;
};

// Each cache takes a new serial, so a cache created after another was freed cannot pick up the old
// one's per-thread entries.
TCieLabCache::TCieLabCache() : FSerial(gNextCacheSerial.fetch_add(1)) {}

TCieLabCache::TThreadMaps& TCieLabCache::maps() const {
    // One instance per thread shared by every TCieLabCache, so a thread alternating between two
    // caches refills from empty on each switch.
    thread_local TThreadMaps maps;
    const uint64_t generation = FGeneration.load(std::memory_order_acquire);
    // The acquire load pairs with the acq_rel increment in clear, so a thread that sees the new
    // generation empties its maps before reading them.
    if (maps.serial != FSerial || maps.generation != generation) {
        // Another cache, or this one cleared since the thread last used it.
        maps.lab.clear();
        maps.distance.clear();
        maps.lab.reserve(cMaxEntries);
        maps.distance.reserve(cMaxEntries);
        maps.serial = FSerial;
        maps.generation = generation;
    }
    return maps;
}

bool TCieLabCache::getCieLABValue(int32_t r, int32_t g, int32_t b, float& cieL, float& cieA,
                                  float& cieB) const {
    if (!channelsInRange(r, g, b)) return false;
    const TThreadMaps& m = maps();
    const auto found = m.lab.find(packKey(r, g, b));
    if (found == m.lab.end()) return false;
    cieL = found->second.l;
    cieA = found->second.a;
    cieB = found->second.b;
    return true;
}

void TCieLabCache::setCieLABValue(int32_t r, int32_t g, int32_t b, float cieL, float cieA, float cieB) {
    if (!channelsInRange(r, g, b)) return;
    TThreadMaps& m = maps();
    // The map is emptied wholesale once it holds more than cMaxEntries, instead of evicting single
    // entries.
    if (m.lab.size() > cMaxEntries) m.lab.clear();
    m.lab.putValue(packKey(r, g, b), TLABTableEntry{cieL, cieA, cieB});
}

bool TCieLabCache::getCieLABDistance(int32_t r1, int32_t g1, int32_t b1, int32_t r2, int32_t g2, int32_t b2,
                                     double& distance) const {
    if (!channelsInRange(r1, g1, b1) || !channelsInRange(r2, g2, b2)) return false;
    const TThreadMaps& m = maps();
    const auto found = m.distance.find(packPairKey(r1, g1, b1, r2, g2, b2));
    if (found == m.distance.end()) return false;
    distance = found->second;
    return true;
}

void TCieLabCache::setCieLABDistance(int32_t r1, int32_t g1, int32_t b1, int32_t r2, int32_t g2, int32_t b2,
                                     double distance) {
    if (!channelsInRange(r1, g1, b1) || !channelsInRange(r2, g2, b2)) return;
    TThreadMaps& m = maps();
    if (m.distance.size() > cMaxEntries) m.distance.clear();
    m.distance.putValue(packPairKey(r1, g1, b1, r2, g2, b2), distance);
}

size_t TCieLabCache::getLabValueCount() const {
    // Counts entries of the calling thread only.
    return maps().lab.size();
}

size_t TCieLabCache::getDistanceCount() const {
    return maps().distance.size();
}

void TCieLabCache::clear() {
    // Nothing is freed here: each thread empties its own maps on its next access, when maps sees
    // the generation changed.
    FGeneration.fetch_add(1, std::memory_order_acq_rel);
}

void createCieLabCache() {
    gCieLabCache = std::make_unique<TCieLabCache>();
}

void freeCieLabCache() {
    gCieLabCache.reset();
}

TCieLabCache* getCieLabCache() {
    return gCieLabCache.get();
}

// ---- TColorProcessing: channels and HSB

int32_t TColorProcessing::getMaxRGB(int32_t r, int32_t g, int32_t b) {
    return std::max({r, g, b});
}

int32_t TColorProcessing::getMinRGB(int32_t r, int32_t g, int32_t b) {
    return std::min({r, g, b});
}

int32_t TColorProcessing::getMaxMinDeltaRGB(int32_t r, int32_t g, int32_t b) {
    return getMaxRGB(r, g, b) - getMinRGB(r, g, b);
}

// Example: 255,128,0 has red as maximum, sector 128/255 = 0.502, hue 30.1, rounded 30; 255,0,128
// gives -30.1, plus 360 is 329.9, rounded 330. Grey returns 0.
int32_t TColorProcessing::getRGBHue(int32_t r, int32_t g, int32_t b) {
    const int32_t maxC = getMaxRGB(r, g, b);
    const int32_t minC = getMinRGB(r, g, b);
    if (maxC == minC) return 0;
    const double delta = maxC - minC;
    double sector;
    if (r == maxC)
        sector = (g - b) / delta;
    else if (g == maxC)
        sector = (b - r) / delta + 2;
    else
        sector = (r - g) / delta + 4;
    float hue = float(sector) * 60.0f;
    if (hue < 0) hue += 360.0f;
    // A hue that rounds up to 360 wraps to 0.
    return roundAway(hue) % 360;
}

int32_t TColorProcessing::getSaturation(int32_t r, int32_t g, int32_t b) {
    const int32_t maxC = getMaxRGB(r, g, b);
    if (maxC == 0) return 0;
    const int64_t delta = maxC - getMinRGB(r, g, b);
    // Fixed point with 10 fractional bits; the added maxC * 512 is one half, so delta / maxC * 100
    // rounds to nearest. Example: maximum 3, delta 2: (204800 + 1536) / 3 = 68778, shifted right
    // by 10 gives 67 for 66.67.
    return int32_t(((delta * 100 * 1024 + int64_t(maxC) * 512) / maxC) >> 10);
}

void TColorProcessing::RGB2HSB(int32_t r, int32_t g, int32_t b, int32_t& h, int32_t& s, int32_t& v) {
    h = getRGBHue(r, g, b);
    s = getSaturation(r, g, b);
    // Brightness is truncated: a maximum of 128 gives 12800 / 255 = 50.
    v = getMaxRGB(r, g, b) * 100 / 255;
}

void TColorProcessing::HSB2RGB(int32_t h, int32_t s, int32_t v, int32_t& r, int32_t& g, int32_t& b) {
    const double sat = s / 100.0;
    const double val = v / 100.0;
    // Zero saturation is grey whatever the hue.
    if (s == 0) {
        r = g = b = roundAway(val * 255);
        return;
    }
    // Sectors 0..5 cover 60 degrees each and f is the position inside one: hue 90 gives sector 1
    // and f 0.5.
    const int32_t sector = int32_t(std::trunc(h / 60.0));
    const double f = h / 60.0 - sector;
    const double p = val * (1 - sat);
    const double q = val * (1 - sat * f);
    const double t = val * (1 - sat * (1 - f));
    double rd = 0, gd = 0, bd = 0;
    switch (sector) {
    case 0:
        rd = val, gd = t, bd = p;
        break;
    case 1:
        rd = q, gd = val, bd = p;
        break;
    case 2:
        rd = p, gd = val, bd = t;
        break;
    case 3:
        rd = p, gd = q, bd = val;
        break;
    case 4:
        rd = t, gd = p, bd = val;
        break;
    case 5:
        rd = val, gd = p, bd = q;
        break;
    default:
        break; // a hue outside 0..359 gives black
    }
    r = roundAway(rd * 255);
    g = roundAway(gd * 255);
    b = roundAway(bd * 255);
}

// ---- HSL

void TColorProcessing::RGB2HSL(int32_t r, int32_t g, int32_t b, int32_t& h, int32_t& s, int32_t& l) {
    const int32_t maxI = getMaxRGB(r, g, b);
    const int32_t minI = getMinRGB(r, g, b);
    const double maxC = maxI / 255.0;
    const double minC = minI / 255.0;
    const double light = (maxC + minC) / 2;
    double hue = 0, sat = 0;
    if (maxI != minI) {
        const double delta = maxC - minC;
        // Saturation relative to lightness: dark colours divide the spread by the sum of maximum
        // and minimum, light ones by that sum's complement to 2.
        sat = light <= 0.5 ? delta / (maxC + minC) : delta / (2 - maxC - minC);
        const double rd = r / 255.0, gd = g / 255.0, bd = b / 255.0;
        if (r == maxI)
            hue = (gd - bd) / 6 / delta;
        else if (g == maxI)
            hue = (bd - rd) / 6 / delta + 1.0 / 3.0;
        else
            hue = (rd - gd) / 6 / delta + 2.0 / 3.0;
        if (hue < 0) hue += 1;
        if (hue > 1) hue -= 1;
    }
    // h can come out as 360 when the hue fraction lies just below 1; mapHue and HSL2RGB treat 360
    // like 0.
    h = roundAway(hue * 360);
    s = roundAway(sat * 100);
    l = roundAway(light * 100);
}

namespace {

double hslHue(double p, double q, double t) {
    // t is wrapped once into 0..1 to absorb the plus and minus one third offsets from HSL2RGB.
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (6 * t < 1) return p + (q - p) * 6 * t;
    if (2 * t < 1) return q;
    if (3 * t < 2) return p + (q - p) * (2.0 / 3.0 - t) * 6;
    return p;
}

int32_t hslChannel(double value) {
    // Values above 1.0 are capped at channel 255.
    return std::min(roundAway(value * 255), 255);
}

} // namespace

void TColorProcessing::HSL2RGB(int32_t h, int32_t s, int32_t l, int32_t& r, int32_t& g, int32_t& b) {
    const double sat = s / 100.0;
    const double light = l / 100.0;
    if (s == 0) {
        r = g = b = hslChannel(light);
        return;
    }
    // q and p are the upper and lower channel bounds: lightness 50 and saturation 100 give q 1.0
    // and p 0.0, a fully saturated colour.
    const double q = light < 0.5 ? light * (1 + sat) : light + sat - light * sat;
    const double p = 2 * light - q;
    const double f = h / 360.0;
    // Red, green and blue sample the hue one third of a turn apart, red ahead and blue behind.
    r = hslChannel(hslHue(p, q, f + 1.0 / 3.0));
    g = hslChannel(hslHue(p, q, f));
    b = hslChannel(hslHue(p, q, f - 1.0 / 3.0));
}

TColorRGB TColorProcessing::HSLToColorRGB(int32_t h, int32_t s, int32_t l) {
    int32_t r, g, b;
    HSL2RGB(h, s, l, r, g, b);
    return RGBToColorRGB(r, g, b);
}

// ---- CIE Lab and LCh

void TColorProcessing::RGB2CIELAB(int32_t r, int32_t g, int32_t b, float& cieL, float& cieA, float& cieB) {
    TCieLabCache* cache = getCieLabCache();
    // A cache hit returns the stored values; out-of-range channels always miss and are computed.
    if (cache && cache->getCieLABValue(r, g, b, cieL, cieA, cieB)) return;
    const double rl = linearise(r / 255.0);
    const double gl = linearise(g / 255.0);
    const double bl = linearise(b / 255.0);
    // Linear sRGB to XYZ, with X and Z divided by the reference white so that white maps to about
    // 1, 1, 1.
    const double x = (0.4124 * rl + 0.3576 * gl + 0.1805 * bl) / 0.95047;
    const double y = (0.2126 * rl + 0.7152 * gl + 0.0722 * bl) / 1.0;
    const double z = (0.0193 * rl + 0.1192 * gl + 0.9505 * bl) / 1.08883;
    const double fx = labF(x), fy = labF(y), fz = labF(z);
    // White gives about 100, 0, 0 and black exactly 0, 0, 0.
    cieL = roundToHundredth(116 * fy - 16);
    cieA = roundToHundredth(500 * (fx - fy));
    cieB = roundToHundredth(200 * (fy - fz));
    // Stored after rounding, so a later hit returns exactly what this call returned.
    if (cache) cache->setCieLABValue(r, g, b, cieL, cieA, cieB);
}

TLABTableEntry TColorProcessing::RGB2CIELAB(int32_t r, int32_t g, int32_t b) {
    TLABTableEntry lab;
    RGB2CIELAB(r, g, b, lab.l, lab.a, lab.b);
    return lab;
}

void TColorProcessing::CIELAB2RGB(float cieL, float cieA, float cieB, int32_t& r, int32_t& g, int32_t& b) {
    // The reverse of RGB2CIELAB, without the cache: Lab to XYZ through labFInverse, then the
    // inverse sRGB matrix.
    const double fy = (double(cieL) + 16) / 116;
    const double fx = double(cieA) / 500 + fy;
    const double fz = fy - double(cieB) / 200;
    const double x = labFInverse(fx) * 0.95047;
    const double y = labFInverse(fy);
    const double z = labFInverse(fz) * 1.08883;
    const double rl = 3.2406 * x - 1.5372 * y - 0.4986 * z;
    const double gl = -0.9689 * x + 1.8758 * y + 0.0415 * z;
    const double bl = 0.0557 * x - 0.204 * y + 1.057 * z;
    // Out-of-gamut channels are clamped to 0..1 after companding; halves round to even, so 127.5
    // gives 128 and 126.5 gives 126.
    auto toChannel = [](double c) { return roundEven(std::clamp(compand(c), 0.0, 1.0) * 255); };
    r = toChannel(rl);
    g = toChannel(gl);
    b = toChannel(bl);
}

void TColorProcessing::RGB2CIELCh(int32_t r, int32_t g, int32_t b, int32_t& cieL, int32_t& cieC,
                                  int32_t& cieH) {
    float labL, labA, labB;
    RGB2CIELAB(r, g, b, labL, labA, labB);
    // L is rounded and kept in 0..100; chroma below is kept in 0..145 and hue in 0..359.
    cieL = std::clamp(roundAway(labL), 0, 100);
    // Only a colour without any chroma has no hue; a colour with a = 0 but a
    // non-zero b lies at 90 or 270 degrees, which atan2 gives.
    if (labA == 0 && labB == 0)
        cieH = 0;
    else
        cieH = (roundAway(std::atan2(double(labB), double(labA)) * cRadToDeg) + 360) % 360;
    cieC = std::clamp(roundAway(std::sqrt(double(labA) * labA + double(labB) * labB)), 0, 145);
}

void TColorProcessing::CIELCh2RGB(int32_t cieL, int32_t cieC, int32_t cieH, int32_t& r, int32_t& g,
                                  int32_t& b) {
    // a and b are recovered from chroma and hue, each held within fixed bounds before conversion.
    const double a = std::clamp(cieC * std::cos(cieH * cDegToRad), double(-86.18f), double(98.25f));
    const double bb = std::clamp(cieC * std::sin(cieH * cDegToRad), double(-107.86f), double(94.48f));
    CIELAB2RGB(float(cieL), float(a), float(bb), r, g, b);
}

TColorRGB TColorProcessing::CIELCh2ColorRGB(int32_t cieL, int32_t cieC, int32_t cieH) {
    int32_t r, g, b;
    CIELCh2RGB(cieL, cieC, cieH, r, g, b);
    return RGBToColorRGB(r, g, b);
}

void TColorProcessing::RGB2XXX(int32_t r, int32_t g, int32_t b, float& x1, float& x2, float& x3,
                               TColorSpace colorSpace) {
    // Starting from r, g, b lets csRGB pass the channels through unchanged.
    int32_t i1 = r, i2 = g, i3 = b;
    switch (colorSpace) {
    case TColorSpace::csRGB:
        break;
    case TColorSpace::csHSB:
        RGB2HSB(r, g, b, i1, i2, i3);
        break;
    case TColorSpace::csHSL:
        RGB2HSL(r, g, b, i1, i2, i3);
        break;
    case TColorSpace::csCIELab:
        // Lab writes its floats directly, keeping the hundredths that the integer spaces would
        // lose.
        RGB2CIELAB(r, g, b, x1, x2, x3);
        return;
    case TColorSpace::csCIELCh:
        RGB2CIELCh(r, g, b, i1, i2, i3);
        break;
    }
    x1 = float(i1);
    x2 = float(i2);
    x3 = float(i3);
}

void TColorProcessing::XXX2RGB(float x1, float x2, float x3, int32_t& r, int32_t& g, int32_t& b,
                               TColorSpace colorSpace) {
    if (colorSpace == TColorSpace::csCIELab) {
        CIELAB2RGB(x1, x2, x3, r, g, b);
        return;
    }
    // Every other space takes whole numbers, rounded half away from zero.
    const int32_t i1 = roundAway(x1), i2 = roundAway(x2), i3 = roundAway(x3);
    switch (colorSpace) {
    case TColorSpace::csRGB:
        r = i1;
        g = i2;
        b = i3;
        break;
    case TColorSpace::csHSB:
        HSB2RGB(i1, i2, i3, r, g, b);
        break;
    case TColorSpace::csHSL:
        HSL2RGB(i1, i2, i3, r, g, b);
        break;
    case TColorSpace::csCIELCh:
        CIELCh2RGB(i1, i2, i3, r, g, b);
        break;
    case TColorSpace::csCIELab:
        break;
    }
}

// ---- Re-bitting

int32_t TColorProcessing::rebit(int32_t value, int32_t numBits) {
    // Bit counts outside 1..7 leave the value unchanged.
    if (numBits < 1 || numBits >= 8) return value;
    const int32_t mask = (0xFF << (8 - numBits)) & 0xFF;
    const int32_t masked = std::min(value, mask) & mask;
    // The top numBits bits are kept and spread back over 0..255. Example with 3 bits: mask 224;
    // 200 keeps 192 and becomes 192 * 255 / 224 = 218; values from 224 up give 255.
    return masked * 255 / mask;
}

void TColorProcessing::rebit(int32_t redBits, int32_t greenBits, int32_t blueBits, int32_t r, int32_t g,
                             int32_t b, int32_t& rebitR, int32_t& rebitG, int32_t& rebitB) {
    rebitR = rebit(r, redBits);
    rebitG = rebit(g, greenBits);
    rebitB = rebit(b, blueBits);
}

void TColorProcessing::rebit(const TChannelBitDepthSettings& channelBits, int32_t& r, int32_t& g,
                             int32_t& b) {
    r = rebit(r, channelBits.redBits);
    g = rebit(g, channelBits.greenBits);
    b = rebit(b, channelBits.blueBits);
}

TRGBEntry TColorProcessing::rebit(const TChannelBitDepthSettings& channelBits, const TRGBEntry& rgbEntry) {
    // A default setting returns the entry as it is without calling rebit.
    if (channelBits.isDefault()) return rgbEntry;
    TRGBEntry result = rgbEntry;
    rebit(channelBits, result.red, result.green, result.blue);
    return result;
}

void TColorProcessing::rebitTableChannels(TRGBTable8& rgbTable, int32_t redBits, int32_t greenBits,
                                          int32_t blueBits) {
    for (TRGBTableEntry& entry : rgbTable) {
        entry.red = uint8_t(rebit(entry.red, redBits));
        entry.green = uint8_t(rebit(entry.green, greenBits));
        entry.blue = uint8_t(rebit(entry.blue, blueBits));
    }
}

void TColorProcessing::rebitTableChannels(TRGBTable8& rgbTable, const TChannelBitDepthSettings& channelBits) {
    rebitTableChannels(rgbTable, channelBits.redBits, channelBits.greenBits, channelBits.blueBits);
}

int32_t TColorProcessing::nearestColorIndex(const TRGBTable8& rgbTable, int32_t r, int32_t g, int32_t b) {
    int32_t result = 0;
    // All 256 entries are compared by CIEDE2000 distance; only a strictly smaller distance wins,
    // so ties go to the lowest index.
    double best = 1000000000.0;
    for (int32_t i = 0; i < 256; ++i) {
        const TRGBTableEntry& entry = rgbTable[size_t(i)];
        const double distance = getPerceivedDistance(r, g, b, entry.red, entry.green, entry.blue);
        if (distance < best) {
            best = distance;
            result = i;
        }
    }
    return result;
}

int32_t TColorProcessing::getChannelBitStepSize(int32_t numBits) {
    // 256 / 2^numBits, truncated: 3 bits give 32, 8 bits give 1, 0 bits give 256.
    return int32_t(std::trunc(256.0 / std::pow(2.0, numBits)));
}

// ---- Brightness and contrast

int32_t TColorProcessing::getPerceivedBrightness(int32_t r, int32_t g, int32_t b) {
    // The weights sum to 1, so white gives 255 exactly; the cap catches any rounding above that.
    const double brightness = std::sqrt(0.241 * r * r + 0.691 * g * g + 0.068 * b * b);
    return std::min(roundAway(brightness), 255);
}

int32_t TColorProcessing::getPerceivedBrightness(TColorBGR color) {
    return getPerceivedBrightness(color.red(), color.green(), color.blue());
}

void TColorProcessing::makeGray(TRGBTable8& rgbTable) {
    for (TRGBTableEntry& entry : rgbTable) {
        const uint8_t gray = uint8_t(getPerceivedBrightness(entry.red, entry.green, entry.blue));
        entry.red = entry.green = entry.blue = gray;
    }
}

int32_t TColorProcessing::contrastChannel(int32_t channel, int32_t contrastDelta) {
    // At a delta of 0 the factor is 1 and the channel is unchanged; at 128 it is about 2.97, so
    // channel 150 becomes 128 + 2.97 * 22 = 193.3, kept as 193.
    const double factor = 259.0 * (contrastDelta + 255) / (255.0 * (259 - contrastDelta));
    const double value = factor * (channel - 128) + 128;
    // Clamped before truncation, so that no out-of-range double reaches an int.
    if (std::isnan(value)) return 0;
    return int32_t(std::trunc(std::clamp(value, 0.0, 255.0)));
}

int32_t TColorProcessing::brightenChannel(int32_t channel, int32_t brightenDelta) {
    // Darkening scales the channel toward 0 and brightening toward 255, both truncated: channel
    // 100 with +50 gives 100 + 155 * 50 / 100 = 177, and with -50 gives 50.
    if (brightenDelta < 0) return channel + channel * brightenDelta / 100;
    return channel + (255 - channel) * brightenDelta / 100;
}

// ---- Distances

double TColorProcessing::getPerceivedDistance(int32_t r1, int32_t g1, int32_t b1, int32_t r2, int32_t g2,
                                              int32_t b2) {
    TCieLabCache* cache = getCieLabCache();
    double distance;
    // Distances are cached per ordered pair; the reversed pair is a separate entry.
    if (cache && cache->getCieLABDistance(r1, g1, b1, r2, g2, b2, distance)) return distance;
    distance = getPerceivedDistance(RGB2CIELAB(r1, g1, b1), RGB2CIELAB(r2, g2, b2));
    if (cache) cache->setCieLABDistance(r1, g1, b1, r2, g2, b2, distance);
    return distance;
}

double TColorProcessing::getPerceivedDistance(const TLABTableEntry& lab1, const TLABTableEntry& lab2) {
    return getDistanceDeltaE2000(lab1.l, lab1.a, lab1.b, lab2.l, lab2.a, lab2.b);
}

double TColorProcessing::getDistanceRGB(int32_t r1, int32_t g1, int32_t b1, int32_t r2, int32_t g2,
                                        int32_t b2) {
    const double dr = r1 - r2, dg = g1 - g2, db = b1 - b2;
    return std::sqrt(dr * dr + dg * dg + db * db);
}

int32_t TColorProcessing::getSimpleDistanceRGB255(int32_t r1, int32_t g1, int32_t b1, int32_t r2, int32_t g2,
                                                  int32_t b2) {
    // Mean absolute channel difference, truncated: 10,20,30 against black gives 60 / 3 = 20.
    return (std::abs(r1 - r2) + std::abs(g1 - g2) + std::abs(b1 - b2)) / 3;
}

double TColorProcessing::getDistanceDeltaE94(float cieL1, float cieA1, float cieB1, float cieL2, float cieA2,
                                             float cieB2) {
    const double a1 = cieA1, b1 = cieB1, a2 = cieA2, b2 = cieB2;
    const double c1 = std::sqrt(a1 * a1 + b1 * b1);
    const double c2 = std::sqrt(a2 * a2 + b2 * b2);
    const double dC = c1 - c2;
    const double dH2 = (a1 - a2) * (a1 - a2) + (b1 - b2) * (b1 - b2) - dC * dC;
    // Rounding can make the squared hue difference slightly negative; it is then taken as 0.
    const double dH = dH2 < 0 ? 0 : std::sqrt(dH2);
    const double dL = double(cieL1) - cieL2;
    // Both weights use the first colour's chroma only, so swapping the two colours can change the
    // result.
    const double sC = 1 + 0.045 * c1;
    const double sH = 1 + 0.015 * c1;
    return std::sqrt(dL * dL + (dC / sC) * (dC / sC) + (dH / sH) * (dH / sH));
}

double TColorProcessing::getDistanceDeltaE2000(float cieL1, float cieA1, float cieB1, float cieL2,
                                               float cieA2, float cieB2) {
    const double l1 = cieL1, a1 = cieA1, b1 = cieB1, l2 = cieL2, a2 = cieA2, b2 = cieB2;
    const double pow25_7 = 6103515625.0; // 25^7
    const double lMean = (l1 + l2) / 2;
    const double cMean = (std::sqrt(a1 * a1 + b1 * b1) + std::sqrt(a2 * a2 + b2 * b2)) / 2;
    const double cMean7 = std::pow(cMean, 7);
    // Low-chroma colours get their a axis stretched by up to 1.5; the factor is about 0.15 at mean
    // chroma 25 and falls toward 0 beyond.
    const double gFactor = 0.5 * (1 - std::sqrt(cMean7 / (cMean7 + pow25_7)));
    const double a1p = a1 * (1 + gFactor), a2p = a2 * (1 + gFactor);
    const double c1p = std::sqrt(a1p * a1p + b1 * b1), c2p = std::sqrt(a2p * a2p + b2 * b2);
    auto hueAngle = [](double b, double a) {
        double h = std::atan2(b, a) * cRadToDeg;
        return h < 0 ? h + 360 : h;
    };
    const double h1p = hueAngle(b1, a1p), h2p = hueAngle(b2, a2p);

    const double dLp = l2 - l1;
    const double dCp = c2p - c1p;
    double dhp = h2p - h1p;
    // Hue difference wrapped into -180..180: h1 350 and h2 10 give -340, plus 360 is 20.
    if (std::abs(dhp) > 180) dhp += h2p <= h1p ? 360 : -360;
    const double dHp = 2 * std::sqrt(c1p * c2p) * std::sin(dhp / 2 * cDegToRad);

    const double cMeanP = (c1p + c2p) / 2;
    double hMeanP;
    // Mean hue across the wrap: 350 and 10 differ by 340 and sum to 360, so the mean is (360 -
    // 360) / 2 = 0.
    if (std::abs(h1p - h2p) <= 180)
        hMeanP = (h1p + h2p) / 2;
    else if (h1p + h2p < 360)
        hMeanP = (h1p + h2p + 360) / 2;
    else
        hMeanP = (h1p + h2p - 360) / 2;

    const double t = 1 - 0.17 * std::cos((hMeanP - 30) * cDegToRad) +
                     0.24 * std::cos(2 * hMeanP * cDegToRad) + 0.32 * std::cos((3 * hMeanP + 6) * cDegToRad) -
                     0.20 * std::cos((4 * hMeanP - 63) * cDegToRad);
    const double lm50 = (lMean - 50) * (lMean - 50);
    const double sL = 1 + 0.015 * lm50 / std::sqrt(20 + lm50);
    const double sC = 1 + 0.045 * cMeanP;
    const double sH = 1 + 0.015 * cMeanP * t;
    const double dTheta = 30 * std::exp(-((hMeanP - 275) / 25) * ((hMeanP - 275) / 25));
    const double cMeanP7 = std::pow(cMeanP, 7);
    const double rC = 2 * std::sqrt(cMeanP7 / (cMeanP7 + pow25_7));
    const double rT = -rC * std::sin(2 * dTheta * cDegToRad);
    const double tl = dLp / sL, tc = dCp / sC, th = dHp / sH;
    // Identical colours give 0; the rT term couples the chroma and hue terms for hues near 275
    // degrees.
    return std::sqrt(tl * tl + tc * tc + th * th + rT * tc * th);
}

// ---- Packing

void TColorProcessing::colorBGRToRGB(TColorBGR color, int32_t& r, int32_t& g, int32_t& b) {
    r = color.red();
    g = color.green();
    b = color.blue();
}

void TColorProcessing::colorRGBToRGB(TColorRGB color, int32_t& r, int32_t& g, int32_t& b) {
    r = color.red();
    g = color.green();
    b = color.blue();
}

TColorRGB TColorProcessing::RGBToColorRGB(int32_t r, int32_t g, int32_t b) {
    return TColorRGB::fromChannels(r, g, b);
}

TColorRGB TColorProcessing::RGBToColorRGB(const TRGBEntry& rgb) {
    return TColorRGB::fromChannels(rgb.red, rgb.green, rgb.blue);
}

TColorBGR TColorProcessing::RGBToColorBGR(int32_t r, int32_t g, int32_t b) {
    return TColorBGR::fromChannels(r, g, b);
}

TColorBGR TColorProcessing::RGBToBGR(TColorRGB rgb) {
    return toColorBGR(rgb);
}

TColorRGB TColorProcessing::BGRToRGB(TColorBGR bgr) {
    return toColorRGB(bgr);
}

// ---- Hues, harmonies, ramps, mixing

int32_t TColorProcessing::RGBHueToRYBHue(int32_t rgbHue) {
    return mapHue(cRgbToRybHue, rgbHue);
}

int32_t TColorProcessing::RYBHueToRGBHue(int32_t rybHue) {
    return mapHue(cRybToRgbHue, rybHue);
}

std::vector<TColorRGB> TColorProcessing::getHarmonies(int32_t r, int32_t g, int32_t b,
                                                      THarmonyHueMode hueMode, THueHarmonyType harmonyType) {
    int32_t h = 0, s = 0, l = 0, lchL = 0, lchC = 0, lchH = 0;
    int32_t baseHue = 0;
    // In the two HSL modes the harmonies keep the source saturation and lightness; in the LCh mode
    // they keep its lightness and chroma.
    switch (hueMode) {
    case THarmonyHueMode::hmRYBHue:
        RGB2HSL(r, g, b, h, s, l);
        baseHue = RGBHueToRYBHue(h);
        break;
    case THarmonyHueMode::hmRGBHue:
        RGB2HSL(r, g, b, h, s, l);
        baseHue = h;
        break;
    case THarmonyHueMode::hmLChHue:
        RGB2CIELCh(r, g, b, lchL, lchC, lchH);
        baseHue = lchH;
        break;
    }

    std::vector<int32_t> offsets;
    switch (harmonyType) {
    // Each offset is added to the base hue; the first is always 0, so the source hue leads the
    // result.
    case THueHarmonyType::htOposite:
        offsets = {0, 180};
        break;
    case THueHarmonyType::htAnalogous:
        offsets = {0, 330, 30};
        break;
    case THueHarmonyType::htTriadic:
        offsets = {0, 120, 240};
        break;
    case THueHarmonyType::htSplitComplementary:
        offsets = {0, 150, 210};
        break;
    case THueHarmonyType::htRectangular:
        offsets = {0, 60, 180, 240};
        break;
    case THueHarmonyType::htSquare:
        offsets = {0, 90, 180, 270};
        break;
    }

    std::vector<TColorRGB> result;
    result.reserve(offsets.size());
    for (int32_t offset : offsets) {
        // Example: triadic with base hue 300 gives 300, 60 and 180.
        const int32_t hue = (baseHue + offset) % 360;
        switch (hueMode) {
        case THarmonyHueMode::hmRYBHue:
            // RYB hues are mapped back to RGB hues before the HSL conversion.
            result.push_back(HSLToColorRGB(RYBHueToRGBHue(hue), s, l));
            break;
        case THarmonyHueMode::hmRGBHue:
            result.push_back(HSLToColorRGB(hue, s, l));
            break;
        case THarmonyHueMode::hmLChHue:
            result.push_back(CIELCh2ColorRGB(lchL, lchC, hue));
            break;
        }
    }
    return result;
}

std::vector<int32_t> TColorProcessing::ramp(const std::vector<int32_t>& rgbColors, TColorSpace colorSpace) {
    // Negative entries are gaps: each run of them followed by a non-negative entry is filled by
    // interpolating in colorSpace. Example: A, -1, -1, B gives n 4 and steps at t 1/3 and 2/3.
    // Gaps with no later non-negative entry stay negative.
    std::vector<int32_t> result = rgbColors;
    const size_t count = result.size();
    size_t first = 0;
    while (first < count) {
        size_t second = first + 1;
        while (second < count && rgbColors[second] < 0)
            ++second;
        if (second >= count) break;
        const size_t n = second - first + 1;
        if (n > 2) {
            float s1, s2, s3, e1, e2, e3;
            const TColorRGB from{static_cast<uint32_t>(rgbColors[first])};
            const TColorRGB to{static_cast<uint32_t>(rgbColors[second])};
            RGB2XXX(from.red(), from.green(), from.blue(), s1, s2, s3, colorSpace);
            RGB2XXX(to.red(), to.green(), to.blue(), e1, e2, e3, colorSpace);
            for (size_t k = 1; k + 1 < n; ++k) {
                const float t = float(k) / float(n - 1);
                int32_t r, g, b;
                XXX2RGB(s1 + (e1 - s1) * t, s2 + (e2 - s2) * t, s3 + (e3 - s3) * t, r, g, b, colorSpace);
                // Filled entries hold packed TColorRGB values, the same form the anchors are read
                // in.
                result[first + k] = int32_t(RGBToColorRGB(r, g, b).value);
            }
        }
        first = second;
    }
    return result;
}

TRGBEntry TColorProcessing::mix(const TRGBEntry& color1, const TRGBEntry& color2, float opacity) {
    // Opacity is held in 0..1: 0 returns color1's channels and 1 returns color2's.
    const float o = std::clamp(opacity, 0.0f, 1.0f);
    TRGBEntry result;
    result.red = roundAway((1 - o) * color1.red + o * color2.red);
    result.green = roundAway((1 - o) * color1.green + o * color2.green);
    result.blue = roundAway((1 - o) * color1.blue + o * color2.blue);
    return result;
}

std::string TColorProcessing::getHexColor(int32_t r, int32_t g, int32_t b) {
    char text[16];
    // Six upper-case hex digits of the packed value, zero-padded.
    std::snprintf(text, sizeof text, "%06X", unsigned(RGBToColorRGB(r, g, b).value));
    return text;
}

std::string TColorProcessing::getColorDetailsText(TColorRGB rgbColor, int32_t paletteIndex) {
    std::string text;
    // A negative paletteIndex leaves out the index part.
    if (paletteIndex >= 0) text = "#" + std::to_string(paletteIndex) + " ";
    text += " " + getHexColor(rgbColor.red(), rgbColor.green(), rgbColor.blue()) + " ";
    text += std::to_string(rgbColor.red()) + "," + std::to_string(rgbColor.green()) + "," +
            std::to_string(rgbColor.blue());
    return text;
}

} // namespace qv
