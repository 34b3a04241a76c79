#pragma once
// Shared by the order tests: orders built from JSON text, readable failure output.

#include <memory>
#include <ostream>
#include <string_view>

#include <boost/json.hpp>
#include <gtest/gtest.h>
#include <QColor>
#include <QFile>
#include <QString>
#include <QWidget>

#include "api/order.h"
#include "core/readers.h"
#include "core/theme.h"
#include "support/fake_server.h"

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QColor &color, std::ostream *out)
{
    *out << color.name(QColor::HexArgb).toStdString();
}

namespace p4v::test {

inline Order orderFrom(std::string_view json)
{
    return Order::fromApiJson(boost::json::parse(json));
}

// The server answers the sandbox's pictures (/shared_restaurants/…) from its media folder.
inline void serveSandboxPictures(FakeServer &server)
{
    server.setFallback([](const RecordedRequest &request) {
        QFile file(QStringLiteral(P4V_SOURCE_DIR "/tools/sandbox/data/media/")
                   + request.path.mid(QStringLiteral("/shared_restaurants/").size()));
        if (!request.path.startsWith(QLatin1String("/shared_restaurants/")) || !file.open(QIODevice::ReadOnly))
            return FakeResponse::json("{}", 404);
        FakeResponse response;
        response.body = file.readAll();
        response.contentType = "image/png";
        return response;
    });
}

// A top-level widget of that size on the theme's page background, for screenshots.
inline std::unique_ptr<QWidget> pageBackdrop(QSize size)
{
    auto root = std::make_unique<QWidget>();
    root->setAutoFillBackground(true);
    QPalette palette = root->palette();
    palette.setColor(QPalette::Window, p4vTheme().background);
    root->setPalette(palette);
    root->resize(size);
    return root;
}

// Screens drawn in the theme of the parameter, their pictures served by a fake server from the
// sandbox's media folder.
class ThemedScreens : public ::testing::TestWithParam<P4VBrightness> {
protected:
    void SetUp() override
    {
        p4vThemeController().setBrightness(GetParam());
        p4vThemeController().applyToApplication();
        serveSandboxPictures(server);
        p4vSetImageBaseUrl(server.url(QStringLiteral("/admin/mobile_api")).toString());
    }
    void TearDown() override
    {
        p4vSetImageBaseUrl(QString());
        p4vThemeController().setBrightness(P4VBrightness::light);
    }
    QString suffix() const { return GetParam() == P4VBrightness::dark ? "-dark" : "-light"; }

    FakeServer server;
};

} // namespace p4v::test
