#ifndef VELQOR_BENCH_WATERMARK_SCRATCH_H
#define VELQOR_BENCH_WATERMARK_SCRATCH_H

#include <QFile>
#include <QTemporaryDir>

#include "watermark.h"

// The build's generated USB-queue templates, linked into a scratch directory where the results
// are written.
inline WaterMarkFiles scratchTemplates(const QTemporaryDir &dir)
{
    const QString source = QStringLiteral(WATERMARK_TEMPLATE_DIR "/usb/");
    for (const char *name : {"WaterMark1A4", "WaterMark1B5", "WaterMark1200A4", "WaterMark1200B5"}) {
        const QString file = QString::fromLatin1(name) + "_d.bmp";
        QFile::link(source + file, dir.filePath(file));
    }
    return waterMarkFiles(dir.path() + "/", dir.path() + "/", QStringLiteral("_d.bmp"));
}

#endif
