#include "mainwindow/ui/apMainForm.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedLayout>
#include <QTabBar>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

#include "appframe/apDefaultShortCuts.h"
#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apSharedGlobalUIValues.h"
#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "appframe/ui/apSpinEditTrackBarDecorator.h"
#include "appframe/ui/apTheme.h"
#include "appframe/ui/rsVisualResources.h"
#include "canvas/apDrawingFramework.h"
#include "canvas/ui/apDrawingAreaFrame.h"
#include "colourui/ui/apDlgBasicColorPalette.h"
#include "core/apLogging.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "events/ui/apAppEventQueue.h"
#include "fileio/fiFileAccessorManager.h"
#include "mainwindow/apKeyboardShortcutRules.h"
#include "mainwindow/apMainFormTexts.h"
#include "mainwindow/apPaintModeCommands.h"
#include "mainwindow/ui/apDelayedSubMenuHandler.h"
#include "mainwindow/ui/apDlgChooseDuplicatedKeyboardShortcut.h"
#include "mainwindow/ui/apDlgShortcutChangedInfo.h"
#include "mainwindow/ui/apDlgStartupTips.h"
#include "mainwindow/ui/apFrameHomeScreen.h"
#include "mainwindow/ui/apKeyboardProcessing.h"
#include "mainwindow/ui/apMainFormBrushCommands.h"
#include "mainwindow/ui/apMainFormColorCommands.h"
#include "mainwindow/ui/apMainFormColorRemoval.h"
#include "mainwindow/ui/apMainFormConnectedProjects.h"
#include "mainwindow/ui/apMainFormDialogCommands.h"
#include "mainwindow/ui/apMainFormHelpCommands.h"
#include "mainwindow/ui/apMainFormEditCommands.h"
#include "mainwindow/ui/apMainFormFileCommands.h"
#include "mainwindow/ui/apMainFormFrameCommands.h"
#include "mainwindow/ui/apMainFormGradientCommands.h"
#include "mainwindow/ui/apMainFormLayerColorTileShortcuts.h"
#include "mainwindow/ui/apMainFormLayerWindowCommands.h"
#include "mainwindow/ui/apMainFormPaintModeCommands.h"
#include "mainwindow/ui/apMainFormNewProject.h"
#include "mainwindow/ui/apMainFormPaletteWindow.h"
#include "mainwindow/ui/apMainFormPlayback.h"
#include "mainwindow/ui/apMainFormProcessingCommands.h"
#include "mainwindow/ui/apMainFormProjectDialogs.h"
#include "mainwindow/ui/apMainFormProjects.h"
#include "mainwindow/ui/apMainFormSelectionCommands.h"
#include "mainwindow/ui/apMainFormTileMappingCommands.h"
#include "mainwindow/ui/apMainFormShortcutCommands.h"
#include "mainwindow/ui/apMainFormViewShortcuts.h"
#include "mainwindow/ui/apMainFormToolCommands.h"
#include "mainwindow/ui/apMainFormToolToggleShortcuts.h"
#include "mainwindow/ui/apMainFormBrushContainerWindow.h"
#include "mainwindow/ui/apMainFormToolOptionsWindow.h"
#include "mainwindow/ui/apMainFormWindowLayouts.h"
#include "mainwindow/ui/apMenuStateController.h"
#include "mainwindow/ui/apMouseWheelProcessing.h"
#include "mainwindow/ui/apShortcutDispatchFilter.h"
#include "mainwindow/ui/apToolbox.h"
#include "pixeldata/apColorTable.h"
#include "platform/apKeyState.h"
#include "platform/ui/apKeyStateEventFilter.h"
#include "platform/ui/apVirtualKeyMap.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apBrushEvents.h"
#include "tools/framework/apCanvasTool.h"
#include "tools/framework/apInputUtils.h"
#include "tools/framework/apShortCutDefinitionUpdateEvent.h"
#include "tools/framework/apToolManager.h"

namespace qv {

bool applicationClosing = false;
bool mainWindowIdleReached = false;
TMainForm* MainForm = nullptr;

int32_t mainWindowProgressSource() {
    static const int32_t source = newProgressSource();
    return source;
}

namespace {

constexpr int cSwatchSize = 26;

// The picture of a colour display: the colour, a black outline and a white
// one inside it.
QPixmap colorSwatchPicture(QColor colour, int size) {
    QPixmap picture(size, size);
    picture.fill(colour);
    QPainter painter(&picture);
    painter.setPen(Qt::black);
    painter.drawRect(0, 0, size - 1, size - 1);
    painter.setPen(Qt::white);
    painter.drawRect(1, 1, size - 3, size - 3);
    return picture;
}

QFrame* makePanel(QWidget* parent, const char* name) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(QString::fromLatin1(name));
    return panel;
}

} // namespace

