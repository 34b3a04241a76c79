// Raw TCP print jobs: which addresses may be reached, the failure sentences, and real jobs to a
// printer emulator on 127.0.0.1.
#include "api/api_test_support.h"
#include "support/print_test_support.h"

using namespace p4v::test;
using namespace std::chrono_literals;

namespace {

// Checks the raw TCP print sender in stages: the functions that judge an address and word a socket
// error, refusals that come before a connection, then real transfers to an emulator on loopback.
// The refusal test runs under the shared policy as it stands, where loopback is out of reach. The
// transfer tests use a fixture that widens that policy and puts it back. Failures are compared by
// their full sentence, so a changed wording breaks these tests.
TEST(RawPrintAddress, OnlyPrivateIpv4AddressesArePrintable)
{
    // A policy of its own, so the result does not depend on the shared one that other tests
    // change.
    const P4VRawPrintPolicy strict;
    struct Case {
        const char *ip;
        bool accepted;
    };
    const Case cases[] = {
        {"192.168.1.50", true},  {" 10.0.0.7 ", true},     {"172.16.0.1", true},    {"172.31.255.255", true},
        {"169.254.3.4", true},   {"172.32.0.1", false},    {"172.15.255.255", false}, {"8.8.8.8", false},
        {"127.0.0.1", false},    {"printer.local", false}, {"fe80::1", false},      {"::ffff:192.168.1.5", false},
        {"192.168.1", false},    {"192.168.001.5", false}, {"", false},           {"192.168.1.50:9100", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(p4vIsPrintableAddress(QString::fromLatin1(c.ip), strict), c.accepted) << c.ip;
    // Text after a NUL is not cut off.
    EXPECT_FALSE(p4vIsPrintableAddress(QStringLiteral("192.168.1.50") + QChar(u'\0') + QStringLiteral("x"), strict));

    P4VRawPrintPolicy widened;
    widened.allowLoopback = true;
    EXPECT_TRUE(p4vIsPrintableAddress(QStringLiteral("127.0.0.1"), widened));
    EXPECT_FALSE(p4vIsPrintableAddress(QStringLiteral("8.8.8.8"), widened));
}

TEST(RawPrintAddress, SocketErrorSentencesFollowTheSystemCode)
{
    struct Case {
        int code;
        const char *text;
    };
    // Several codes share a sentence, as 111 and 61 do for a refused connection. 10061 and 0 get
    // the general sentence, which names both address and port.
    const Case cases[] = {
        {1, "Accès au réseau local refusé."},
        {13, "Accès au réseau local refusé."},
        {100, "Imprimante inaccessible sur le réseau local."},
        {51, "Imprimante inaccessible sur le réseau local."},
        {113, "Imprimante inaccessible sur le réseau local."},
        {64, "Imprimante inaccessible sur le réseau local."},
        {104, "Connexion interrompue par l’imprimante."},
        {54, "Connexion interrompue par l’imprimante."},
        {110, "Délai de connexion dépassé."},
        {60, "Délai de connexion dépassé."},
        {111, "Connexion refusée sur le port 9100."},
        {61, "Connexion refusée sur le port 9100."},
        {10061, "Connexion impossible à l’adresse 192.168.1.9 sur le port 9100."},
        {0, "Connexion impossible à l’adresse 192.168.1.9 sur le port 9100."},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(p4vRawPrintSocketErrorText(c.code, QStringLiteral("192.168.1.9"), 9100), QString::fromUtf8(c.text))
            << c.code;
    }
}

TEST(RawPrintJob, RefusesBeforeAnyConnection)
{
    PrinterEmulator printer;
    struct Case {
        QString ip;
        std::int64_t port;
        QByteArray bytes;
        const char *message;
    };
    // Without the widened policy even the emulator on loopback is out of reach.
    const Case cases[] = {
        {QStringLiteral("127.0.0.1"), printer.port(), "x", "Adresse IP locale invalide."},
        {QStringLiteral("8.8.8.8"), 9100, "x", "Adresse IP locale invalide."},
        {QStringLiteral("localhost"), 9100, "x", "Adresse IP locale invalide."},
        {QStringLiteral("::1"), 9100, "x", "Adresse IP locale invalide."},
        {QStringLiteral("192.168.1.50"), 0, "x", "Port d’impression invalide."},
        {QStringLiteral("192.168.1.50"), 65536, "x", "Port d’impression invalide."},
        // Would be port 1 once narrowed to 32 bits.
        {QStringLiteral("192.168.1.50"), 4294967297LL, "x", "Port d’impression invalide."},
        {QStringLiteral("192.168.1.50"), 9100, QByteArray(), "Contenu du ticket indisponible."},
    };
    for (const auto &c : cases) {
        const auto error = apiFailureOf(p4vSendRawPrintJob(c.ip, c.port, c.bytes));
        EXPECT_EQ(error.message, QString::fromUtf8(c.message)) << c.ip.toStdString() << ':' << c.port;
        // A refusal made on the device carries its message alone, with no code and no status.
        EXPECT_TRUE(error.code.isEmpty());
        EXPECT_FALSE(error.statusCode.has_value());
    }
    // Gives an unwanted job 100 ms to show up. The wait also runs the event loop, without which
    // the emulator could not record anything and the empty list would prove nothing.
    printer.waitForJobs(1, 100);
    EXPECT_TRUE(printer.jobs.isEmpty());
}

class RawPrintToEmulator : public ::testing::Test {
protected:
    // Lives as long as the fixture, so the policy is restored even when an ASSERT leaves the test
    // body early.
    RawPrintPolicyScope policy{1500ms};
};

TEST_F(RawPrintToEmulator, DeliversTheBytesUnchanged)
{
    PrinterEmulator printer;
    // The explicit length keeps the NUL after the line feed; a length taken from the C string
    // would stop there.
    QByteArray ticket("\x1b@Bonjour\n\x00\xff\x1dV\x00", 14);
    ticket.append(QByteArray(200000, 'x')); // more than one socket buffer of a small printer
    runTask(p4vSendRawPrintJob(QStringLiteral(" 127.0.0.1 "), printer.port(), ticket));
    ASSERT_TRUE(printer.waitForJobs(1));
    EXPECT_EQ(printer.jobs.value(0), ticket);
}

TEST_F(RawPrintToEmulator, RefusedConnectionNamesThePort)
{
    const int port = refusedPort();
    const auto error = apiFailureOf(p4vSendRawPrintJob(QStringLiteral("127.0.0.1"), port, "x"));
    EXPECT_EQ(error.message, QStringLiteral("Connexion refusée sur le port ") + QString::number(port) + QLatin1Char('.'));
}

TEST_F(RawPrintToEmulator, SilentPrinterRunsPastTheFlushLimit)
{
    // Changed after the fixture saved the policy, so its scope undoes this too. The system still
    // completes the connection, which leaves the flush limit as the one that runs out.
    p4vRawPrintPolicy().flushLimit = 300ms;
    PrinterEmulator printer(PrinterEmulator::Behaviour::Silent);
    // Far more than the system buffers of both ends hold.
    const QByteArray ticket(64 * 1024 * 1024, 'x');
    const auto error = apiFailureOf(p4vSendRawPrintJob(QStringLiteral("127.0.0.1"), printer.port(), ticket));
    EXPECT_EQ(error.message, QStringLiteral("L’imprimante ne répond pas."));
}

} // namespace
