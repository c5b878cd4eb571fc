/*
 * Plays a project's sound track through one QMediaPlayer and QAudioOutput, created on first use.
 * open loads a file and parks it paused at position 0; play starts it, rewind returns it to the
 * start paused, and stop halts it. Errors the back end reports later arrive in one handler, which
 * records FLastError, stops the player and posts an error notification. While FLastError is set,
 * play does nothing until the next open clears it.
 */
#include "toolwindows/ui/apPlaybackAudioPlayer.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>

#include "appframe/apDlgNotification.h"
#include "events/apAppEventQueue.h"

namespace qv {

TPlaybackAudioPlayer::TPlaybackAudioPlayer(QObject* parent) : QObject(parent) {}

TPlaybackAudioPlayer::~TPlaybackAudioPlayer() {
    // With no file ever opened there is nothing to stop; player and output are children of this
    // object and are deleted with it.
    if (FPlayer != nullptr) FPlayer->stop();
}

// The media back end starts only when a sound track is first played: some
// back ends fail to start without their plug-ins, and a project without
// sound must never depend on them.
QMediaPlayer* TPlaybackAudioPlayer::player() {
    if (FPlayer != nullptr) return FPlayer;
    FPlayer = new QMediaPlayer(this);
    FOutput = new QAudioOutput(this);
    FPlayer->setAudioOutput(FOutput);
    connect(FPlayer, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error error, const QString& text) {
                // A NoError report is ignored, so FLastError keeps any earlier text.
                if (error == QMediaPlayer::NoError) return;
                FLastError =
                    text.isEmpty() ? std::string("The sound file cannot be played.") : text.toStdString();
                FPlayer->stop();
                if (TAppEventQueue* queue = getAppEventQueue())
                    queue->enqueue(std::make_unique<TNotificationDisplayEvent>(
                        TNotificationKind::nkError, FLastError, TProjectPlayback::cAudioNotificationMs));
            });
    return FPlayer;
}

std::string TPlaybackAudioPlayer::open(const std::filesystem::path& file) {
    // Each open starts without an error, so play works again after a failed file.
    FLastError.clear();
    player()->stop();
    FPlayer->setSource(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    // Errors the back end reports at once go back to the caller; later ones come through the
    // errorOccurred handler.
    if (FPlayer->error() != QMediaPlayer::NoError) return FPlayer->errorString().toStdString();
    // Paused at the start: the back end loads and gets the device ready now.
    FPlayer->pause();
    FPlayer->setPosition(0);
    return {};
}

std::string TPlaybackAudioPlayer::play() {
    if (FPlayer == nullptr) return "The sound file was not opened.";
    // After a back-end error the call reports success but plays nothing, so playback goes on
    // silently.
    if (!FLastError.empty()) return {};
    FPlayer->play();
    if (FPlayer->error() != QMediaPlayer::NoError) return FPlayer->errorString().toStdString();
    return {};
}

std::string TPlaybackAudioPlayer::rewind() {
    if (FPlayer == nullptr) return {};
    FPlayer->pause();
    FPlayer->setPosition(0);
    if (FPlayer->error() != QMediaPlayer::NoError) return FPlayer->errorString().toStdString();
    return {};
}

void TPlaybackAudioPlayer::stop() {
    if (FPlayer != nullptr) FPlayer->stop();
}

bool TPlaybackAudioPlayer::isBusy() const {
    // Busy covers a file still loading as well as one playing.
    if (FPlayer == nullptr) return false;
    return FPlayer->playbackState() == QMediaPlayer::PlayingState ||
           FPlayer->mediaStatus() == QMediaPlayer::LoadingMedia;
}

bool TPlaybackAudioPlayer::isPlaying() const {
    if (FPlayer == nullptr) return false;
    return FPlayer->playbackState() == QMediaPlayer::PlayingState;
}

bool TPlaybackAudioPlayer::isLoaded() const {
    if (FPlayer == nullptr) return false;
    const QMediaPlayer::MediaStatus status = FPlayer->mediaStatus();
    return status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia ||
           status == QMediaPlayer::BufferingMedia;
}

} // namespace qv