TPendingFileOpeners defaultPendingFileOpeners(TMainForm& form) {
    TPendingFileOpeners openers;
    openers.matchesAnimation = [](const std::string& name, bool force, std::string& error) {
        TFileAccessorManager* registry = getFileAccessorManager();
        return registry && registry->getMatchingAnimationFileAccessor(name, force, error) != nullptr;
    };
    openers.matchesImage = [](const std::string& name, std::string& error) {
        TFileAccessorManager* registry = getFileAccessorManager();
        return registry && registry->getMatchingImageFileAccessor(name, error) != nullptr;
    };
    // Project files are recognised by the project manager's type scan, which
    // the project file unit brings; until then no file counts as a project.
    openers.matchesProject = [](const std::string&, std::string&) { return false; };
    // The open commands (animation, image, project) are not part of the shell:
    // until they are installed a taken file stays unopened, which the status
    // line says.
    auto notOpened = [&form](const std::string& name) {
        if (form.StatusLabel) form.StatusLabel->setText(QString::fromStdString(name + ": not opened"));
        log("pending file not opened (no open command installed): " + name);
        return false;
    };
    openers.openAnimation = notOpened;
    openers.openImage = notOpened;
    openers.openProject = notOpened;
    openers.showError = [](const std::string& text) {
        showMessagePopup(text, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
    };
    // A stale "Escape held" (its release went elsewhere) must not hold the
    // files back: the held keys are brought up to date first.
    openers.isEscapeDown = [] {
        TKeyStateEventFilter::refreshHeldKeys();
        return TInputUtils::isEscapeDown();
    };
    openers.isModalDialogOpen = [] { return QApplication::activeModalWidget() != nullptr; };
    openers.bringToFront = [&form] {
        if (form.isMinimized()) form.showNormal();
        form.raise();
        form.activateWindow();
    };
    return openers;
}

TMainForm::TMainForm(const std::vector<std::string>& parameters, QWidget* owner)
    : TBaseForm(owner, Qt::Window) {
    MainForm = this;
    setObjectName(QStringLiteral("MainForm"));
    setSnapTarget(true);
    FTemporaryShortcutProcessor = new TTemporaryShortcutProcessor(this);
    FMenuStateController = new TMenuStateController(this);
    FDelayedSubMenuHandler = new TDelayedSubMenuHandler(this);
    buildPanels();
    buildMenus();
    TBaseForm::FormCreate();

    // The creation steps of the window.
    setWindowTitle(QString::fromStdString(getText("STRING_CONST.100C")));
    setEnabled(false); // the first idle moment enables it
    // The hidden form with the icon strips and cursors, before any window asks for icons.
    auto* resources = new TDlgVisualResources(this);
    DlgVisualResources = resources;
    FFileOpeners = defaultPendingFileOpeners(*this);
    for (QSpinBox* spin : {spinEditOpacityForDrawing, spinEditBrushSize, spinEditPaintModeScale}) {
        TSpinEditTrackBarDecorator* decorator = attachSpinEditTrackBar(spin);
        if (decorator && spin == spinEditPaintModeScale)
            decorator->setTrackBarPosition(TSpinEditTrackbarPosition::tpRight);
    }
    StatusLabel->clear();
    if (TSharedGlobalUIValues* values = getSharedGlobalUIValues()) {
        values->setForegroundDrawingColor(1);
        values->setBackgroundDrawingColor(0);
    }
    {
        // The shared opacity starts at 100 as well: nothing to report yet.
        const QSignalBlocker blocker(spinEditOpacityForDrawing);
        spinEditOpacityForDrawing->setValue(100);
    }
    connect(spinEditBrushSize, &QSpinBox::valueChanged, this, [this](int size) { applyBrushSize(size); });
    // The circular 1-pixel tip is the brush to start with: a new brush is
    // all transparent and would paint nothing.
    if (TBitmapBrush* brush = getCurrentBrush()) brush->createCircle(1, 1);
    {
        const QSignalBlocker blocker(spinEditBrushSize);
        spinEditBrushSize->setValue(1);
    }
    updateColorSelectors();
    updatePaintModeLabel();
    // The opacity controls belong to projects with an alpha plane.
    setOpacityControlsVisible(false);
    try {
        defaultShortcuts().loadFromMenu(*mainMenu);
    } catch (const std::logic_error&) {
        // The shortcut sets exist only between their start and end steps.
    }
    setAcceptDrops(true);
    FProjects = std::make_unique<TMainFormProjects>(*this);
    installMainFormMouseWheel(*this, *FProjects->getWorkView());
    FPlayback = installPlaybackCommands(*this);
    FWindowLayouts = new TMainFormWindowLayouts(*this);
    // The toolbox fills its panel and shows the active tool.
    auto* toolboxLayout = new QVBoxLayout(panelToolBox);
    toolboxLayout->setContentsMargins(0, 0, 0, 0);
    FToolbox = new TToolbox(panelToolBox);
    toolboxLayout->addWidget(FToolbox);
    FToolbox->initialize();
    if (const TToolManager* tools = getToolManager())
        if (const TCanvasTool* active = tools->getActiveTool(true))
            FToolbox->updateSelectedToolIndication(active->getId());
    // An entry without a command is disabled, never a silent no-op; the
    // project lock remembers the entries it holds as they were before and
    // lets only those with a command come back.
    for (auto& [name, action] : FActions)
        if (!hasCommand(name)) action->setEnabled(false);
    // The first parameter names a file to open unless it is a switch.
    if (!parameters.empty() && !parameters.front().empty() && parameters.front()[0] != '-')
        filesToLoad.add(parameters.front());
    FFileArrivedDuringStartUp = !filesToLoad.isEmpty();

    setProgressSink(this);
    // Keys reach their commands before any widget keeps them.
    FShortcutDispatchFilter = new TShortcutDispatchFilter(*this);
    // The idle moments of the event loop.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &TMainForm::armIdle);
    armIdle();
}

TMainForm::~TMainForm() {
    // The toolbox leaves the event queue before the projects go.
    delete FToolbox;
    FToolbox = nullptr;
    delete FShortcutDispatchFilter;
    FShortcutDispatchFilter = nullptr;
    FProjects.reset();
    FormDestroy();
    setProgressSink(nullptr);
    if (MainForm == this) MainForm = nullptr;
}

void TMainForm::FormDestroy() {
    if (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    for (QSpinBox* spin : {spinEditOpacityForDrawing, spinEditBrushSize, spinEditPaintModeScale})
        detachSpinEditTrackBar(spin);
}

void TMainForm::buildPanels() {
    resize(1433, 717);
    setMinimumSize(600, 500);
    // Not wider or higher than the screen it opens on (the frame is fitted
    // again when the window is first shown and its frame is known).
    if (QScreen* screen = this->screen()) {
        const QRect free = screen->availableGeometry();
        resize(std::max(600, std::min(width(), free.width() - 16)),
               std::max(500, std::min(height(), free.height() - 40)));
    }
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    mainMenuBar = new QMenuBar(this);
    mainMenuBar->setObjectName(QStringLiteral("mainMenu"));
    root->setMenuBar(mainMenuBar);

    panelUpperControls = makePanel(this, "panelUpperControls");
    panelUpperControls->setFixedHeight(57);
    panelUpperControls->setFrameShape(QFrame::StyledPanel);
    auto* upper = new QHBoxLayout(panelUpperControls);
    upper->setContentsMargins(6, 4, 6, 4);
    upper->setSpacing(6);
    // The foreground and background colour displays.
    auto addSwatch = [&](const char* name, const char* hint) {
        auto* swatch = new QLabel(panelUpperControls);
        swatch->setObjectName(QString::fromLatin1(name));
        swatch->setFixedSize(cSwatchSize, cSwatchSize);
        swatch->setToolTip(QString::fromLatin1(hint));
        swatch->setCursor(Qt::PointingHandCursor);
        swatch->installEventFilter(this);
        upper->addWidget(swatch);
        return swatch;
    };
    FG = addSwatch("FG", "Foreground colour: click to choose");
    BG = addSwatch("BG", "Background colour: click to choose");
    upper->addSpacing(12);
    lblPaintMode = new QLabel(panelUpperControls);
    lblPaintMode->setObjectName(QStringLiteral("lblPaintMode"));
    lblPaintMode->setToolTip(QStringLiteral("Paint mode"));
    upper->addWidget(lblPaintMode);
    // The scale of the paint modes that have one, right of the label.
    panelPaintModeScale = makePanel(panelUpperControls, "panelPaintModeScale");
    auto* scale = new QHBoxLayout(panelPaintModeScale);
    scale->setContentsMargins(0, 0, 0, 0);
    spinEditPaintModeScale = new QSpinBox(panelPaintModeScale);
    spinEditPaintModeScale->setObjectName(QStringLiteral("spinEditPaintModeScale"));
    spinEditPaintModeScale->setRange(0, 100);
    scale->addWidget(spinEditPaintModeScale);
    panelPaintModeScale->setVisible(false);
    upper->addWidget(panelPaintModeScale);
    upper->addSpacing(12);
    // The opacity box with its caption, a check box that switches opacity on.
    checkBoxUseOpacity = new QCheckBox(QStringLiteral("Opacity"), panelUpperControls);
    checkBoxUseOpacity->setObjectName(QStringLiteral("checkBoxUseOpacity"));
    upper->addWidget(checkBoxUseOpacity);
    spinEditOpacityForDrawing = new QSpinBox(panelUpperControls);
    spinEditOpacityForDrawing->setObjectName(QStringLiteral("spinEditOpacityForDrawing"));
    spinEditOpacityForDrawing->setRange(0, 100);
    spinEditOpacityForDrawing->setSuffix(QStringLiteral(" %"));
    upper->addWidget(spinEditOpacityForDrawing);
    upper->addSpacing(12);
    labelBrushSize = new QLabel(QStringLiteral("Brush size"), panelUpperControls);
    labelBrushSize->setObjectName(QStringLiteral("labelBrushSize"));
    upper->addWidget(labelBrushSize);
    spinEditBrushSize = new QSpinBox(panelUpperControls);
    spinEditBrushSize->setObjectName(QStringLiteral("spinEditBrushSize"));
    spinEditBrushSize->setRange(1, 100);
    labelBrushSize->setBuddy(spinEditBrushSize);
    upper->addWidget(spinEditBrushSize);
    upper->addStretch(1);
    root->addWidget(panelUpperControls);

    auto* middle = new QHBoxLayout();
    middle->setSpacing(0);
    panelToolBox = makePanel(this, "panelToolBox");
    panelToolBox->setFixedWidth(35);
    panelToolBox->setFrameShape(QFrame::StyledPanel);
    middle->addWidget(panelToolBox);
    // The workspace: the current project's work view goes here; while there
    // is none it shows the theme's workspace colour.
    panelAppWorkSpace = makePanel(this, "panelAppWorkSpace");
    panelAppWorkSpace->setAutoFillBackground(true);
    QPalette workSpacePalette = panelAppWorkSpace->palette();
    const QColor workSpace =
        themeColors().workSpace.isValid() ? themeColors().workSpace : palette().color(QPalette::Dark);
    workSpacePalette.setColor(QPalette::Window, workSpace);
    panelAppWorkSpace->setPalette(workSpacePalette);
    FWorkSpaceLayout = new QStackedLayout(panelAppWorkSpace);
    FEmptyWorkSpace = new QWidget(panelAppWorkSpace);
    FEmptyWorkSpace->setObjectName(QStringLiteral("emptyWorkSpace"));
    FWorkSpaceLayout->addWidget(FEmptyWorkSpace);
    middle->addWidget(panelAppWorkSpace, 1);
    root->addLayout(middle, 1);

    PanelLowerControls = makePanel(this, "PanelLowerControls");
    PanelLowerControls->setFixedHeight(58);
    PanelLowerControls->setFrameShape(QFrame::StyledPanel);
    auto* lower = new QVBoxLayout(PanelLowerControls);
    lower->setContentsMargins(0, 0, 0, 0);
    lower->setSpacing(0);
    PanelProjectControl = makePanel(PanelLowerControls, "PanelProjectControl");
    PanelProjectControl->setFixedHeight(22);
    auto* tabs = new QHBoxLayout(PanelProjectControl);
    tabs->setContentsMargins(0, 0, 0, 0);
    // The project tabs: hidden while there is no tab.
    TabSetProjects = new QTabBar(PanelProjectControl);
    TabSetProjects->setObjectName(QStringLiteral("TabSetProjects"));
    TabSetProjects->setVisible(false);
    tabs->addWidget(TabSetProjects);
    tabs->addStretch(1);
    lower->addWidget(PanelProjectControl);
    PanelAnimationControl = makePanel(PanelLowerControls, "PanelAnimationControl");
    auto* animation = new QHBoxLayout(PanelAnimationControl);
    animation->setContentsMargins(4, 2, 4, 2);
    LabelFrameNumber = new QLabel(PanelAnimationControl);
    LabelFrameNumber->setObjectName(QStringLiteral("LabelFrameNumber"));
    animation->addWidget(LabelFrameNumber);
    animation->addStretch(1);
    PanelAnimationControl->setEnabled(false);
    lower->addWidget(PanelAnimationControl, 1);
    root->addWidget(PanelLowerControls);

    panelStatus = makePanel(this, "panelStatus");
    panelStatus->setFixedHeight(19);
    auto* status = new QHBoxLayout(panelStatus);
    status->setContentsMargins(4, 0, 0, 0);
    status->setSpacing(2);
    StatusLabel = new QLabel(panelStatus);
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    status->addWidget(StatusLabel, 1);
    // Covers the status label while a long task runs.
    progressPannel = new QLabel(QStringLiteral("Please wait: processing..."), panelStatus);
    progressPannel->setObjectName(QStringLiteral("progressPannel"));
    progressPannel->setStyleSheet(QStringLiteral("background: navy; color: yellow; font-weight: bold;"));
    progressPannel->setVisible(false);
    status->addWidget(progressPannel, 1);
    panelMemoryUsage = new QLabel(panelStatus);
    panelMemoryUsage->setObjectName(QStringLiteral("panelMemoryUsage"));
    panelMemoryUsage->setFixedWidth(119);
    panelMemoryUsage->setAlignment(Qt::AlignCenter);
    status->addWidget(panelMemoryUsage);
    root->addWidget(panelStatus);

    timerExecuteStartupOperations = new QTimer(this);
    timerExecuteStartupOperations->setObjectName(QStringLiteral("timerExecuteStartupOperations"));
    timerExecuteStartupOperations->setInterval(10);
    connect(timerExecuteStartupOperations, &QTimer::timeout, this, &TMainForm::executeStartupStep);
    timerProcessEnqeuedEvents = new QTimer(this);
    timerProcessEnqeuedEvents->setObjectName(QStringLiteral("timerProcessEnqeuedEvents"));
    timerProcessEnqeuedEvents->setInterval(100);
    connect(timerProcessEnqeuedEvents, &QTimer::timeout, this, [this] {
        timerProcessEnqeuedEvents->stop();
        if (TAppEventQueue* queue = getAppEventQueue()) queue->processQueuedEvents();
    });
    timerMemoryUsageDisplay = new QTimer(this);
    timerMemoryUsageDisplay->setObjectName(QStringLiteral("timerMemoryUsageDisplay"));
    timerMemoryUsageDisplay->setInterval(3000);
    connect(timerMemoryUsageDisplay, &QTimer::timeout, this, &TMainForm::refreshMemoryDisplay);
    timerMemoryUsageDisplay->start();
    refreshMemoryDisplay();
    timerResetTempShortCut = new QTimer(this);
    timerResetTempShortCut->setObjectName(QStringLiteral("timerResetTempShortCut"));
    timerResetTempShortCut->setInterval(1000);
    connect(timerResetTempShortCut, &QTimer::timeout, this, &TMainForm::timerResetTempShortCutTimer);
}

void TMainForm::buildMenus() {
    mainMenu = createDefaultMainMenu();
    TMenuItem& root = mainMenu->getItems();
    // The File menu ends with the command that closes the program.
    addFileMenuItems(*mainMenu);
    addNewProjectMenuItems(*mainMenu);
    addShortcutMenuItems(*mainMenu);
    if (TMenuItem* file = root.find("miFile"); file && !file->find("miExit")) file->add("miExit", "miExit");
    addDialogMenuItems(*mainMenu);
    addHelpMenuItems(*mainMenu);
    addProjectDialogMenuItems(*mainMenu);
    addToolMenuItems(*mainMenu);
    addToolToggleShortcutMenuItems(*mainMenu);
    addColorRemovalMenuItems(*mainMenu);
    addColorMenuItems(*mainMenu);
    addGradientMenuItems(*mainMenu);
    addPaintModeMenuItems(*mainMenu);
    addSelectionMenuItems(*mainMenu);
    addProcessingMenuItems(*mainMenu);
    addHomeScreenMenuItems(*mainMenu);
    addPaletteWindowMenuItems(*mainMenu);
    addPlaybackMenuItems(*mainMenu);
    addEditMenuItems(*mainMenu);
    addLayerWindowMenuItems(*mainMenu);
    addToolOptionsWindowMenuItems(*mainMenu);
    addBrushContainerWindowMenuItems(*mainMenu);
    addFrameMenuItems(*mainMenu);
    addBrushMenuItems(*mainMenu);
    addTileMappingMenuItems(*mainMenu);
    addConnectedProjectsMenuItems(*mainMenu);
    addWindowLayoutMenuItems(*mainMenu);
    // The items carry the captions the menus show: the shortcut lists and
    // dialogs name the commands by them.
    std::function<void(TMenuItem&)> caption = [&caption](TMenuItem& item) {
        for (int32_t i = 0; i < item.getCount(); ++i) {
            TMenuItem& child = *item.getItem(i);
            if (!child.getName().empty() && child.getCaption() == child.getName())
                child.setCaption(menuCaptionFromName(child.getName()));
            caption(child);
        }
    };
    caption(root);
    for (int32_t i = 0; i < root.getCount(); ++i) {
        TMenuItem& top = *root.getItem(i);
        // The keys without a visible command only carry shortcuts.
        if (!top.getVisible()) continue;
        QMenu* menu = mainMenuBar->addMenu(QString::fromStdString(menuCaptionFromName(top.getName())));
        menu->setObjectName(QString::fromStdString(top.getName()));
        addMenuItems(menu, top);
    }
    setCommand("miExit", [this] { close(); });
    installDialogCommands(*this);
    installHelpCommands(*this);
    installProjectDialogCommands(*this);
    installNewProjectCommands(*this);
    installShortcutCommands(*this);
    installViewShortcutCommands(*this);
    installToolCommands(*this);
    installToolToggleShortcutCommands(*this);
    installLayerColorTileShortcuts(*this);
    installColorRemovalCommands(*this);
    installColorCommands(*this);
    installGradientCommands(*this);
    installProcessingCommands(*this);
    installSelectionCommands(*this);
    installPaintModeCommands(*this);
    installEditCommands(*this);
    installLayerWindowCommands(*this);
    installFrameCommands(*this);
    installBrushCommands(*this);
    installTileMappingCommands(*this);
    installConnectedProjectsCommands(*this);
}

void TMainForm::addMenuItems(QMenu* menu, TMenuItem& item) {
    for (int32_t i = 0; i < item.getCount(); ++i) {
        TMenuItem& child = *item.getItem(i);
        const QString caption = QString::fromStdString(menuCaptionFromName(child.getName()));
        if (child.getCount() > 0) {
            QMenu* sub = menu->addMenu(caption);
            sub->setObjectName(QString::fromStdString(child.getName()));
            addMenuItems(sub, child);
            continue;
        }
        // The shortcut is shown beside the caption; the keys themselves are
        // dispatched through the keyboard shortcut sets, not by the menu.
        QString text = caption;
        if (child.getShortCut())
            text += QLatin1Char('\t') + QString::fromStdString(shortCutToDisplayText(child.getShortCut()));
        QAction* action = menu->addAction(text);
        const std::string name = child.getName();
        action->setObjectName(QString::fromStdString(name));
        connect(action, &QAction::triggered, this, [this, name] { executeCommand(name); });
        FActions[name] = action;
    }
}

void TMainForm::setCommand(const std::string& name, TCommand command) {
    const bool available = static_cast<bool>(command);
    if (available)
        FCommands[name] = std::move(command);
    else
        FCommands.erase(name);
    if (QAction* action = findAction(name))
        action->setEnabled(available && !(FProjects && FProjects->isEntryHeldByLock(name)));
}

bool TMainForm::hasCommand(const std::string& name) const {
    auto it = FCommands.find(name);
    return it != FCommands.end() && it->second;
}

bool TMainForm::executeCommand(const std::string& name) {
    auto it = FCommands.find(name);
    if (it == FCommands.end() || !it->second) return false;
    // A copy runs: the command may install or remove commands, itself too.
    const TCommand command = it->second;
    command();
    return true;
}

QAction* TMainForm::findAction(const std::string& name) const {
    auto it = FActions.find(name);
    return it == FActions.end() ? nullptr : it->second;
}

QWidget* TMainForm::setWorkView(QWidget* view) {
    QWidget* previous = FWorkView;
    if (previous) FWorkSpaceLayout->removeWidget(previous);
    FWorkView = view;
    if (view) {
        FWorkSpaceLayout->addWidget(view);
        FWorkSpaceLayout->setCurrentWidget(view);
    } else {
        FWorkSpaceLayout->setCurrentWidget(FEmptyWorkSpace);
    }
    return previous;
}

void TMainForm::refreshMemoryDisplay() {
    const std::optional<TMemoryStatus> status = readMemoryStatus();
    if (!status) {
        panelMemoryUsage->clear();
        return;
    }
    panelMemoryUsage->setText(QString::fromStdString(memoryUsageText(*status)));
    panelMemoryUsage->setStyleSheet(isMemoryLow(*status) ? QStringLiteral("background: red; color: yellow;")
                                                         : QString());
}

intptr_t TMainForm::progressMessage(int32_t source, int32_t value) {
    FProgressSlots.progressMessage(source, value);
    if (FProgressSlots.isAnyRunning() && !progressPannel->isVisible()) {
        progressPannel->setVisible(true);
        StatusLabel->setVisible(false);
        progressPannel->repaint();
        if (!QApplication::overrideCursor()) QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    return 0;
}

void TMainForm::armIdle() {
    if (FIdleArmed || applicationClosing) return;
    if (!filesToLoad.isEmpty()) TKeyStateEventFilter::refreshHeldKeys();
    // Only an idle moment with something to do costs a timer event; an
    // empty one must not wake the loop again.
    const bool work =
        !mainWindowIdleReached || !isEnabled() ||
        (progressPannel->isVisible() && !FProgressSlots.isAnyRunning()) ||
        (!FPostStartUpActionsStarted && !FPostStartUpActionsDone && !(FSplashPresent && FSplashPresent())) ||
        (getAppEventQueue() && getAppEventQueue()->queuedEventCount() > 0 &&
         !timerProcessEnqeuedEvents->isActive()) ||
        (!filesToLoad.isEmpty() && !filesToLoad.isOpening() && !QApplication::activeModalWidget() &&
         !TInputUtils::isEscapeDown());
    if (!work) return;
    FIdleArmed = true;
    QTimer::singleShot(0, this, [this] {
        FIdleArmed = false;
        if (!appOnIdle()) armIdle();
    });
}

bool TMainForm::appOnIdle() {
    if (applicationClosing) return true;
    if (!FProgressSlots.isAnyRunning() && progressPannel->isVisible()) {
        progressPannel->setVisible(false);
        StatusLabel->setVisible(true);
        if (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    }
    if (!mainWindowIdleReached) mainWindowIdleReached = true;
    if (!isEnabled()) setEnabled(true);
    if (!FPostStartUpActionsStarted && !FPostStartUpActionsDone && !(FSplashPresent && FSplashPresent())) {
        FPostStartUpActionsStarted = true;
        timerExecuteStartupOperations->start();
        return false;
    }
    if (TAppEventQueue* queue = getAppEventQueue(); queue && queue->queuedEventCount() > 0)
        timerProcessEnqeuedEvents->start();
    openPendingFiles();
    return true;
}

void TMainForm::openPendingFiles() {
    filesToLoad.openPendingFiles(FFileOpeners);
}

void TMainForm::handOverProbe() {
    if (applicationClosing) return;
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
}

void TMainForm::handOverFileName(const std::string& name) {
    if (applicationClosing || name.empty()) return;
    filesToLoad.add(name);
    if (!FPostStartUpActionsDone) FFileArrivedDuringStartUp = true;
    // Opened without waiting for an idle moment, unless a modal dialog is
    // open: then the file waits until the dialog has closed.
    QTimer::singleShot(0, this, [this] { appOnIdle(); });
}

void TMainForm::queueDroppedFiles(const std::vector<std::string>& names) {
    if (applicationClosing) return;
    for (const std::string& name : names)
        if (!name.empty()) filesToLoad.add(name);
    if (!names.empty() && !FPostStartUpActionsDone) FFileArrivedDuringStartUp = true;
    armIdle();
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls())
        for (const QUrl& url : event->mimeData()->urls())
            if (url.isLocalFile()) {
                event->acceptProposedAction();
                return;
            }
    event->ignore();
}

std::vector<std::string> TMainForm::droppedFileNames(const QMimeData& data) {
    std::vector<std::string> names;
    for (const QUrl& url : data.urls())
        if (url.isLocalFile()) names.push_back(url.toLocalFile().toStdString());
    return names;
}

void TMainForm::dropEvent(QDropEvent* event) {
    const std::vector<std::string> names = droppedFileNames(*event->mimeData());
    event->acceptProposedAction();
    queueDroppedFiles(names);
}

void TMainForm::closeEvent(QCloseEvent* event) {
    TBaseForm::closeEvent(event);
    if (event->isAccepted()) applicationClosing = true;
}

// ---------------------------------------------------------------------------
// The upper strip

void TMainForm::updateColorSelectors() {
    if (applicationClosing) return;
    const TSharedGlobalUIValues* values = getSharedGlobalUIValues();
    const TColorTable* table = getSharedColorTable();
    for (QLabel* swatch : {FG, BG}) {
        const int32_t index = values ? (swatch == FG ? values->getForegroundDrawingColor()
                                                     : values->getBackgroundDrawingColor())
                                     : 0;
        QColor colour = palette().color(QPalette::Window);
        if (table && index >= 0 && index <= 255) {
            const TRGBTableEntry entry = table->getColorEntry(uint8_t(index));
            colour = QColor(entry.red, entry.green, entry.blue);
        }
        swatch->setPixmap(colorSwatchPicture(colour, cSwatchSize));
        swatch->setProperty("colorIndex", index);
    }
}

void TMainForm::chooseDrawingColor(bool foreground) {
    TSharedGlobalUIValues* values = getSharedGlobalUIValues();
    if (!values || applicationClosing) return;
    QLabel* swatch = foreground ? FG : BG;
    TDlgBasicColorPalette popup(this);
    if (const TColorTable* table = getSharedColorTable())
        for (int32_t i = 0; i < 256; ++i)
            popup.palette[size_t(i)] = table->getColorEntry(uint8_t(i));
    popup.move(swatch->mapToGlobal(QPoint(0, swatch->height())));
    if (popup.showModal() != mrOk || popup.colorIndex < 0 || popup.colorIndex > 255) return;
    if (foreground) {
        values->setForegroundDrawingColor(popup.colorIndex);
        // The brush paints in the foreground colour unless it is a picture.
        if (TBitmapBrush* brush = getCurrentBrush(); brush && brush->getBrushType() != TBrushType::BtPicture)
            brush->setColors(uint8_t(popup.colorIndex), brush->getTransparentColor());
    } else {
        values->setBackgroundDrawingColor(popup.colorIndex);
    }
    if (TAppEventQueue* queue = getAppEventQueue())
        queue->process(std::make_unique<TDrawingColorChangedEvent>());
    updateColorSelectors();
}

void TMainForm::updatePaintModeLabel() {
    const TDrawingFramework* framework = getDrawingFramework();
    const TPaintMode mode = framework ? framework->getPaintMode() : TPaintMode::PMPaint;
    const char* entry = paintModeMenuItemName(mode);
    QString caption = entry != nullptr ? QString::fromStdString(menuCaptionFromName(entry)) : QString();
    caption.remove(QLatin1Char('&'));
    lblPaintMode->setText(caption);
    // The amount is shown for the modes that have one, with its value.
    panelPaintModeScale->setVisible(paintModeHasScale(mode));
    if (paintModeHasScale(mode)) {
        const QSignalBlocker blocker(spinEditPaintModeScale);
        spinEditPaintModeScale->setValue(getPaintModeScale());
    }
    if (checkBoxMixPaintWhenAlpha != nullptr) {
        const TProject* project = getCurrentProject();
        checkBoxMixPaintWhenAlpha->setVisible(mode == TPaintMode::PMPaint && project != nullptr &&
                                              project->isAlphaEnabled());
    }
    if (QAction* action = findAction(entry != nullptr ? entry : "")) {
        const QSignalBlocker blocker(action);
        action->setChecked(true);
    } else {
        for (const char* name : {"miPaintModePaint", "miPaintModeErase"})
            if (QAction* other = findAction(name); other && other->actionGroup())
                if (QAction* checked = other->actionGroup()->checkedAction()) {
                    const QSignalBlocker blocker(checked);
                    checked->setChecked(false);
                }
    }
}

void TMainForm::printCurrentColor(int32_t colorIndex, int32_t alphaIndex) {
    if (StatusLabel == nullptr || colorIndex < 0 || colorIndex > 255) return;
    QString text = QStringLiteral("Colour %1").arg(colorIndex);
    if (const TColorTable* table = getSharedColorTable()) {
        const TRGBTableEntry entry = table->getColorEntry(uint8_t(colorIndex));
        text += QStringLiteral(": %1, %2, %3").arg(entry.red).arg(entry.green).arg(entry.blue);
    }
    if (alphaIndex >= 0) text += QStringLiteral("  alpha %1").arg(alphaIndex);
    StatusLabel->setText(text);
}

void TMainForm::setOpacityControlsVisible(bool visible) {
    checkBoxUseOpacity->setVisible(visible);
    spinEditOpacityForDrawing->setVisible(visible);
}

void TMainForm::applyBrushSize(int32_t size) {
    TBitmapBrush* brush = getCurrentBrush();
    if (!brush || size < 1 || applicationClosing) return;
    // The brush-tip button decides the shape and announces the change.
    if (TBrushTipControls* tips = findChild<TBrushTipControls*>()) {
        tips->brushSizeChanged(size);
        return;
    }
    const TBrushType shape =
        brush->getBrushType() == TBrushType::BtRectangle ? TBrushType::BtRectangle : TBrushType::BtOval;
    const bool made =
        shape == TBrushType::BtOval ? brush->createCircle(size, size) : brush->createRectangle(size, size);
    if (!made) {
        // The tip could not be made: the box shows the brush as it is.
        const QSignalBlocker blocker(spinEditBrushSize);
        spinEditBrushSize->setValue(brush->getWidth());
        return;
    }
    if (TAppEventQueue* queue = getAppEventQueue())
        queue->process(std::make_unique<TBrushRedefinitionEvent>(brush));
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == FG || watched == BG) && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton &&
            static_cast<QWidget*>(watched)->rect().contains(mouse->position().toPoint()))
            chooseDrawingColor(watched == FG);
        return true;
    }
    return TBaseForm::eventFilter(watched, event);
}

