/*
 * Base dialog for the program's forms. Each instance registers in a process-wide list, used for
 * closing every form and for snapping windows to each other, and one form can be marked as main
 * through a guarded pointer. Values and window geometry are stored under the settings key's
 * Dialogs section. After any move or resize a 200 ms timer brings a form back within the screen or
 * its parent. During an interactive move or size, enterSizeMove must come before performMoving or
 * performSizing, and exitSizeMove ends the sequence. FormCreate runs lazily on the first show.
 */
#include "appframe/ui/suBaseForm.h"

#include <algorithm>

#include <QAbstractButton>
#include <QAction>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QRegion>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <exception>
#include <string>

#include "appframe/apSystemPresets.h"
#include "appframe/ui/apUiUtils.h"
#include "appframe/ui/laLanguageManagement.h"
#include "core/apLogging.h"
#include "events/apAppEventQueue.h"
#include "platform/apSettingsStore.h"

namespace qv {

namespace {

// Holds every live form in creation order: the constructor appends and the destructor removes. The
// pointers are raw, so callers that may delete forms copy it first.
std::vector<TBaseForm*>& formList() {
    static std::vector<TBaseForm*> forms;
    return forms;
}

// A QPointer, so mainForm() returns null once the main form is destroyed instead of a dangling
// pointer.
QPointer<TBaseForm>& mainFormPointer() {
    static QPointer<TBaseForm> form;
    return form;
}

TRectangle toRectangle(const QRect& r) {
    return TRectangle::fromValues(r.x(), r.y(), r.width(), r.height());
}

// Each side comes from getSnapToArea, so a hidden form yields only empty rectangles and attracts
// nothing.
TSnapLines snapLinesOfForm(TBaseForm& form) {
    TSnapLines lines;
    for (TFormSide side : {TFormSide::fsTop, TFormSide::fsLeft, TFormSide::fsBottom, TFormSide::fsRight})
        lines.side(side) = form.getSnapToArea(side);
    return lines;
}

bool isCtrlHeld() {
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
}

} // namespace

// The timer is started by moves, resizes and exitSizeMove and stopped in its own handler, so it
// fires once per quiet period of 200 ms.
TBaseForm::TBaseForm(QWidget* owner, Qt::WindowFlags flags) : QDialog(owner, flags) {
    ResizeRedrawTimer = new QTimer(this);
    ResizeRedrawTimer->setObjectName(QStringLiteral("ResizeRedrawTimer"));
    ResizeRedrawTimer->setInterval(200);
    connect(ResizeRedrawTimer, &QTimer::timeout, this, &TBaseForm::ResizeRedrawTimerTimer);
    formList().push_back(this);
}

TBaseForm::~TBaseForm() {
    std::vector<TBaseForm*>& forms = formList();
    forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
}

const std::vector<TBaseForm*>& TBaseForm::forms() {
    return formList();
}

void TBaseForm::setMainForm(TBaseForm* form) {
    mainFormPointer() = form;
}

TBaseForm* TBaseForm::mainForm() {
    return mainFormPointer();
}

void TBaseForm::closeAllForms() {
    // Closing one form may free others, so each is looked at through a guard.
    std::vector<QPointer<TBaseForm>> forms(formList().begin(), formList().end());
    for (const QPointer<TBaseForm>& form : forms) {
        if (!form) continue;
        // Sent synchronously; event() below marks the close as automatic and calls close(), so
        // each form's close handler can still veto it.
        QEvent request(closeFormEventType());
        QCoreApplication::sendEvent(form, &request);
    }
}

void TBaseForm::setBorderStyle(TFormBorderStyle style) {
    FBorderStyle = style;
    setWindowFlag(Qt::FramelessWindowHint, style == TFormBorderStyle::bsNone);
}

// Constraints are outer sizes including the frame, while Qt's limits are client sizes: with
// minWidth 300 and a frame 16 wide, the minimum becomes 284. A maximum of 0 or less means no
// limit.
void TBaseForm::setSizeConstraints(const TSizeConstraints& constraints) {
    FConstraints = constraints;
    const QSize extra = frameExtra();
    setMinimumSize(std::max(0, constraints.minWidth - extra.width()),
                   std::max(0, constraints.minHeight - extra.height()));
    setMaximumSize(
        constraints.maxWidth > 0 ? std::max(0, constraints.maxWidth - extra.width()) : QWIDGETSIZE_MAX,
        constraints.maxHeight > 0 ? std::max(0, constraints.maxHeight - extra.height()) : QWIDGETSIZE_MAX);
}

// --- Stored values ---

std::unique_ptr<TRegistryIniFile> TBaseForm::openDialogsRegistry() {
    return std::make_unique<TRegistryIniFile>(getSettingsRegistryKey() + "\\Dialogs");
}

// The classifier is handed to the control loader as is; storeToRegistry must be called with the
// same one to match.
void TBaseForm::loadFromRegistry(const std::string& classifier) {
    const std::unique_ptr<TRegistryIniFile> ini = openDialogsRegistry();
    loadDialogControlValues(this, ini.get(), classifier);
}

void TBaseForm::storeToRegistry(const std::string& classifier) {
    const std::unique_ptr<TRegistryIniFile> ini = openDialogsRegistry();
    saveDialogControlValues(this, ini.get(), classifier);
    // The choices are only remembered: a settings file that cannot be
    // written is reported once and the dialog's work goes on.
    try {
        ini->updateFile();
    } catch (const std::exception& error) {
        log(std::string("dialog values not stored: ") + error.what(), true);
        if (TAppEventQueue* queue = getAppEventQueue()) {
            TMessagePopupEvent box(std::string("The choices of this dialog could not be stored:\n") + error.what(),
                                   TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
            queue->process(&box, false);
        }
    }
}

// Values missing from the settings fall back to getDefaultPosition and getDefaultSize; size is
// read only for border styles that store it, and the result is then pulled on screen.
void TBaseForm::loadPosition() {
    const std::unique_ptr<TRegistryIniFile> ini = openDialogsRegistry();
    const std::string name = objectName().toStdString();
    TRectangle area = getPosition();
    const TPoint position = getDefaultPosition();
    area.top = ini->readInteger("", TFormGeometry::positionValueName(name, ".top"), position.y);
    area.left = ini->readInteger("", TFormGeometry::positionValueName(name, ".left"), position.x);
    if (TFormGeometry::storesSize(FBorderStyle)) {
        const TSize size = getDefaultSize();
        area.width = ini->readInteger("", TFormGeometry::positionValueName(name, ".width"), size.cx);
        area.height = ini->readInteger("", TFormGeometry::positionValueName(name, ".height"), size.cy);
    }
    setPosition(area);
    ensureScreenRange();
}

void TBaseForm::savePosition() {
    const std::unique_ptr<TRegistryIniFile> ini = openDialogsRegistry();
    const std::string name = objectName().toStdString();
    const TRectangle area = getPosition();
    ini->writeInteger("", TFormGeometry::positionValueName(name, ".left"), area.left);
    ini->writeInteger("", TFormGeometry::positionValueName(name, ".top"), area.top);
    if (TFormGeometry::storesSize(FBorderStyle)) {
        ini->writeInteger("", TFormGeometry::positionValueName(name, ".width"), area.width);
        ini->writeInteger("", TFormGeometry::positionValueName(name, ".height"), area.height);
    }
    // Only remembered: a settings file that cannot be written is reported
    // once and the window closes as asked.
    try {
        ini->updateFile();
    } catch (const std::exception& error) {
        log(std::string("window position not stored: ") + error.what(), true);
        if (TAppEventQueue* queue = getAppEventQueue()) {
            TMessagePopupEvent box(std::string("The position of this window could not be stored:\n") + error.what(),
                                   TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
            queue->process(&box, false);
        }
    }
}

// Relative to the main window when there is one and it is not this form; otherwise centred on the
// primary screen's work area, or left unchanged when no screen exists.
TPoint TBaseForm::getDefaultPosition() {
    const TRectangle own = getPosition();
    TBaseForm* main = mainForm();
    if (main && main != this)
        return TFormGeometry::defaultPosition(main->getPosition(), own.width, own.height);
    // Without a main window the form centres on the screen's work area.
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return own.getTopLeft();
    return TFormGeometry::defaultPosition(toRectangle(screen->availableGeometry()), own.width, own.height);
}

TSize TBaseForm::getDefaultSize() {
    const TRectangle own = getPosition();
    return TSize{own.width, own.height};
}

// The main form is never corrected. An embedded form is held inside its parent's client area, a
// window inside the virtual desktop as left, top, right, bottom: a desktop at x 0 and 1920 wide
// gives right 1920. True only when the corrected area differs.
bool TBaseForm::screenRangePosition(TRectangle& inRange) const {
    if (this == mainForm()) return false;
    TRect area;
    if (!isWindow() && parentWidget()) {
        area = TRect{0, 0, parentWidget()->width(), parentWidget()->height()};
    } else {
        QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen) return false;
        const QRect desktop = screen->virtualGeometry();
        area = TRect{desktop.x(), desktop.y(), desktop.x() + desktop.width(), desktop.y() + desktop.height()};
    }
    const TRectangle current = getPosition();
    inRange = TFormGeometry::ensureScreenRange(current, area);
    return !(inRange == current);
}

void TBaseForm::ensureScreenRange() {
    TRectangle inRange;
    if (screenRangePosition(inRange)) move(inRange.left, inRange.top);
}

// --- Creation, keys and closing ---

void TBaseForm::FormCreate() {
    // Set first, so showEvent does not run FormCreate again even if this is called directly.
    FCreated = true;
    // The form's name keys its stored position and its texts; by default it
    // is the class name without its leading "T".
    if (objectName().isEmpty()) {
        std::string name = TQtTranslatableComponent::classNameOf(this);
        // "TOptions" becomes "Options"; a bare "T" stays as it is, because the size must exceed 1.
        if (name.size() > 1 && name[0] == 'T') name.erase(0, 1);
        setObjectName(QString::fromStdString(name));
    }
    // Forms are not scaled when the preference turns DPI scaling off.
    if (preferences.dpiAwareness == TDpiAwareness::dpiNone) FAllowDpiScaling = false;
    translateQtComponent(this);
    FLastCloseWasAutomatic = false;
}

// The handler may change the action; closeEvent starts it at caHide.
void TBaseForm::FormClose(TCloseAction& action) {
    if (FCloseEventHandler) FCloseEventHandler(*this, action);
}

void TBaseForm::FormKeyUp(QKeyEvent* event) {
    // Only Escape without modifiers on a visible modal form cancels it, ending exec() with
    // mrCancel.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && isModal() && isVisible()) {
        event->accept();
        setModalResult(mrCancel);
    }
}

bool TBaseForm::FormHelp() {
    return true;
}

void TBaseForm::ResizeRedrawTimerTimer() {
    ResizeRedrawTimer->stop();
    ensureScreenRange();
}

// Looks at the form's own actions and then every child action; the first enabled one whose
// shortcuts contain the sequence is triggered and ends the search.
bool TBaseForm::IsShortCut(const QKeySequence& keys) {
    if (!isEnabled() || !isVisible() || keys.isEmpty()) return false;
    QList<QAction*> candidates = actions();
    candidates += findChildren<QAction*>();
    for (QAction* action : candidates) {
        if (action->isEnabled() && action->shortcuts().contains(keys)) {
            action->trigger();
            return true;
        }
    }
    return false;
}

int TBaseForm::showModal() {
    return exec();
}

void TBaseForm::setModalResult(int modalResult) {
    done(modalResult);
}

// Routed through done() so exec() and showModal() return mrOk and mrCancel instead of QDialog's
// own codes.
void TBaseForm::accept() {
    done(mrOk);
}

void TBaseForm::reject() {
    done(mrCancel);
}

bool TBaseForm::event(QEvent* event) {
    if (event->type() == closeFormEventType()) {
        FLastCloseWasAutomatic = true;
        close();
        return true;
    }
    // However a window was moved or sized (by the window manager, by code or
    // by its own borders), once it rests it comes back on screen. The timer
    // restarts with every step that leaves it out of range, so a drag is
    // set right once, at its end.
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && isWindow() && isVisible()) {
        TRectangle inRange;
        if (screenRangePosition(inRange)) ResizeRedrawTimer->start();
    }
    return QDialog::event(event);
}

