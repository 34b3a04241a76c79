#pragma once
// Helpers for driving real widgets offscreen: find by visible text, click, type, wait, screenshot.

#include <functional>

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>

namespace p4v::test {

// The texts a person would find the widget by: a button's text, a label's text, a line edit's
// placeholder (mnemonic '&' removed). Empty for other widgets.
QStringList widgetTexts(const QWidget *widget);
bool widgetHasText(const QWidget *widget, const QString &text);

// The text a person reads in a tooltip: Qt renders one that looks like markup as rich text.
QString toolTipAsShown(const QString &toolTip);

// Every widget of type T under root (root included) showing exactly text.
template <typename T = QWidget> QList<T *> findAllWidgetsByText(QWidget *root, const QString &text)
{
    QList<T *> found;
    if (!root)
        return found;
    if (auto *self = qobject_cast<T *>(root); self && widgetHasText(self, text))
        found.append(self);
    const QList<T *> children = root->findChildren<T *>();
    for (T *child : children) {
        if (widgetHasText(child, text))
            found.append(child);
    }
    return found;
}

// The first such widget, preferring visible ones; nullptr when there is none.
template <typename T = QWidget> T *findWidgetByText(QWidget *root, const QString &text)
{
    const QList<T *> all = findAllWidgetsByText<T>(root, text);
    for (T *widget : all) {
        if (widget->isVisible())
            return widget;
    }
    return all.isEmpty() ? nullptr : all.first();
}

// Left click in the middle of the widget (press and release), as a person would.
void click(QWidget *widget, Qt::MouseButton button = Qt::LeftButton);
// Gives the widget focus and types text key by key.
void typeText(QWidget *widget, const QString &text);
// Runs the event loop until cond() holds or timeoutMs passes; returns cond()'s last value.
bool waitFor(const std::function<bool()> &cond, int timeoutMs = 5000);
// The application starts inactive and turns active with its first window: done once, so that no
// test sees a lifecycle change it did not make.
void activateApplication();
// Renders the widget to $P4V_TEST_OUTPUT/screens/<name>.png (current folder when unset); returns the path,
// empty when the file could not be written.
QString saveScreenshot(QWidget *widget, const QString &name);
// The picture as PNG file bytes (what a server sends for a picture).
QByteArray pngBytes(const QImage &image);

} // namespace p4v::test