void TMainForm::showEvent(QShowEvent* event) {
    TBaseForm::showEvent(event);
    if (!FFittedToScreen) {
        FFittedToScreen = true;
        fitToScreen();
        // The default layout places the windows (made first when none is stored).
        if (FWindowLayouts) FWindowLayouts->mainWindowShown();
    }
}

void TMainForm::moveEvent(QMoveEvent* event) {
    TBaseForm::moveEvent(event);
    if (FWindowLayouts && FFittedToScreen) FWindowLayouts->mainWindowGeometryChanged();
}

void TMainForm::resizeEvent(QResizeEvent* event) {
    TBaseForm::resizeEvent(event);
    if (FWindowLayouts && FFittedToScreen) FWindowLayouts->mainWindowGeometryChanged();
}

void TMainForm::fitToScreen() {
    // The first window fits the screen it opens on: no wider or higher than
    // the screen's free area, its frame included, and placed inside it.
    QScreen* screen = this->screen();
    if (!screen || isMaximized() || isFullScreen()) return;
    const QRect free = screen->availableGeometry();
    const QRect frame = frameGeometry();
    const int frameWidth = std::max(0, frame.width() - width());
    const int frameHeight = std::max(0, frame.height() - height());
    const QSize fitting(std::min(width(), free.width() - frameWidth),
                        std::min(height(), free.height() - frameHeight));
    if (fitting != size()) resize(fitting.expandedTo(minimumSize()));
    QRect placed = frameGeometry();
    if (!free.contains(placed)) {
        placed.moveLeft(
            std::clamp(placed.left(), free.left(), std::max(free.left(), free.right() - placed.width() + 1)));
        placed.moveTop(
            std::clamp(placed.top(), free.top(), std::max(free.top(), free.bottom() - placed.height() + 1)));
        move(placed.topLeft());
    }
}

