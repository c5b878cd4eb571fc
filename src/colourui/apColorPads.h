#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/apColorTypes.h"
#include "core/apGlobalDefinitions.h"
#include "core/apMath2d.h"
#include "platform/apPlatformTypes.h"

namespace qv {

// A 32-bit picture of pixels 0x00RRGGBB, row 0 at the top.
struct TColorPadBitmap {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;

    void resize(int32_t w, int32_t h);
    uint32_t* row(int32_t y) { return pixels.data() + size_t(y) * size_t(width); }
    const uint32_t* row(int32_t y) const { return pixels.data() + size_t(y) * size_t(width); }
    uint32_t pixel(int32_t x, int32_t y) const { return row(y)[x]; }
    // Copies row 0 into every other row.
    void repeatFirstRow();
};

// A two-dimensional colour picker of the colour editor: a square main pad and
// a slider below it. It turns the pointer and slider positions into a colour
// and back and fills both pictures; the host paints them and the markers.
//
// Every colour a pad produces is reduced to channelBits.
class TColorPad {
public:
    TColorPad(int32_t padSquareSize, int32_t sliderHeight);
    virtual ~TColorPad();
    TColorPad(const TColorPad&) = delete;
    TColorPad& operator=(const TColorPad&) = delete;

    // Rebuild the pictures when their keys changed.
    void renderMainPad() { updateMainPadBitmap(); }
    void renderSlider() { updateSliderBitmap(); }
    virtual void updateMainPadBitmap() = 0;
    virtual void updateSliderBitmap() = 0;

    // Moves the pointer after a press (initialClick) or a drag.
    virtual void setPointerPosition(TPoint position, bool initialClick) = 0;
    virtual void getSelectedColorRGB(int32_t& red, int32_t& green, int32_t& blue) const = 0;
    virtual void setSelectedColorRGB(int32_t red, int32_t green, int32_t blue) = 0;

    // The marker line of a wheel's ring, in main pad pixels; false without one.
    virtual bool getHueLine(double& x1, double& y1, double& x2, double& y2) const;

    const TChannelBitDepthSettings& getChannelBits() const { return FChannelBits; }
    void setChannelBits(const TChannelBitDepthSettings& bits) { FChannelBits = bits; }
    const TColorPadBitmap& padBitmap() const { return FMainPadBitmap; }
    const TColorPadBitmap& sliderBitmap() const { return FSliderBitmap; }
    int32_t size() const { return FSize; }

    TPoint mainPadPosition{};
    // Wheels: the centred coordinates of the press that started the drag.
    TFloatPoint mainPadPositionClick{};
    // The slider marker, 0..size-1; the host clamps what it writes.
    int32_t sliderPosition = 0;

protected:
    uint32_t rebitPixel(int32_t red, int32_t green, int32_t blue) const;
    void rebitChannels(int32_t& red, int32_t& green, int32_t& blue) const;

    TColorPadBitmap FMainPadBitmap;
    TColorPadBitmap FSliderBitmap;
    int32_t FSize = 0;
    TChannelBitDepthSettings FChannelBits;
};

// Saturation left to right and brightness top to bottom at the slider's hue.
class TColorPadSquare : public TColorPad {
public:
    TColorPadSquare(int32_t padSquareSize, int32_t sliderHeight);

    void updateMainPadBitmap() override;
    void updateSliderBitmap() override;
    void setPointerPosition(TPoint position, bool initialClick) override;
    void getSelectedColorRGB(int32_t& red, int32_t& green, int32_t& blue) const override;
    void setSelectedColorRGB(int32_t red, int32_t green, int32_t blue) override;

    // The hue the slider selects, 0..359.
    int32_t getSliderHue() const;
    int32_t getRenderedHue() const { return FRenderedHue; }

private:
    void colorAt(int32_t x, int32_t y, int32_t hue, int32_t& red, int32_t& green, int32_t& blue) const;

    int32_t FRenderedHue = -1;
    bool FSliderBitmapRendered = false;
};

// A disk of colours by angle and distance inside a ring of 24 fixed swatches.
// A press decides what the drag does: in the disk it moves the pointer, in the
// ring it turns the pointer in 15-degree steps, elsewhere nothing.
class TColorPadWheel : public TColorPad {
public:
    TColorPadWheel(int32_t padSquareSize, int32_t sliderHeight, TColorBGR backgroundColor);

    void updateMainPadBitmap() override;
    void updateSliderBitmap() override;
    void setPointerPosition(TPoint position, bool initialClick) override;
    bool getHueLine(double& x1, double& y1, double& x2, double& y2) const override;

    TColorBGR backgroundColor() const { return FBackgroundColor; }
    void setBackgroundColor(TColorBGR color) { FBackgroundColor = color; }

