/*
 * Exercises method calls between two channels that share a messenger and a name, one answering as
 * host and one calling as app. A call travels encoded through the messenger to the host's handler,
 * and its reply comes back as a value, an error, not implemented or missing. The tests cover each
 * of these outcomes, including a reply given later and bytes that are no call.
 */
#include <gtest/gtest.h>

#include <QCoroTask>
#include <QTimer>

#include "engine/messenger.h"
#include "engine/method_channel.h"
#include "support/coro.h"

using namespace p4v::engine;

TEST(MethodChannel, CallsReachTheHandlerAndRepliesComeBack)
{
    LocalMessenger messenger;
    MethodChannel host(&messenger, QStringLiteral("platevora/audio"));
    MethodChannel app(&messenger, QStringLiteral("platevora/audio"));
    std::vector<std::string> seen;
    // The sink is shared, so the "later" branch can keep it in its timer and reply after the
    // handler has returned.
    host.setMethodCallHandler([&](const MethodCall &call, std::shared_ptr<MethodResultSink> result) {
        seen.push_back(call.method);
        if (call.method == "now")
            result->success(EncodableValue(std::int32_t(1)));
        else if (call.method == "later")
            QTimer::singleShot(5, [result] { result->success(EncodableValue("late")); });
        else if (call.method == "fail")
            result->error("audio_invalid");
        else
            result->notImplemented();
    });

    EXPECT_EQ(p4v::test::runTask(app.invokeMethod("now")).value, EncodableValue(std::int32_t(1)));
    EXPECT_EQ(p4v::test::runTask(app.invokeMethod("later")).value, EncodableValue("late"));
    const auto failed = p4v::test::runTask(app.invokeMethod("fail"));
    EXPECT_EQ(failed.kind, ReplyKind::Error);
    EXPECT_EQ(failed.errorCode, "audio_invalid");
    EXPECT_EQ(p4v::test::runTask(app.invokeMethod("PlayPrepareSound")).kind, ReplyKind::NotImplemented);
    // One entry per call: even the method answered with notImplemented reached the handler.
    EXPECT_EQ(seen.size(), 4u);
}

TEST(MethodChannel, MissingChannelAndDroppedSinkAndMalformedCall)
{
    LocalMessenger messenger;
    MethodChannel app(&messenger, QStringLiteral("platevora/desktop_window"));
    EXPECT_EQ(p4v::test::runTask(app.invokeMethod("toggleFullscreen")).kind, ReplyKind::Missing);

    {
        MethodChannel host(&messenger, QStringLiteral("platevora/desktop_window"));
        // The sink is dropped unanswered, yet the caller must still get a reply instead of waiting
        // forever.
        host.setMethodCallHandler([](const MethodCall &, std::shared_ptr<MethodResultSink>) {});
        EXPECT_EQ(p4v::test::runTask(app.invokeMethod("toggleFullscreen")).kind, ReplyKind::NotImplemented);

        std::optional<QByteArray> raw;
        messenger.send(QStringLiteral("platevora/desktop_window"), QByteArray("\x42", 1),
                       [&](std::optional<QByteArray> r) { raw = r; });
        // No event loop runs in between, so the reply to malformed bytes must arrive within send
        // itself.
        ASSERT_TRUE(raw);
        EXPECT_EQ(StandardCodec::decodeReply(*raw).errorCode, "malformed_call");
    }
    // The channel's handler goes with it.
    EXPECT_FALSE(messenger.hasHandler(QStringLiteral("platevora/desktop_window")));
}
