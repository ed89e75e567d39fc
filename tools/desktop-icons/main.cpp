// Renders an SVG logo into the hicolor icon theme's layout:
//   <out>/<n>x<n>/apps/keylume.png for each size, and <out>/scalable/apps/keylume.svg.
// Each size is drawn from the vector at that size, so small icons stay sharp.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: desktop-icons <logo.svg> <icons folder>\n");
        return 2;
    }
    QSvgRenderer logo(args[1]);
    if (!logo.isValid()) {
        std::fprintf(stderr, "desktop-icons: %s is no SVG\n", qPrintable(args[1]));
        return 1;
    }
    const QDir out(args[2]);
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        const QString folder = QStringLiteral("%1x%1/apps").arg(size);
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        logo.render(&painter);
        painter.end();
        if (!out.mkpath(folder) || !image.save(out.filePath(folder + "/keylume.png"))) {
            std::fprintf(stderr, "desktop-icons: cannot write %s\n", qPrintable(folder));
            return 1;
        }
    }
    const QString scalable = out.filePath("scalable/apps/keylume.svg");
    out.mkpath("scalable/apps");
    QFile::remove(scalable);
    if (!QFile::copy(args[1], scalable)) {
        std::fprintf(stderr, "desktop-icons: cannot write %s\n", qPrintable(scalable));
        return 1;
    }
    return 0;
}
