#include <QApplication>

#include "tool_translations.h"
#include "watermark.h"

// One source, two programs: the network-queue build is compiled with WATERMARK_NET_QUEUE.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    velqor::installTranslations(app, QStringLiteral("watermark"));
#ifdef WATERMARK_NET_QUEUE
    waterMark window(netQueueFiles());
#else
    waterMark window(usbQueueFiles());
#endif
    window.show();
    return app.exec();
}
