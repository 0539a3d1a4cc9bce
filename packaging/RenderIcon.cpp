// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// Draws the scalable icon as PNGs of the sizes given, each to
// <out>/<n>x<n>/apps/<name>.png, with Qt's SVG image plugin so that the build
// needs no drawing tool besides the Qt it already uses.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QString>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: %s <icon.svg> <out folder> <size>...\n", argv[0]);
        return 2;
    }
    const QString svg = args.at(1);
    const QString name = QFileInfo(svg).completeBaseName();
    for (qsizetype i = 3; i < args.size(); ++i) {
        bool ok = false;
        const int n = args.at(i).toInt(&ok);
        if (!ok || n <= 0) {
            std::fprintf(stderr, "not a size: %s\n", qPrintable(args.at(i)));
            return 2;
        }
        QImageReader reader(svg, "svg");
        reader.setScaledSize(QSize(n, n));
        const QImage image = reader.read();
        if (image.isNull() || image.size() != QSize(n, n)) {
            std::fprintf(stderr, "cannot draw %s at %d px: %s\n", qPrintable(svg), n,
                         qPrintable(reader.errorString()));
            return 1;
        }
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(args.at(2)).arg(n);
        const QString out = folder + QLatin1Char('/') + name + QLatin1String(".png");
        if (!QDir().mkpath(folder) || !image.convertToFormat(QImage::Format_ARGB32).save(out, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
            return 1;
        }
    }
    return 0;
}
