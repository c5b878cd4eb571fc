#pragma once

#include <QImage>
#include <QWidget>

#include <functional>
#include <string>

#include "toolwindows/apFrameTimeLineModel.h"

class QAction;
class QMenu;
class QScrollBar;

namespace qv {

class TAppEventHandler;
class TProject;

// The strip of numbered frame boxes in the main window's animation panel:
// the project's frames with their selection, key frames, the frame being
// played, the playback range, the sound track's start and the frames of a
// floating selection. A click goes to a frame, Ctrl and Shift select,
// dragging moves the selected frames (copies with Ctrl or the right
// button), and the context menu offers the frame, range, key-frame and
// sound commands. Everything is drawn into an image first.
class TFrameTimeLine : public QWidget {
    Q_OBJECT
public:
    explicit TFrameTimeLine(QWidget* parent = nullptr);
    ~TFrameTimeLine() override;

    // Runs a command of the main window by its name, and tells its key.
    std::function<void(const std::string& command)> runCommand;
    std::function<uint16_t(const std::string& command)> shortCutOf;
    std::function<void(int32_t frame)> frameChangeRequestedCallback;

    void updateFromProject(TProject* project);
    void updateShortcuts();
    // Enables the entries that can run on the present selection.
    void updateActionStates() { popupMenuOpening(); }
    // Draws the strip into its image and shows it.
    void redraw();
    const QImage& getImage() const { return FImage; }
    TFrameTimeLineInteraction& getInteraction() { return FInteraction; }
    QMenu* getPopupMenu() const { return popupMenu; }
    QScrollBar* getScrollBar() const { return FScrollbar; }

    // The strip's colours.
    static QColor playedFrameColor() { return QColor(0, 192, 0); }
    static QColor selectionColor() { return QColor(63, 90, 110); }
    static QColor activeFrameColor() { return QColor(255, 248, 64); }

    QAction* ActionDelete = nullptr;
    QAction* ActionInsertFrameCopy = nullptr;
    QAction* ActionInsertEmptyFrame = nullptr;
    QAction* ActionSelectAllFrames = nullptr;
    QAction* ActionSelectNone = nullptr;
    QAction* ActionSetAsPlaybackLimit = nullptr;
    QAction* ActionResetPlaybackLimit = nullptr;
    QAction* miLimitNavigation = nullptr;
    QAction* miAutoRewind = nullptr;
    QAction* ActionReverse = nullptr;
    QAction* ActionToggleKeyFrame = nullptr;
    QAction* ActionKeyFrameProperties = nullptr;
    QAction* actionEditAudio = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void buildMenu();
    void popupMenuOpening();
    void setPlaybackRange(int32_t first, int32_t last);
    void drawFrame(QPainter& painter, const TFrameTimeLineGeometry& g, int32_t frame);
    void updateScrollBar(const TFrameTimeLineGeometry& g);

    TProject* FProject = nullptr;
    QImage FImage;
    TFrameTimeLineInteraction FInteraction;
    QMenu* popupMenu = nullptr;
    QScrollBar* FScrollbar = nullptr;
    TAppEventHandler* FEventHandler = nullptr;
    bool FMouseOver = false;
};

} // namespace qv
