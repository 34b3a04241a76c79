/*
 * Checks StandardCodec in both directions: an encoded value must decode to an equal one, and
 * truncated, unknown or oversized bytes must give an empty result, or a malformed_reply error
 * where a reply is read. Whole values are compared, so a lost type, order or length shows as
 * inequality. The memory case runs in a child process, because it caps its own address space and
 * reports through the exit code.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <limits>

#include <sys/resource.h>
#include <unistd.h>

#include "engine/standard_codec.h"

using namespace p4v::engine;

namespace {

// Mixes text and integer keys, a null, raw bytes and a double, since the truncation test cuts this
// same value at each length and so meets a short read in different kinds of content.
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
    // The keys go in as z then a, so a decoder that sorted them would fail the index checks. 12
    // and 12.0 are numerically equal: only the type tells them apart.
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
    // In this input and the next, 0xff announces a four-byte size, and ff ff ff 7f read low byte
    // first is 2147483647, with no content after it.
    EXPECT_FALSE(StandardCodec::decodeValue(QByteArray("\x07\xff\xff\xff\xff\x7f", 6)));
    EXPECT_FALSE(StandardCodec::decodeValue(QByteArray("\x0c\xff\xff\xff\xff\x7f", 6)));
    // Each level takes two bytes, the list tag and a size of 12 (0x0c again), so this describes
    // lists nested up to 50000 deep.
    EXPECT_FALSE(StandardCodec::decodeValue(QByteArray(100000, '\x0c')));
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define P4V_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
// The feature checks sit in an inner #if because a preprocessor without __has_feature could not
// parse them on the #elif line.
#define P4V_UNDER_SANITIZER 1
#endif
#endif

namespace {

// Caps this process's address space at what it uses now plus `extra` bytes.
void limitAddressSpace(rlim_t extra)
{
    // The first field of statm is the total virtual size in pages: 25000 pages of 4096 bytes plus
    // 96 MiB extra give a limit of 203063296 bytes.
    long pages = 0;
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    const rlimit limit{rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + extra, RLIM_INFINITY};
    setrlimit(RLIMIT_AS, &limit);
}

// The most address space this process has held so far.
long long peakAddressSpace()
{
    // VmPeak is a high-water mark that never falls, so the difference of two readings also shows
    // memory that was freed in between. It stays 0 if the line is not found.
    long long kb = 0;
    if (FILE *status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "VmPeak: %lld kB", &kb) == 1)
                break;
        std::fclose(status);
    }
    return kb * 1024;
}

// A list header claiming `count` items (the long size form).
void appendListHeader(QByteArray &out, std::uint32_t count)
{
    out.append('\x0c');
    out.append('\xff');
    out.append(reinterpret_cast<const char *>(&count), sizeof count);
}

} // namespace

TEST(StandardCodecDeathTest, HostileCountsAndExhaustedMemoryAreDecodeErrors)
{
#ifdef P4V_UNDER_SANITIZER
    GTEST_SKIP() << "a sanitizer reserves address space of its own";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // 1 MiB: 200 nested lists, each claiming as many items as bytes are left, over an unknown
    // tag. Every claim fits the bytes left, yet reserving them all would take gigabytes.
    constexpr qsizetype total = 1 << 20;
    QByteArray nestedClaims;
    // The 6 is the header's own length, so each claim equals what follows it: 1048570 for the
    // first level, 1048564 for the second.
    for (int level = 0; level < 200; ++level)
        appendListHeader(nestedClaims, std::uint32_t(total - nestedClaims.size() - 6));
    nestedClaims.append('\x05');
    nestedClaims.append(QByteArray(total - nestedClaims.size(), '\0'));
    ASSERT_EQ(nestedClaims.size(), total);

    // 8 MiB of real nulls in one list: more than the memory left to the decoder.
    constexpr std::uint32_t nulls = 8u << 20;
    QByteArray flat;
    appendListHeader(flat, nulls);
    flat.append(QByteArray(qsizetype(nulls), '\0'));
    // The same list is placed behind a method name and behind a zero status byte, so that the call
    // and reply decoders run out of memory inside it too.
    const QByteArray call = StandardCodec::encodeValue(EncodableValue("m")) + flat;
    const QByteArray reply = QByteArray(1, '\0') + flat;

    // The limit dies with the child process. Each failed check sets its own bit: 1 if the nested
    // claims decoded, 2 if refusing them raised the peak by 32 MiB or more, 4 if a decoder
    // accepted the long list; exit code 5 means the first and last failed. The peak is read before
    // the long list is decoded, since that one is expected to use up the memory.
    EXPECT_EXIT(
        {
            limitAddressSpace(rlim_t(96) << 20);
            const long long before = peakAddressSpace();
            const bool nestedRefused = !StandardCodec::decodeValue(nestedClaims);
            const bool small = peakAddressSpace() - before < (32LL << 20);
            const bool exhaustedRefused = !StandardCodec::decodeValue(flat) && !StandardCodec::decodeMethodCall(call)
                                       && StandardCodec::decodeReply(reply).errorCode == "malformed_reply";
            std::_Exit((nestedRefused ? 0 : 1) | (small ? 0 : 2) | (exhaustedRefused ? 0 : 4));
        },
        ::testing::ExitedWithCode(0), "");
#endif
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
    // The hex escape ends at g, which is no hex digit, so the 8 bytes are 0x03 and seven letters.
    // decodeReply has no empty result: failure is itself an error reply.
    const auto bad = StandardCodec::decodeReply(QByteArray("\x03garbage", 8));
    EXPECT_EQ(bad.kind, ReplyKind::Error);
    EXPECT_EQ(bad.errorCode, "malformed_reply");
}
