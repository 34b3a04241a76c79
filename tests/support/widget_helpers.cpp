/*
 * Finds, drives and captures real widgets for tests. Text lookup goes through widgetTexts, which
 * reduces a widget to the strings it can be matched by, and widgetHasText, which the finder
 * templates call. Input helpers report a test failure on a null widget instead of crashing.
 * Waiting polls a condition while the event loop runs.
 */
#include "support/widget_helpers.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QRegularExpression>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace p4v::test {

namespace {

QString withoutMnemonic(QString text)
{
    // "&&" is a literal ampersand, a single '&' marks the shortcut letter.
    text.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    // With "&&" parked as \x01, this removes only shortcut marks: "&Sel && poivre" ends as "Sel &
    // poivre".
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text;
}

} // namespace

QString toolTipAsShown(const QString &toolTip)
{
    // Plain text must skip the HTML step, which would collapse its line breaks and repeated
    // spaces.
    if (!Qt::mightBeRichText(toolTip))
        return toolTip;
    QTextDocument document;
    document.setHtml(toolTip);
    return document.toPlainText();
}

QStringList widgetTexts(const QWidget *widget)
{
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        return {button->text(), withoutMnemonic(button->text())};
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        return {label->text(), withoutMnemonic(label->text())};
    if (const auto *edit = qobject_cast<const QLineEdit *>(widget))
        return {edit->placeholderText()};
    return {};
}

bool widgetHasText(const QWidget *widget, const QString &text)
{
    // The list compares whole entries, so part of a text does not match. A null widget gives
    // false.
    return widget && widgetTexts(widget).contains(text);
}

void click(QWidget *widget, Qt::MouseButton button)
{
    if (!widget) {
        ADD_FAILURE() << "click: no widget";
        return;
    }
    QTest::mouseClick(widget, button, Qt::NoModifier, widget->rect().center());
}

void typeText(QWidget *widget, const QString &text)
{
    if (!widget) {
        ADD_FAILURE() << "typeText: no widget";
        return;
    }
    // Focus comes first, as handlers may react to it before the first key.
    widget->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(widget, text);
}

bool waitFor(const std::function<bool()> &cond, int timeoutMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!cond()) {
        // At the deadline the condition gets one last evaluation, and that result is returned.
        if (elapsed.elapsed() >= timeoutMs)
            return cond();
        QTest::qWait(5);
    }
    return true;
}

void activateApplication()
{
    if (QGuiApplication::applicationState() == Qt::ApplicationActive)
        return;
    // The window is local and disappears on return; the wait lasts at most a second.
    QWidget first;
    first.show();
    waitFor([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }, 1000);
}

QString saveScreenshot(QWidget *widget, const QString &name)
{
    if (!widget) {
        ADD_FAILURE() << "saveScreenshot: no widget";
        return {};
    }
    const QString base = qEnvironmentVariableIsEmpty("P4V_TEST_OUTPUT") ? QDir::currentPath()
                                                                      : qEnvironmentVariable("P4V_TEST_OUTPUT");
    QDir dir(base);
    if (!dir.mkpath(QStringLiteral("screens")) || !dir.cd(QStringLiteral("screens")))
        return {};
    // The name is a file name, never a path.
    QString fileName = name;
    // Each other character becomes one underscore: "a/b c" gives "a_b_c".
    fileName.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    // An empty name becomes "screen", and ".x" becomes "screen.x", so the file is never hidden.
    if (fileName.isEmpty() || fileName.startsWith(QLatin1Char('.')))
        fileName.prepend(QLatin1String("screen"));
    const QString path = dir.filePath(fileName + QLatin1String(".png"));
    if (!widget->grab().save(path, "PNG"))
        return {};
    return path;
}

QByteArray pngBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace p4v::test