bool TBaseForm::clickOnEnter(QKeyEvent* event, QAbstractButton* button) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) return false;
    // The keypad modifier is masked out so the numeric Enter key counts; any other modifier leaves
    // the key to the caller.
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    event->accept();
    button->click();
    return true;
}

void TBaseForm::keyPressEvent(QKeyEvent* event) {
    // Qt's dialogs take Escape on the key press; only a modal form cancels.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (isModal() && isVisible())
            FormKeyUp(event);
        else
            QWidget::keyPressEvent(event);
        return;
    }
    QDialog::keyPressEvent(event);
}

void TBaseForm::keyReleaseEvent(QKeyEvent* event) {
    QDialog::keyReleaseEvent(event);
}

void TBaseForm::closeEvent(QCloseEvent* event) {
    TCloseAction action = TCloseAction::caHide;
    FormClose(action);
    if (action == TCloseAction::caNone) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
    // The form is deleted later only for caFree and only after the base class accepted the close;
    // caNone has already vetoed it above.
    if (event->isAccepted() && action == TCloseAction::caFree) deleteLater();
}

void TBaseForm::showEvent(QShowEvent* event) {
    if (!FCreated) FormCreate();
    QDialog::showEvent(event);
}

// --- Redraw lock and appearance ---

void TBaseForm::beginUpdate() {
    // Counted, so nested pairs work: begin, begin, end keeps updates off, and the second end turns
    // them on and repaints. Updates are switched off only if the form is visible at the outermost
    // begin.
    if (FLockRefreshCount == 0 && isVisible()) setUpdatesEnabled(false);
    ++FLockRefreshCount;
}

