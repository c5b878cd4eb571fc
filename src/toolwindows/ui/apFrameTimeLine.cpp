/*
 * Draws a horizontal film strip of the project's frames into an off-screen image, which paintEvent
 * copies to the screen. redraw computes the layout twice, before and after keeping the active
 * frame in view. It passes the layout to TFrameTimeLineInteraction and places a floating scroll
 * bar. It then draws the frame boxes and the markers: playback range, floating-selection frames,
 * sound start, active frame and drop position. Mouse events go to the interaction object, which
 * calls back for frame changes and the context menu. Menu entries either run main-window commands
 * through runCommand or edit the time line directly.
 */
#include "toolwindows/ui/apFrameTimeLine.h"

#include <QAction>
#include <QEnterEvent>
#include <QFont>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "document/history/frames/hiFrameRangeSelectionChange.h"
#include "document/history/hiOperationHistory.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apItemSelection.h"

namespace qv {

namespace {

// Only Shift, Ctrl and Alt are mapped; any other modifier is dropped.
TShiftState timeLineShiftOf(Qt::KeyboardModifiers modifiers) {
    TShiftState shift;
    if (modifiers & Qt::ShiftModifier) shift.include(TShiftStateItem::ssShift);
    if (modifiers & Qt::ControlModifier) shift.include(TShiftStateItem::ssCtrl);
    if (modifiers & Qt::AltModifier) shift.include(TShiftStateItem::ssAlt);
    return shift;
}

// TColorBGR keeps red in the lowest byte, green in the next and blue in the third. For example,
// value 0x0000FF gives pure red.
QColor timeLineColorOf(TColorBGR color) {
    const uint32_t v = color.value;
    return QColor(int(v & 0xFFu), int(v >> 8 & 0xFFu), int(v >> 16 & 0xFFu));
}

// Redraws the strip when the floating selection of its project changes.
class TFrameTimelineAppEventHandler : public TAppEventHandler {
public:
    explicit TFrameTimelineAppEventHandler(TFrameTimeLine* frameTimeLine) : FFrameTimeLine(frameTimeLine) {}
    bool canProcess(const TAppEvent& event) override {
        // Accepts every project event, but process redraws only for
        // peFloatingSelectionStateChanged.
        return dynamic_cast<const TProjectEvent*>(&event) != nullptr;
    }
    void process(TAppEvent& event) override {
        auto& projectEvent = static_cast<TProjectEvent&>(event);
        if (projectEvent.getElements().contains(TProjectEventElements::peFloatingSelectionStateChanged))
            FFrameTimeLine->redraw();
    }

private:
    TFrameTimeLine* FFrameTimeLine;
};

} // namespace

TFrameTimeLine::TFrameTimeLine(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FrameTimeLine"));
    setMouseTracking(true);
    setMinimumHeight(20);
    // A frame click calls the owner's callback, if one is set, to change the frame, then repaints
    // the strip.
    FInteraction.frameChangeRequested = [this](int32_t frame) {
        if (frameChangeRequestedCallback) frameChangeRequestedCallback(frame);
        redraw();
    };
    // popupMenuOpening refreshes the entries' enabled and checked states before the menu opens at
    // the click point, mapped to screen coordinates.
    FInteraction.contextMenuRequested = [this](TPoint position) {
        popupMenuOpening();
        popupMenu->popup(mapToGlobal(QPoint(position.x, position.y)));
    };
    buildMenu();
    // The scroll bar has no parent and is a frameless, always-on-top tool window, so it can sit
    // below the strip outside the widget. Because it has no parent, the destructor deletes it.
    FScrollbar = new QScrollBar(Qt::Horizontal, nullptr);
    FScrollbar->setObjectName(QStringLiteral("FScrollbar"));
    FScrollbar->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    FScrollbar->hide();
    connect(FScrollbar, &QScrollBar::valueChanged, this, [this](int value) {
        if (FProject == nullptr) return;
        // Clamps the first shown frame to at least 1 and to the last start where a full page still
        // fits. For example, range 1 to 100 with page step 20 gives a maximum of 81.
        const int32_t max = std::max(FScrollbar->maximum() - FScrollbar->pageStep() + 1, 1);
        FProject->getTimeLine().setDisplayStartPosition(std::clamp(value, 1, max));
        redraw();
    });
    if (TAppEventQueue* queue = getAppEventQueue()) {
        auto handler = std::make_unique<TFrameTimelineAppEventHandler>(this);
        FEventHandler = handler.get();
        queue->addHandler(std::move(handler));
    }
}

TFrameTimeLine::~TFrameTimeLine() {
    if (FEventHandler != nullptr)
        if (TAppEventQueue* queue = getAppEventQueue()) queue->removeHandler(FEventHandler);
    delete FScrollbar;
}

void TFrameTimeLine::buildMenu() {
    popupMenu = new QMenu(this);
    popupMenu->setObjectName(QStringLiteral("popupMenu"));
    // add creates a named action and connects its handler. command wraps a main-window command
    // name for runCommand and repaints afterwards; with no runCommand set, it only repaints.
    auto add = [this](const char* name, const char* caption, auto handler) {
        QAction* action = popupMenu->addAction(QString::fromLatin1(caption));
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    auto command = [this](const char* name) {
        return [this, name] {
            if (runCommand) runCommand(name);
            redraw();
        };
    };
    ActionDelete = add("ActionDelete", "Delete frames", command("miDeleteFrame"));
    ActionInsertFrameCopy = add("ActionInsertFrameCopy", "Insert frame copy", command("miInsertFrame"));
    ActionInsertEmptyFrame =
        add("ActionInsertEmptyFrame", "Insert empty frame", command("miInsertEmptyFrame"));
    popupMenu->addSeparator();
    ActionSelectAllFrames = add("ActionSelectAllFrames", "Select all frames", [this] {
        if (FProject == nullptr) return;
        TItemSelection& selection = FProject->getTimeLine().getSelection();
        // Selects everything, then deselects index 0, which lies outside the frames 1 to frame
        // count used elsewhere in this strip.
        selection.selectAll();
        selection.select(0, false);
        redraw();
    });
    ActionSelectNone = add("ActionSelectNone", "Select no frames", [this] {
        if (FProject == nullptr) return;
        FProject->getTimeLine().getSelection().clear();
        redraw();
    });
    popupMenu->addSeparator();
    ActionSetAsPlaybackLimit = add("ActionSetAsPlaybackLimit", "Set as playback range", [this] {
        if (FProject == nullptr) return;
        const TItemSelection& selection = FProject->getTimeLine().getSelection();
        // Needs at least two selected frames. The range runs from the first to the last selected
        // frame, even if the selection has gaps.
        if (selection.getNumSelected() < 2) return;
        setPlaybackRange(selection.getFirstSelected(), selection.getLastSelected());
    });
    ActionResetPlaybackLimit = add("ActionResetPlaybackLimit", "Reset playback range", [this] {
        if (FProject != nullptr) setPlaybackRange(1, FProject->getFrameCount());
    });
    miLimitNavigation = add("miLimitNavigation", "Limit navigation to the playback range", [this] {
        // Flips the preset and sets the check mark to match. popupMenuOpening syncs the mark again
        // in case the preset changed elsewhere.
        appPresets.limitFrameNavigation = !appPresets.limitFrameNavigation;
        miLimitNavigation->setChecked(appPresets.limitFrameNavigation);
    });
    miLimitNavigation->setCheckable(true);
    miAutoRewind = add("miAutoRewind", "Rewind after playback", [this] {
        appPresets.autoRewindAfterPlaybackStop = !appPresets.autoRewindAfterPlaybackStop;
        miAutoRewind->setChecked(appPresets.autoRewindAfterPlaybackStop);
    });
    miAutoRewind->setCheckable(true);
    popupMenu->addSeparator();
    ActionReverse = add("ActionReverse", "Reverse frames", command("timeLineReverseFrames"));
    popupMenu->addSeparator();
    ActionToggleKeyFrame = add("ActionToggleKeyFrame", "Toggle key frame", [this] {
        if (FProject == nullptr) return;
        FProject->getTimeLine().toggleKeyFrames();
        // The edit here only marks the project as having unsaved changes.
        FProject->setUnsavedChanges(true);
        redraw();
    });
    ActionKeyFrameProperties =
        add("ActionKeyFrameProperties", "Key frame settings...", command("shortCutKeyFrameProperties"));
    popupMenu->addSeparator();
    actionEditAudio = add("actionEditAudio", "Audio track...", command("shortCutAudioTrackSettings"));
}

void TFrameTimeLine::updateShortcuts() {
    if (!shortCutOf) return;
    // The keys of the main window's commands are shown beside the entries;
    // the main window dispatches them.
    auto copy = [this](QAction* action, const char* command) {
        // On the first call the plain caption is stored in the action's data. Later calls rebuild
        // the text from it, so shortcut texts never pile up. A key of 0 means no shortcut, and the
        // caption is shown alone.
        if (!action->data().isValid()) action->setData(action->text());
        const uint16_t key = shortCutOf(command);
        QString text = action->data().toString();
        if (key != 0) text += QLatin1Char('\t') + QString::fromStdString(shortCutToDisplayText(key));
        action->setText(text);
    };
    copy(ActionDelete, "miDeleteFrame");
    copy(ActionInsertFrameCopy, "miInsertFrame");
    copy(ActionInsertEmptyFrame, "miInsertEmptyFrame");
    copy(ActionSetAsPlaybackLimit, "shortCutSetAsPlaybackLimit");
    copy(ActionResetPlaybackLimit, "shortCutResetPlaybackLimit");
    copy(ActionReverse, "shortCutReverseFrames");
    copy(ActionToggleKeyFrame, "miToggleKeyFrame");
    copy(ActionKeyFrameProperties, "shortCutKeyFrameProperties");
    copy(ActionSelectNone, "shortCutSelectNoFrames");
    copy(ActionSelectAllFrames, "shortCutSelectAllFrames");
    copy(actionEditAudio, "shortCutAudioTrackSettings");
}

void TFrameTimeLine::popupMenuOpening() {
    const TItemSelection* selection = FProject != nullptr ? &FProject->getTimeLine().getSelection() : nullptr;
    // selection is null only when no project is set, and then selected is 0.
    const int32_t selected = selection != nullptr ? selection->getNumSelected() : 0;
    ActionSetAsPlaybackLimit->setEnabled(selected > 1);
    // Reversing needs more than one frame in a contiguous selection and is off for tile-map
    // projects. The selected > 1 test short-circuits before selection is used.
    ActionReverse->setEnabled(selected > 1 && selection->isRange() &&
                              FProject->projectType != TProjectType::ptTileMap);
    miAutoRewind->setChecked(appPresets.autoRewindAfterPlaybackStop);
    miLimitNavigation->setChecked(appPresets.limitFrameNavigation);
}

// Needs a project; every caller checks FProject first. The change is executed, then appended to
// the operation history, and an animation-settings UI update follows.
void TFrameTimeLine::setPlaybackRange(int32_t first, int32_t last) {
    auto change = std::make_unique<TFrameRangeSelectionChange>(&FProject->getOperationHistory());
    change->execute(first, last);
    FProject->getOperationHistory().append(std::move(change));
    processAppEventNow(
        std::make_unique<TUiUpdateEvent>(TUiUpdateElementsSet{TUiUpdateElements::ueAnimationSettings}));
    redraw();
}

void TFrameTimeLine::updateFromProject(TProject* project) {
    FProject = project;
    FInteraction.setProject(project);
    // The scroll bar is hidden here only when there is no project. Otherwise redraw decides
    // whether it is shown.
    if (project == nullptr) FScrollbar->hide();
    redraw();
}

// Called only from redraw after FProject is checked. The background colour is read from the
// off-screen image's top-left pixel.
void TFrameTimeLine::drawFrame(QPainter& painter, const TFrameTimeLineGeometry& g, int32_t frame) {
    TTimeLine& timeLine = FProject->getTimeLine();
    const TRectangle box = g.frameBox(frame);
    const int32_t border = g.frameBoxBorderThickness;
    const QRect interior(box.left + border, box.top + border, box.width - 2 * border,
                         box.height - 2 * border);
    const QColor background = FImage.pixelColor(0, 0);
    const TTimeLineKeyFrame* keyFrame = timeLine.getKeyFrame(frame, false);
    const bool selected = timeLine.getSelection().isSelected(frame);
    QColor fill = background;
    // The playback frame's fill wins over key frames and selection. Otherwise the key frame's
    // colour is drawn first. The selection then covers only its upper part, leaving a band of key
    // colour at the bottom. A main key frame also gets a red mark in the top padding above its
    // box.
    if (FProject->getPlaybackFrame() == frame) {
        fill = playedFrameColor();
        painter.fillRect(interior, fill);
    } else {
        if (keyFrame != nullptr) {
            fill = timeLineColorOf(keyFrame->color);
            painter.fillRect(interior, fill);
            if (keyFrame->isMain)
                painter.fillRect(QRect(box.left + border, 0, box.width - 2 * border, g.topPadding),
                                 QColor(255, 0, 0));
        }
        if (selected) {
            const int32_t height = keyFrame != nullptr ? box.height - border - 7 : interior.height();
            painter.fillRect(
                QRect(interior.left(), interior.top(), interior.width(), std::max(height - border, 0)),
                selectionColor());
            fill = selectionColor();
        } else if (keyFrame == nullptr) {
            painter.fillRect(interior, background);
        }
    }
    // Black text on light colours, white on dark ones.
    const int brightness = (fill.red() * 299 + fill.green() * 587 + fill.blue() * 114) / 1000;
    painter.setPen(brightness >= 128 ? Qt::black : Qt::white);
    painter.save();
    // The clip keeps wide numbers inside the box's interior.
    painter.setClipRect(interior);
    painter.drawText(interior, Qt::AlignHCenter | Qt::AlignVCenter, QString::number(frame));
    painter.restore();
    const QColor borderColor = palette().color(QPalette::Mid);
    // The four border edges are drawn last, over the fills.
    painter.fillRect(QRect(box.left, box.top, box.width, border), borderColor);
    painter.fillRect(QRect(box.left, box.top + box.height - border, box.width, border), borderColor);
    painter.fillRect(QRect(box.left, box.top, border, box.height), borderColor);
    painter.fillRect(QRect(box.left + box.width - border, box.top, border, box.height), borderColor);
}

void TFrameTimeLine::redraw() {
    // The image is reallocated only when the size changed and both sides are non-zero. If the
    // widget has never had a usable size, the image stays null and nothing is drawn.
    if (FImage.size() != size() && width() > 0 && height() > 0) FImage = QImage(size(), QImage::Format_RGB32);
    if (FImage.isNull()) return;
    const QColor background = palette().color(QPalette::Window);
    FImage.fill(background);
    if (FProject == nullptr) {
        update();
        return;
    }
    const int32_t frameCount = FProject->getFrameCount();
    TTimeLine& timeLine = FProject->getTimeLine();
    TFrameTimeLineGeometry g = TFrameTimeLineGeometry::compute(FImage.width(), FImage.height(), frameCount,
                                                               timeLine.getDisplayStartPosition());
    // keepActiveFrameInView may move the display start, so the layout is computed again with the
    // new start.
    TFrameTimeLineInteraction::keepActiveFrameInView(*FProject, g.maxFrameCount);
    g = TFrameTimeLineGeometry::compute(FImage.width(), FImage.height(), frameCount,
                                        timeLine.getDisplayStartPosition());
    FInteraction.setGeometry(g);
    updateScrollBar(g);
    // If no frame box fits, only the blank background is shown.
    if (g.maxFrameCount <= 0) {
        update();
        return;
    }
    QPainter painter(&FImage);
    QFont font(QStringLiteral("Sans"));
    font.setBold(true);
    // The font scales with the layout, but never goes below 8 pixels.
    font.setPixelSize(std::max(int(11 * g.scale), 8));
    painter.setFont(font);
    const int32_t border = g.frameBoxBorderThickness;
    const QColor borderColor = palette().color(QPalette::Mid);
    // Draws the strip's top, bottom and left edges; each frame box adds its own borders in
    // drawFrame.
    const int32_t stripWidth = g.numFrameBoxes * g.boxStep();
    painter.fillRect(QRect(g.leftPadding, g.topPadding, stripWidth, border), borderColor);
    painter.fillRect(QRect(g.leftPadding, g.topPadding + g.frameBoxHeight - border, stripWidth, border),
                     borderColor);
    painter.fillRect(QRect(g.leftPadding, g.topPadding, border, g.frameBoxHeight), borderColor);
    const int32_t last = g.lastShownFrame(frameCount);
    for (int32_t f = g.displayStart; f <= last; ++f)
        drawFrame(painter, g, f);

    const int32_t barTop = g.topPadding + g.frameBoxHeight - border;
    // The playback range.
    if (timeLine.getPlaybackEndFrame() >= g.displayStart) {
        const int32_t s = std::max(g.displayStart, timeLine.getPlaybackRangeStart());
        const int32_t e = std::min(timeLine.getPlaybackRangeEnd(), last);
        if (e >= s)
            painter.fillRect(QRect(g.frameBox(s).left, barTop, border + (e - s + 1) * g.boxStep(),
                                   g.persistentSelectionHeight),
                             playedFrameColor());
    }
    // The frames of a floating selection.
    int32_t floatingFirst = 0, floatingLast = 0;
    // Frames of a floating selection get a yellow bar, clamped to the visible range.
    if (timeLine.getFloatingFrameRange(floatingFirst, floatingLast))
        for (int32_t f = std::max(floatingFirst, g.displayStart); f <= std::min(floatingLast, last); ++f)
            painter.fillRect(QRect(g.frameBox(f).left, barTop, g.frameBoxWidth, g.persistentSelectionHeight),
                             QColor(240, 240, 0));
    // The sound track's start.
    const TAudioSettings& audio = timeLine.getAudio();
    // The sound start is clamped to 1..frame count (at least 1 with zero frames). It is marked
    // with a half-height bar when it is visible.
    const int32_t audioFrame = std::clamp(audio.startFrame, 1, std::max(frameCount, 1));
    if (audio.hasAudioFile() && audioFrame >= g.displayStart && audioFrame <= last)
        painter.fillRect(
            QRect(g.frameBox(audioFrame).left, barTop, g.frameBoxWidth, g.persistentSelectionHeight / 2 + 1),
            QColor(75, 7, 247));
    // The active frame, with its film-strip holes.
    const int32_t active = FProject->getActiveFrameIndex();
    // Four 6-pixel bars frame the active box, reaching 2 pixels past it. Orange holes run down
    // both sides every 6 pixels.
    if (active >= g.displayStart && active <= last) {
        const TRectangle b = g.frameBox(active);
        const int32_t x = b.left, y = b.top, w = b.width, h = b.height;
        const QColor marker = activeFrameColor();
        painter.fillRect(QRect(x - 2, y - 2, w + 4, 6), marker);
        painter.fillRect(QRect(x - 2, y - 2, 6, h + 4), marker);
        painter.fillRect(QRect(x - 2, y + h - 6 + 2, w + 4, 6), marker);
        painter.fillRect(QRect(x + w - 6 + 2, y - 2, 6, h + 4), marker);
        for (int32_t o = -1; o < h; o += 6) {
            painter.fillRect(QRect(x - 1, y + o, 4, 3), QColor(216, 80, 0));
            painter.fillRect(QRect(x + w - 3, y + o, 4, 3), QColor(216, 80, 0));
        }
    }
    // Where dragged frames land.
    if (FInteraction.isDragging()) {
        const int32_t target = FInteraction.getDraggingTargetFrame();
        const TRectangle b = g.frameBox(target);
        // When moving frames forward past the clicked frame, the green drop line sits at the
        // target's right edge. Otherwise it sits at the left edge.
        const bool afterTarget = FInteraction.getDragMode() == TFrameTimeLineInteraction::TDragMode::dmMove &&
                                 FInteraction.getLatestFrameClicked() < target;
        const int32_t left = afterTarget ? b.left + b.width - border - 2 : b.left - 1;
        painter.fillRect(QRect(left, 0, border + 2, g.overallHeight), QColor(0, 128, 0));
    }
    painter.end();
    update();
}

void TFrameTimeLine::updateScrollBar(const TFrameTimeLineGeometry& g) {
    // The scroll bar shows only while the mouse is over the strip, a project is set and its frames
    // do not all fit.
    const bool needed = FMouseOver && FProject != nullptr && FProject->getFrameCount() > g.maxFrameCount &&
                        g.maxFrameCount > 0;
    if (!needed) {
        FScrollbar->hide();
        return;
    }
    // Blocking signals keeps setValue from running the valueChanged handler, which would redraw
    // again.
    const QSignalBlocker blocker(FScrollbar);
    FScrollbar->setRange(1, FProject->getFrameCount());
    FScrollbar->setPageStep(g.maxFrameCount);
    FScrollbar->setSingleStep(1);
    FScrollbar->setValue(g.displayStart);
    // Placed in screen coordinates just below the widget, starting at the left padding, with the
    // strip's width and a height of 20 pixels.
    const QPoint bottomLeft = mapToGlobal(QPoint(g.leftPadding, height()));
    FScrollbar->setGeometry(bottomLeft.x(), bottomLeft.y(),
                            g.frameBoxBorderThickness + g.numFrameBoxes * g.boxStep(), 20);
    FScrollbar->show();
}

void TFrameTimeLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!FImage.isNull()) painter.drawImage(0, 0, FImage);
}

