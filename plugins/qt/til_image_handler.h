// Qt's image-format handler of .til pictures: QImageReader, and through it Qt programs (qimgv,
// Gwenview) and KDE's thumbnails, read .til files with it. One source for Qt 6 and Qt 5.
//
// Paletted pictures become Format_Indexed8 images with the file's palette as the colour table;
// in a sprite the cells that no row covers take an index that no covered cell uses, whose entry
// is fully transparent (entry 0 when it is free, as tilconv --transparent does). The 16-bit kind
// becomes Format_RGB32. The size and the format are answered from the header, without decoding.
#pragma once

#include <QImageIOHandler>

class TilImageHandler : public QImageIOHandler {
  public:
    bool canRead() const override;
    bool read(QImage* image) override;
    bool supportsOption(ImageOption option) const override;
    QVariant option(ImageOption option) const override;

    // The signature test on what `device` holds, leaving it where it was; or a file named .til
    // whose header is of a decoded kind (a cut file still opens, as in the viewer).
    static bool canRead(QIODevice* device);

  private:
    bool ReadInto(QImage* image);
};