void TBaseForm::endUpdate() {
    // An unmatched end is ignored instead of letting the count go below zero.
    if (FLockRefreshCount == 0) return;
    --FLockRefreshCount;
    if (FLockRefreshCount == 0 && isVisible()) {
        setUpdatesEnabled(true);
        repaint();
    }
}

void TBaseForm::forceRealignment() {
    // Shrinking and growing by one pixel forces a relayout while leaving the size as it was.
    resize(width() - 1, height());
    resize(width() + 1, height());
}

void TBaseForm::fitClientHeightToControls() {
    resize(width(), getControlsBottom(this));
}

bool TBaseForm::mouseOverWindow() const {
    return rect().contains(mapFromGlobal(QCursor::pos()));
}

void TBaseForm::setFullyTransparent(bool transparent) {
    if (transparent) {
        // A mask that lies wholly outside the window: nothing of it is drawn
        // or hit. (An empty region would remove the mask instead.)
        setMask(QRegion(-2, -2, 1, 1));
        FFullyTransparent = true;
    } else if (FFullyTransparent) {
        clearMask();
        FFullyTransparent = false;
    }
}

// --- Position and snapping ---

QSize TBaseForm::frameExtra() const {
    if (!isWindow()) return QSize(0, 0);
    // The frame's extra width and height over the client area; zero for an embedded form, whose
    // geometry has no frame.
    return frameGeometry().size() - size();
}

