// The time clock end to end against the sandbox: an employee clocked in by hand shows as working
// with a running period; the signed-in user's QR badge is read back from the screen and typed
// into the reader of this (authorised) device, which records the arrival.
#include <QLabel>
#include <QRegularExpression>
#include <QTest>


#include "e2e/e2e_fixture.h"
#include "support/qr_reader.h"

namespace p4v::test {
namespace {

// The reader the shipped fixtures authorise at Bastille.
const QString kDemoReader = QStringLiteral("5a1e7c0d3b9f42e6a8c4d1f07b3e9a625c8d0f1e4a7b2c9d6e3f0a1b4c7d8e9f");


// The visible widget of that object name under root whose accessible name is text.
QWidget *namedPart(QWidget *root, const char *objectName, const QString &text)
{
    if (!root)
        return nullptr;
    for (QWidget *widget : root->findChildren<QWidget *>(QString::fromLatin1(objectName)))
        if (widget->isVisible() && widget->accessibleName() == text)
            return widget;
    return nullptr;
}

// The row of one employee on the time-clock page.
QWidget *userRow(QWidget *page, int userId)
{
    if (!page)
        return nullptr;
    for (QWidget *row : page->findChildren<QWidget *>(QStringLiteral("pointageUserRow")))
        if (row->isVisible() && row->property("userId").toLongLong() == userId)
            return row;
    return nullptr;
}

TEST_F(EndToEndTest, TheTimeClockClocksInByHandAndByQrCode)
{
    store.values.insert(QStringLiteral("platevora_pointage_device"), kDemoReader);
    ASSERT_TRUE(startApp());
    // An employee of one establishment: the shell opens straight on its pages.
    signIn(QStringLiteral("cuisine@maison-lumiere.test"), QString::fromLatin1(kDemoPassword));
    ASSERT_TRUE(waitForShown("HomeShell"));

    // Page 13 from the sidebar (from the menu panel when the window shows no sidebar).
    const QString entry = QStringLiteral("Pointage");
    if (!waitFor([&] { return control(shown("HomeShell"), entry) != nullptr; }, 3000)) {
        QWidget *menu = control(shown("HomeShell"), QStringLiteral("Menu"));
        ASSERT_NE(menu, nullptr) << "neither the sidebar nor the menu button shows";
        click(menu);
        ASSERT_TRUE(waitFor([&] { return control(shown("HomeShell"), entry) != nullptr; })) << "no \"Pointage\" entry";
        QTest::qWait(300); // the panel slides in; click where it rests
    }
    click(control(shown("HomeShell"), entry));
    ASSERT_TRUE(waitForShown("PointagesTab"));
    QWidget *page = shown("PointagesTab");

    // Julien clocks in by hand: his row says he works, his periods show one still open.
    const QString clockIn = QStringLiteral("Pointer Julien Petit");
    ASSERT_TRUE(waitFor([&] { return control(page, clockIn) != nullptr; }, 5000)) << "no clock-in for Julien";
    click(control(page, clockIn));
    ASSERT_TRUE(waitFor([&] { return control(page, QStringLiteral("Dépointer Julien Petit")) != nullptr; }, 5000));
    EXPECT_NE(namedPart(userRow(page, 2), "pointageStatusPill", QStringLiteral("travaille actuellement")), nullptr);
    click(control(page, QStringLiteral("Afficher les horaires de Julien Petit")));
    ASSERT_TRUE(waitFor([&] {
        for (QWidget *row : page->findChildren<QWidget *>(QStringLiteral("pointageHistoryRow"))) {
            const QList<QWidget *> cells = row->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
            if (row->isVisible() && cells.size() == 4 && cells[2]->accessibleName() == QStringLiteral("--"))
                return true;
        }
        return false;
    }, 5000)) << "no running period in Julien's history";

    saveScreenshot(view.get(), QStringLiteral("timeclock-e2e-page"));
    // The signed-in user's badge, read from the screen.
    click(control(shown("HomeShell"), QStringLiteral("QR de pointage")));
    ASSERT_TRUE(waitForShown("PointageQrBadge"));
    QWidget *badge = shown("PointageQrBadge");
    ASSERT_TRUE(waitFor([&] { return shown("P4VQrCode") != nullptr; }, 5000)) << "the badge shows no code";
    QTest::qWait(250); // the opening transition
    const QString code = readDrawnQrCode(shown("P4VQrCode"));
    ASSERT_TRUE(QRegularExpression(QStringLiteral("^P4VP1-[0-9a-f]{48}$")).match(code).hasMatch()) << code.toStdString();
    click(control(badge, QStringLiteral("Fermer")));
    ASSERT_TRUE(waitFor([&] { return shown("PointageQrBadge") == nullptr; }, 3000));

    // This device is an authorised reader: the team panel offers the reader.
    const QString reader = QStringLiteral("Scanner un QR de pointage");
    ASSERT_TRUE(waitFor([&] { return control(page, reader) != nullptr; }, 5000)) << "no reader action";
    click(control(page, reader));
    ASSERT_TRUE(waitForShown("PointageQrScanner"));
    QWidget *scanner = shown("PointageQrScanner");
    auto *field = qobject_cast<QLineEdit *>(control(scanner, QStringLiteral("Lecteur de QR USB ou Bluetooth")));
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, code);
    QTest::keyClick(field, Qt::Key_Return);
    const QRegularExpression receipt(QStringLiteral("^Inès Garnier · Arrivée enregistrée à \\d\\d:\\d\\d\\.$"));
    QLabel *message = scanner->findChild<QLabel *>(QStringLiteral("pointageScanMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(waitFor([&] { return receipt.match(message->text()).hasMatch(); }, 5000)) << message->text().toStdString();
    saveScreenshot(view.get(), QStringLiteral("timeclock-e2e-receipt"));
}

} // namespace
} // namespace p4v::test
