#pragma once
// Widget-free rules of the call-screen settings: the colour keys, how a reply fills the form, the
// bodies the two saves send and the logo checks.

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include <boost/json/object.hpp>
#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringList>

namespace kitchen {

struct CallScreenColorKey {
    const char *key;
    QString label;
    QColor fallback;
};
// background_color, secondary_color, primary_color, in the form's order.
const std::array<CallScreenColorKey, 3> &callScreenColorKeys();

struct CallScreenAppearance {
    std::array<QString, 3> colors; // trimmed, "" when absent
    QString logo;
};
CallScreenAppearance callScreenAppearanceFrom(const boost::json::object &reply);

struct CallScreenDisplay {
    std::vector<std::pair<QString, QString>> categories; // key, label, in the server's order
    QStringList displayed;
};
// None unless `categories` is an object and `display_categories` a list.
std::optional<CallScreenDisplay> callScreenDisplayFrom(const boost::json::object &reply);

boost::json::object callScreenDisplayBody(const QStringList &displayed);
boost::json::object callScreenAppearanceBody(const std::array<QString, 3> &colors,
                                             const std::optional<QByteArray> &pickedLogo, bool removeLogo);

inline constexpr qint64 kCallScreenLogoMaxBytes = 2 * 1024 * 1024;
// A PNG or JPEG file by its first bytes.
bool isPngOrJpeg(const QByteArray &bytes);
// The logo's address resolved against the client's base address ("" when there is none).
QString callScreenLogoAddress(const QString &baseUrl, const QString &logo);

} // namespace kitchen