TRectangle TBaseForm::getPosition() const {
    return toRectangle(isWindow() ? frameGeometry() : geometry());
}

void TBaseForm::setPosition(const TRectangle& area) {
    // An empty area is ignored, so a missing geometry never collapses the form; the outer size is
    // turned into a client size by subtracting the frame.
    if (area.isEmpty()) return;
    move(area.left, area.top);
    const QSize extra = frameExtra();
    resize(std::max(0, area.width - extra.width()), std::max(0, area.height - extra.height()));
}

TRectangle TBaseForm::getSnapToArea(TFormSide formSide) {
    if (!isVisible()) return TRectangle{};
    return TFormGeometry::snapLinesOf(getPosition()).side(formSide);
}

// With a target, only that form is snapped to, and not at all when it is this form or not a snap
// target. Otherwise each other snap-target form is applied in turn to the previous result, over a
// copy of the list.
TRectangle TBaseForm::getSnapPosOnMove(const TRectangle& initialArea, TFormSides sideLimit,
                                       TBaseForm* target) {
    if (target) {
        if (target == this || !target->FSnapTarget) return initialArea;
        return TFormGeometry::snapOnMove(initialArea, snapLinesOfForm(*target), sideLimit);
    }
    TRectangle area = initialArea;
    for (TBaseForm* form : std::vector<TBaseForm*>(formList()))
        if (form != this && form->FSnapTarget)
            area = TFormGeometry::snapOnMove(area, snapLinesOfForm(*form), sideLimit);
    return area;
}

