#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QDialog>
#include <QEvent>
#include <QKeySequence>

#include "appframe/suBaseForm.h"
#include "core/apRectangle.h"
#include "platform/apPlatformTypes.h"

class QAbstractButton;
class QTimer;

namespace qv {

class TRegistryIniFile;

// Modal results, numbered as the stored message-box answers number them.
enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrClose = 8,
    mrHelp = 9,
    mrTryAgain = 10,
    mrContinue = 11,
    mrAll = 12,
    mrNoToAll = 13,
    mrYesToAll = 14
};

// The base of every window of the program: remembered position and size
// under "Dialogs", kept on screen, texts translated when created, Escape as
// Cancel while modal, a nesting redraw lock, full transparency on demand,
// edge snapping to other windows, and the request that closes every form.
//
// Derived forms build their controls in their constructor and then call
// FormCreate (it also runs on the first show when a form did not call it).
class TBaseForm : public QDialog {
    Q_OBJECT
public:
    using TFormSide = qv::TFormSide;
    using TFormSides = qv::TFormSides;
    enum class TCloseAction { caNone, caHide, caFree, caMinimize };
    using TWindowCloseEvent = std::function<void(TBaseForm& form, TCloseAction& action)>;

    // The application-wide request that closes a form (user message 1024 + 202).
    static constexpr int cCloseFormMessage = 1024 + 202;
    static QEvent::Type closeFormEventType() { return QEvent::Type(cCloseFormMessage); }

    explicit TBaseForm(QWidget* owner = nullptr, Qt::WindowFlags flags = {});
    ~TBaseForm() override;

    // Every TBaseForm that exists, in the order they were created.
    static const std::vector<TBaseForm*>& forms();
    // The application's main form: the default position centres on it and it
    // is never moved back on screen.
    static void setMainForm(TBaseForm* form);
    static TBaseForm* mainForm();
    // Sends the close request to every form.
    static void closeAllForms();

    const TWindowCloseEvent& getCloseEventHandler() const { return FCloseEventHandler; }
    void setCloseEventHandler(TWindowCloseEvent handler) { FCloseEventHandler = std::move(handler); }
    bool getAllowDpiScaling() const { return FAllowDpiScaling; }
    void setAllowDpiScaling(bool allow) { FAllowDpiScaling = allow; }
    bool getSnapTarget() const { return FSnapTarget; }
    void setSnapTarget(bool target) { FSnapTarget = target; }
    bool getAllowSnapping() const { return FAllowSnapping; }
    void setAllowSnapping(bool allow) { FAllowSnapping = allow; }
    bool getLastCloseWasAutomatic() const { return FLastCloseWasAutomatic; }
    TFormBorderStyle getBorderStyle() const { return FBorderStyle; }
    // bsNone removes the window frame; the single and dialog borders keep the
    // size the form has when it is shown.
    void setBorderStyle(TFormBorderStyle style);
    const TSizeConstraints& getSizeConstraints() const { return FConstraints; }
    // Also sets the widget's minimum and maximum size (0: no limit).
    void setSizeConstraints(const TSizeConstraints& constraints);

    virtual void loadFromRegistry(const std::string& classifier);
    virtual void storeToRegistry(const std::string& classifier);
    virtual void loadPosition();
    virtual TPoint getDefaultPosition();
    virtual TSize getDefaultSize();
    // The line just outside this form on the given side, which other windows
    // snap to; empty while the form is hidden.
    virtual TRectangle getSnapToArea(TFormSide formSide);

    void savePosition();
    void ensureScreenRange();
    // The settings key "<settings key>\Dialogs".
    static std::unique_ptr<TRegistryIniFile> openDialogsRegistry();

    void beginUpdate();
    void endUpdate();
    int32_t getLockRefreshCount() const { return FLockRefreshCount; }
    void forceRealignment();
    // Client height := the lowest bottom edge of the visible child widgets.
    void fitClientHeightToControls();
    bool mouseOverWindow() const;
    void setFullyTransparent(bool transparent);
    bool isFullyTransparent() const { return FFullyTransparent; }
    // Left, top, outer width and outer height.
    TRectangle getPosition() const;
    // Nothing for an empty area.
    void setPosition(const TRectangle& area);
    // The area snapped against one target, or with no target against every
    // other visible snap-target form in turn. The sides name this window's
    // edges that may snap.
    TRectangle getSnapPosOnMove(const TRectangle& initialArea, TFormSides sideLimit,
                                TBaseForm* target = nullptr);
    TRectangle getSnapPosOnSizing(const TRectangle& initialArea, TFormSides sizingEdges,
                                  TBaseForm* target = nullptr);

    // A move or size of the window: its start, each step (the proposed area
    // comes back snapped and constrained) and its end. Windows that move
    // themselves (own title bars, border dragging) drive these; on the end
    // the redraw timer brings the window back on screen.
    void enterSizeMove(TPoint cursor);
    TRectangle performMoving(TPoint cursor, const TRectangle& proposed);
    TRectangle performSizing(TFormSides sizingEdges, TPoint cursor, const TRectangle& proposed);
    void exitSizeMove();

    // Runs the form's enabled action with this shortcut; false while the
    // form is disabled or hidden, or when no action has it.
    virtual bool IsShortCut(const QKeySequence& keys);

    // Shows the form modally and answers its modal result.
    int showModal();
    int getModalResult() const { return result(); }
    // Ends the modal loop with this result.
    void setModalResult(int modalResult);

    void FormCreate();
    void FormClose(TCloseAction& action);
    void FormKeyUp(QKeyEvent* event);
    // The help request is the form's own; the base does nothing more.
    virtual bool FormHelp();
    void ResizeRedrawTimerTimer();

    QTimer* ResizeRedrawTimer = nullptr;

public slots:
    void accept() override;
    void reject() override;

protected:
    bool event(QEvent* event) override;
    // Return or Enter without a modifier (the keypad's own aside) clicks
    // button; true when the key was taken.
    static bool clickOnEnter(QKeyEvent* event, QAbstractButton* button);
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Outer size minus client size.
    QSize frameExtra() const;
    // True, with the position the form would be moved to, when it lies out
    // of its screen range (never for the main window).
    bool screenRangePosition(TRectangle& inRange) const;

    bool FCreated = false;
    bool FLastCloseWasAutomatic = false;
    TWindowCloseEvent FCloseEventHandler;
    int32_t FLockRefreshCount = 0;
    bool FAllowDpiScaling = true;
    bool FFullyTransparent = false;
    TRectangle FSizeMoveStartArea;
    TPoint FCursorPosOnMoveStart;
    bool FSnapTarget = false;
    bool FAllowSnapping = false;
    TFormBorderStyle FBorderStyle = TFormBorderStyle::bsSizeable;
    TSizeConstraints FConstraints;
};

} // namespace qv
