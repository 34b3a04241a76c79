#pragma once
// The sound services the audio channel needs from the system.

#include <functional>

#include <QByteArray>
#include <QString>

namespace p4v::runner {

class AudioBackend {
public:
    virtual ~AudioBackend() = default;

    // Cuts off the file sound still playing, then starts path. done(true) once playback has begun
    // (also when a newer sound cuts this one off first), done(false) when it cannot start.
    // done is called exactly once, possibly before playFile returns.
    virtual void playFile(const QString &path, std::function<void(bool started)> done) = 0;
    virtual void stopFile() = 0;

    // Plays a whole WAV file from memory without waiting for it to end. The caller keeps wav
    // alive until stopMemory(). False when playback cannot start.
    virtual bool playMemory(const QByteArray &wav) = 0;
    virtual void stopMemory() = 0;
};

} // namespace p4v::runner
