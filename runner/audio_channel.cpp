/*
 * Answers method calls for sounds by passing them to the audio backend. File sounds are answered
 * from the backend's callback, which may come late, while the memory sound is answered at once and
 * its bytes stay in m_memorySound as long as the backend may read them.
 */
#include "audio_channel.h"

#include <QDir>

#include "audio_backend.h"

namespace p4v::runner {

using engine::ByteList;
using engine::MethodCall;
using engine::MethodResultSink;

AudioChannel::AudioChannel(engine::BinaryMessenger *messenger, AudioBackend *backend, QString assetsPath)
    : m_channel(messenger, QString::fromLatin1(kAudioChannel)), m_backend(backend), m_assetsPath(std::move(assetsPath))
{
    m_channel.setMethodCallHandler([this](const MethodCall &call, std::shared_ptr<MethodResultSink> result) {
        handle(call, std::move(result));
    });
}

// The flag drops first, so a playback callback that arrives during or after the stops below does
// nothing.
AudioChannel::~AudioChannel()
{
    *m_alive = false;
    stopMemorySound();
    m_backend->stopFile();
}

void AudioChannel::handle(const MethodCall &call, std::shared_ptr<MethodResultSink> result)
{
    if (call.method == "playPrepareSound") {
        playFileSound(QStringLiteral("prepare-new-order.mp3"), std::move(result));
    } else if (call.method == "playCallReadySound") {
        playFileSound(QStringLiteral("call-ready-order.mp3"), std::move(result));
    } else if (call.method == "playPublicCallSound") {
        const auto *bytes = call.arguments.get<ByteList>();
        // Refused before anything is stopped, so a memory sound already playing carries on.
        if (!bytes || bytes->empty()) {
            result->error("audio_invalid");
            return;
        }
        // The old sound must stop before its bytes are replaced, because the backend may still be
        // reading them.
        stopMemorySound();
        m_memorySound = QByteArray(reinterpret_cast<const char *>(bytes->data()), qsizetype(bytes->size()));
        if (!m_backend->playMemory(m_memorySound)) {
            m_backend->stopMemory();
            m_memorySound.clear();
            result->error("audio_playback_failed");
            return;
        }
        result->success();
    } else if (call.method == "stopPublicCallSound") {
        stopMemorySound();
        result->success();
    } else {
        result->notImplemented();
    }
}

void AudioChannel::playFileSound(const QString &fileName, std::shared_ptr<MethodResultSink> result)
{
    if (m_assetsPath.isEmpty()) {
        result->error("audio_asset_path_failed");
        return;
    }
    const QString path = QDir(m_assetsPath).filePath(QStringLiteral("assets/sounds/") + fileName);
    // The callback owns a share of the flag, so it can still test it after the channel is gone.
    m_backend->playFile(path, [result, alive = m_alive](bool started) {
        if (!*alive)
            return;
        if (started)
            result->success();
        else
            result->error("audio_playback_failed");
    });
}

void AudioChannel::stopMemorySound()
{
    // Empty bytes are never played, so an empty buffer reliably means that no sound is held and
    // repeated calls are harmless.
    if (m_memorySound.isEmpty())
        return;
    m_backend->stopMemory();
    m_memorySound.clear();
}

} // namespace p4v::runner
