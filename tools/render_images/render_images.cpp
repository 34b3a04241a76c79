// Renders the program's pictures from their drawings: each <name>.svg becomes <name>.png at the
// drawing's own size, its text set in the program's font.
// Usage: p4v_render_images <font folder> <output folder> <drawing.svg>...
#include <cstdio>

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

int main(int argc, char **argv)
{
    // Must come before the QGuiApplication, whose constructor picks the platform plugin; with
    // offscreen the tool runs where there is no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // args[0] is the program itself, so one drawing makes four.
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: p4v_render_images <font folder> <output folder> <drawing.svg>...\n");
        return 2;
    }
    const QDir fonts(args.at(1));
    for (const QString &file : fonts.entryList({QStringLiteral("*.woff")}, QDir::Files, QDir::Name))
        QFontDatabase::addApplicationFont(fonts.filePath(file));
    // The results of the loads above are not looked at; this check stops the run before text could
    // be set in a substitute font.
    if (!QFontDatabase::families().contains(QStringLiteral("Outfit"))) {
        std::fprintf(stderr, "the Outfit font is missing from %s\n", qPrintable(fonts.path()));
        return 1;
    }
    const QDir out(args.at(2));
    if (!QDir().mkpath(out.path()))
        return 1;
    for (qsizetype i = 3; i < args.size(); ++i) {
        QSvgRenderer drawing(args.at(i));
        if (!drawing.isValid()) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(args.at(i)));
            return 1;
        }
        QImage image(drawing.defaultSize(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels, so it is cleared before painting.
        image.fill(Qt::transparent);
        {
            // The inner block ends the painter before the image is saved.
            QPainter painter(&image);
            painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
            drawing.render(&painter);
        }
        // Drops just the last suffix: a.b.svg gives a.b.png. Drawings of the same name from two
        // folders write the same file.
        const QString target = out.filePath(QFileInfo(args.at(i)).completeBaseName() + QStringLiteral(".png"));
        if (!image.save(target, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(target));
            return 1;
        }
    }
    return 0;
}
