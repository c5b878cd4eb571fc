/*
 * Registers two settings records for the colour subsystem. The first builds the default palette.
 * The second owns the halftone pattern library: it moves the pattern file names of the paint mode
 * and the shape fill into and out of the settings, and after loading it fits the paint mode's
 * pattern to the loaded library. The helpers in the anonymous namespace are the callbacks of that
 * second record.
 */
#include "colourui/apColourModelServices.h"

#include <exception>
#include <string>
#include <utility>

#include "appframe/apSettingsRecords.h"
#include "colourui/apHalftonePatternManager.h"
#include "colourui/apPaletteGenerator.h"
#include "core/apFileUtils.h"
#include "tools/framework/apPaintModeSettings.h"
#include "tools/framework/apToolSettings.h"

namespace qv {

namespace {

// Returns the default pattern file. If getDefaultPatternFile throws, it returns a fixed file name
// joined to the base folder instead, so no exception leaves this function.
std::string defaultHalftonePatternSetting() {
    try {
        return getDefaultPatternFile();
    } catch (const std::exception&) {
        return joinPath(getBaseFolder().string(), "Ordered Dither (Bayer 8x8).png");
    }
}

// The file name of a managed pattern, read or written like a text value.
void transferHalftonePatternFileName(TSettingsTransfer& t, const std::string& ident,
                                     TManagedHalftonePattern& pattern) {
    std::string fileName = pattern.getFileName();
    // The default pattern serves as fallback only when reading, so a missing key still yields a
    // usable file. When writing, the default argument is an empty string and the current name is
    // written.
    t.text(ident, fileName, t.isWriting() ? "" : defaultHalftonePatternSetting());
    pattern.setFileName(fileName);
}

// Each of the two patterns is transferred only when its settings object exists. A missing one is
// skipped, not created.
void transferHalftonePatternRecord(TSettingsTransfer& t) {
    if (TPaintModeSettings* paintMode = getPaintModeSettings())
        transferHalftonePatternFileName(t, "PM_halftonePatternFileName", *paintMode->halftonePattern);
    if (TShapeFillModeSettings* fill = shapeFillModeSettings.get())
        transferHalftonePatternFileName(t, "FloodFill.halftonePatternFileName", *fill->halftonePattern);
}

// The library is loaded from the paint mode's folder; the paint mode's
// pattern takes the library's levels, or the default pattern when the
// library has none of its name.
void halftonePatternRecordLoaded() {
    THalftonePatternManager* library = getHalftonePatternManager();
    TPaintModeSettings* paintMode = getPaintModeSettings();
    // Without the library or the paint-mode settings, nothing is loaded and the pattern is left as
    // it is.
    if (!library || !paintMode) return;
    library->loadPatterns(paintMode->halftonePatternsFolder);
    TManagedHalftonePattern& own = *paintMode->halftonePattern;
    if (TManagedHalftonePattern* found = library->getPatternByFileName(own.getFileName()))
        own.assign(found);
    else
        own.setFileName(defaultHalftonePatternSetting());
}

} // namespace

// The palette record has only a creator. The pattern record also frees its manager and takes part
// in transfer and in the fix-up after loading.
void registerColourModelServices() {
    TSettingsRecord palette;
    palette.name = "defaultPalette";
    palette.create = &createDefaultPalette;
    registerSettingsRecord(std::move(palette));

    TSettingsRecord patterns;
    patterns.name = "halftonePatterns";
    patterns.create = &createHalftonePatternManager;
    patterns.free = &freeHalftonePatternManager;
    patterns.transfer = &transferHalftonePatternRecord;
    patterns.loaded = &halftonePatternRecordLoaded;
    registerSettingsRecord(std::move(patterns));
}

} // namespace qv
