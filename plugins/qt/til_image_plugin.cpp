// The plugin Qt loads from its plugins/imageformats folder: it offers the .til handler for the key
// "til" and for devices whose content passes the signature test.
#include <QImageIOPlugin>

#include "plugins/qt/til_image_handler.h"

class TilImagePlugin : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "til.json")

  public:
    Capabilities capabilities(QIODevice* device, const QByteArray& format) const override {
        if (format == "til") return CanRead;
        if (!format.isEmpty() || device == nullptr || !device->isOpen()) return {};
        return device->isReadable() && TilImageHandler::canRead(device) ? CanRead : Capabilities();
    }

    QImageIOHandler* create(QIODevice* device, const QByteArray& format) const override {
        auto* handler = new TilImageHandler;
        handler->setDevice(device);
        handler->setFormat(format.isEmpty() ? QByteArray("til") : format);
        return handler;
    }
};

#include "til_image_plugin.moc"
