#pragma once
// Shared by the call-screen tests: call-board answers, a recording "platevora/audio" host, and a
// root navigator that really stacks the pages pushed over the shell.

#include <memory>

#include <QElapsedTimer>

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "engine/messenger.h"
#include "engine/method_channel.h"
#include "kitchen/kitchen_sounds.h"
#include "shell/recording_navigator.h"

namespace p4v::test {

// One call-board order: id, kitchen state, display reference, mode.
inline QByteArray callOrder(int id, int state, const char *display = "", const char *mode = "sp",
                            const char *extra = "")
{
    return QStringLiteral(R"({"id":%1,"reference":"R%1","display_reference":"%3","type":"caisse","mode":"%4",)"
                          R"("status_preparation":%2,"logo_url":"","platform_label":""%5})")
        .arg(id)
        .arg(state)
        .arg(QString::fromUtf8(display), QString::fromUtf8(mode), QString::fromUtf8(extra))
        .toUtf8();
}

inline QByteArray callBoardJson(const QList<QByteArray> &prepa, const QList<QByteArray> &ready)
{
    return "{\"ok\":true,\"prepa\":[" + prepa.join(',') + "],\"ready\":[" + ready.join(',') + "]}";
}

// A WAV of the canonical 44-byte layout: byteRate bytes a second, a header announcing dataSize
// bytes, and `present` bytes of silence after it (dataSize when negative).
inline QByteArray wavBytes(quint32 byteRate, quint32 dataSize, int present = -1)
{
    QByteArray bytes(44 + (present < 0 ? int(dataSize) : present), '\0');
    bytes.replace(0, 4, "RIFF");
    bytes.replace(8, 4, "WAVE");
    bytes.replace(12, 4, "fmt ");
    bytes.replace(36, 4, "data");
    for (int i = 0; i < 4; ++i) {
        bytes[28 + i] = char((byteRate >> (8 * i)) & 0xFF);
        bytes[40 + i] = char((dataSize >> (8 * i)) & 0xFF);
    }
    return bytes;
}

// The host's audio channel, recording every call; the answer can fail or be held.
struct RecordingAudioHost {
    explicit RecordingAudioHost(p4v::engine::BinaryMessenger *messenger)
        : channel(messenger, QString::fromLatin1(kP4VAudioChannel))
    {
        clock.start();
        channel.setMethodCallHandler([this](const p4v::engine::MethodCall &call,
                                            std::shared_ptr<p4v::engine::MethodResultSink> result) {
            calls << QString::fromStdString(call.method);
            times << clock.elapsed();
            if (const auto *bytes = call.arguments.get<p4v::engine::ByteList>())
                sizes << int(bytes->size());
            else
                sizes << -1;
            if (fails)
                result->error("audio_playback_failed");
            else
                result->success();
        });
    }
    int count(const char *method) const { return int(calls.count(QString::fromLatin1(method))); }

    p4v::engine::MethodChannel channel;
    QStringList calls;
    QList<int> sizes; // bytes of each call's byte list, -1 without one
    QList<qint64> times; // milliseconds since the host was made
    QElapsedTimer clock;
    bool fails = false;
};

// Pages pushed over the shell are shown in a window of their own and closed by pop.
struct StackNavigator : RecordingNavigator {
    void push(QWidget *page) override
    {
        pages << page;
        page->resize(1280, 800);
        page->show();
    }
    bool pop(QWidget *page) override
    {
        if (!pages.removeOne(page))
            return false;
        page->hide();
        page->deleteLater();
        return true;
    }
    bool isShown(const QWidget *page) const override
    {
        return !page || !page->inherits("PublicCallScreenPage") || pages.contains(const_cast<QWidget *>(page));
    }
    QList<QPointer<QWidget>> pages;
};

} // namespace p4v::test
