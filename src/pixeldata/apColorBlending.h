#pragma once

// Blend modes: which colour results when an overlay pixel is laid on a base pixel, before
// the work bitmap mixes it in by alpha. Channel modes blend red, green and blue each through
// a 256 x 256 table built once from a formula in a (base) and b (overlay); four modes mix
// hue, saturation and brightness. After construction every mode is only read, so the
// renderer's parallel bands may share them.

#include "core/apColorTypes.h"
#include "core/apTypeUtils.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

class TColorBlend {
public:
    TColorBlend(std::string id, std::string title);
    virtual ~TColorBlend();
    TColorBlend(const TColorBlend&) = delete;
    TColorBlend& operator=(const TColorBlend&) = delete;

    const std::string& getId() const { return Fid; }
    virtual std::string getTitle() const;

    // The first colour is the base pixel; the ...ToBlend colour is the overlay pixel and is
    // replaced by the blended colour. Channels are 0..255.
    virtual void getBlendValue(int32_t red, int32_t green, int32_t blue, int32_t& redToBlend,
                               int32_t& greenToBlend, int32_t& blueToBlend) const = 0;
    // Packed form: only the colour bits of both are read; the result's highest byte is 0.
    virtual void getBlendValue(TColorRGB rgb, TColorRGB& rgbToBlend) const = 0;
    // A mode that blends each channel on its own through one table answers
    // that table (65,536 entries, base * 256 + overlay), so that row loops
    // can look the channels up without a call per pixel; others answer null.
    virtual const uint8_t* getChannelTable() const { return nullptr; }
    // True when the channel table holds roundedChannelProduct(base, overlay)
    // in every entry: row loops may then compute it instead of looking it up.
    virtual bool isRoundedChannelProduct() const { return false; }
    // base * overlay / 255 rounded to the nearest, for channels 0..255 (the
    // quotient never ends in a half).
    static uint32_t roundedChannelProduct(uint32_t base, uint32_t overlay) {
        const uint32_t t = base * overlay + 128u;
        return (t + (t >> 8)) >> 8;
    }
    // out[i] := the packed form's result for base[i] and overlay[i] (only
    // their colour bits are read; out's highest byte is 0), a row at a time.
    virtual void blendRow(const uint32_t* base, const uint32_t* overlay, uint32_t* out, int32_t count) const;
    // Whether the colour-space modes' rows take their vector form where the
    // processor has one (the default), or the plain form: tests compare both.
    static void setVectorRows(bool enabled);

protected:
    std::string Fid;
    std::string Ftitle;
};

// Blends each channel on its own through a table of the formula's values: entry
// base * 256 + overlay holds the formula at a = base / 255, b = overlay / 255, limited to
// 0..1, times 255, rounded half away from zero.
// A channel blend mode's id and its formula in a (the base channel) and b
// (the overlay channel), both 0..1.
struct TNamedBlendFormula {
    const char* id;
    const char* formula;
};

// The formula blend modes of the layers, in the order they are registered
// at start-up.
inline constexpr std::array<TNamedBlendFormula, 21> cLayerBlendFormulas{{
    {"add", "a + b"},
    {"subtract", "a - b"},
    {"subtractAndHalf", "(a - b)/2"},
    {"difference", "abs(a - b)"},
    {"average", "(a + b)/2"},
    {"multiply", "a * b"},
    {"divide", "if( b > 0, a / max(0.000001, b), a)"},
    {"darken", "min(a, b)"},
    {"brighten", "max(a, b)"},
    {"hardLight", "if( b <= 0.5, 2*a*b, 1 - 2*(1-b)*(1-a) )"},
    {"softLight", "if( b <= 0.5, (2*b-1)*(a-a*a)+a, (2*b-1)*(sqrt(a)-a)+a )"},
    {"vividLight", "if( b <= 0.5, 1-(1-a)/(2*max(0.000001,b)), a/(2*(1-min(0.999999,b))) )"},
    {"linearLight", "a+2*b-1"},
    {"pinLight", "if( a < (2*b-1), 2*b-1, if( a > 2*b, 2*b, a ) )"},
    {"screen", "1-(1-b)*(1-a)"},
    {"overlay", "if(a<=0.5, 2*b*a, 1-2*(1-b)*(1-a))"},
    {"hardMix", "if(a<(1-b),0,1)"},
    {"colorDodge", "a / ( 1 - min(0.999999, b ) )"},
    {"colorBurn", "1-(1-a)/max(0.000001,b)"},
    {"linearBurn", "a + b - 1"},
    {"exclusion", "b+a-2*b*a"},
}};

