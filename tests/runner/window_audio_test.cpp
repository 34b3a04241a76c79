/*
 * Checks the sound and window side of the runner from two directions. The channel tests send
 * method calls through an in-process LocalMessenger and compare the reply with what reached a fake
 * window or fake sound system, so they need neither a real window nor a sound device. The other
 * tests drive the real HostWindow, the wave parser and QtAudioBackend directly. The fakes are
 * handed over by pointer and read afterwards, which is how a test can tell that a refused call
 * touched nothing.
 */
#include <gtest/gtest.h>

#include <QAudioDevice>
#include <QAudioFormat>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMediaDevices>
#include <QScreen>
#include <QtEndian>

#include "audio_backend.h"
#include "audio_channel.h"
#include "host_window.h"
#include "qt_audio_backend.h"
#include "runner/channel_call.h"
#include "wav.h"
#include "window_channel.h"

using namespace p4v;
using namespace p4v::runner;
using p4v::test::call;

namespace {

// Gives the raw bytes of a call so that a test can damage them before sending; call() takes a
// method name and leaves no room for that.
QByteArray encodeCall(const std::string &method) { return engine::StandardCodec::encodeMethodCall({method, {}}); }

// Begins in full screen, so the first toggle must leave it. Both methods count even when the state
// stays the same, which lets a test notice a superfluous call that the flag alone would hide.
class FakeWindow : public WindowService {
public:
    bool isFullScreen() const override { return fullScreen; }
    void enterFullScreen() override { fullScreen = true, ++changes; }
    void leaveFullScreen() override { fullScreen = false, ++changes; }
    bool fullScreen = true;
    int changes = 0;
};

TEST(WindowChannel, TogglesAndAnswersOnlyItsExactMethod)
{
    engine::LocalMessenger messenger;
    FakeWindow window;
    WindowChannel channel(&messenger, &window);

    // The argument is there to show that it has no influence on the toggle.
    auto reply = call(messenger, kWindowChannel, "toggleFullscreen", "ignored");
    EXPECT_EQ(reply.kind, engine::ReplyKind::Success);
    EXPECT_TRUE(reply.value.isNull());
    EXPECT_FALSE(window.fullScreen);
    EXPECT_EQ(call(messenger, kWindowChannel, "toggleFullscreen").kind, engine::ReplyKind::Success);
    EXPECT_TRUE(window.fullScreen);

    // Names are compared whole and with their case: a trailing space or a mere prefix is a
    // different method, answered as not implemented rather than as an error.
    for (const char *other : {"TOGGLEFULLSCREEN", "togglefullscreen", "toggleFullscreen ", "", "toggle"})
        EXPECT_EQ(call(messenger, kWindowChannel, other).kind, engine::ReplyKind::NotImplemented) << other;
    // With two bytes missing the call can no longer be decoded, so the reply is an error, unlike
    // the well-formed but unknown names above.
    QByteArray truncated = encodeCall("toggleFullscreen");
    truncated.chop(2);
    const auto malformed = test::sendRaw(messenger, kWindowChannel, truncated);
    ASSERT_TRUE(malformed.replied());
    EXPECT_EQ(malformed.reply().kind, engine::ReplyKind::Error);
    // Two changes are the two valid toggles; neither the unknown names nor the damaged call
    // reached the window.
    EXPECT_EQ(window.changes, 2);
}

TEST(HostWindow, StartsFullScreenAndTogglesBackToItsPlace)
{
    HostWindow window;
    // Full screen is entered before the window is shown, and the geometry must already be the
    // screen's, so that it does not first appear at its normal size.
    window.enterFullScreen();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_TRUE(window.isFullScreen());
    EXPECT_TRUE(window.windowState().testFlag(Qt::WindowFullScreen));
    EXPECT_EQ(window.geometry(), screen);
    // Showing the window must not bring back the normal geometry.
    window.show();
    EXPECT_EQ(window.geometry(), screen);

    engine::LocalMessenger messenger;
    WindowChannel channel(&messenger, &window);
    call(messenger, kWindowChannel, "toggleFullscreen");
    EXPECT_FALSE(window.isFullScreen());
    EXPECT_FALSE(window.windowState().testFlag(Qt::WindowFullScreen));
    // The test never sets this rectangle: it is the place HostWindow itself returns to when it has
    // been in full screen from the start.
    EXPECT_EQ(window.geometry(), QRect(10, 10, 1280, 800));

    call(messenger, kWindowChannel, "toggleFullscreen");
    EXPECT_TRUE(window.isFullScreen());
    EXPECT_TRUE(window.windowState().testFlag(Qt::WindowFullScreen));
    EXPECT_EQ(window.geometry(), screen);
}

TEST(HostWindow, LeavingFullScreenReturnsToTheNormalPlaceEvenWhenItWasMaximised)
{
    HostWindow window;
    window.enterFullScreen();
    window.show();
    engine::LocalMessenger messenger;
    WindowChannel channel(&messenger, &window);
    call(messenger, kWindowChannel, "toggleFullscreen");
    // Fixes the normal place before maximising. Without this check, a failure at the end could not
    // be told from a window that never had the right place.
    ASSERT_EQ(window.geometry(), QRect(10, 10, 1280, 800));

    window.showMaximized();
    ASSERT_TRUE(window.isMaximized());
    call(messenger, kWindowChannel, "toggleFullscreen");
    EXPECT_TRUE(window.isFullScreen());
    call(messenger, kWindowChannel, "toggleFullscreen");
    EXPECT_FALSE(window.isFullScreen());
    // Both flags are tested in one mask, so either one left over fails: leaving full screen must
    // not fall back to the maximised state the window had before.
    EXPECT_FALSE(window.windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized));
    EXPECT_EQ(window.geometry(), QRect(10, 10, 1280, 800));
}

