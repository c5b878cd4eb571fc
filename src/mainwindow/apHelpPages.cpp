/*
 * Looks up the help page for a window by its class name in a fixed table. The name is lower-cased
 * and compared against each entry in table order, and the first match's page is returned. A name
 * without an entry gets the start page. Several windows share one page, so a page file can appear
 * many times while each class name should appear once.
 */
#include "mainwindow/apHelpPages.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace qv {

namespace {

// One row of the table: a window class name and the help file that explains it.
struct THelpPageEntry {
    // Keys must be written in lower case, because the lookup lower-cases only the name it
    // receives. A key containing capitals would never match.
    std::string_view formClass; // lower case
    std::string_view page;
};

// The page that explains each window, by the window's class name.
constexpr THelpPageEntry kHelpPages[] = {
    {"tanimationwindow", "workspace.htm"},
    {"tdlgbasiccolorpalette", "workspace.htm"},
    {"tmagnifywindow", "workspace.htm"},
    {"tmainform", "workspace.htm"},
    {"tdlgaddwindowlayout", "menuView.htm"},
    {"tdlgwindowlayoutsettings", "menuView.htm"},
    {"tdlganimbrushsettings", "animBrushSettingsDlg.htm"},
    {"tdlganimstriplayout", "spriteSheetLayoutDlg.htm"},
    {"tdlganimstripsize", "spriteSheetSizeDlg.htm"},
    {"tdlganimationspeed", "animationSpeedDlg.htm"},
    {"tdlgasklayerflatteningoptions", "multiLayerExportSettingsDlg.htm"},
    {"tdlgframeexportsettings", "multiLayerExportSettingsDlg.htm"},
    {"tdlgbrushcontainer", "brushContainerWindow.htm"},
    {"tdlgchooseduplicatedkeyboardshortcut", "keyboardShortcutsDlg.htm"},
    {"tdlgeditkeyboardshortcut", "keyboardShortcutsDlg.htm"},
    {"tdlgkeyboardshortcuts", "keyboardShortcutsDlg.htm"},
    {"tdlgcolorchannels", "modifyChannelBitsDlg.htm"},
    {"tdlgmodifycolorchannel", "modifyChannelBitsDlg.htm"},
    {"tdlgcolorconstraintsettings", "colorConstraints.htm"},
    {"tdlgcolorimport", "colorImportDlg.htm"},
    {"tdlgcolorpalette", "simplePaletteDlg.htm"},
    {"tdlgcolorquantization", "quantizeColorsDlg.htm"},
    {"tdlgreducecolors", "quantizeColorsDlg.htm"},
    {"tdlgcreate3danimation", "createAnimationDlg.htm"},
    {"tdlgcreatecolorpalette", "createColorPaletteDlg.htm"},
    {"tdlgcreatenewconnectedtilemapproject", "tileMapEngineConnectedProjectsSettingsDlg.htm"},
    {"tdlgtilemapconnectedprojects", "tileMapEngineConnectedProjectsSettingsDlg.htm"},
    {"tdlgcreateproject", "newProjectDlg.htm"},
    {"tdlgcreatetextbrush", "createTextDlg.htm"},
    {"tdlgdrawinggridsettings", "zoomGridSettingsDlg.htm"},
    {"tdlgeditgradient", "gradientEditDlg.htm"},
    {"tdlgeditkeyframe", "keyFrameSettingsDlg.htm"},
    {"tdlgexporttilelibrary", "exportTileLibraryDlg.htm"},
    {"tdlgfloatingpalette", "onScreenPalette.htm"},
    {"tdlgformulasettings", "formulaEditDlg.htm"},
    {"tdlgframecount", "numberOfFramesDlg.htm"},
    {"tdlgframerange", "frameRangeDlg.htm"},
    {"tdlggradientselect", "gradientManagementDlg.htm"},
    {"tdlggradients", "gradientManagementDlg.htm"},
    {"tdlghalftonepatternmanagement", "halftoneManagementDlg.htm"},
    {"tdlgimporttilelibrary", "importTileLibraryDlg.htm"},
    {"tdlginitialappbehaviordefinition", "main.htm"},
    {"tdlgintro", "main.htm"},
    {"tdlgnotification", "main.htm"},
    {"tdlgnumberedit", "main.htm"},
    {"tdlgsavealloptions", "main.htm"},
    {"tdlgstartuptips", "main.htm"},
    {"tdlginsertframes", "insertFramesDlg.htm"},
    {"tdlglayerrenderoptions", "layerEffectSettingsDlg.htm"},
    {"tdlglayersettings", "layerSettingsDlg.htm"},
    {"tdlglayers", "layersPrimer.htm"},
    {"tdlglighttablesettings", "lightTableSettingsDlg.htm"},
    {"tdlgloadanimationfromsingleimages", "loadAnimAsSingleImagesDlg.htm"},
    {"tdlgpalettemanagement", "paletteManagementDlg.htm"},
    {"tdlgpatterndrawsettings", "patternDrawSettingsDlg.htm"},
    {"tdlgpreferences", "preferencesDlg.htm"},
    {"tdlgprint", "printDlg.htm"},
    {"tdlgprojectpresetedit", "projectPresetEditDlg.htm"},
    {"tdlgprojectpresetmanagement", "projectPresetManagementDlg.htm"},
    {"tdlgprojectsettings", "projectSettingsDlg.htm"},
    {"tdlgresizeproject", "resizeImageDlg.htm"},
    {"tdlgrotationposition", "movementDlg.htm"},
    {"tdlgsaveanimationassingleimages", "saveAnimAsSingleImagesDlg.htm"},
    {"tdlgselectionbordermodification", "selectionBorderModificationDlg.htm"},
    {"tdlgshortcutchangedinfo", "keyboardShortcuts.htm"},
    {"tdlgsinglecoloredit", "colorEditDlg.htm"},
    {"tdlgstereodrawsettings", "stereoDrawingPrimer.htm"},
    {"tdlgtilemapenginesettings", "tileMapEngineSettingsDlg.htm"},
    {"tdlgtilemappingdataexport", "tileMappingDataExportDlg.htm"},
    {"tdlgtilepalette", "tilePaletteDlg.htm"},
    {"tdlgtilesetwindowsettings", "tilePaletteDlg.htm"},
    {"tdlgtilesettings", "tileSetSettingsDlg.htm"},
    {"tdlgtooloptions", "toolOptionsDlg.htm"},
    {"tdlgtransparentcolor", "transparentBrushColorDlg.htm"},
    {"tdlgeditaudiofile", "audioTrackSettingsDlg.htm"},
};

} // namespace

std::string getHelpPage(const std::string& formClassName) {
    std::string key = formClassName;
    // Each char is passed to tolower as unsigned char, so bytes above 127 are not handed over as
    // negative values. "TDlgPreferences" becomes "tdlgpreferences" and finds "preferencesDlg.htm".
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // A linear scan over the table; if a class name appeared twice, the earlier row would win.
    for (const THelpPageEntry& entry : kHelpPages)
        if (entry.formClass == key) return std::string(entry.page);
    // Unknown windows, including an empty name, fall back to the start page.
    return "main.htm";
}

} // namespace qv
