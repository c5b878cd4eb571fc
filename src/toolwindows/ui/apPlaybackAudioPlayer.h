#pragma once

#include <QObject>

#include <memory>
#include <string>

#include "toolwindows/apProjectPlayback.h"

class QAudioOutput;
class QMediaPlayer;

namespace qv {

// The sound track of playback over Qt Multimedia: one hidden player for the
// whole program. A file is opened and paused at its start ahead of time, so
// that it starts at once when its frame comes. Errors of the back end that
// come later (a file it cannot decode, no output device) are shown as error
// notifications; playback goes on without sound.
class TPlaybackAudioPlayer : public QObject, public IPlaybackAudio {
    Q_OBJECT
public:
    explicit TPlaybackAudioPlayer(QObject* parent = nullptr);
    ~TPlaybackAudioPlayer() override;

    std::string open(const std::filesystem::path& file) override;
    std::string play() override;
    std::string rewind() override;
    void stop() override;
    bool isBusy() const override;
    bool isPlaying() const override;

    // The back end's latest error text; empty when none.
    const std::string& getLastError() const { return FLastError; }
    // Whether the file is loaded and ready to play.
    bool isLoaded() const;

private:
    QMediaPlayer* player();

    QMediaPlayer* FPlayer = nullptr;
    QAudioOutput* FOutput = nullptr;
    std::string FLastError;
};

} // namespace qv