    float getAngle() const { return FAngle; }
    float getDistance() const { return FDistance; }
    float getRadius() const { return FRadius; }
    float getOuterWheelInnerRadius() const { return FOuterWheelInnerRadius; }
    float getInnerWheelOuterRadius() const { return FInnerWheelOuterRadius; }
    // How often the cached pictures were rebuilt (the host's repaints test this).
    int32_t getMainPadRebuildCount() const { return FMainPadRebuilds; }
    int32_t getSliderRebuildCount() const { return FSliderRebuilds; }

    // Geometry helpers, public for the host and the tests.
    void toCentred(int32_t px, int32_t py, double& x, double& y) const;
    TPoint toPixel(double x, double y) const;
    static int32_t angleOf(double x, double y);
    static int32_t ringSnap(int32_t angle);
    // The pointer's distance as 0..100 of the disk radius, and its angle.
    int32_t pointerDistancePercent() const;
    int32_t pointerAngle() const;
    double pointerDistance() const;

protected:
    virtual void getDiskColor(int32_t px, int32_t py, int32_t& red, int32_t& green, int32_t& blue) const = 0;
    virtual void getRingColor(int32_t px, int32_t py, int32_t& red, int32_t& green, int32_t& blue) const = 0;
    virtual void getSliderColor(double t, int32_t& red, int32_t& green, int32_t& blue) const = 0;
    // Called before a main pad rebuild fills its pixels.
    virtual void beginMainPadFill() {}
    // The pointer pixel of the polar form (FDistance, FAngle).
    void placePointerFromPolar();

    TColorBGR FBackgroundColor;
    float FRadius = 0;
    float FOuterWheelInnerRadius = 0;
    float FInnerWheelOuterRadius = 0;
    std::string FWheelBitmapRedrawHash;
    std::string FSliderBitmapRedrawHash;
    float FAngle = 0;
    float FDistance = 0;
    // Per pixel of the main pad, computed once: region (0 background, 1 disk,
    // 2 ring), whole-degree angle and distance from the centre.
    std::vector<uint8_t> FPixelRegion;
    std::vector<int16_t> FPixelAngle;
    std::vector<float> FPixelDistance;
    int32_t FMainPadRebuilds = 0;
    int32_t FSliderRebuilds = 0;
};

// Hue by angle and saturation by distance (HSB), brightness on the slider.
class TColorPadRGBWheel : public TColorPadWheel {
public:
    using TColorPadWheel::TColorPadWheel;

    void getSelectedColorRGB(int32_t& red, int32_t& green, int32_t& blue) const override;
    void setSelectedColorRGB(int32_t red, int32_t green, int32_t blue) override;
    int32_t sliderBrightness() const;

protected:
    void getDiskColor(int32_t px, int32_t py, int32_t& red, int32_t& green, int32_t& blue) const override;
    void getRingColor(int32_t px, int32_t py, int32_t& red, int32_t& green, int32_t& blue) const override;
    void getSliderColor(double t, int32_t& red, int32_t& green, int32_t& blue) const override;
    void beginMainPadFill() override;
    // The RGB hue of a wheel angle.
    virtual int32_t wheelHueToRGBHue(int32_t angle) const { return angle; }

private:
    // Disk colours of the rebuild under way, by angle and saturation.
    mutable std::vector<uint32_t> FDiskColorMemo;
    int32_t FDiskColorMemoKey = -1;
    // The RGB hue of every wheel angle, for the rebuild under way.
    std::array<int32_t, 360> FDiskHues{};
    TChannelBitDepthSettings FDiskColorMemoBits;
};

// The RGB wheel with its angles on the red-yellow-blue hue circle.
class TColorPadRYBWheel : public TColorPadRGBWheel {
public:
    using TColorPadRGBWheel::TColorPadRGBWheel;

    void getSelectedColorRGB(int32_t& red, int32_t& green, int32_t& blue) const override;
    void setSelectedColorRGB(int32_t red, int32_t green, int32_t blue) override;

protected:
    int32_t wheelHueToRGBHue(int32_t angle) const override;
};

// The CIE a/b plane at the slider's lightness.
class TColorPadCieLChWheel : public TColorPadWheel {
public:
    // Chroma at the disk edge on the colour path, and the scale of the LCh edits.
    static constexpr double cDiskChromaScale = 145.9;
    static constexpr double cEditChromaScale = 140.0;

    using TColorPadWheel::TColorPadWheel;

    void getSelectedColorRGB(int32_t& red, int32_t& green, int32_t& blue) const override;
    void setSelectedColorRGB(int32_t red, int32_t green, int32_t blue) override;
    void setSelectedColorLCh(int32_t cieL, int32_t cieC, int32_t cieH);
    void getSelectedColorLCh(int32_t& cieL, int32_t& cieC, int32_t& cieH) const;
    int32_t sliderLightness() const;
    int32_t pointerChroma() const;

protected:
    void getDiskColor(int32_t px, int32_t py, int32_t& red, int32_t& green, int32_t& blue) const override;
    void getRingColor(int32_t px, int32_t py, int32_t& red, int32_t& green, int32_t& blue) const override;
    void getSliderColor(double t, int32_t& red, int32_t& green, int32_t& blue) const override;
};

} // namespace qv
