/*
 * Shows one message as a frameless, stay-on-top banner at the top of the current screen. It has an
 * "X" that closes it, a got-it link that also dismisses its id for good, and a timer that closes
 * it. showNotification builds one on the heap and calls show. show asks admitNotification first
 * and deletes the banner when refused, and a closed banner deletes itself.
 * createNotificationDisplay registers a handler, so queued notification events reach
 * showNotification as well.
 */
#include "appframe/ui/apDlgNotification.h"

#include <algorithm>

#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>

#include "appframe/ui/apUiUtils.h"

namespace qv {

namespace {

// Passes the length, so an embedded NUL does not cut the text.
QString toQ(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QColor toQColor(TColorRGB color) {
    return QColor(color.red(), color.green(), color.blue());
}

// The palette colour is painted only with auto-fill on.
void setBackground(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

void setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

// Only looks like a link; its clicks reach the form only where the form installs itself as event
// filter.
QLabel* makeLink(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setUnderline(true);
    label->setFont(font);
    label->setCursor(Qt::PointingHandCursor);
    return label;
}

// The banner's time when a caller gives none.
constexpr int32_t cDefaultCloseTimeMs = 20000;

const QChar cBreakOpportunity(0x200B); // zero-width space

// A word wider than the text area cannot wrap and would be cut: a path may
// break after each of its separators, and a piece still too wide is
// shortened in its middle, so that its end (a file name) stays in sight.
QString fitLongWords(const QString& text, const QFontMetrics& metrics, int maxWidth) {
    // A word is a run of non-space characters. Spaces between words are copied unchanged at the
    // end of the loop.
    QString fitted;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && !text[end].isSpace())
            ++end;
        const QString word = text.mid(start, end - start);
        if (metrics.horizontalAdvance(word) <= maxWidth) {
            fitted += word;
        } else {
            QString piece;
            auto flush = [&] {
                fitted += metrics.horizontalAdvance(piece) <= maxWidth
                              ? piece
                              : metrics.elidedText(piece, Qt::ElideMiddle, maxWidth);
                piece.clear();
            };
            // Example: too wide "C:\data\long-name.txt" becomes "C:\", "data\" and
            // "long-name.txt", each with a break chance after its separator. Only a piece still
            // too wide is elided.
            for (QChar c : word) {
                piece += c;
                if (c == QLatin1Char('/') || c == QLatin1Char('\\')) {
                    flush();
                    fitted += cBreakOpportunity;
                }
            }
            flush();
        }
        while (end < text.size() && text[end].isSpace())
            fitted += text[end++];
        start = end;
    }
    return fitted;
}

} // namespace

// Chosen by the event's dynamic type.
bool TNotificationDisplayEventHandler::canProcess(const TAppEvent& event) {
    return dynamic_cast<const TNotificationDisplayEvent*>(&event) != nullptr;
}

// Events carry no more-information page, so an empty one is passed.
void TNotificationDisplayEventHandler::process(TAppEvent& event) {
    const auto& notification = dynamic_cast<const TNotificationDisplayEvent&>(event);
    showNotification(notification.getText(), notification.getKind(), notification.getOncePerSession(),
                     notification.getRegId(), "", notification.getCloseTimeMs());
}

TDlgNotification::TDlgNotification(const std::string& text, TNotificationKind kind, bool oncePerSession,
                                   const std::string& moreInfoPage, const std::string& regId,
                                   int32_t closeTimeMs)
    : TBaseForm(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), FText(text),
      FKind(kind), FMoreInfoPage(moreInfoPage), FRegId(regId), FOncePerSession(oncePerSession) {
    // Each close destroys the banner, whether by timer, "X", Escape or got-it.
    setAttribute(Qt::WA_DeleteOnClose);
    setBorderStyle(TFormBorderStyle::bsNone);

    panelBorder = new QFrame(this);
    panelBorder->setObjectName("panelBorder");
    panelContent = new QFrame(panelBorder);
    panelContent->setObjectName("panelContent");
    textArea = new QLabel(panelContent);
    textArea->setObjectName("textArea");
    textArea->setTextFormat(Qt::PlainText);
    textArea->setWordWrap(true);
    textArea->setText(toQ(FText));
    labelGotIt = makeLink("Got it, do not show again", panelContent);
    labelGotIt->setObjectName("labelGotIt");
    // The got-it link and the "X" send their mouse events to eventFilter. The more-information
    // link gets no filter and stays hidden.
    labelGotIt->installEventFilter(this);
    labelMoreInfo = makeLink("More information", panelContent);
    labelMoreInfo->setObjectName("labelMoreInfo");
    labelMoreInfo->hide();
    Label1 = new QLabel("X", panelContent);
    Label1->setObjectName("Label1");
    Label1->setCursor(Qt::PointingHandCursor);
    Label1->installEventFilter(this);
    // These are the designed colours; applyKindColors replaces them unless the kind's colours are
    // marked as designed.
    setBackground(panelBorder, QColor(0xC0, 0xC0, 0xC0));
    setBackground(panelContent, Qt::white);

    closeTimer = new QTimer(this);
    closeTimer->setObjectName("closeTimer");
    // No time (0 or less) means the usual time, not an instant close.
    closeTimer->setInterval(closeTimeMs > 0 ? closeTimeMs : cDefaultCloseTimeMs);
    connect(closeTimer, &QTimer::timeout, this, [this] {
        closeTimer->stop();
        close();
    });
    FormCreate();
    // Translation may have replaced the designed texts; the message stays.
    textArea->setText(toQ(FText));
}

TDlgNotification::~TDlgNotification() = default;

bool TDlgNotification::isDismissedPermanently(const std::string& regId) {
    return isNotificationDismissedPermanently(regId);
}

void TDlgNotification::setDismissedPermanently(const std::string& regId, int32_t value) {
    setNotificationDismissedPermanently(regId, value);
}

// A refused banner is never shown and is deleted on a later pass of the event loop, so its pointer
// must not be kept.
void TDlgNotification::show() {
    if (!admitNotification(FRegId, FOncePerSession)) {
        deleteLater();
        return;
    }
    applyKindColors();
    TBaseForm::show();
}

void TDlgNotification::gotIt() {
    // Without an id nothing is stored, and this only closes the banner.
    if (!FRegId.empty()) setDismissedPermanently(FRegId, 1);
    close();
}

void TDlgNotification::applyKindColors() {
    const TNotificationColors colors = getNotificationColors(FKind);
    if (colors.designed) return;
    setBackground(panelBorder, toQColor(colors.border));
    setBackground(panelContent, toQColor(colors.content));
    setTextColor(textArea, toQColor(colors.text));
    setTextColor(labelGotIt, toQColor(colors.links));
    setTextColor(labelMoreInfo, toQColor(colors.links));
}

// The width depends on the text, so this runs on each show, before the banner is placed.
void TDlgNotification::layOut() {
    // The text wraps at 600 pixels and the window grows around it.
    const int32_t left = scaleForDpi(this, 8);
    const int32_t top = scaleForDpi(this, 13);
    const int32_t maxWidth = scaleForDpi(this, 600);
    textArea->setText(fitLongWords(toQ(FText), textArea->fontMetrics(), maxWidth));
    const QRect textRect = textArea->fontMetrics().boundingRect(
        QRect(0, 0, maxWidth, 1 << 20), Qt::TextWordWrap | Qt::AlignLeft, textArea->text());
    // The measured width gets 1 pixel of slack and is capped: a text 250 pixels wide gets 251. The
    // height takes the larger of Qt's heightForWidth and the measured rectangle.
    const int32_t textWidth = std::min(maxWidth, textRect.width() + 1);
    const int32_t textHeight = std::max(textArea->heightForWidth(textWidth), textRect.height());
    textArea->setGeometry(left, top, textWidth, textHeight);

    labelGotIt->adjustSize();
    labelMoreInfo->adjustSize();
    Label1->adjustSize();
    // Margins: 8 left, 20 right, 13 above and 30 below the text; the space below holds the bottom
    // links.
    int32_t width = left + textWidth + scaleForDpi(this, 20);
    const int32_t height = top + textHeight + scaleForDpi(this, 30);
    // A short text still leaves room for the got-it link and the "X".
    width = std::max(width, labelGotIt->width() + Label1->width() + scaleForDpi(this, 24));
    setFixedSize(width, height);
    panelBorder->setGeometry(0, 0, width, height);
    // The content panel is inset by 2 pixels, so the grey border shows as a frame. Label positions
    // below are relative to this panel.
    panelContent->setGeometry(2, 2, width - 4, height - 4);
    const int32_t inner = width - 4;
    Label1->move(inner - Label1->width() - scaleForDpi(this, 4), scaleForDpi(this, 1));
    labelGotIt->move(inner - labelGotIt->width() - scaleForDpi(this, 6),
                     height - 4 - labelGotIt->height() - scaleForDpi(this, 4));
    labelMoreInfo->move(scaleForDpi(this, 6), height - 4 - labelMoreInfo->height() - scaleForDpi(this, 4));
}

void TDlgNotification::showEvent(QShowEvent* event) {
    layOut();
    // At the top of the monitor's work area, centred.
    QScreen* monitor = screen() ? screen() : QGuiApplication::primaryScreen();
    if (monitor) {
        const QRect area = monitor->availableGeometry();
        // Centred horizontally, flush with the top of the work area.
        move(area.x() + (area.width() - width()) / 2, area.y());
    }
    TBaseForm::showEvent(event);
    raise();
    // The timer starts on each show, so the close time counts from showing.
    closeTimer->start();
}

void TDlgNotification::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    // Escape closes without storing a dismissal, while Enter counts as got-it.
    case Qt::Key_Escape:
        close();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        gotIt();
        return;
    default:
        TBaseForm::keyPressEvent(event);
    }
}

bool TDlgNotification::eventFilter(QObject* watched, QEvent* event) {
    // Only a left-button release on the two labels is handled; all other events go on to the base
    // form.
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == labelGotIt) {
            gotIt();
            return true;
        }
        if (watched == Label1) {
            close();
            return true;
        }
    }
    return TBaseForm::eventFilter(watched, event);
}

void showNotification(const std::string& text, TNotificationKind kind, bool oncePerSession,
                      const std::string& regId, const std::string& moreInfoPage, int32_t closeTimeMs) {
    // No owner holds the banner; it deletes itself when closed or refused.
    auto* notification = new TDlgNotification(text, kind, oncePerSession, moreInfoPage, regId, closeTimeMs);
    notification->show();
}

void createNotificationDisplay() {
    // The shown-ids store is created before the handler that uses it. Without an event queue no
    // events are handled, but showNotification still works.
    createShownNotificationIds();
    if (TAppEventQueue* queue = getAppEventQueue())
        queue->addHandler(std::make_unique<TNotificationDisplayEventHandler>());
}

void freeNotificationDisplay() {
    freeShownNotificationIds();
}

} // namespace qv