// The measure is the overlapping area, not the width or the centre. In the last check the window
// covers 420 x 800 = 336000 px of the first screen but only 580 x 500 = 290000 of the second,
// which ends at y = 600, so the first wins although the centre (2000, 500) lies on the second.
TEST(HostWindow, FullScreenGoesToTheScreenHoldingMostOfTheWindow)
{
    const QList<QRect> screens{{0, 0, 1920, 1080}, {1920, 0, 2560, 1440}};
    struct Case {
        QRect window;
        int screen;
    };
    // The fourth case, traced: x runs from 1300 to 2580 and y from 900 to 1700, so the first
    // screen holds 620 x 180 = 111600 px and the second 660 x 540 = 356400. The last two cases
    // overlap nothing, and distance decides.
    const Case cases[] = {
        {{10, 10, 1280, 800}, 0},
        {{1900, 100, 1280, 800}, 1},   // centre and most of it on the second
        {{1000, 100, 1280, 800}, 0},   // 920 px on the first, 360 on the second
        {{1300, 900, 1280, 800}, 1},   // centre on the second, more area there too
        {{5000, 5000, 100, 100}, 1},   // off every screen: the nearest
        {{-3000, 0, 100, 100}, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HostWindow::screenHoldingMost(c.window, screens), c.screen) << c.window.x() << "," << c.window.y();
    // Without screens there is no index to give, and callers must expect -1.
    EXPECT_EQ(HostWindow::screenHoldingMost({0, 0, 10, 10}, {}), -1);
    // The centre alone would pick the second screen; most of the window is on the first.
    EXPECT_EQ(HostWindow::screenHoldingMost({1500, 100, 1000, 800}, {{0, 0, 1920, 1080}, {1920, 0, 1920, 600}}), 0);
}

// Records what the channel asks of the sound system.
class FakeAudio : public AudioBackend {
public:
    // Keeps the callback instead of playing, so that a test decides when playback starts and
    // whether it succeeds.
    void playFile(const QString &path, std::function<void(bool)> done) override
    {
        // Must run before the new callback is stored, otherwise the older one would be overwritten
        // and its call would never be answered.
        if (pendingFile)
            pendingFile(true); // cut off by the newer sound
        files << path;
        pendingFile = std::move(done);
        // The exchange empties the slot before the callback runs, so a finished sound is not
        // answered a second time by the next playFile.
        if (startFilesAtOnce)
            std::exchange(pendingFile, {})(fileStarts);
    }
    void stopFile() override { ++fileStops; }
    // Notes the bytes even when the start is set to fail, so the list holds attempts, not
    // successes.
    bool playMemory(const QByteArray &wav) override
    {
        memory << wav;
        playingMemory = memoryStarts;
        return memoryStarts;
    }
    void stopMemory() override
    {
        ++memoryStops;
        playingMemory = false;
    }

    QStringList files;
    std::function<void(bool)> pendingFile;
    bool startFilesAtOnce = true;
    bool fileStarts = true;
    int fileStops = 0;
    QList<QByteArray> memory;
    bool memoryStarts = true;
    bool playingMemory = false;
    int memoryStops = 0;
};

// The channel keeps company with two objects it receives by pointer, so it is declared last: it is
// built after them and destroyed before them.
class AudioChannelTest : public ::testing::Test {
protected:
    engine::LocalMessenger messenger;
    FakeAudio audio;
    AudioChannel channel{&messenger, &audio, QStringLiteral("/opt/p/data/app_assets")};
};

TEST_F(AudioChannelTest, FileSoundsPlayFromTheAssetFolderAndTheNewerCutsOffTheOlder)
{
    audio.startFilesAtOnce = false;
    const auto first = test::send(messenger, kAudioChannel, "playPrepareSound");
    EXPECT_FALSE(first.replied()); // the reply waits for playback to start
    // Starting the second sound is what answers the first, and with success: being cut off does
    // not count as a failure. The argument 42 is ignored.
    const auto second = test::send(messenger, kAudioChannel, "playCallReadySound", 42);
    ASSERT_TRUE(first.replied());
    EXPECT_EQ(first.reply().kind, engine::ReplyKind::Success);
    audio.pendingFile(true);
    ASSERT_TRUE(second.replied());
    EXPECT_EQ(second.reply().kind, engine::ReplyKind::Success);
    EXPECT_EQ(audio.files, (QStringList{QStringLiteral("/opt/p/data/app_assets/assets/sounds/prepare-new-order.mp3"),
                                        QStringLiteral("/opt/p/data/app_assets/assets/sounds/call-ready-order.mp3")}));
}

TEST_F(AudioChannelTest, FileSoundThatCannotStartAnswersPlaybackFailedWithTheCodeAlone)
{
    audio.fileStarts = false;
    // The fake answers at once by default, so the reply is already there when call() returns.
    const auto reply = call(messenger, kAudioChannel, "playPrepareSound");
    EXPECT_EQ(reply.kind, engine::ReplyKind::Error);
    EXPECT_EQ(reply.errorCode, "audio_playback_failed");
    EXPECT_EQ(reply.errorMessage, "");
    EXPECT_TRUE(reply.errorDetails.isNull());
}

// Builds its own channel because the fixture's always has a folder. The failure comes before the
// backend is asked for anything, and has its own code, distinct from a playback failure.
TEST(AudioChannel, WithoutAnAssetFolderTheFileSoundsCannotBeFound)
{
    engine::LocalMessenger messenger;
    FakeAudio audio;
    AudioChannel channel(&messenger, &audio, QString());
    EXPECT_EQ(call(messenger, kAudioChannel, "playCallReadySound").errorCode, "audio_asset_path_failed");
    EXPECT_TRUE(audio.files.isEmpty());
}

TEST_F(AudioChannelTest, MemorySoundReplacesThePreviousOneAndIsKeptUntilStopped)
{
    EXPECT_EQ(call(messenger, kAudioChannel, "playPublicCallSound", test::bytesOf("first")).kind, engine::ReplyKind::Success);
    EXPECT_TRUE(channel.holdsMemorySound());
    // Nothing was held before the first sound, so there was nothing to stop.
    EXPECT_EQ(audio.memoryStops, 0);
    EXPECT_EQ(call(messenger, kAudioChannel, "playPublicCallSound", test::bytesOf("second")).kind, engine::ReplyKind::Success);
    EXPECT_EQ(audio.memoryStops, 1); // the first stopped before the second started
    EXPECT_EQ(audio.memory, (QList<QByteArray>{"first", "second"}));
    // Also proves the order: had the stop come after the second start, the fake would have cleared
    // this flag.
    EXPECT_TRUE(audio.playingMemory);

    EXPECT_EQ(call(messenger, kAudioChannel, "stopPublicCallSound").kind, engine::ReplyKind::Success);
    EXPECT_FALSE(channel.holdsMemorySound());
    EXPECT_EQ(audio.memoryStops, 2);
    // Nothing playing: success, nothing touched.
    EXPECT_EQ(call(messenger, kAudioChannel, "stopPublicCallSound", "x").kind, engine::ReplyKind::Success);
    EXPECT_EQ(audio.memoryStops, 2);
}

// The argument is checked before the current sound is stopped. Only a byte list with something in
// it passes: null, text that merely looks like a wave, an empty list, a number and a list of
// numbers do not. The channel does not look inside the bytes, since "playing" is accepted here.
TEST_F(AudioChannelTest, InvalidMemorySoundLeavesThePlayingOneAlone)
{
    ASSERT_EQ(call(messenger, kAudioChannel, "playPublicCallSound", test::bytesOf("playing")).kind, engine::ReplyKind::Success);
    const std::vector<engine::EncodableValue> invalid{engine::EncodableValue(), engine::EncodableValue("RIFF...."),
                                                      engine::EncodableValue(engine::ByteList{}), engine::EncodableValue(7),
                                                      engine::EncodableValue(engine::EncodableList{1, 2})};
    for (const auto &argument : invalid) {
        const auto reply = call(messenger, kAudioChannel, "playPublicCallSound", argument);
        EXPECT_EQ(reply.errorCode, "audio_invalid");
        EXPECT_EQ(reply.errorMessage, "");
    }
    EXPECT_EQ(audio.memoryStops, 0);
    EXPECT_TRUE(audio.playingMemory);
    EXPECT_TRUE(channel.holdsMemorySound());
}

TEST_F(AudioChannelTest, MemorySoundThatCannotPlayIsDropped)
{
    audio.memoryStarts = false;
    EXPECT_EQ(call(messenger, kAudioChannel, "playPublicCallSound", test::bytesOf("bad")).errorCode, "audio_playback_failed");
    // A refused sound must not stay held, or the channel would claim a sound that never started.
    EXPECT_FALSE(channel.holdsMemorySound());
}

TEST_F(AudioChannelTest, UnknownMethodsAndOtherCasesAreNotImplemented)
{
    for (const char *method : {"PlayPrepareSound", "playprepareSound", "stopPublicCallSound2", "play"})
        EXPECT_EQ(call(messenger, kAudioChannel, method).kind, engine::ReplyKind::NotImplemented) << method;
    EXPECT_TRUE(audio.files.isEmpty());
    EXPECT_TRUE(audio.memory.isEmpty());
}

// Builds a wave file with a 44-byte header: 12 bytes of RIFF, 24 of format and 8 before the
// samples. The default declaredSize stands for the real sample size; another value lets the data
// chunk lie about its length while the RIFF size stays true. For 2 channels of 16 bits at 44100 Hz
// the frame is 4 bytes and the byte rate 176400.
QByteArray wav(quint16 tag, quint16 channels, quint32 rate, quint16 bits, QByteArray samples, quint32 declaredSize = 0xFFFFFFFF)
{
    auto u16 = [](quint16 v) { QByteArray b(2, 0); qToLittleEndian(v, b.data()); return b; };
    auto u32 = [](quint32 v) { QByteArray b(4, 0); qToLittleEndian(v, b.data()); return b; };
    const quint32 size = declaredSize == 0xFFFFFFFF ? quint32(samples.size()) : declaredSize;
    return "RIFF" + u32(36 + samples.size()) + "WAVE" + "fmt " + u32(16) + u16(tag) + u16(channels) + u32(rate)
           + u32(rate * channels * bits / 8) + u16(channels * bits / 8) + u16(bits) + "data" + u32(size) + samples;
}

TEST(Wav, ReadsTheFormatsASinkCanPlayAndRefusesTheRest)
{
    // 400 bytes make whole frames in each accepted format, 400 of one byte or 100 of four, so no
    // acceptance depends on clipping.
    const QByteArray samples(400, '\x10');
    struct Case {
        QByteArray file;
        bool ok;
        QAudioFormat::SampleFormat format;
    };
    const Case cases[] = {
        {wav(1, 1, 8000, 8, samples), true, QAudioFormat::UInt8},
        {wav(1, 2, 44100, 16, samples), true, QAudioFormat::Int16},
        {wav(3, 1, 48000, 32, samples), true, QAudioFormat::Float},
        {wav(1, 1, 8000, 24, samples), false, {}},
        {wav(2, 1, 8000, 4, samples), false, {}},
        {wav(1, 0, 8000, 16, samples), false, {}},
        {wav(1, 1, 8000, 16, {}), false, {}},
        {QByteArray("RIFF\0\0\0\0WAVX", 12), false, {}},
        {QByteArray("not a wave file at all"), false, {}},
    };
    for (const Case &c : cases) {
        const auto sound = parseWav(c.file);
        // Prints the start of the file in hex because the header is binary and would be unreadable
        // as text.
        ASSERT_EQ(sound.has_value(), c.ok) << c.file.left(40).toHex().constData();
        if (sound) {
            EXPECT_EQ(sound->format.sampleFormat(), c.format);
        }
    }
    // A data size beyond the file is clipped to the whole frames present.
    const auto clipped = parseWav(wav(1, 2, 8000, 16, QByteArray(10, 1), 1000));
    ASSERT_TRUE(clipped);
    // 44 is the header's length. Of the 1000 bytes declared only 10 exist, and at 4 bytes a frame
    // that is two whole frames, hence 8.
    EXPECT_EQ(clipped->dataOffset, 44);
    EXPECT_EQ(clipped->dataSize, 8);
}

TEST(QtAudioBackend, WithoutAnAudioDeviceFailsAtOnceAndNeverHangs)
{
    // The outcome depends on the machine: with a device these sounds could really start.
    if (!QMediaDevices::defaultAudioOutput().isNull())
        GTEST_SKIP() << "this machine has an audio device";
    QtAudioBackend backend;
    // Empty until the callback runs, which separates "never answered" from "answered false". The
    // test runs no event loop of its own, so the answer must come before playFile returns.
    std::optional<bool> started;
    QElapsedTimer timer;
    timer.start();
    backend.playFile(QStringLiteral(P4V_BUILD_DIR "/data/app_assets/assets/sounds/prepare-new-order.mp3"),
                     [&](bool ok) { started = ok; });
    EXPECT_EQ(started, std::optional<bool>(false));
    // This wave is well formed, 400 frames or 50 ms of silence, so it is the missing device that
    // makes it fail.
    EXPECT_FALSE(backend.playMemory(wav(1, 1, 8000, 16, QByteArray(800, 0))));
    EXPECT_LT(timer.elapsed(), 1000);
}

// Needs no skip: these inputs fail with or without a device, and the file's failure must again be
// reported before playFile returns.
TEST(QtAudioBackend, MissingFileOrUnreadableWaveFails)
{
    QtAudioBackend backend;
    std::optional<bool> started;
    backend.playFile(QStringLiteral("/nonexistent/sound.mp3"), [&](bool ok) { started = ok; });
    EXPECT_EQ(started, std::optional<bool>(false));
    EXPECT_FALSE(backend.playMemory(QByteArray("RIFF garbage")));
}

} // namespace
