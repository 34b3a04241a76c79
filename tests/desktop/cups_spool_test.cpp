// The spooler operations against a private CUPS scheduler: listing, a raw job captured byte for
// byte once, and the failures the relay passes on to the server.
#include <gtest/gtest.h>

#include "desktop/desktop_print_spool.h"
#include "support/coro.h"
#include "support/cups_fixture.h"

using p4v::test::CupsFixture;
using p4v::test::runTask;

namespace {

// Runs a task to its end and turns the expected failure into its message, so a test can compare it
// in one line. Exceptions of other types pass through and fail the test.
QString failureOf(QCoro::Task<> task)
{
    try {
        runTask(std::move(task));
    } catch (const DesktopPrintStateError &error) {
        return error.message;
    }
    // A text that differs from the expected messages, so a task that wrongly succeeds fails the
    // comparison.
    return QStringLiteral("(no failure)");
}

// Starts a private scheduler for each test, so queues and job counts begin empty and the machine's
// own printers stay out of it.
class CupsSpool : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(cups.start(&error)) << "private CUPS scheduler: " << error.toStdString();
    }

    void addQueues(const QStringList &names)
    {
        for (const QString &name : names) {
            QString error;
            ASSERT_TRUE(cups.addQueue(name, &error)) << error.toStdString();
        }
    }

    CupsFixture cups;
    CupsPrinterBackend backend;
};

} // namespace

TEST_F(CupsSpool, ListsQueuesInCodeUnitOrderAndPrintsARawJobByteForByteOnce)
{
    EXPECT_EQ(runTask(backend.listDesktopPrinters()), QStringList()) << "no queue is an empty list, not a failure";
    addQueues({QStringLiteral("cuisine"), QStringLiteral("Bar"), QStringLiteral("Caisse")});
    // Upper case letters come before lower case ones in code unit order, so "cuisine" goes last
    // although it was added first. A sort by locale would place it differently.
    EXPECT_EQ(runTask(backend.listDesktopPrinters()),
              (QStringList{QStringLiteral("Bar"), QStringLiteral("Caisse"), QStringLiteral("cuisine")}));

    QByteArray job;
    for (int i = 0; i < 4096; ++i)
        job.append(char(i % 256)); // every byte value, NUL and ESC included
    runTask(backend.spoolDesktopPrint(QStringLiteral("Caisse"), job));
    // Spooling returns before the job is known to be printed, so the capture is read once the
    // queue is idle.
    ASSERT_TRUE(cups.waitUntilIdle()) << "the job never left the queue";
    EXPECT_EQ(cups.captured(QStringLiteral("Caisse")), job);
    // Equal bytes alone would not show a job sent twice, so the number of finished jobs is checked
    // too.
    EXPECT_EQ(cups.completedJobs(QStringLiteral("Caisse")), 1);
    EXPECT_TRUE(cups.captured(QStringLiteral("Bar")).isEmpty());
}

TEST_F(CupsSpool, RefusesQueuesThatAreGoneOrNamedOtherwiseAndAnUnreachableScheduler)
{
    addQueues({QStringLiteral("Bar"), QStringLiteral("Cuisine")});
    QString error;
    ASSERT_TRUE(cups.removeQueue(QStringLiteral("Bar"), &error)) << error.toStdString();
    const QString notInstalled = QString::fromUtf16(u"Cette imprimante n’est plus installée.");
    EXPECT_EQ(failureOf(backend.spoolDesktopPrint(QStringLiteral("Bar"), "x")), notInstalled);
    // This name differs from the existing queue by its first letter's case, and still counts as
    // not installed.
    EXPECT_EQ(failureOf(backend.spoolDesktopPrint(QStringLiteral("cuisine"), "x")), notInstalled);
    // An empty name and an empty job are refused with another message, even when the queue itself
    // exists.
    EXPECT_EQ(failureOf(backend.spoolDesktopPrint(QString(), "x")), QStringLiteral("Impression indisponible."));
    EXPECT_EQ(failureOf(backend.spoolDesktopPrint(QStringLiteral("Cuisine"), QByteArray())),
              QStringLiteral("Impression indisponible."));
    EXPECT_EQ(cups.completedJobs(QStringLiteral("Cuisine")), 0);

    // The port the scheduler listened on, closed.
    const QByteArray server = cups.server().toLatin1();
    // The address is read before the stop, so the calls below go to a port that has just been
    // closed.
    cups.stop();
    qputenv("CUPS_SERVER", server);
    const QString unavailable = QStringLiteral("Imprimantes Windows indisponibles.");
    // Listing returns names while failureOf takes a task without a result, so a small coroutine
    // drops the list. Its captures stay valid because failureOf finishes the task within this
    // expression.
    EXPECT_EQ(failureOf([&]() -> QCoro::Task<> { co_await backend.listDesktopPrinters(); }()), unavailable);
    EXPECT_EQ(failureOf(backend.spoolDesktopPrint(QStringLiteral("Cuisine"), "x")), unavailable);
    // The variable belongs to the whole process and would send later tests to the closed port.
    qunsetenv("CUPS_SERVER");
}