TRectangle TBaseForm::getSnapPosOnSizing(const TRectangle& initialArea, TFormSides sizingEdges,
                                         TBaseForm* target) {
    if (target) {
        if (target == this || !target->FSnapTarget) return initialArea;
        return TFormGeometry::snapOnSizing(initialArea, snapLinesOfForm(*target), sizingEdges);
    }
    TRectangle area = initialArea;
    for (TBaseForm* form : std::vector<TBaseForm*>(formList()))
        if (form != this && form->FSnapTarget)
            area = TFormGeometry::snapOnSizing(area, snapLinesOfForm(*form), sizingEdges);
    return area;
}

// Must precede performMoving and performSizing, which work from this start area and cursor
// position.
void TBaseForm::enterSizeMove(TPoint cursor) {
    FSizeMoveStartArea = getPosition();
    FCursorPosOnMoveStart = cursor;
}

TRectangle TBaseForm::performMoving(TPoint cursor, const TRectangle& proposed) {
    // Holding Ctrl or disabled snapping returns the proposed area unchanged; otherwise the
    // proposal is ignored and the area is recomputed from the start area plus the cursor's offset.
    if (!FAllowSnapping || isCtrlHeld()) return proposed;
    const TRectangle moved = TFormGeometry::movedByCursor(FSizeMoveStartArea, FCursorPosOnMoveStart, cursor);
    return getSnapPosOnMove(moved, TFormSides::all());
}

TRectangle TBaseForm::performSizing(TFormSides sizingEdges, TPoint cursor, const TRectangle& proposed) {
    if (!FAllowSnapping || isCtrlHeld()) return proposed;
    TRectangle area =
        TFormGeometry::sizedByCursor(FSizeMoveStartArea, sizingEdges, FCursorPosOnMoveStart, cursor);
    area = getSnapPosOnSizing(area, sizingEdges);
    // Size constraints are applied after snapping, so a snap never breaks the form's minimum or
    // maximum size.
    return TFormGeometry::applySizeConstraints(area, FConstraints, sizingEdges);
}

void TBaseForm::exitSizeMove() {
    // After the move or size ends, the timer brings the form back within range 200 ms later.
    ResizeRedrawTimer->start();
}

} // namespace qv
