#pragma once
// Keeps the window's title bar light or dark as the desktop prefers, where the desktop says.

#include <optional>

#include <QDBusVariant>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace p4v::runner {

// The desktop's colour-scheme preference from the desktop portal: true dark, false light,
// nothing when the desktop states no preference or cannot be asked.
class TitleBarTheme : public QObject {
    Q_OBJECT
public:
    explicit TitleBarTheme(QWidget *window);
    std::optional<bool> prefersDark() const { return m_prefersDark; }

    // The portal's "color-scheme" value: 1 dark, 2 light, anything else no preference.
    static std::optional<bool> fromColorScheme(uint value);

private Q_SLOTS:
    void onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void apply();

    QPointer<QWidget> m_window;
    std::optional<bool> m_prefersDark;
};

} // namespace p4v::runner
