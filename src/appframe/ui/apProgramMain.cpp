/*
 * Runs the whole life of the program. programMain turns argv into parameters, chooses scaling,
 * creates the QApplication and calls runProgram. runProgram installs hooks and tries to hand the
 * start over to a running instance. It then runs the start-up sequence, builds the main window
 * with its tool windows, instance server and signal handler, runs the event loop, and ends with
 * the shut-down sequence. Each stage passes through step, which records it in the trace that
 * programTrace answers and writes it to the log. Start-up creates global services so that each
 * finds what it uses, and the end frees them largely in reverse.
 */
#include "appframe/ui/apProgramMain.h"

#include <QApplication>
#include <QPointer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apSystemPresets.h"
#include "appframe/apSystemUtils.h"
#include "appframe/apUpdateChecker.h"
#include "appframe/laLanguageManagement.h"
#include "appframe/ui/apDlgNotification.h"
#include "appframe/ui/apFolderSelector.h"
#include "appframe/ui/apHintDisplay.h"
#include "appframe/ui/apSpinEditTrackBarDecorator.h"
#include "appframe/ui/apTheme.h"
#include "appframe/ui/apUiUtils.h"
#include "appframe/ui/suBaseForm.h"
#include "appframe/ui/suExtendedMessageDlg.h"
#include "canvas/apCanvasProjectParts.h"
#include "canvas/apDrawingFramework.h"
#include "canvas/ui/apSelectionPatternAnimation.h"
#include "canvas/ui/laDlgLayerRenderOptions.h"
#include "colourui/ui/apDlgBasicColorPalette.h"
#include "colourui/ui/apDlgFloatingPalette.h"
#include "colourui/ui/apDlgSingleColorEdit.h"
#include "colourui/ui/apFrameGradientList.h"
#include "core/apFileUtils.h"
#include "core/apLogging.h"
#include "core/apSystemCompatibility.h"
#include "document/history/hiOperationHistory.h"
#include "document/project/apPatternDrawProcessor.h"
#include "document/project/apStereoDrawProcessor.h"
#include "document/project/prProject.h"
#include "document/selection/apFloatingPixelDefinition.h"
#include "document/ui/apDlgLayerSettings.h"
#include "document/ui/laDlgAskLayerFlatteningOptions.h"
#include "events/apAppEventQueue.h"
#include "events/ui/apAppEventQueue.h"
#include "fileio/fiFileAccessorManager.h"
#include "mainwindow/apModelServices.h"
#include "mainwindow/apMouseWheelProcessing.h"
#include "mainwindow/ui/apDlgIntro.h"
#include "mainwindow/apWindowLayoutManager.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormFileCommands.h"
#include "mainwindow/ui/apMainFormPaletteWindow.h"
#include "mainwindow/ui/apMainFormBrushContainerWindow.h"
#include "mainwindow/ui/apMainFormTileSetWindow.h"
#include "mainwindow/ui/apMainFormToolOptionsWindow.h"
#include "mainwindow/ui/apSystemClipboardQt.h"
#include "pixeldata/apBlendModes.h"
#include "pixeldata/apColorProcessing.h"
#include "platform/apInstanceChannel.h"
#include "platform/apKeyState.h"
#include "platform/apSettingsStore.h"
#include "platform/ui/apInstanceServer.h"
#include "platform/ui/apKeyStateEventFilter.h"
#include "platform/ui/apTabletEventFilter.h"
#include "platform/ui/apTerminationSignals.h"
#include "projectfile/apProjectConfigurations.h"
#include "projectfile/prProjectManager.h"
#include "tilemap/tmTileMapOperationBroker.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apBitmapFont.h"
#include "tools/framework/apInputUtils.h"
#include "tools/framework/apPenPressureTranslator.h"
#include "tools/framework/apRandomGenerator.h"
#include "tools/framework/apToolManager.h"
#include "tools/framework/apToolSettings.h"
#include "tools/framework/foFontManager.h"
#include "tools/framework/suMathLib.h"
#include "tools/ui/apQtTextRasterizer.h"
#include "tilemap/tmConnectedMapProjects.h"
#include "toolwindows/apBrushContainer.h"
#include "tilemap/tmTileMapEngineProjectServices.h"
#include "toolwindows/apProjectPlayback.h"
#include "tilemap/ui/tmDlgTilePalette.h"
#include "toolwindows/ui/apDlgBrushContainer.h"
#include "toolwindows/ui/apDlgToolOptions.h"
#include "toolwindows/ui/laDlgLayers.h"