void TFrameTimeLine::resizeEvent(QResizeEvent*) {
    redraw();
}

void TFrameTimeLine::mousePressEvent(QMouseEvent* event) {
    // Moves keyboard focus to the top-level window when some widget in it has focus.
    if (window() != nullptr && window()->focusWidget() != nullptr) window()->setFocus();
    const QPoint p = event->position().toPoint();
    FInteraction.mouseDown(p.x(), p.y(), event->button() == Qt::RightButton,
                           timeLineShiftOf(event->modifiers()));
    redraw();
}

void TFrameTimeLine::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    // held is true for either the left or the right button.
    const bool held = event->buttons() & (Qt::LeftButton | Qt::RightButton);
    FInteraction.mouseMove(p.x(), p.y(), held, event->buttons() & Qt::RightButton,
                           timeLineShiftOf(event->modifiers()));
    // The key frame's title and the sound file's name as the hint.
    if (FProject != nullptr) {
        const int32_t frame = FInteraction.getGeometry().hitTest(p.x(), FProject->getFrameCount(), false);
        QString hint;
        if (const TTimeLineKeyFrame* keyFrame = FProject->getTimeLine().getKeyFrame(frame, false))
            hint = QString::fromStdString(keyFrame->title);
        const TAudioSettings& audio = FProject->getTimeLine().getAudio();
        // The sound file's name is added only when the hovered frame is the sound's start frame.
        if (audio.hasAudioFile() && audio.startFrame == frame)
            hint += QLatin1Char('\n') +
                    QString::fromStdString(std::filesystem::path(audio.filePath).filename().string());
        if (!hint.isEmpty())
            QToolTip::showText(event->globalPosition().toPoint(), hint, this);
        else
            QToolTip::hideText();
    }
    if (FInteraction.isDragging()) {
        // While dragging, the cursor shows whether frames are moved or copied.
        setCursor(FInteraction.getDragMode() == TFrameTimeLineInteraction::TDragMode::dmMove
                      ? Qt::DragMoveCursor
                      : Qt::DragCopyCursor);
        redraw();
    }
}

void TFrameTimeLine::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    FInteraction.mouseUp(p.x(), p.y(), event->button() == Qt::RightButton,
                         timeLineShiftOf(event->modifiers()));
    unsetCursor();
    redraw();
}

void TFrameTimeLine::enterEvent(QEnterEvent*) {
    FMouseOver = true;
    redraw();
}

void TFrameTimeLine::leaveEvent(QEvent*) {
    // The scroll bar stays while the mouse went into it.
    if (FScrollbar->isVisible() && FScrollbar->geometry().contains(QCursor::pos())) return;
    FMouseOver = false;
    FScrollbar->hide();
}

} // namespace qv
