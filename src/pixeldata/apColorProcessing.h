#pragma once

#include "core/apColorTypes.h"
#include "core/apGlobalDefinitions.h"
#include "core/apTypeUtils.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qv {

enum class TColorSpace { csRGB, csHSB, csHSL, csCIELab, csCIELCh };

enum class THarmonyHueMode { hmRYBHue, hmRGBHue, hmLChHue };

enum class THueHarmonyType {
    htOposite,
    htAnalogous,
    htTriadic,
    htSplitComplementary,
    htRectangular,
    htSquare
};

// One colour as three integer channels 0..255.
struct TRGBEntry {
    int32_t red = 0;
    int32_t green = 0;
    int32_t blue = 0;

    bool equals(const TRGBEntry& other) const {
        return red == other.red && green == other.green && blue == other.blue;
    }
    void setRGB(int32_t r, int32_t g, int32_t b) {
        red = r;
        green = g;
        blue = b;
    }
    void setColorRGB(TColorRGB rgb) { setRGB(rgb.red(), rgb.green(), rgb.blue()); }
    TColorRGB getColorRGB() const { return TColorRGB::fromChannels(red, green, blue); }
};

// Remembers the Lab values and CIEDE2000 distances of recently converted
// colours. It is shared with the renderer's band threads, and so that they
// never wait for each other every thread keeps its own maps: a thread reads
// back only what it stored itself, and the counts are the calling thread's.
// clear() empties the maps of every thread (each notices at its next call).
// Each map is emptied before an insertion once it holds more than 1000
// entries. Only colours with channels in 0..255 are kept.
class TCieLabCache {
public:
    static constexpr size_t cMaxEntries = 1000;

    TCieLabCache();

    bool getCieLABValue(int32_t r, int32_t g, int32_t b, float& cieL, float& cieA, float& cieB) const;
    void setCieLABValue(int32_t r, int32_t g, int32_t b, float cieL, float cieA, float cieB);
    bool getCieLABDistance(int32_t r1, int32_t g1, int32_t b1, int32_t r2, int32_t g2, int32_t b2,
                           double& distance) const;
    void setCieLABDistance(int32_t r1, int32_t g1, int32_t b1, int32_t r2, int32_t g2, int32_t b2,
                           double distance);

    size_t getLabValueCount() const;
    size_t getDistanceCount() const;
    void clear();

private:
    struct TThreadMaps;
    TThreadMaps& maps() const;

    // Tells this cache apart from an earlier one at the same address.
    const uint64_t FSerial;
    std::atomic<uint64_t> FGeneration{0};
};

// The process-wide cache, created and freed by the start-up and shut-down
// steps. Without it the conversions still work, only uncached.
void createCieLabCache();
void freeCieLabCache();
TCieLabCache* getCieLabCache();

// Stateless colour arithmetic: colour spaces, packing, re-bitting, distances,
// brightness, harmonies, ramps and mixing.
class TColorProcessing {
public:
    static int32_t getMaxRGB(int32_t r, int32_t g, int32_t b);
    static int32_t getMinRGB(int32_t r, int32_t g, int32_t b);
    static int32_t getMaxMinDeltaRGB(int32_t r, int32_t g, int32_t b);

    // HSB: hue 0..359, saturation and brightness 0..100.
    static int32_t getRGBHue(int32_t r, int32_t g, int32_t b);
    static int32_t getSaturation(int32_t r, int32_t g, int32_t b);
    static void RGB2HSB(int32_t r, int32_t g, int32_t b, int32_t& h, int32_t& s, int32_t& v);
    static void HSB2RGB(int32_t h, int32_t s, int32_t v, int32_t& r, int32_t& g, int32_t& b);

    // HSL: hue 0..360 (360 can occur), saturation and lightness 0..100.
    static void RGB2HSL(int32_t r, int32_t g, int32_t b, int32_t& h, int32_t& s, int32_t& l);
    static void HSL2RGB(int32_t h, int32_t s, int32_t l, int32_t& r, int32_t& g, int32_t& b);
    static TColorRGB HSLToColorRGB(int32_t h, int32_t s, int32_t l);

    // CIE Lab (sRGB, D65); components rounded to two decimals.
    static void RGB2CIELAB(int32_t r, int32_t g, int32_t b, float& cieL, float& cieA, float& cieB);
    static TLABTableEntry RGB2CIELAB(int32_t r, int32_t g, int32_t b);
    static void CIELAB2RGB(float cieL, float cieA, float cieB, int32_t& r, int32_t& g, int32_t& b);

    // CIE LCh: L 0..100, C 0..145, h 0..359.
    static void RGB2CIELCh(int32_t r, int32_t g, int32_t b, int32_t& cieL, int32_t& cieC, int32_t& cieH);
    static void CIELCh2RGB(int32_t cieL, int32_t cieC, int32_t cieH, int32_t& r, int32_t& g, int32_t& b);
    static TColorRGB CIELCh2ColorRGB(int32_t cieL, int32_t cieC, int32_t cieH);