// The work view takes the keys while it has the focus; the keys that reach
// the window itself (from its other controls, or with nothing focused) go to
// the drawing framework as well, releases included.
void TMainForm::keyPressEvent(QKeyEvent* event) {
    if (passKeyToDrawingFramework(*event)) {
        event->accept();
        return;
    }
    TBaseForm::keyPressEvent(event);
}

void TMainForm::keyReleaseEvent(QKeyEvent* event) {
    if (passKeyToDrawingFramework(*event)) {
        event->accept();
        return;
    }
    TBaseForm::keyReleaseEvent(event);
}

namespace {

// The current set, or null while the shortcut sets do not exist.
TKeyboardShortcuts* activeSet() {
    try {
        return &activeShortcuts();
    } catch (const std::logic_error&) {
        return nullptr;
    }
}

TKeyboardShortcuts* defaultSet() {
    try {
        return &defaultShortcuts();
    } catch (const std::logic_error&) {
        return nullptr;
    }
}

// Controls that take typed text: edit fields, text areas and spin boxes.
// The edit field of a spin box and the viewport of a text area count as
// their control.
bool isEditField(const QWidget* widget) {
    auto takesText = [](const QWidget* control) {
        return control &&
               (qobject_cast<const QLineEdit*>(control) || qobject_cast<const QTextEdit*>(control) ||
                qobject_cast<const QPlainTextEdit*>(control) ||
                qobject_cast<const QAbstractSpinBox*>(control));
    };
    return takesText(widget) || (widget && !widget->isWindow() && takesText(widget->parentWidget()));
}

bool isModifierKey(int qtKey) {
    return qtKey == Qt::Key_Shift || qtKey == Qt::Key_Control || qtKey == Qt::Key_Alt ||
           qtKey == Qt::Key_AltGr;
}

// The shortcut group of the commands below a menu item (0: the main window's).
int32_t groupOf(const TMenuItem& item) {
    for (const TMenuItem* walked = &item; walked; walked = walked->getParent())
        if (walked->getGroupIndex() != 0) return walked->getGroupIndex();
    return 0;
}

} // namespace

