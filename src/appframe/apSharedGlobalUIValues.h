#pragma once

#include <cstdint>

namespace qv {

// The drawing state shared by the tools and the windows: foreground and
// background index per plane (colour plane, alpha plane), forced
// transparency, the opacity setting and the latest pen pressure. Not stored
// in the settings. User-interface thread only.
class TSharedGlobalUIValues {
public:
    // True when a project is current and its main edit plane is the alpha plane.
    static bool isAlphaPlaneEdited();

    // The value of the plane being edited.
    int32_t getForegroundDrawingColor() const;
    int32_t getBackgroundDrawingColor() const;
    // Stores the index for the edited plane, clears the forced transparency
    // and moves the cycle index of the selected gradient to the index when
    // the gradient holds it.
    void setForegroundDrawingColor(int32_t index);
    // Stores the index for the edited plane and clears the forced transparency.
    void setBackgroundDrawingColor(int32_t index);
    // The colour-plane values.
    int32_t getForegroundColor() const { return FColorPlaneForegroundDrawingColor; }
    int32_t getBackgroundColor() const { return FColorPlaneBackgroundDrawingColor; }
    // Store the colour-plane values as they are (no gradient cycle, no forced
    // transparency change).
    void setColorPlaneForegroundDrawingColor(int32_t value) { FColorPlaneForegroundDrawingColor = value; }
    void setColorPlaneBackgroundDrawingColor(int32_t value) { FColorPlaneBackgroundDrawingColor = value; }
    int32_t getAlphaPlaneForegroundDrawingColor() const { return FAlphaPlaneForegroundDrawingColor; }

    bool getForceForegroundColorTransparent() const { return FForceForegroundColorTransparent; }
    void setForceForegroundColorTransparent(bool value) { FForceForegroundColorTransparent = value; }
    bool getForceBackgroundColorTransparent() const { return FForceBackgroundColorTransparent; }
    void setForceBackgroundColorTransparent(bool value) { FForceBackgroundColorTransparent = value; }
    // The drawing colour is, or is forced to be, the transparent one.
    bool isForegroundColorTransparent() const;
    bool isBackgroundColorTransparent() const;

    // The drawing opacity as 0..255: 255 while opacity is not used, else the
    // percentage (driven by the pen pressure unless ignorePressure) x 255 / 100,
    // rounded half away from zero.
    int32_t getOpacity255(bool ignorePressure) const;

    // Stores the pressure and dispatches a pressure-change event at once.
    void penPressureChange(double pressure);
    double getPressure() const { return pressure; }

    int32_t opacity100 = 100;
    bool useOpacity = true;
    double pressure = 0.0;

private:
    bool isColorTransparent(int32_t alphaPlaneValue, int32_t colorPlaneIndex, bool forced) const;
    int32_t FColorPlaneForegroundDrawingColor = 0;
    int32_t FColorPlaneBackgroundDrawingColor = 0;
    int32_t FAlphaPlaneForegroundDrawingColor = 255;
    int32_t FAlphaPlaneBackgroundDrawingColor = 0;
    bool FForceForegroundColorTransparent = false;
    bool FForceBackgroundColorTransparent = false;
};

// What the shared values ask of the current project. The document model
// installs the answers at start-up (installModelServices); while none are
// installed there is no current project.
struct TSharedGlobalUIValueProjectQueries {
    // True when a project is current.
    bool (*hasCurrentProject)() = nullptr;
    // True when a project is current and its main edit plane is the alpha plane.
    bool (*isAlphaPlaneEdited)() = nullptr;
    // Whether the current project takes the palette index as transparent.
    bool (*isIndexTransparent)(uint8_t index) = nullptr;
    // Moves the cycle index of the current project's selected gradient to the
    // position of the index, when the gradient holds it.
    void (*followColorInSelectedGradient)(int32_t index) = nullptr;
};
void setSharedGlobalUIValueProjectQueries(const TSharedGlobalUIValueProjectQueries& queries);

// The opacity percentage that the pen's pressure makes of the set one (the
// set one while the pen does not drive the opacity). The tools install it at
// start-up; while none is installed the pressure leaves the opacity alone.
using TPressureOpacitySource = int32_t (*)(int32_t opacity100);
void setPressureOpacitySource(TPressureOpacitySource source);

// Made by the settings store at start and freed at its end.
void createSharedGlobalUIValues();
void freeSharedGlobalUIValues();
// The process-wide values; null outside that time.
TSharedGlobalUIValues* getSharedGlobalUIValues();

} // namespace qv
