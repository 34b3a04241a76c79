#pragma once
// The "platevora/audio" channel: the two kitchen sounds and the memory sound of the call screen.

#include <memory>

#include <QByteArray>
#include <QString>

#include "engine/method_channel.h"

namespace p4v::runner {

class AudioBackend;

inline constexpr const char *kAudioChannel = "platevora/audio";

class AudioChannel {
public:
    // assetsPath: the application's asset folder; the sounds are under "assets/sounds/" in it.
    AudioChannel(engine::BinaryMessenger *messenger, AudioBackend *backend, QString assetsPath);
    ~AudioChannel();

    void handle(const engine::MethodCall &call, std::shared_ptr<engine::MethodResultSink> result);
    bool holdsMemorySound() const { return !m_memorySound.isEmpty(); }
    // Stops the memory sound, when one is held, and lets its bytes go.
    void stopMemorySound();

private:
    void playFileSound(const QString &fileName, std::shared_ptr<engine::MethodResultSink> result);

    engine::MethodChannel m_channel;
    AudioBackend *m_backend;
    QString m_assetsPath;
    // The system reads these bytes while the sound plays: kept until stopped or replaced.
    QByteArray m_memorySound;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace p4v::runner
