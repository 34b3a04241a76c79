#pragma once
// Sounds through QtMultimedia: a media player for the files, an audio sink for the memory sound.

#include <functional>
#include <memory>

#include <QBuffer>
#include <QObject>
#include <QPointer>

#include "audio_backend.h"

class QAudioOutput;
class QAudioSink;
class QMediaPlayer;
class QTimer;

namespace p4v::runner {

class QtAudioBackend final : public QObject, public AudioBackend {
    Q_OBJECT
public:
    explicit QtAudioBackend(QObject *parent = nullptr);
    ~QtAudioBackend() override;

    void playFile(const QString &path, std::function<void(bool started)> done) override;
    void stopFile() override;
    bool playMemory(const QByteArray &wav) override;
    void stopMemory() override;

    // How long a file sound may take to start before it counts as failed.
    int startTimeoutMs = 5000;

private:
    void finishStart(bool started);

    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_output = nullptr;
    QTimer *m_startTimer = nullptr;
    std::function<void(bool)> m_pendingStart;

    QAudioSink *m_sink = nullptr;
    QBuffer m_memoryBuffer;
};

} // namespace p4v::runner
