/*
 * Plays two kinds of sound side by side: a file through QMediaPlayer and WAV bytes in memory
 * through QAudioSink. Starting either stops the previous one of its kind only. For a file, the
 * caller's callback waits in m_pendingStart until finishStart answers it, on playback, failure,
 * timeout or a stop.
 */
#include "qt_audio_backend.h"

#include <QAudioOutput>
#include <QAudioSink>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>

#include "wav.h"

namespace p4v::runner {

QtAudioBackend::QtAudioBackend(QObject *parent) : QObject(parent)
{
    m_startTimer = new QTimer(this);
    m_startTimer->setSingleShot(true);
    // A single-shot timer is already inactive when it fires, which is how stopFile tells a timeout
    // from a replacement and reports false.
    connect(m_startTimer, &QTimer::timeout, this, [this] {
        stopFile();
    });
}

QtAudioBackend::~QtAudioBackend()
{
    stopMemory();
    stopFile();
}

void QtAudioBackend::finishStart(bool started)
{
    m_startTimer->stop();
    // Emptied before the call, so each start is answered once; later progress signals find nothing
    // to report.
    if (auto done = std::exchange(m_pendingStart, {}))
        done(started);
}

void QtAudioBackend::playFile(const QString &path, std::function<void(bool started)> done)
{
    // Comes first, so the previous sound's callback is answered before the new one takes its
    // place.
    stopFile();
    if (QMediaDevices::defaultAudioOutput().isNull() || !QFileInfo(path).isFile()) {
        done(false);
        return;
    }
    m_pendingStart = std::move(done);
    m_output = new QAudioOutput(QMediaDevices::defaultAudioOutput(), this);
    m_player = new QMediaPlayer(this);
    m_player->setAudioOutput(m_output);
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this] {
        // Once playback has started, an error is not acted on here.
        if (m_pendingStart)
            stopFile();
    });
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::InvalidMedia)
            stopFile();
    });
    connect(m_player, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
        if (position > 0)
            finishStart(true);
    });
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::BufferedMedia && m_player->playbackState() == QMediaPlayer::PlayingState)
            finishStart(true);
    });
    m_player->setSource(QUrl::fromLocalFile(path));
    m_player->play();
    m_startTimer->start(startTimeoutMs);
}

// The argument to finishStart is evaluated before finishStart stops the timer, so isActive() still
// tells whether the time limit was running.
void QtAudioBackend::stopFile()
{
    // Cut off by a newer sound while starting: the call was accepted, like a sound cut off playing.
    // Stopped by the start time limit or an error: it failed.
    if (m_pendingStart)
        finishStart(m_player && m_player->error() == QMediaPlayer::NoError
                    && m_player->mediaStatus() != QMediaPlayer::InvalidMedia && m_startTimer->isActive());
    if (m_player) {
        // Disconnected before stop(), whose status signals could otherwise call back into this
        // object.
        m_player->disconnect(this);
        m_player->stop();
        // Deferred, because stopFile may be running inside one of the player's own signals.
        m_player->deleteLater();
        m_player = nullptr;
    }
    if (m_output) {
        m_output->deleteLater();
        m_output = nullptr;
    }
}

bool QtAudioBackend::playMemory(const QByteArray &wav)
{
    stopMemory();
    const auto sound = parseWav(wav);
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (!sound || device.isNull())
        return false;
    // A view over the caller's bytes: no copy, the caller keeps them alive until stopMemory().
    m_memoryBuffer.setData(QByteArray::fromRawData(wav.constData() + sound->dataOffset, sound->dataSize));
    if (!m_memoryBuffer.open(QIODevice::ReadOnly))
        return false;
    m_sink = new QAudioSink(device, sound->format, this);
    // The sink reads from the buffer while it plays, so buffer and bytes must outlast this call.
    m_sink->start(&m_memoryBuffer);
    if (m_sink->error() != QAudio::NoError) {
        stopMemory();
        return false;
    }
    return true;
}

void QtAudioBackend::stopMemory()
{
    // The sink goes before the buffer it reads from.
    if (m_sink) {
        m_sink->stop();
        delete m_sink;
        m_sink = nullptr;
    }
    // QBuffer does not accept new data while open, so it is closed before the view of the caller's
    // bytes is dropped.
    m_memoryBuffer.close();
    m_memoryBuffer.setData(QByteArray());
}

} // namespace p4v::runner
