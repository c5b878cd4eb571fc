/*
 * Puts the desktop clipboard behind the process-wide frame clipboard through QGuiApplication's
 * clipboard. Each read or write first calls openClipboardWithRetry; when that fails, reads report
 * nothing and writes do nothing. The single TQtSystemClipboard lives in a file-level pointer. It
 * is made after the global frame clipboard and attached to it, and it is reset only after that
 * frame clipboard is freed.
 */
#include "mainwindow/ui/apSystemClipboardQt.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QString>

#include <memory>

#include "appframe/ui/apUiUtils.h"
#include "document/selection/apFrameClipboard.h"

namespace qv {

namespace systemclipboardqt {

// Owns the instance; the frame clipboard only holds a raw pointer to it.
std::unique_ptr<TQtSystemClipboard> gQtSystemClipboard;

QClipboard* openQtClipboard() {
    // A failed open gives null, which every caller treats as an empty clipboard or a failed write.
    if (!openClipboardWithRetry()) return nullptr;
    return QGuiApplication::clipboard();
}

const QMimeData* clipboardMimeData() {
    QClipboard* clipboard = openQtClipboard();
    return clipboard != nullptr ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
}

} // namespace systemclipboardqt

bool TQtSystemClipboard::hasFormat(const std::string& format) {
    const QMimeData* data = systemclipboardqt::clipboardMimeData();
    return data != nullptr && data->hasFormat(QString::fromStdString(format));
}

bool TQtSystemClipboard::getData(const std::string& format, std::vector<uint8_t>& data, size_t maxBytes) {
    data.clear();
    const QMimeData* mime = systemclipboardqt::clipboardMimeData();
    if (mime == nullptr || !mime->hasFormat(QString::fromStdString(format))) return false;
    const QByteArray bytes = mime->data(QString::fromStdString(format));
    // Empty data, or data over the limit, gives false with data left empty; with maxBytes 1000,
    // 1001 bytes are refused and exactly 1000 are taken.
    if (bytes.isEmpty() || size_t(bytes.size()) > maxBytes) return false;
    data.assign(reinterpret_cast<const uint8_t*>(bytes.constData()),
                reinterpret_cast<const uint8_t*>(bytes.constData()) + bytes.size());
    return true;
}

bool TQtSystemClipboard::getText(std::string& text) {
    text.clear();
    const QMimeData* mime = systemclipboardqt::clipboardMimeData();
    if (mime == nullptr || !mime->hasText()) return false;
    text = mime->text().toStdString();
    return true;
}

bool TQtSystemClipboard::setContent(std::vector<std::pair<std::string, std::vector<uint8_t>>> formats,
                                    const std::string& text) {
    QClipboard* clipboard = systemclipboardqt::openQtClipboard();
    if (clipboard == nullptr) return false;
    auto mime = std::make_unique<QMimeData>();
    for (auto& [format, bytes] : formats) {
        mime->setData(QString::fromStdString(format),
                      QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
        // Frees each by-value buffer as soon as it is copied into the QByteArray, so the two
        // copies of a large format do not both stay until the end.
        std::vector<uint8_t>().swap(bytes);
    }
    // The text entry is set in every write, even when text is empty.
    mime->setText(QString::fromStdString(text));
    // The clipboard owns the data from here.
    clipboard->setMimeData(mime.release(), QClipboard::Clipboard);
    return true;
}

void TQtSystemClipboard::clear() {
    if (QClipboard* clipboard = systemclipboardqt::openQtClipboard()) clipboard->clear(QClipboard::Clipboard);
}

void createFrameClipboardWithSystemClipboard() {
    createGlobalFrameClipboard();
    systemclipboardqt::gQtSystemClipboard = std::make_unique<TQtSystemClipboard>();
    // If no frame clipboard was made, the Qt instance still exists but is attached to nothing.
    if (TFrameClipboard* clipboard = getFrameClipboard())
        clipboard->setSystemClipboard(systemclipboardqt::gQtSystemClipboard.get());
}

void freeFrameClipboardWithSystemClipboard() {
    freeGlobalFrameClipboard();
    systemclipboardqt::gQtSystemClipboard.reset();
}

} // namespace qv
