#ifndef VELQOR_WATERMARK_H
#define VELQOR_WATERMARK_H

#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>

namespace Ui {
class waterMark;
}

// The eight bitmaps of one build: the installed templates that are read and the results that
// are written (the converter reads them).
struct WaterMarkFiles {
    QString templateA4;
    QString templateB5;
    QString template1200A4;
    QString template1200B5;
    QString resultA4;
    QString resultB5;
    QString result1200A4;
    QString result1200B5;
};

// Names of one build's templates in `templateDirectory` and results in `resultDirectory` (each
// ending in "/"), each name ending in `suffix`. The window takes them as a parameter so that
// tests and tools can point it at a scratch directory; the programs only ever use the two fixed
// sets below.
WaterMarkFiles waterMarkFiles(const QString &templateDirectory, const QString &resultDirectory, const QString &suffix);
WaterMarkFiles usbQueueFiles();
WaterMarkFiles netQueueFiles();

// A page template as the window draws on it (null when it cannot be read).
QImage loadTemplate(const QString &path);

class waterMark : public QWidget
{
    Q_OBJECT

public:
    explicit waterMark(const WaterMarkFiles &buildFiles, QWidget *parent = nullptr);
    ~waterMark() override;

    bool showPic(const QString &path);
    QImage imageWater(const QString &path, int x, int y);
    bool writeFile(const QString &path, const QImage &image, QString *why = nullptr);

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void on_wordSize_sliderMoved(int value);
    void on_wordAngel_sliderMoved(int value);
    void on_verticalSlider_sliderMoved(int value);
    void on_horizontalSlider_sliderMoved(int value);
    void on_viewWater_clicked();
    void on_generate_clicked();

private:
    void showInLabel(const QImage &image);

    Ui::waterMark *ui;
    WaterMarkFiles files;
    int wordSize = 2;
    double angle = 0.0;
    QPoint position;   // text centre on the A4 standard template
    QPoint centreB5;
    QPoint centre1200A4;
    QPoint centre1200B5;
    bool pictureLoaded = false;
};

#endif
