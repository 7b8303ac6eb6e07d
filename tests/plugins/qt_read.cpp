// Reads pictures through Qt's QImageReader, as a Qt program does, and writes what it got for the
// plugin tests to compare. Built once for Qt 6 and once for Qt 5 from this source; QT_PLUGIN_PATH
// names the build's plugin folder.
//
//   qt_read [--stream] OUT_FOLDER FILE...
//   qt_read --formats
//
// For each FILE one line, tab-separated: the file, "canRead" 0 or 1 (the plugin's signature test
// on the file's content without its name, the format left to Qt to find), the size and the image
// format the reader answers before reading (header only), then "ok" with the format and size of the
// image read, or "error" with QImageReader's error text. A picture read is written to
// OUT_FOLDER/<name>.rgba: its pixels as red, green, blue, alpha bytes, row after row. --stream
// reads each file from a QBuffer (a stream without a name) with the format "til" given.
#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <cstdio>

namespace {

int Read(const QString& path, const QString& out, bool stream) {
    QFile file(path);
    QBuffer buffer;
    QImageReader reader;
    if (stream) {
        if (!file.open(QIODevice::ReadOnly)) return 1;
        buffer.setData(file.readAll());
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
        reader.setFormat("til");
    } else {
        reader.setFileName(path);
    }
    // The signature test alone: Qt asks every plugin whether it can read bytes without a name.
    QFile content(path);
    QBuffer unnamed;
    if (content.open(QIODevice::ReadOnly)) unnamed.setData(content.readAll());
    unnamed.open(QIODevice::ReadOnly);
    QImageReader sniffer(&unnamed);
    const bool claimed = sniffer.canRead() && sniffer.format() == "til";

    const QSize size = reader.size();
    const int format = static_cast<int>(reader.imageFormat());
    QImage image;
    const bool ok = reader.read(&image);
    std::printf("%s\tcanRead %d\tsize %dx%d\tformat %d\t", qPrintable(path), claimed ? 1 : 0,
                size.width(), size.height(), format);
    if (!ok) {
        std::printf("error\t%s\n", qPrintable(reader.errorString()));
        return 0;
    }
    std::printf("ok\t%d\t%dx%d\n", static_cast<int>(image.format()), image.width(), image.height());
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    QFile dump(out + "/" + QFileInfo(path).fileName() + ".rgba");
    if (!dump.open(QIODevice::WriteOnly)) return 1;
    for (int y = 0; y < rgba.height(); ++y) {
        dump.write(reinterpret_cast<const char*>(rgba.constScanLine(y)), 4 * rgba.width());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args == QStringList{"--formats"}) {
        for (const QByteArray& format : QImageReader::supportedImageFormats()) {
            std::printf("format %s\n", format.constData());
        }
        for (const QByteArray& type : QImageReader::supportedMimeTypes()) {
            std::printf("mime %s\n", type.constData());
        }
        return 0;
    }
    const bool stream = !args.isEmpty() && args.first() == "--stream";
    if (stream) args.removeFirst();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: qt_read [--stream] OUT_FOLDER FILE...\n");
        return 2;
    }
    const QString out = args.takeFirst();
    int status = 0;
    for (const QString& path : args) status |= Read(path, out, stream);
    std::fflush(stdout);
    return status;
}
