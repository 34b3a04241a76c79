/*
 * Asks the desktop portal over the session bus for its colour scheme and passes the answer on as a
 * hint on the X11 window. The constructor subscribes to changes and sends one asynchronous read.
 * Both answers take the same path: unwrap(), fromColorScheme(), m_prefersDark, then apply().
 * Without a session bus the preference stays empty and no hint is set.
 */
#include "title_bar.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

namespace p4v::runner {

namespace {
const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");

// The portal wraps the value in one or two variants depending on its version.
QVariant unwrap(QVariant value)
{
    // A value nested as variant(variant(1)) takes two passes to reach 1; a bare number takes none.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}
} // namespace

std::optional<bool> TitleBarTheme::fromColorScheme(uint value)
{
    if (value == 1)
        return true;
    if (value == 2)
        return false;
    return std::nullopt;
}

TitleBarTheme::TitleBarTheme(QWidget *window) : QObject(window), m_window(window)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Subscribed before the read goes out, so a change made while the read is in flight still
    // arrives. The slot is found by its signature text at run time, so its parameter types must
    // match the text here.
    bus.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage read = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("Read"));
    read << kAppearance << kColorScheme;
    // Waits at most 5000 ms without blocking the window; a timeout comes back as an error reply.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        // Deleted later because the watcher is still emitting; placed first so the early returns
        // below are covered too.
        call->deleteLater();
        QDBusPendingReply<QVariant> reply = *call;
        if (reply.isError())
            return;
        bool ok = false;
        const uint value = unwrap(reply.value()).toUInt(&ok);
        if (!ok)
            return;
        m_prefersDark = fromColorScheme(value);
        apply();
    });
}

void TitleBarTheme::onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    // The portal sends this signal for its other settings as well.
    if (group != kAppearance || key != kColorScheme)
        return;
    bool ok = false;
    const uint scheme = unwrap(value.variant()).toUInt(&ok);
    if (!ok)
        return;
    m_prefersDark = fromColorScheme(scheme);
    apply();
}

void TitleBarTheme::apply()
{
    if (!m_prefersDark || !m_window)
        return;
    // On X11 the window manager draws the title bar; GTK-based ones follow this hint.
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // Null when the program runs on another platform such as Wayland.
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t *connection = x11->connection();
    const QByteArray name("_GTK_THEME_VARIANT");
    const QByteArray type("UTF8_STRING");
    // The 0 lets the server create a missing atom; waiting for the reply costs a round trip.
    auto *nameReply = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, name.size(), name.constData()), nullptr);
    auto *typeReply = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, type.size(), type.constData()), nullptr);
    if (nameReply && typeReply) {
        const QByteArray variant = *m_prefersDark ? QByteArray("dark") : QByteArray("light");
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(m_window->winId()), nameReply->atom,
                            typeReply->atom, 8, variant.size(), variant.constData());
        // Requests wait in xcb's buffer until something flushes them.
        xcb_flush(connection);
    }
    // The caller owns xcb replies, and free() accepts the null of a failed one.
    free(nameReply);
    free(typeReply);
}

} // namespace p4v::runner