class TChannelColorBlendMode : public TColorBlend {
public:
    TChannelColorBlendMode(std::string id, std::string title, std::string formula);

    // The title, followed by "-" and the evaluator's text when the formula failed.
    std::string getTitle() const override;
    void getBlendValue(int32_t red, int32_t green, int32_t blue, int32_t& redToBlend, int32_t& greenToBlend,
                       int32_t& blueToBlend) const override;
    void getBlendValue(TColorRGB rgb, TColorRGB& rgbToBlend) const override;
    const uint8_t* getChannelTable() const override { return FMap->data(); }
    bool isRoundedChannelProduct() const override { return FRoundedProduct; }

    const std::string& getFormula() const { return Fformula; }
    // Empty when every entry was computed.
    const std::string& getFormulaError() const { return FFormulaError; }
    // The blended value of one channel.
    uint8_t blendChannel(int32_t base, int32_t overlay) const;

private:
    void buildMap();

    std::string Fformula;
    std::unique_ptr<std::array<uint8_t, 65536>> FMap;
    std::string FFormulaError;
    bool FRoundedProduct = false;
};

// The colour-space modes convert both colours to HSB (whole degrees and percent), take each
// component from the base or the overlay, and convert back; the packed form does the same on
// the unpacked channels.
// Hue of the overlay, saturation and brightness of the base.
class THueBlendMode : public TColorBlend {
public:
    THueBlendMode(std::string id, std::string title);
    void getBlendValue(int32_t red, int32_t green, int32_t blue, int32_t& redToBlend, int32_t& greenToBlend,
                       int32_t& blueToBlend) const override;
    void getBlendValue(TColorRGB rgb, TColorRGB& rgbToBlend) const override;
    void blendRow(const uint32_t* base, const uint32_t* overlay, uint32_t* out, int32_t count) const override;
};

// Saturation of the overlay, hue and brightness of the base.
class TSaturationBlendMode : public TColorBlend {
public:
    TSaturationBlendMode(std::string id, std::string title);
    void getBlendValue(int32_t red, int32_t green, int32_t blue, int32_t& redToBlend, int32_t& greenToBlend,
                       int32_t& blueToBlend) const override;
    void getBlendValue(TColorRGB rgb, TColorRGB& rgbToBlend) const override;
    void blendRow(const uint32_t* base, const uint32_t* overlay, uint32_t* out, int32_t count) const override;
};

// Hue and saturation of the overlay, brightness of the base.
class TColorBlendMode : public TColorBlend {
public:
    TColorBlendMode(std::string id, std::string title);
    void getBlendValue(int32_t red, int32_t green, int32_t blue, int32_t& redToBlend, int32_t& greenToBlend,
                       int32_t& blueToBlend) const override;
    void getBlendValue(TColorRGB rgb, TColorRGB& rgbToBlend) const override;
    void blendRow(const uint32_t* base, const uint32_t* overlay, uint32_t* out, int32_t count) const override;
};

// Brightness of the overlay, hue and saturation of the base.
class TLuminanceBlendMode : public TColorBlend {
public:
    TLuminanceBlendMode(std::string id, std::string title);
    void getBlendValue(int32_t red, int32_t green, int32_t blue, int32_t& redToBlend, int32_t& greenToBlend,
                       int32_t& blueToBlend) const override;
    void getBlendValue(TColorRGB rgb, TColorRGB& rgbToBlend) const override;
    void blendRow(const uint32_t* base, const uint32_t* overlay, uint32_t* out, int32_t count) const override;
};

// Owns the registered modes in registration order and finds them by id.
class TColorBlendManager {
public:
    TColorBlendManager();
    ~TColorBlendManager();
    TColorBlendManager(const TColorBlendManager&) = delete;
    TColorBlendManager& operator=(const TColorBlendManager&) = delete;

    const std::vector<std::unique_ptr<TColorBlend>>& getBlendModes() const { return FBlendModes; }
    // Appends a mode; a later mode with the id of an earlier one takes over the id, both stay
    // in the list. Answers the added mode.
    TColorBlend* addBlendMode(std::unique_ptr<TColorBlend> blendMode);
    // Takes a mode out of the list and hands it back; null when it is not in the list.
    std::unique_ptr<TColorBlend> removeBlendMode(const TColorBlend* blendMode);
    // The mode of exactly that id (letter case counts), or null. The caller does not own it.
    TColorBlend* getTrueColorBlendMode(std::string_view blendModeId) const;

private:
    std::vector<std::unique_ptr<TColorBlend>> FBlendModes;
    THashMap<std::string, TColorBlend*> FIdHashMap;
};

} // namespace qv