void TMainForm::initializeKeyboardShortcuts() {
    TKeyboardShortcuts* active = activeSet();
    TKeyboardShortcuts* defaults = defaultSet();
    if (!active || !defaults) return;
    try {
        active->assign(*defaults);
        active->updateFromUserSettings();
    } catch (const std::exception& error) {
        // The user's keys could not be read: the defaults stand.
        active->assign(*defaults);
        log(std::string("keyboard shortcuts not read: ") + error.what(), true);
    }
    // The keys of the window layouts live in the layout items.
    for (const char* name : windowLayoutShortcutNames())
        if (TMenuItem* item = mainMenu->getItems().find(name)) active->addFromMenuItem(*item, true);
    TKeyboardShortcuts before;
    before.assign(*active);
    bool changed = false;
    const bool altRedefined =
        appPresets.redefineAltKeyUsage && redefineAltKeyUsage(*active, appPresets.altPickColorMode);
    changed = active->overrideUnchangedWithNewDefaults(*defaults) || altRedefined;
    if (changed) {
        try {
            active->saveAsUserSettings();
            // Done once: the request is cleared when it was stored.
            if (altRedefined) appPresets.redefineAltKeyUsage = false;
        } catch (const std::exception& error) {
            // Not stored: nothing changes, the next start tries again.
            active->assign(before);
            log(std::string("keyboard shortcuts not stored: ") + error.what(), true);
            showMessagePopup(std::string("The keyboard shortcuts could not be stored:\n") + error.what(),
                             TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        }
    }
    active->storeToMenu(*mainMenu);
    applyKeyboardShortcuts();
    try {
        defaults->saveDefault();
    } catch (const std::exception& error) {
        // The next start cannot tell the new defaults; it reports them again.
        log(std::string("default keyboard shortcuts not stored: ") + error.what(), true);
    }
}

void TMainForm::applyKeyboardShortcuts() {
    TKeyboardShortcuts* active = activeSet();
    if (!active || applicationClosing) return;
    auto keyOf = [active](const char* name) { return active->findByName(name).shortCut; };
    if (TDrawingFramework* framework = getDrawingFramework()) {
        framework->setLockPressureShortCut(keyOf("shortCutLockPressure"));
        framework->setLeftToRightMouseButtonShortCut(keyOf("shortCutSimulateRightMouseButton"));
    }
    // The layouts take the keys of their ten menu items.
    if (FWindowLayouts) FWindowLayouts->takeLayoutShortCuts(keyOf);
    if (TToolManager* manager = getToolManager()) {
        const struct {
            TToolIdentifier tool;
            const char* name;
        } holdKeys[] = {{TToolIdentifier::tlPipette, "shortCutTemporaryPipette"},
                        {TToolIdentifier::tlMoveLayer, "shortCutTemporaryLayerMover"},
                        {TToolIdentifier::tlMoveCanvas, "shortCutTemporaryCanvasMover"}};
        for (const auto& hold : holdKeys)
            if (TCanvasTool* tool = manager->findTool(hold.tool))
                tool->setTemporaryActivationShortCut(keyOf(hold.name));
        if (TCanvasTool* magnify = manager->findTool(TToolIdentifier::tlMagnify))
            magnify->setTemporaryRelativeActivationShortCut(keyOf("shortCutTemporaryRelativeZoomTool"));
    }
    // Everything that shows keys reads them again (the close actions of the
    // tab menu too).
    if (TAppEventQueue* queue = getAppEventQueue())
        queue->process(std::make_unique<TShortCutDefinitionUpdateEvent>());
    else
        updateShortcutHints();
    FAllowedShortcutsWhenMouseDown = allowedShortcutsWhenMouseDown(*active);
}

void TMainForm::updateShortcutHints() {
    if (applicationClosing || !mainMenu) return;
    for (auto& [name, action] : FActions) {
        TMenuItem* item = mainMenu->getItems().find(name);
        if (!item) continue;
        QString text = QString::fromStdString(menuCaptionFromName(name));
        if (item->getShortCut())
            text += QLatin1Char('\t') + QString::fromStdString(shortCutToDisplayText(item->getShortCut()));
        action->setText(text);
    }
    // The layout items show their layouts' names.
    if (FWindowLayouts) FWindowLayouts->updateWindowLayoutMenus();
    // The tab menu's close commands show the keys of their menu items.
    if (!FProjects || !FProjects->getTabMenu()) return;
    for (QAction* action : FProjects->getTabMenu()->actions()) {
        const std::string name = action->objectName().toStdString();
        if (name != "actionCloseProject" && name != "actionCloseOtherProjects" &&
            name != "actionCloseAllProjects")
            continue;
        QString text = action->text().section(QLatin1Char('\t'), 0, 0);
        const std::string item = "mi" + name.substr(6);
        if (const TMenuItem* source = mainMenu->getItems().find(item); source && source->getShortCut())
            text += QLatin1Char('\t') + QString::fromStdString(shortCutToDisplayText(source->getShortCut()));
        action->setText(text);
    }
}

void TMainForm::scheduleShortcutReset(int32_t index) {
    FShortcutIndexToReset = index;
    timerResetTempShortCut->start();
}

void TMainForm::timerResetTempShortCutTimer() {
    timerResetTempShortCut->stop();
    const int32_t index = FShortcutIndexToReset;
    FShortcutIndexToReset = -1;
    TKeyboardShortcuts* active = activeSet();
    if (!active || index < 0 || index >= active->getCount()) return;
    active->setShortCut(index, 0);
    // The menu holds the keys the dispatch finds: it loses the key as well.
    active->storeToMenu(*mainMenu);
    applyKeyboardShortcuts();
}

TShortCut TMainForm::shortCutOfKeyEvent(const QKeyEvent& event) {
    const uint8_t key = toMessageVirtualKey(
        qtKeyToVirtualKey(event.key(), event.modifiers(), event.nativeVirtualKey(), event.nativeScanCode()));
    if (key == 0) return 0;
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    TShiftState shift;
    if (modifiers & Qt::ShiftModifier) shift.include(TShiftStateItem::ssShift);
    if (modifiers & Qt::ControlModifier) shift.include(TShiftStateItem::ssCtrl);
    if (modifiers & Qt::AltModifier) shift.include(TShiftStateItem::ssAlt);
    // A modifier pressed is held itself, whatever the event says of it.
    if (event.type() != QEvent::KeyRelease) {
        if (key == vk::Shift) shift.include(TShiftStateItem::ssShift);
        if (key == vk::Control) shift.include(TShiftStateItem::ssCtrl);
        if (key == vk::Menu) shift.include(TShiftStateItem::ssAlt);
    }
    return makeShortCut(key, shift);
}

bool TMainForm::IsShortCut(QKeyEvent& event) {
    const bool repeatedModifier = event.isAutoRepeat() && isModifierKey(event.key());
    const TShortCut shortCut = shortCutOfKeyEvent(event);
    return dispatch(shortCut, uint8_t(shortCut & 0xFF), repeatedModifier, true);
}

bool TMainForm::isDispatchedKey(const QKeyEvent& event) {
    const bool repeatedModifier = event.isAutoRepeat() && isModifierKey(event.key());
    const TShortCut shortCut = shortCutOfKeyEvent(event);
    return dispatch(shortCut, uint8_t(shortCut & 0xFF), repeatedModifier, false);
}

bool TMainForm::dispatchShortCut(TShortCut shortCut, bool autoRepeatedModifier) {
    return dispatch(shortCut, uint8_t(shortCut & 0xFF), autoRepeatedModifier, true);
}

bool TMainForm::dispatch(TShortCut shortCut, uint8_t virtualKey, bool autoRepeatedModifier, bool execute) {
    if (!mainWindowIdleReached || applicationClosing || shortCut == 0) return false;
    if (autoRepeatedModifier) return false;
    // A temporary tool ends with any key it does not use itself.
    TToolManager* manager = getToolManager();
    if (execute && manager && manager->isTemporaryToolActive()) {
        const TCanvasTool* tool = manager->getActiveTool(false);
        if (!tool || !tool->isShortCutUsed(shortCut)) manager->releaseTemporaryTool();
    }
    TDrawingFramework* framework = getDrawingFramework();
    if (framework && framework->isShortCutUsed(shortCut)) return false;
    // The held key of a hold-to-use mode repeats: no shortcut.
    if (FTemporaryShortcutProcessor->getShortcut() != 0 &&
        FTemporaryShortcutProcessor->getShortcut() == shortCut)
        return false;
    // Edit fields keep every key, controls in the tab order Tab, Space and
    // the arrows; with a mouse button held only the allowed keys go on.
    const QWidget* focused = QApplication::focusWidget();
    const bool keptByControl = isEditField(focused) || (isTabNavigationKey(virtualKey) && focused &&
                                                        (focused->focusPolicy() & Qt::TabFocus));
    const bool heldByMouse =
        (!framework || framework->getMouseButtonBehaviorShortCut() != shortCut) &&
        TInputUtils::isAnyMouseButtonDown() &&
        std::find(FAllowedShortcutsWhenMouseDown.begin(), FAllowedShortcutsWhenMouseDown.end(), shortCut) ==
            FAllowedShortcutsWhenMouseDown.end();
    // The keys of the active tool window come first; a combo box keeps them too.
    if (!keptByControl && !heldByMouse && !qobject_cast<const QComboBox*>(focused))
        for (const auto& [key, command] : FWindowSpecificShortcuts) {
            if (key != shortCut || !command) continue;
            if (execute) {
                FLatestShortCutUsed = shortCut;
                // A copy runs: the command may change the list.
                const TCommand run = command;
                run();
            }
            return true;
        }
    // A key of two commands asks which one keeps it, unless the key could
    // not run a command anyway (typed into an edit field, say).
    if (TKeyboardShortcuts* active = activeSet(); active && !keptByControl && !heldByMouse) {
        const std::vector<TKeyboardShortcut>& duplicates = active->getDuplicates();
        const bool duplicated =
            std::any_of(duplicates.begin(), duplicates.end(), [shortCut](const auto& entry) {
                return entry.shortCut == shortCut && entry.groupId == 0;
            });
        // Taken either way: after a choice the key comes again.
        if (duplicated) return execute ? chooseDuplicatedShortcut(shortCut) : true;
    }
    if (execute) FLatestShortCutUsed = shortCut;
    if (keptByControl || heldByMouse) return false;
    const std::string command = findMenuCommand(shortCut);
    if (command.empty()) return false;
    if (execute) executeCommand(command);
    return true;
}

bool TMainForm::chooseDuplicatedShortcut(TShortCut shortCut) {
    TKeyboardShortcuts* active = activeSet();
    if (!active) return false;
    // A cancelled choice swallows the key.
    if (!TDlgChooseDuplicatedKeyboardShortcut::execute(*active, shortCut, this)) return true;
    active->storeToMenu(*mainMenu);
    applyKeyboardShortcuts();
    // The key comes once more, so that the chosen command runs.
    QTimer::singleShot(0, this, [this, shortCut] { dispatchShortCut(shortCut); });
    return true;
}

std::string TMainForm::findMenuCommand(TShortCut shortCut) const {
    if (!mainMenu || shortCut == 0) return {};
    const bool locked = FProjects && FProjects->getProjectTabs().getMenuLock().isLocked();
    // Depth first in menu order; the first enabled command with the key wins.
    std::function<std::string(const TMenuItem&)> search = [&](const TMenuItem& menu) -> std::string {
        for (int32_t i = 0; i < menu.getCount(); ++i) {
            const TMenuItem& item = *menu.getItem(i);
            if (groupOf(item) != 0) continue;
            if (item.getCount() > 0) {
                const QMenu* shown =
                    mainMenuBar ? mainMenuBar->findChild<QMenu*>(QString::fromStdString(item.getName()))
                                : nullptr;
                if (shown && !shown->isEnabled()) continue;
                if (std::string found = search(item); !found.empty()) return found;
                continue;
            }
            if (item.getShortCut() != shortCut || !hasCommand(item.getName())) continue;
            if (const QAction* action = findAction(item.getName())) {
                if (action->isEnabled()) return item.getName();
            } else if (!locked) {
                // The hidden shortcut items are locked with the project menus.
                return item.getName();
            }
        }
        return {};
    };
    return search(mainMenu->getItems());
}

void TMainForm::migrateAppState() {
    // The first start of this version places the tool windows in three
    // columns and makes that the default layout.
    if (readSettingsInteger("Misc", "appStateVersion", 0) > 0) return;
    if (FWindowLayouts) {
        FWindowLayouts->arrangeToolWindows(true, true);
        FWindowLayouts->storeCurrentPositionsAsDefaultLayout();
    }
    writeSettingsInteger("Misc", "appStateVersion", 1);
}

void TMainForm::executeStartupStep() {
    timerExecuteStartupOperations->stop();
    if (applicationClosing) return;
    if (!FStartupAppStateMigrationDone) {
        migrateAppState();
        FStartupAppStateMigrationDone = true;
    } else if (!FStartupWindoRearrangementDone && appPresets.windowRearrangeRequired) {
        if (FWindowLayouts) {
            FWindowLayouts->arrangeToolWindows(false, false);
            FWindowLayouts->storeCurrentPositionsAsDefaultLayout();
        }
        appPresets.windowRearrangeRequired = false;
        FStartupWindoRearrangementDone = true;
    } else if (!FStartupShortcutMigrationDone) {
        if (TKeyboardShortcuts* defaults = defaultSet()) TDlgShortcutChangedInfo::process(*defaults, this);
        initializeKeyboardShortcuts();
        FStartupShortcutMigrationDone = true;
    } else if (!FTipsProcessedOnStartUp) {
        FTipsProcessedOnStartUp = true;
        if (preferences.showStartupTips) {
            TDlgStartupTips tips(this);
            tips.showModal();
        }
    } else {
        // A file that came during the start may already be open by now: it
        // counts as waiting, so no empty project is made beside it.
        if (preferences.NewOnStartup && !FNewProjectCommandStarted && filesToLoad.isEmpty() &&
            !FFileArrivedDuringStartUp) {
            FNewProjectCommandStarted = true;
            FNewProjectDialogOnStartupShown = true;
            executeCommand("miCreateProject");
        } else {
            FPostStartUpActionsDone = true;
            return;
        }
    }
    timerExecuteStartupOperations->start();
}

} // namespace qv