namespace qv {

namespace fs = std::filesystem;

namespace {

// Holds one entry for each step call since runProgram last began; it is cleared at that start and
// read through programTrace.
std::vector<TProgramStep> gTrace;
// The application-ready flag: set by the main window at its first idle moment.
bool gApplicationReady = false;
// Kept so the shut-down can delete both filters; a QPointer turns null if its filter is destroyed
// elsewhere.
QPointer<QObject> gKeyStateFilter;
QPointer<QObject> gTabletFilter;

// Records a step and logs it. skipped marks a step that keeps its number but has nothing to do,
// and it is logged with "(not present)".
void step(const char* phase, int32_t number, const char* name, bool skipped = false) {
    gTrace.push_back({phase, number, name, skipped});
    log(std::string(phase) + " step " + std::to_string(number) + ": " + name +
        (skipped ? " (not present)" : ""));
}

// A modal error pop-up with OK as its only button.
void errorBox(const std::string& text) {
    showMessagePopup(text, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
}

// The name as far as it can be shown: bytes that are not UTF-8 become
// replacement characters, a very long name is shortened in the middle.
std::string printableName(const std::string& name) {
    QString shown = QString::fromUtf8(name.data(), qsizetype(name.size()));
    // Past 200 characters the first 120 and the last 60 are kept around "...", so a 250-character
    // name becomes 183 characters.
    if (shown.size() > 200) shown = shown.left(120) + QStringLiteral("...") + shown.right(60);
    return shown.toStdString();
}

std::vector<std::string> argumentsOf(int argc, char** argv) {
    std::vector<std::string> parameters;
    // Starts at 1 to skip argv[0], the program path.
    for (int i = 1; i < argc; ++i)
        parameters.emplace_back(argv[i]);
    return parameters;
}

} // namespace

// Chooses between two texts: the name cannot be sent, or, for any other result, the running
// instance stopped answering. The file name is shown through printableName. Unlike the other
// messages here, these texts do not go through getText.
std::string handOverFailureText(THandOverResult result, const std::string& fileName) {
    const std::string product = "Quillavine";
    if (result == THandOverResult::horNameNotSendable)
        return "The file cannot be passed to the " + product +
               " that is already running: its name is not UTF-8 text or is longer than " +
               std::to_string(cMaxHandOverNameLength) + " characters.\n\n" + printableName(fileName) +
               "\n\nRename the file, or open it from the running program.";
    return "The " + product +
           " that is already running stopped answering while it was being given the file:\n\n" +
           printableName(fileName) + "\n\nThe file was not opened.";
}

const std::vector<TProgramStep>& programTrace() {
    return gTrace;
}

// A switch is exactly two characters, '-' or '/' followed by 'l' or 'L': "-l" and "/L" match,
// "-log" does not.
bool hasLogSwitch(const std::vector<std::string>& parameters) {
    for (const std::string& parameter : parameters)
        if (parameter.size() == 2 && (parameter[0] == '-' || parameter[0] == '/') &&
            (parameter[1] == 'l' || parameter[1] == 'L'))
            return true;
    return false;
}

// Writes a small file into the application data folder and deletes it again when that worked. Any
// exception, including one from the folder lookup itself, counts as not writable.
bool checkDocumentsFolderWritable() {
    fs::path folder;
    bool written = false;
    try {
        folder = getApplicationDataFolder();
        const fs::path file = folder / "writeCheck.txt";
        {
            // The stream lives in its own scope so the file is closed before it is removed.
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out << "Write test ok";
            out.flush();
            written = out.good();
        }
        if (written) {
            std::error_code ec;
            fs::remove(file, ec);
        }
    } catch (const std::exception&) {
        written = false;
    }
    if (written) return true;
    // When the folder lookup itself failed, the message names a folder under the base folder
    // instead.
    if (folder.empty()) folder = getBaseFolder() / "Quillavine - V8";
    std::string name = folder.string();
    // Trailing slashes are dropped from the name in the message; a lone "/" stays.
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    errorBox(getTextWithArguments("STRING_CONST.error.cantWriteDocumentsFolder", {name}));
    return false;
}

// Copies palettes, fonts, samples and patterns from the program folder to the user's folders.
// Three palette names are passed to copyFolder for the palettes. Any exception is logged and
// start-up goes on.
void copyDefaultUserData() {
    const fs::path program = programFolder();
    try {
        copyFolder(program / "palettes", "*.pal", getPalettesFolder(),
                   {"vernel.pal", "win256.pal", "winweb.pal"});
        copyFolder(program / "fonts", "*.*", getFontsFolder(), {});
        copyFolder(program / "samples", "*.*", getSamplesFolder(), {});
        copyFolder(program / "patterns", "*.*", getPatternsFolder(), {});
    } catch (const std::exception& error) {
        log(std::string("default user data not copied: ") + error.what(), true);
    }
    // The program's project presets become the user's when the user has none:
    // the presets step does that (an existing file is never replaced).
}

void askDisableUpdateCheck() {
    // Asks only when update checks are on, a checker exists, its refresh fails and the failure is
    // permanent. A Yes turns the checks off and saves at once; a save error is shown.
    if (!preferences.checkForUpdates) return;
    TUpdateChecker* checker = updateChecker();
    if (!checker || checker->refresh() || !checker->remoteCheckCausedPermanentErrors()) return;
    if (showMessagePopup(getText("STRING_CONST.updater.error.remoteCheckFailed"), TMsgDlgType::mtWarning,
                         {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) != mrYes)
        return;
    preferences.checkForUpdates = false;
    try {
        saveGlobalSettings();
    } catch (const std::exception& error) {
        errorBox(error.what());
    }
}

bool runStartUpSequence(const std::vector<std::string>& parameters) {
    // Read first, so every step logged below already follows the -l switch.
    setLogSwitch(hasLogSwitch(parameters));
    // The old log goes before anything is written to the new one.
    {
        std::error_code ec;
        fs::remove(getLogFileName(), ec);
    }
    step("start", 1, "log switch, old log file deleted");
    step("start", 2, "OLE", true);
    // Seeded from the monotonic clock, so the random sequence differs from start to start.
    setRandomSeed(uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()));
    step("start", 3, "random generator seeded");
    createTranslationMap();
    step("start", 4, "translation map and language file");
    step("start", 5, "write test of the user data folder");
    // When the data folder cannot be written, nothing more is created; the error was already
    // shown, and runProgram ends with 1.
    if (!checkDocumentsFolderWritable()) return false;
    createSystemUtils();
    // Temporary folders that ended processes left behind go first.
    {
        std::error_code ec;
        const fs::path root = fs::temp_directory_path(ec);
        // Cleaned only when the system temporary folder is known; an error here does not stop the
        // start.
        if (!ec) removeOldTemporaryFolders(root);
    }
    step("start", 6, "system utilities, old temporary folders removed");
    TSystemCompatibility::createInstance();
    step("start", 7, "compatibility-layer detection");
    // The event queue comes before the notification display, which registers its handler with the
    // queue.
    createAppEventQueue();
    step("start", 8, "application event queue");
    createNotificationDisplay();
    step("start", 9, "notification display");
    copyDefaultUserData();
    step("start", 10, "default user data copied");
    bool usable = false;
    const std::string presetsError =
        TProjectConfigurations::prepareUserPresets(programFolder() / "project.presets.cfg", usable);
    step("start", 11, "project presets updated");
    step("start", 12, "project presets checked");
    // prepareUserPresets answers an error text and sets usable. If the presets are not usable, the
    // start stops with that text, or, when it is empty, a general message that names the data
    // folder. If they are usable, any text is only shown.
    if (!usable) {
        errorBox(presetsError.empty() ? getTextWithArguments("STRING_CONST.error.cantReadProjectSettings",
                                                             {getApplicationDataFolder().string()})
                                      : presetsError);
        return false;
    }
    if (!presetsError.empty()) errorBox(presetsError);
    createProjectManager();
    step("start", 13, "project manager");
    createMathLib();
    step("start", 14, "formula library");
    initializeToolSettings();
    step("start", 15, "tool settings");
    createFileAccessorManager();
    step("start", 16, "format registry");
    // The services lower rooms call, the subsystems' settings records among
    // them, before the store reads the settings.
    installModelServices();
    createSettingsStore();
    step("start", 17, "settings store");
    createSharedColorTable();
    step("start", 18, "shared colour table");
    // The workspaces; a failure to take over the older window places is
    // said once and the layouts read stay in use.
    if (const std::string layoutsError = createAndLoadGlobalWindowLayoutManager(); !layoutsError.empty()) {
        log(layoutsError, true);
        errorBox(layoutsError);
    }
    step("start", 19, "window layouts");
    registerCommonOperationEventHandler();
    step("start", 20, "operation-history event handler");
    createCurrentBrush();
    step("start", 21, "current brush");
    registerMessagePopupHandler();
    // The layer-flattening question is registered in the same step as the pop-up handler.
    TDlgAskLayerFlatteningOptions::registerDialog();
    step("start", 22, "message pop-up handler");
    registerCanvasProjectParts();
    registerFloatingSelectionProjectPart();
    registerPatternDrawProjectPart();
    registerStereoDrawProjectPart();
    registerBitmapFontProjectPart();
    registerPlaybackProjectPart();
    registerTileMapProjectPart();
    registerConnectedMapProjectsPart();
    installQtTextRasterizer();
    createDrawingFramework();
    step("start", 23, "drawing framework");
    createToolManager();
    step("start", 24, "tool manager");
    createCieLabCache();
    step("start", 25, "colour-space cache");
    createGlobalBrushContainer();
    step("start", 26, "brush container store");
    // Without the system font the program goes on; the tile labels stay blank.
    if (const std::string fontError = createFontManager(); !fontError.empty()) errorBox(fontError);
    step("start", 27, "bitmap font manager");
    step("start", 28, "list of tool windows", true);
    createFrameClipboardWithSystemClipboard();
    step("start", 29, "frame clipboard");
    createGlobalUpdateChecker();
    step("start", 30, "update checker");
    TInputUtils::createDrawingTablet();
    // Both filters are installed on the application and kept, so end step 10 can delete them.
    gKeyStateFilter = TKeyStateEventFilter::installOnApplication();
    gTabletFilter = TTabletEventFilter::installOnApplication();
    step("start", 31, "pen-tablet back end and input filters");
    createPenPressureTranslator();
    step("start", 32, "pen-pressure translation");
    apSpinEditTrackBarDecorator::createDecoratorList();
    step("start", 33, "spin-edit track bars");
    registerBlendModes();
    step("start", 34, "layer blend modes");
    startSelectionPatternAnimation();
    step("start", 35, "selection outline animation");
    // The broker gets the project manager made at step 13, so it must come after that step.
    createTileMapOperationBroker(getProjectManager());
    step("start", 36, "tile-map operation broker");
    createShortcutSets();
    step("start", 37, "keyboard shortcut sets");
    TFrameGradientList::resetInstance();
    step("start", 38, "gradient-list frame");
    createGlobalMouseWheelProcessing();
    step("start", 39, "mouse-wheel processing");
    // Shortcut names are migrated only after the shortcut sets exist.
    TKeyboardShortcuts::migrateNames();
    step("start", 40, "shortcut names migrated");
    step("start", 41, "default file-type registration", true);
    step("start", 42, "start-up done");
    return true;
}

// Settings are written first, while every service that holds settings still exists; a failure is
// logged and the shut-down goes on.
void runShutDownSequence() {
    try {
        saveGlobalSettings();
    } catch (const std::exception& error) {
        log(std::string("settings not written: ") + error.what(), true);
    }
    step("end", 0, "settings written");
    freeGlobalMouseWheelProcessing();
    step("end", 1, "mouse-wheel processing");
    freeNotificationDisplay();
    step("end", 2, "notification display");
    TFrameGradientList::releaseInstance();
    step("end", 3, "gradient-list frame");
    freeShortcutSets();
    step("end", 4, "keyboard shortcut sets");
    freeTileMapOperationBroker();
    step("end", 5, "tile-map operation broker");
    stopSelectionPatternAnimation();
    step("end", 6, "selection outline animation");
    freeBlendModes();
    step("end", 7, "layer blend modes");
    apSpinEditTrackBarDecorator::freeDecoratorList();
    step("end", 8, "spin-edit track bars");
    freePenPressureTranslator();
    step("end", 9, "pen-pressure translation");
    // The input filters are deleted before the tablet back end is freed; if a filter is already
    // gone, data() is null and deleting null does nothing.
    delete gTabletFilter.data();
    delete gKeyStateFilter.data();
    TInputUtils::freeDrawingTablet();
    step("end", 10, "pen-tablet back end and input filters");
    freeGlobalUpdateChecker();
    step("end", 11, "update checker");
    freeFrameClipboardWithSystemClipboard();
    step("end", 12, "frame clipboard");
    step("end", 13, "list of tool windows", true);
    freeFontManager();
    step("end", 14, "bitmap font manager");
    freeGlobalBrushContainer();
    step("end", 15, "brush container store");
    freeCieLabCache();
    step("end", 16, "colour-space cache");
    freeFileAccessorManager();
    step("end", 17, "format registry");
    unregisterMessagePopupHandler();
    step("end", 18, "message pop-up handler");
    freeToolManager();
    step("end", 19, "tool manager");
    freeDrawingFramework();
    step("end", 20, "drawing framework");
    freeCurrentBrush();
    step("end", 21, "current brush");
    freeGlobalWindowLayoutManager();
    step("end", 22, "window layouts");
    freeSharedColorTable();
    step("end", 23, "shared colour table");
    freeSettingsStore();
    step("end", 24, "settings store");
    freeToolSettings();
    step("end", 25, "tool settings");
    freeMathLib();
    step("end", 26, "formula library");
    TSystemCompatibility::freeInstance();
    step("end", 27, "compatibility-layer detection");
    freeProjectManager();
    step("end", 28, "project manager");
    step("end", 29, "operation-history module");
    // The event queue goes near the end, after the notification display and the other modules that
    // registered with it.
    freeAppEventQueue();
    step("end", 30, "application event queue");
    freeSystemUtils();
    // The program's own temporary folder is removed together with the system utilities, last of
    // all.
    removeTempFolder();
    step("end", 31, "system utilities, temporary folder removed");
    step("end", 32, "OLE", true);
}

int runProgram(const std::vector<std::string>& parameters, const TProgramOptions& options) {
    // Every run in the process starts with an empty trace and with the closing and idle flags
    // cleared.
    gTrace.clear();
    // 1. The modules' own initialisations.
    applicationClosing = false;
    mainWindowIdleReached = false;
    // Long work calls this hook to let Qt handle pending events.
    setProcessPendingEventsHook([] { QCoreApplication::processEvents(); });
    // Long work below the tools (dithering to a new palette) stops on Escape
    // through this hook.
    setEscapeKeyStateHook([] { return TInputUtils::isKeyDown(vk::Escape); });
    // The dialogs and pickers that lower modules call are installed before anything can need them.
    installTextErrorMessageBox();
    installFolderSelector();
    TColorDialogUtil::setSingleColorEditor(&editColor);
    TColorDialogUtil::setPaletteEntryPicker(&pickPaletteEntry);
    installLayerSettingsDialog();
    installLayerEffectsDialog();
    step("entry", 1, "module initialisations");

    // 2. A running instance takes the start over.
    const fs::path socketPath = options.socketPath.empty() ? getInstanceSocketPath() : options.socketPath;
    const THandOverResult handOver = handOverToRunningInstance(socketPath, parameters);
    step("entry", 2, "hand-over to a running instance");
    // Handed over means this process ends with 0 and starts nothing; no instance means the start
    // goes on here.
    if (handOver == THandOverResult::horHandedOver) return 0;
    if (handOver != THandOverResult::horNoInstance) {
        // The running instance did not get the file: said once, and the
        // exit code tells the caller that nothing was opened.
        const std::string text = handOverFailureText(handOver, parameters.front());
        std::fprintf(stderr, "%s\n", text.c_str());
        errorBox(text);
        return cExitHandOverFailed;
    }

    gApplicationReady = false;
    step("entry", 3, "application-ready flag cleared");
    // Settings of an older version are taken over before the start-up reads any settings.
    migrateOlderVersionSettings();
    step("entry", 4, "settings of the previous version taken over");
    step("entry", 5, "start-up sequence");
    // A failed start-up ends with 1 before any window exists.
    if (!runStartUpSequence(parameters)) return 1;
    askDisableUpdateCheck();
    step("entry", 6, "update-check question");
    // The old log file was deleted as the log switch was read.
    step("entry", 7, "old log file deleted", true);
    step("entry", 8, "first-start dialog", true);
    // Qt's scaling is chosen before the application object exists (programMain).
    applyTheme(preferences.useDarkSkin);
    step("entry", 9, "DPI awareness and theme");
    // The QPointer turns null when the splash is destroyed, which is what the main window's
    // splash-present check reads.
    QPointer<TDlgIntro> splash;
    if (preferences.showSplashScreen) {
        splash = new TDlgIntro();
        splash->start();
    }
    step("entry", 10, "splash window");
    // 4000 ms for every widget that has no tooltip duration of its own.
    setHintDisplayTime(4000);
    step("entry", 11, "hint display time");
    loadPluginTools();
    step("entry", 12, "external programs read");

    int exitCode = 0;
    {
        // The block scope makes the main window, server and signal handler end at its close,
        // before the shut-down sequence frees the services they use.
        TMainForm mainForm(parameters);
        TBaseForm::setMainForm(&mainForm);
        mainForm.setSplashWindowPresent([&splash] { return !splash.isNull(); });
        installFileCommands(mainForm);
        TInstanceServer server;
        std::string serverError;
        // If listening fails, the program still runs; only later starts cannot hand over to it.
        if (server.listen(socketPath, serverError)) {
            server.setProbeHandler([&mainForm] { mainForm.handOverProbe(); });
            server.setNameHandler([&mainForm](const std::string& name) { mainForm.handOverFileName(name); });
        } else {
            log("no hand-over from other starts: " + serverError, true);
        }
        // A logout, a shut-down or a closed terminal ends the program in
        // order: what is not saved goes into emergency backups (nobody may be
        // there to answer a question), then the loop ends and the shut-down
        // removes the temporary folder.
        TTerminationSignals terminationSignals([&mainForm](int signalNumber) {
            // Only the first signal acts; later ones while closing are ignored. The exit code is
            // cExitSignalBase plus the signal number.
            if (applicationClosing) return;
            log("ended by signal " + std::to_string(signalNumber), true);
            applicationClosing = true;
            if (TProjectManager* projects = getProjectManager()) {
                try {
                    projects->emergencyBackup(false);
                } catch (const std::exception& error) {
                    log(std::string("emergency backup failed: ") + error.what(), true);
                }
            }
            mainForm.hide();
            QApplication::exit(cExitSignalBase + signalNumber);
        });
        step("entry", 13, "main window");
        // The tool windows, each owned by the main window; the others come
        // with their windows.
        // They go before the main window does, while what they tell it on
        // the way out still has somewhere to go.
        std::unique_ptr<TDlgFloatingPalette> floatingPalette =
            std::make_unique<TDlgFloatingPalette>(&mainForm);
        installPaletteWindow(mainForm, *floatingPalette);
        createLayersWindow(&mainForm);
        createToolOptionsWindow(&mainForm);
        // The other tool windows are made by their modules and fetched back; a window that was not
        // created is not installed.
        if (TDlgToolOptions* toolOptions = getToolOptionsWindow())
            installToolOptionsWindow(mainForm, *toolOptions);
        createBrushContainerWindow(&mainForm);
        if (TDlgBrushContainer* brushContainer = getBrushContainerWindow())
            installBrushContainerWindow(mainForm, *brushContainer);
        createTilePaletteWindow(&mainForm);
        if (TDlgTilePalette* tileSet = getTilePaletteWindow()) installTileSetWindow(mainForm, *tileSet);
        step("entry", 13, "tool windows");
        step("entry", 14, "keyboard hook", true);
        // The earlier setting is saved and restored after the loop, so closing the main window
        // ends exec here without changing the setting for a caller.
        const bool quitOnLastWindowClosed = QApplication::quitOnLastWindowClosed();
        QApplication::setQuitOnLastWindowClosed(true);
        mainForm.show();
        // The splash stays in front of the main window until it closes.
        if (splash) splash->raise();
        // An optional caller hook that runs before the loop. With runEventLoop off, exec is
        // skipped and exitCode stays 0.
        if (options.onMainWindowShown) options.onMainWindowShown(mainForm);
        if (options.runEventLoop) exitCode = QApplication::exec();
        QApplication::setQuitOnLastWindowClosed(quitOnLastWindowClosed);
        step("entry", 15, "message loop");
        // The tool windows are freed in the reverse order of their creation, while the main window
        // still exists.
        freeTilePaletteWindow();
        freeBrushContainerWindow();
        freeToolOptionsWindow();
        freeLayersWindow();
        // Set again here, so code that runs while the windows are destroyed sees the program as
        // closing, also after a normal quit.
        applicationClosing = true;
        server.close();
        // A splash still open is deleted before the main window it stays in front of.
        if (splash) delete splash.data();
        // Cleared before mainForm is destroyed at the end of the block.
        TBaseForm::setMainForm(nullptr);
    }
    step("entry", 16, "main window freed");
    // Runs after the main window is gone. The learned texts are saved before the translation map
    // they come from is freed.
    runShutDownSequence();
    saveLearnedLanguageFile();
    step("entry", 16, "learned texts written");
    freeTranslationMap();
    step("entry", 16, "translation map freed");
    return exitCode;
}

int programMain(int argc, char** argv) {
    // The parameters are copied before QApplication, which may take the arguments it understands
    // out of argv.
    std::vector<std::string> parameters = argumentsOf(argc, argv);
    // Qt scales by the screen unless the preference asks for no scaling; the
    // choice must be made before the application object exists.
    applyDpiAwarenessBeforeApplication(readSettingsInteger("Preferences", "dpiAwareness", 1) == 0);
    QApplication app(argc, argv);
    return runProgram(parameters);
}

} // namespace qv
