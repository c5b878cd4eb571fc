#pragma once

// The base of the tool windows (palette, layers, tool options, ...): a
// frameless form with its own title bar, a pin that keeps it above the other
// tool windows, sizing by its borders, embedding into the main window, and a
// process-wide list of tool windows.

#include "appframe/suToolingForm.h"
#include "appframe/ui/suBaseForm.h"

#include <QColor>
#include <QPointer>

#include <vector>

class QFrame;
class QLabel;
class QMenu;
class QToolButton;
class QWidget;

namespace qv {

class TToolingForm : public TBaseForm {
    Q_OBJECT
public:
    // The title colours of every tool window, set by the theme.
    struct TTitleColors {
        QColor activeTitle{0x3A, 0x6E, 0xA5};
        QColor activeTitleText{Qt::white};
        QColor inactiveTitle{0xC8, 0xC8, 0xC8};
        QColor inactiveTitleText{0x40, 0x40, 0x40};
    };
    static TTitleColors& titleColors();
    // The title-bar glyphs' least contrast against the title colour.
    static constexpr double cMinTitleGlyphContrast = 4.5;
    // The preferred colour when it reaches that contrast on the background,
    // else black or white, whichever contrasts more.
    static QColor legibleOn(const QColor& background, const QColor& preferred);
    // The contrast ratio of two colours (1 to 21), from their relative luminance.
    static double contrastRatio(const QColor& a, const QColor& b);
    // Icons of the shared 16 x 16 multi strip on the title bar.
    static constexpr int32_t cPinIcon = 36;
    static constexpr int32_t cOptionsIcon = 40;
    static constexpr int32_t cCloseIcon = 44;

    // designedBorderStyle: the border the window was designed with; a
    // sizeable one makes its edges sizing grips. The window itself is frameless.
    explicit TToolingForm(QWidget* owner = nullptr,
                          TFormBorderStyle designedBorderStyle = TFormBorderStyle::bsSizeToolWin);
    ~TToolingForm() override;

    // Every tool window in creation order.
    static const std::vector<TToolingForm*>& toolWindows();
    static TToolingForm* lastActivePinnedToolWindow();

    void setCaption(const QString& caption);
    void setCaptionHint(const QString& hint);
    // The options button shows the menu below itself; hidden without a menu.
    void setExtraFunctions(QMenu* popupMenu);
    void allowPin(bool pinAllowed);
    void setAllowOnTopPin(bool onTopPin);
    bool getPinnedWindow() const { return FPinnedWindow; }
    void setPinnedWindow(bool pinned);
    bool isActive() const { return FActive; }
    bool isEmbedded() const { return FEmbedded; }
    TFormBorderStyle getInitialBorderStyle() const { return initialBorderStyle; }

    int32_t getHeaderHeight() const;
    int32_t getClientHeight() const;
    void setClientHeight(int32_t height);
    int32_t getClientWidth() const;
    void setClientWidth(int32_t width);

    void setEmbedding(bool embed);
    void updateEmbedding();
    virtual QWidget* getEmbedParent();
    // -1: the window has no preferred height of its own.
    virtual int32_t getPreferredHeight(int32_t precalculated);

    void updateBorder();
    void topOtherPinnedWindows();
    void savePinnedState();
    void loadPinnedState();
    // The window's settings section: its class name.
    std::string pinnedStateSection() const;

    // Activation as the window manager reports it, and the focus request.
    void FormActivate();
    void FormDeactivate();
    void setToolWindowFocus();

    // The area derived windows put their controls in.
    QWidget* clientArea() const { return FClientArea; }

    QFrame* panelTitleBar = nullptr;
    QWidget* panelPinIcon = nullptr;
    QToolButton* btnPinWindow = nullptr;
    QWidget* panelTitleBarCaption = nullptr;
    QLabel* labelTitleBarCaption = nullptr;
    QWidget* panelTitlebarButtons = nullptr;
    QToolButton* btnWindowOptions = nullptr;
    QToolButton* btnCloseWindow = nullptr;

    // A sizing drag by the border grips: start, step and end in screen coordinates.
    TBorderHit borderHitAt(QPoint globalPos) const;
    void beginBorderSizing(TBorderHit hit, QPoint globalPos);
    void continueBorderSizing(QPoint globalPos);
    void endBorderSizing();
    // The title-bar drag: mouse down, move and up in screen coordinates.
    void headerMouseDown(QPoint globalPos);
    void headerMouseMove(QPoint globalPos);
    void headerMouseUp();
    bool isHeaderSelected() const { return FHeaderSelected; }
    bool isDragging() const { return FDragging; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateTitleBarIcons(const QColor& ink);
    void updateTitleBarHeight();
    void updatePinButton();
    void showOptionsMenu();

    bool FPinnedWindow = false;
    bool FEmbedded = false;
    bool FActive = false;
    QPoint FLastHeaderMouseDown;
    bool FHeaderSelected = false;
    bool FDragging = false;
    TFormBorderStyle initialBorderStyle = TFormBorderStyle::bsNone;

    QWidget* FClientArea = nullptr;
    QPointer<QMenu> FExtraFunctions;
    TBorderHit FSizingHit = TBorderHit::bhNone;
    TRectangle FSizingStartArea;
    TPoint FSizingStartCursor;
    TRectangle FDragStartArea;
    QPointer<QWidget> FOwner;
};

// The active tool window, else the main window.
QWidget* getActiveToolWindowOrMainForm();
bool isLastActiveToolWindowUsable();
void focusLastActiveToolWindow();

} // namespace qv