    static void RGB2XXX(int32_t r, int32_t g, int32_t b, float& x1, float& x2, float& x3,
                        TColorSpace colorSpace);
    static void XXX2RGB(float x1, float x2, float x3, int32_t& r, int32_t& g, int32_t& b,
                        TColorSpace colorSpace);

    // Reduction of a channel to its top numBits bits, stretched back to 0..255.
    static int32_t rebit(int32_t value, int32_t numBits);
    static void rebit(int32_t redBits, int32_t greenBits, int32_t blueBits, int32_t r, int32_t g, int32_t b,
                      int32_t& rebitR, int32_t& rebitG, int32_t& rebitB);
    // Each channel re-bitted in place to its own depth.
    static void rebit(const TChannelBitDepthSettings& channelBits, int32_t& r, int32_t& g, int32_t& b);
    // The entry unchanged when all depths are 8.
    static TRGBEntry rebit(const TChannelBitDepthSettings& channelBits, const TRGBEntry& rgbEntry);
    static int32_t getChannelBitStepSize(int32_t numBits);
    // Red, green and blue of all 256 entries re-bitted in place; the fourth
    // byte is left alone.
    static void rebitTableChannels(TRGBTable8& rgbTable, int32_t redBits, int32_t greenBits,
                                   int32_t blueBits);
    static void rebitTableChannels(TRGBTable8& rgbTable, const TChannelBitDepthSettings& channelBits);

    // The entry of the table nearest to the colour by perceived distance; the
    // lowest index wins a tie.
    static int32_t nearestColorIndex(const TRGBTable8& rgbTable, int32_t r, int32_t g, int32_t b);

    static int32_t getPerceivedBrightness(int32_t r, int32_t g, int32_t b);
    static int32_t getPerceivedBrightness(TColorBGR color);
    static int32_t contrastChannel(int32_t channel, int32_t contrastDelta);
    static int32_t brightenChannel(int32_t channel, int32_t brightenDelta);
    // Every entry becomes gray at its perceived brightness.
    static void makeGray(TRGBTable8& rgbTable);

    // CIEDE2000 distance of the two colours, through the process-wide cache.
    static double getPerceivedDistance(int32_t r1, int32_t g1, int32_t b1, int32_t r2, int32_t g2,
                                       int32_t b2);
    // The same distance from the two colours' Lab values (RGB2CIELAB): the
    // colour version is exactly this once both colours are converted, so a
    // search that converts its colours beforehand gets the same numbers.
    static double getPerceivedDistance(const TLABTableEntry& lab1, const TLABTableEntry& lab2);
    static double getDistanceRGB(int32_t r1, int32_t g1, int32_t b1, int32_t r2, int32_t g2, int32_t b2);
    static int32_t getSimpleDistanceRGB255(int32_t r1, int32_t g1, int32_t b1, int32_t r2, int32_t g2,
                                           int32_t b2);
    static double getDistanceDeltaE94(float cieL1, float cieA1, float cieB1, float cieL2, float cieA2,
                                      float cieB2);
    static double getDistanceDeltaE2000(float cieL1, float cieA1, float cieB1, float cieL2, float cieA2,
                                        float cieB2);

    static void colorBGRToRGB(TColorBGR color, int32_t& r, int32_t& g, int32_t& b);
    static void colorRGBToRGB(TColorRGB color, int32_t& r, int32_t& g, int32_t& b);
    static TColorRGB RGBToColorRGB(int32_t r, int32_t g, int32_t b);
    static TColorRGB RGBToColorRGB(const TRGBEntry& rgb);
    static TColorBGR RGBToColorBGR(int32_t r, int32_t g, int32_t b);
    static TColorBGR RGBToBGR(TColorRGB rgb);
    static TColorRGB BGRToRGB(TColorBGR bgr);

    // Hue mapping between the RGB and the painters' RYB colour wheel.
    static int32_t RGBHueToRYBHue(int32_t rgbHue);
    static int32_t RYBHueToRGBHue(int32_t rybHue);

    static std::vector<TColorRGB> getHarmonies(int32_t r, int32_t g, int32_t b, THarmonyHueMode hueMode,
                                               THueHarmonyType harmonyType);
    // Entries of 0 or more are packed colour RGB keys; negative entries are
    // gaps, filled between two keys by interpolating in the colour space.
    static std::vector<int32_t> ramp(const std::vector<int32_t>& rgbColors, TColorSpace colorSpace);
    static TRGBEntry mix(const TRGBEntry& color1, const TRGBEntry& color2, float opacity);

    static std::string getHexColor(int32_t r, int32_t g, int32_t b);
    static std::string getColorDetailsText(TColorRGB rgbColor, int32_t paletteIndex);
};

} // namespace qv
