// Widget helpers on real widgets offscreen, and the isolation the shared test main sets up.
#include "support/widget_helpers.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace p4v::test;

namespace {

// Offers two buttons that both read "Valider" once the mnemonic is removed, one shown and one
// hidden, beside a label and a line edit, so lookups can be tested by visibility, type and text.
class WidgetHelpersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto *layout = new QVBoxLayout(&root);
        button = new QPushButton(QStringLiteral("&Valider"), &root);
        hidden = new QPushButton(QStringLiteral("Valider"), &root);
        // An explicit hide() survives the later root.show(), which would otherwise show this child
        // too.
        hidden->hide();
        label = new QLabel(QStringLiteral("Commande n°12"), &root);
        edit = new QLineEdit(&root);
        edit->setPlaceholderText(QStringLiteral("Adresse e-mail"));
        layout->addWidget(hidden);
        layout->addWidget(label);
        layout->addWidget(edit);
        layout->addWidget(button);
        root.resize(300, 200);
        root.show();
    }

    // Parent of all the widgets below, which it deletes with itself; the pointers own nothing.
    QWidget root;
    QPushButton *button = nullptr;
    QPushButton *hidden = nullptr;
    QLabel *label = nullptr;
    QLineEdit *edit = nullptr;
};

TEST_F(WidgetHelpersTest, FindsWidgetsByTheTextAPersonSees)
{
    EXPECT_EQ(findWidgetByText<QPushButton>(&root, QStringLiteral("Valider")), button); // visible one first
    // "&Valider" and "Valider" both match, and hidden widgets are included.
    EXPECT_EQ(findAllWidgetsByText<QPushButton>(&root, QStringLiteral("Valider")).size(), 2);
    EXPECT_EQ(findWidgetByText(&root, QStringLiteral("Commande n°12")), label);
    EXPECT_EQ(findWidgetByText<QLineEdit>(&root, QStringLiteral("Adresse e-mail")), edit);
    // The text exists, but only on buttons, so the type filter leaves nothing.
    EXPECT_EQ(findWidgetByText<QLabel>(&root, QStringLiteral("Valider")), nullptr);
    // Only part of the label's text, which is not a match.
    EXPECT_EQ(findWidgetByText(&root, QStringLiteral("Commande")), nullptr);
    EXPECT_EQ(findWidgetByText(nullptr, QStringLiteral("Valider")), nullptr);
}

TEST_F(WidgetHelpersTest, ClickAndTypeDriveRealWidgets)
{
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    click(button);
    EXPECT_EQ(clicks, 1);
    button->setEnabled(false);
    // A disabled button ignores the mouse, so the count stays at 1.
    click(button);
    EXPECT_EQ(clicks, 1);

    typeText(edit, QStringLiteral("chef@resto.fr"));
    EXPECT_EQ(edit->text(), QStringLiteral("chef@resto.fr"));
}

TEST_F(WidgetHelpersTest, WaitForRunsTheEventLoopUntilTheConditionHolds)
{
    bool fired = false;
    // The timer can fire only if waitFor runs the event loop.
    QTimer::singleShot(50, [&] { fired = true; });
    EXPECT_TRUE(waitFor([&] { return fired; }, 1000));
    EXPECT_FALSE(waitFor([] { return false; }, 30));
}

TEST_F(WidgetHelpersTest, ScreenshotIsAPngUnderTheTestOutputFolder)
{
    // The slash and the space must each become an underscore, so no subfolder is created.
    const QString path = saveScreenshot(&root, QStringLiteral("support/selftest screen"));
    ASSERT_FALSE(path.isEmpty());
    const QString base = qEnvironmentVariableIsEmpty("P4V_TEST_OUTPUT") ? QDir::currentPath()
                                                                      : qEnvironmentVariable("P4V_TEST_OUTPUT");
    EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(base + QStringLiteral("/screens")).absolutePath());
    EXPECT_TRUE(path.endsWith(QStringLiteral("support_selftest_screen.png")));
    const QImage image(path);
    // The sizes agree when the device pixel ratio is 1, with one image pixel per widget unit.
    EXPECT_EQ(image.size(), root.size());
}

TEST(TestMainTest, SettingsAndLocaleAreIsolatedForTests)
{
    // Built without arguments, so it takes the names, format and paths that the shared main set.
    QSettings settings;
    EXPECT_EQ(settings.format(), QSettings::IniFormat);
    const QString file = QFileInfo(settings.fileName()).absoluteFilePath();
    EXPECT_TRUE(file.startsWith(QDir::tempPath())) << file.toStdString();
    EXPECT_FALSE(file.startsWith(QDir::homePath() + QStringLiteral("/.config"))) << file.toStdString();
    settings.setValue(QStringLiteral("probe"), 1);
    // Forces the write now, so the status below tells whether the folder accepts it.
    settings.sync();
    EXPECT_EQ(settings.status(), QSettings::NoError);
    EXPECT_EQ(QLocale().language(), QLocale::French);
    // French groups thousands with U+202F, a narrow no-break space, and uses a decimal comma.
    EXPECT_EQ(QLocale().toString(1234.5, 'f', 1), QStringLiteral("1\u202f234,5"));
}

} // namespace
