#include <gtest/gtest.h>

#include <limits>

#include "engine/standard_codec.h"

using namespace p4v::engine;

namespace {

EncodableValue nested()
{
    EncodableMap inner{{EncodableValue("k"), EncodableValue(std::int32_t(1))}, {EncodableValue(std::int32_t(7)), EncodableValue()}};
    return EncodableList{EncodableValue(inner), EncodableValue(ByteList{1, 2, 255}), EncodableValue(2.5)};
}

} // namespace

TEST(StandardCodec, RoundTripsEveryType)
{
    const std::vector<EncodableValue> values = {
        EncodableValue(),
        EncodableValue(true),
        EncodableValue(false),
        EncodableValue(std::int32_t(-42)),
        EncodableValue(std::numeric_limits<std::int32_t>::min()),
        EncodableValue(std::int64_t(1) << 40),
        EncodableValue(std::numeric_limits<std::int64_t>::max()),
        EncodableValue(12.0),
        EncodableValue(-0.1),
        EncodableValue(std::string("Crème brûlée ✓")),
        EncodableValue(std::string(300, 'x')),   // two-byte size
        EncodableValue(std::string(70000, 'y')), // four-byte size
        EncodableValue(ByteList{}),
        EncodableValue(ByteList(1000, 0xAB)),
        EncodableValue(EncodableList{}),
        EncodableValue(EncodableMap{}),
        nested(),
    };
    for (const auto &v : values) {
        const auto decoded = StandardCodec::decodeValue(StandardCodec::encodeValue(v));
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, v);
    }
}

TEST(StandardCodec, KeepsIntegerAndDoubleApartAndMapOrder)
{
    EncodableMap map{{EncodableValue("z"), EncodableValue(std::int32_t(12))}, {EncodableValue("a"), EncodableValue(12.0)}};
    const auto decoded = StandardCodec::decodeValue(StandardCodec::encodeValue(map));
    ASSERT_TRUE(decoded);
    const auto *m = decoded->get<EncodableMap>();
    ASSERT_TRUE(m);
    EXPECT_EQ(*(*m)[0].first.get<std::string>(), "z");
    EXPECT_TRUE((*m)[0].second.is<std::int32_t>());
    EXPECT_TRUE((*m)[1].second.is<double>());
    EXPECT_EQ(decoded->find("a")->is<double>(), true);
    EXPECT_EQ(decoded->find("missing"), nullptr);
}

TEST(StandardCodec, MalformedBytesAreAnErrorNotACrash)
{
    const QByteArray good = StandardCodec::encodeValue(nested());
    // Every truncation of a valid message fails cleanly.
    for (qsizetype n = 0; n < good.size(); ++n)
        EXPECT_FALSE(StandardCodec::decodeValue(good.left(n)).has_value()) << n;
    // Trailing bytes, unknown tags, absurd sizes, hostile nesting.
    EXPECT_FALSE(StandardCodec::decodeValue(good + char(0)));
    EXPECT_FALSE(StandardCodec::decodeValue(QByteArray("\x05", 1)));
    EXPECT_FALSE(StandardCodec::decodeValue(QByteArray("\x07\xff\xff\xff\xff\x7f", 6)));
    EXPECT_FALSE(StandardCodec::decodeValue(QByteArray("\x0c\xff\xff\xff\xff\x7f", 6)));
    EXPECT_FALSE(StandardCodec::decodeValue(QByteArray(100000, '\x0c')));
}

TEST(StandardCodec, MethodCallsAndReplies)
{
    const MethodCall call{"playPublicCallSound", EncodableValue(ByteList{'R', 'I', 'F', 'F'})};
    const auto decodedCall = StandardCodec::decodeMethodCall(StandardCodec::encodeMethodCall(call));
    ASSERT_TRUE(decodedCall);
    EXPECT_EQ(decodedCall->method, "playPublicCallSound");
    EXPECT_EQ(decodedCall->arguments, call.arguments);
    // A call whose name is not text is malformed.
    EXPECT_FALSE(StandardCodec::decodeMethodCall(StandardCodec::encodeValue(EncodableValue(std::int32_t(1)))));

    const auto ok = StandardCodec::decodeReply(StandardCodec::encodeReply(MethodReply::success(EncodableValue(true))));
    EXPECT_EQ(ok.kind, ReplyKind::Success);
    EXPECT_EQ(ok.value, EncodableValue(true));

    const auto err = StandardCodec::decodeReply(
        StandardCodec::encodeReply(MethodReply::error("untrusted_installer", "Programme d’installation non approuvé.")));
    EXPECT_EQ(err.kind, ReplyKind::Error);
    EXPECT_EQ(err.errorCode, "untrusted_installer");
    EXPECT_EQ(err.errorMessage, "Programme d’installation non approuvé.");

    const auto codeOnly = StandardCodec::decodeReply(StandardCodec::encodeReply(MethodReply::error("audio_invalid")));
    EXPECT_EQ(codeOnly.errorCode, "audio_invalid");
    EXPECT_TRUE(codeOnly.errorMessage.empty());

    EXPECT_EQ(StandardCodec::decodeReply(StandardCodec::encodeReply(MethodReply::notImplemented())).kind,
              ReplyKind::NotImplemented);
    const auto bad = StandardCodec::decodeReply(QByteArray("\x03garbage", 8));
    EXPECT_EQ(bad.kind, ReplyKind::Error);
    EXPECT_EQ(bad.errorCode, "malformed_reply");
}
