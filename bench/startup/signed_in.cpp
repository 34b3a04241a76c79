// The program's memory once signed in: the real host and application, started against the server
// named by --api-base-url, sign in through the login page's own fields; once the home page has
// shown and stopped changing, prints "signed-in-rss-kb=N" and exits.
// Usage: startup_signed_in --api-base-url=URL --email=E --password=P
#include <cstdio>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "engine/first_frame.h"
#include "host.h"
#include "host_window.h"

namespace {

// The first match wins and the value runs to the end of the argument, so "--password=a=b" gives
// "a=b". A missing argument gives a null string.
QString argumentValue(const QStringList &arguments, const QString &name)
{
    for (const QString &argument : arguments) {
        // Including the '=' in the prefix keeps a longer option that merely begins with the same
        // name from matching.
        if (argument.startsWith(name + QLatin1Char('=')))
            return argument.mid(name.size() + 1);
    }
    return {};
}

// Compares the exact class name from the meta-object, so the bench can find a page without
// including its header. A subclass with its own Q_OBJECT does not match.
QWidget *shownOfClass(QWidget *root, const char *className)
{
    for (QWidget *widget : root->findChildren<QWidget *>()) {
        if (widget->isVisible() && qstrcmp(widget->metaObject()->className(), className) == 0)
            return widget;
    }
    return nullptr;
}

// Finds a control by what the user sees or hears of it. Disabled widgets are skipped too, so a
// form that is not ready yet counts as absent.
QWidget *shownNamed(QWidget *root, const QString &name)
{
    for (QWidget *widget : root->findChildren<QWidget *>()) {
        if (!widget->isVisible() || !widget->isEnabled())
            continue;
        const auto *button = qobject_cast<QAbstractButton *>(widget);
        const auto *field = qobject_cast<QLineEdit *>(widget);
        if (widget->accessibleName() == name || widget->toolTip() == name || (button && button->text() == name)
            || (field && field->placeholderText() == name))
            return widget;
    }
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const QString email = argumentValue(arguments, QStringLiteral("--email"));
    const QString password = argumentValue(arguments, QStringLiteral("--password"));

    p4v::runner::HostOptions options;
    options.dataDir = QStringLiteral(P4V_BUILD_DIR "/data");
    // Only the server address is passed on; the email and password reach the program solely
    // through its login fields.
    options.arguments = QStringList{QStringLiteral("--api-base-url=") + argumentValue(arguments, QStringLiteral("--api-base-url"))};
    p4v::runner::Host host(options);
    if (!host.start())
        return 1;

    enum class Step { login, home, settle } step = Step::login;
    QElapsedTimer total;
    total.start();
    QElapsedTimer quiet;
    // No count can equal -1, so the first settling tick always records a count and restarts the
    // quiet period.
    qsizetype lastCount = -1;
    QTimer poll;
    poll.setInterval(100);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget *root = host.window();
        // One limit covers all the steps. Exit code 2 tells a time-out from a host that failed to
        // start (1); the printed step is 0 for login, 1 for home, 2 for settle.
        if (total.elapsed() > 90000) {
            std::fprintf(stderr, "startup_signed_in: gave up waiting (step %d)\n", int(step));
            QCoreApplication::exit(2);
            return;
        }
        if (step == Step::login) {
            QWidget *login = shownOfClass(root, "LoginPage");
            auto *emailField = login ? qobject_cast<QLineEdit *>(shownNamed(login, QStringLiteral("Email"))) : nullptr;
            auto *passwordField = login ? qobject_cast<QLineEdit *>(shownNamed(login, QStringLiteral("Mot de passe"))) : nullptr;
            QWidget *submit = login ? shownNamed(login, QStringLiteral("Connexion")) : nullptr;
            // Nothing has been typed yet, so returning simply tries again at the next tick, 100 ms
            // later.
            if (!emailField || !passwordField || !submit)
                return;
            emailField->setText(email);
            passwordField->setText(password);
            QTest::mouseClick(submit, Qt::LeftButton);
            // Moving on at once keeps later ticks from submitting the form again.
            step = Step::home;
        } else if (step == Step::home) {
            if (shownOfClass(root, "HomeShell")) {
                step = Step::settle;
                quiet.start();
            }
        } else {
            // Loaded when nothing has been added or removed for two seconds.
            const qsizetype count = root->findChildren<QObject *>().size();
            // For example, a count first seen at 5.0 s and unchanged is reported at about 7.0 s; a
            // change seen at 6.9 s puts that off to about 8.9 s.
            if (count != lastCount) {
                lastCount = count;
                quiet.restart();
            } else if (quiet.elapsed() >= 2000) {
                std::printf("signed-in-rss-kb=%lld objects=%lld\n", p4v::engine::residentMemoryKb(), static_cast<long long>(count));
                std::fflush(stdout);
                QCoreApplication::exit(0);
            }
        }
    });
    poll.start();
    return application.exec();
}
