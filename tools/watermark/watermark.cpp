#include "watermark.h"

#include <QBitmap>
#include <QBuffer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPixmap>
#include <QThreadPool>

#include <algorithm>
#include <vector>

#include "permission_advice.h"
#include "printchain/paths.h"
#include "ui_watermark.h"

namespace {

constexpr int kWindowWidth = 730;
constexpr int kWindowHeight = 650;
constexpr int kAngleMaximum = 360;
constexpr int kWordSizeMinimum = 1;
constexpr int kWordSizeMaximum = 10;
constexpr int kInitialWordSize = 2;
constexpr int kPenWidth = 44;
constexpr int kTextBoxWidth = 5000;
constexpr int kTextBoxHeight = 1000;
constexpr int kPixelSizePerWordSize = 100;
// Qt draws nothing for a font much larger than this (and small empty boxes above 65535 pixels);
// near the left edge the ratio asks for more, so the text grows up to this size and no further.
constexpr int kLargestPixelSize = 32768;
constexpr QSize kPreviewBound(800, 600);
// Qt refuses images whose 32-bit size would pass 128 MB, and a 1200-class page counts as
// 280 MB although it loads as 1 bit per pixel (9 MB).
constexpr int kTemplateAllocationLimitMB = 1024;

// Progress of one rendering: the A4 standard one counts from 0, the others from 25.
constexpr int kFirstStepOwnPosition = 0;
constexpr int kFirstStepOtherTemplate = 25;
constexpr int kStepIncrement = 5;

const char *const kStatusEnterText = QT_TRANSLATE_NOOP("waterMark", "请输入水印文字");
const char *const kStatusProgramError = QT_TRANSLATE_NOOP("waterMark", "水印程序出错");
const char *const kStatusNotLoaded = QT_TRANSLATE_NOOP("waterMark", "图片未载入");
const char *const kStatusPreview = QT_TRANSLATE_NOOP("waterMark", "预览水印");
const char *const kStatusGenerated = QT_TRANSLATE_NOOP("waterMark", "水印生成成功！");
const char *const kStatusGenerateFailed = QT_TRANSLATE_NOOP("waterMark", "水印生成失败");
const char *const kAngleLabel = QT_TRANSLATE_NOOP("waterMark", "偏转 %1 度");
const char *const kDotTexture = ":/new/prefix1/dot.png";


QPoint centreOf(const QImage &image)
{
    return QPoint(image.width() / 2, image.height() / 2);
}

// Averages each block of page pixels into one grey pixel: the dotted text stays readable on
// screen, and the page is never widened to 32 bits (280 MB for a 1200-class page).
QImage averagedMonoPreview(const QImage &page, QSize size)
{
    const bool blackIsOne = qGray(page.color(1)) < qGray(page.color(0));
    std::vector<int> columnOf(static_cast<size_t>(page.width()));
    std::vector<int> columnWidth(static_cast<size_t>(size.width()));
    for (int x = 0; x < page.width(); ++x) {
        columnOf[x] = static_cast<int>(qint64(x) * size.width() / page.width());
        ++columnWidth[columnOf[x]];
    }

    QImage preview(size, QImage::Format_Grayscale8);
    std::vector<int> black(static_cast<size_t>(size.width()));
    const int bytesPerRow = (page.width() + 7) / 8;
    int previewRow = 0;
    int rowsInBlock = 0;
    for (int y = 0; y < page.height(); ++y) {
        const uchar *bits = page.constScanLine(y);
        for (int byte = 0; byte < bytesPerRow; ++byte) {
            const uchar ink = blackIsOne ? bits[byte] : uchar(~bits[byte]);
            if (ink == 0)
                continue;
            for (int bit = 0; bit < 8; ++bit) {
                const int x = byte * 8 + bit;
                if ((ink & (0x80 >> bit)) && x < page.width())
                    ++black[columnOf[x]];
            }
        }
        ++rowsInBlock;
        const int nextRow = static_cast<int>(qint64(y + 1) * size.height() / page.height());
        if (nextRow == previewRow && y + 1 < page.height())
            continue;
        uchar *grey = preview.scanLine(previewRow);
        for (int column = 0; column < size.width(); ++column) {
            const int area = columnWidth[column] * rowsInBlock;
            grey[column] = static_cast<uchar>(255 - 255 * black[column] / area);
        }
        std::fill(black.begin(), black.end(), 0);
        rowsInBlock = 0;
        previewRow = nextRow;
    }
    return preview;
}

// The page scaled to fit the preview bound, aspect ratio kept, smoothly.
QImage previewOf(const QImage &page)
{
    const QSize size = page.size().scaled(kPreviewBound, Qt::KeepAspectRatio);
    const bool shrinks = size.width() <= page.width() && size.height() <= page.height();
    if (page.format() == QImage::Format_Mono && shrinks && !size.isEmpty())
        return averagedMonoPreview(page, size);
    return page.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// Qt's raster engine splits each batch of spans it fills into pieces for the global thread pool.
// On a 1-bit page two pieces can meet inside one byte and write it at the same time, losing dots.
// With one pool thread the same pieces are filled one after another: the bitmap is the one the
// split gives when no write is lost, every time, and with fewer thread hand-overs.
class SerialFills
{
public:
    SerialFills() : previous(QThreadPool::globalInstance()->maxThreadCount())
    {
        QThreadPool::globalInstance()->setMaxThreadCount(1);
    }
    ~SerialFills() { QThreadPool::globalInstance()->setMaxThreadCount(previous); }
    SerialFills(const SerialFills &) = delete;
    SerialFills &operator=(const SerialFills &) = delete;

private:
    int previous;
};

}  // namespace

QImage loadTemplate(const QString &path)
{
    QImageReader::setAllocationLimit(kTemplateAllocationLimitMB);
    QImage image = QImageReader(path).read();
    // QPainter cannot paint on 8-bit palette images; such a template still gets its text.
    if (image.format() == QImage::Format_Indexed8)
        image.convertTo(QImage::Format_RGB32);
    return image;
}

WaterMarkFiles waterMarkFiles(const QString &templateDirectory, const QString &resultDirectory, const QString &suffix)
{
    return {
        templateDirectory + "WaterMark1A4" + suffix,
        templateDirectory + "WaterMark1B5" + suffix,
        templateDirectory + "WaterMark1200A4" + suffix,
        templateDirectory + "WaterMark1200B5" + suffix,
        resultDirectory + "WaterMarkdA4" + suffix,
        resultDirectory + "WaterMarkdB5" + suffix,
        resultDirectory + "WaterMarkd1200A4" + suffix,
        resultDirectory + "WaterMarkd1200B5" + suffix,
    };
}

WaterMarkFiles queueFiles(const printchain::paths::Queue &queue)
{
    return waterMarkFiles(QString::fromUtf8(queue.templateDir), QString::fromUtf8(queue.watermarkDir),
                          QString::fromUtf8(queue.watermarkSuffix));
}

WaterMarkFiles usbQueueFiles()
{
    return queueFiles(printchain::paths::kUsbQueue);
}

WaterMarkFiles netQueueFiles()
{
    return queueFiles(printchain::paths::kNetQueue);
}

waterMark::waterMark(const WaterMarkFiles &buildFiles, QWidget *parent)
    : QWidget(parent), ui(new Ui::waterMark), files(buildFiles)
{
    ui->setupUi(this);
    setWindowFlags(Qt::WindowFlags());
    setFixedSize(kWindowWidth, kWindowHeight);

    ui->statusBar->setText(tr(kStatusEnterText));
    pictureLoaded = showPic(files.templateA4);
    if (!pictureLoaded)
        ui->statusBar->setText(tr(kStatusProgramError));

    ui->wordFront->addItems(QFontDatabase::families());
    ui->wordFront->addItems({"宋体", "隶书", "仿宋", "楷体"});

    ui->wordAngel->setMaximum(kAngleMaximum);
    ui->wordAngel->setValue(0);
    ui->wordSize->setMinimum(kWordSizeMinimum);
    ui->wordSize->setMaximum(kWordSizeMaximum);
    ui->wordSize->setValue(kInitialWordSize);
    angle = 0.0;
    wordSize = kInitialWordSize;
}

waterMark::~waterMark()
{
    delete ui;
}

// Loads all four templates, shows the A4 standard one and sets the position sliders from it.
// True only if every template loaded: a generation needs all four.
bool waterMark::showPic(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QImage a4 = loadTemplate(path);
    const QImage b5 = loadTemplate(files.templateB5);
    const QImage a4Class1200 = loadTemplate(files.template1200A4);
    const QImage b5Class1200 = loadTemplate(files.template1200B5);
    if (a4.isNull() || b5.isNull() || a4Class1200.isNull() || b5Class1200.isNull())
        return false;

    const QPixmap picture = QPixmap::fromImage(previewOf(a4));
    ui->labelImage->setScaledContents(true);
    ui->labelImage->setPixmap(picture);
    ui->labelImage->resize(picture.size());

    ui->horizontalSlider->setRange(0, a4.width());
    ui->verticalSlider->setRange(0, a4.height());
    position = centreOf(a4);
    centreB5 = centreOf(b5);
    centre1200A4 = centreOf(a4Class1200);
    centre1200B5 = centreOf(b5Class1200);
    ui->horizontalSlider->setValue(position.x());
    ui->verticalSlider->setValue(position.y());
    return true;
}

void waterMark::on_wordSize_sliderMoved(int value)
{
    ui->generateBar->setValue(0);
    wordSize = value;
}

void waterMark::on_wordAngel_sliderMoved(int value)
{
    ui->generateBar->setValue(0);
    angle = value;
    ui->angel->setText(tr(kAngleLabel).arg(value));
}

void waterMark::on_verticalSlider_sliderMoved(int value)
{
    ui->generateBar->setValue(0);
    position.setY(value);
}

void waterMark::on_horizontalSlider_sliderMoved(int value)
{
    ui->generateBar->setValue(0);
    position.setX(value);
}

// Draws the text centred at (x, y) on a fresh copy of the template at `path`. The font grows
// with the template's centre relative to the A4 position, so that the other pages carry the
// text at the size it has on A4 when the A4 position is central.
QImage waterMark::imageWater(const QString &path, int x, int y)
{
    QImage image = loadTemplate(path);
    if (image.isNull())
        return image;
    const SerialFills serialFills;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    // A position of 0 would divide by zero; the left edge counts as pixel 1.
    const double ratio = double(std::max(x, 1)) / double(std::max(position.x(), 1));
    int step = ratio == 1.0 ? kFirstStepOwnPosition : kFirstStepOtherTemplate;
    const auto progress = [this, &step] {
        ui->generateBar->setValue(step);
        step += kStepIncrement;
    };
    progress();

    QBrush dotted(Qt::black, QBitmap(QString::fromLatin1(kDotTexture)));
    QPen pen(Qt::black);
    pen.setBrush(dotted);
    pen.setWidth(kPenWidth);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    progress();

    QFont font(ui->wordFront->currentText());
    const double pixelSize = std::clamp(wordSize * kPixelSizePerWordSize * ratio, 1.0, double(kLargestPixelSize));
    font.setPixelSize(static_cast<int>(pixelSize));
    // The word size on the old 0-99 weight scale (1 to 10) is below Qt's lightest weight.
    font.setWeight(QFont::Thin);
    painter.setFont(font);

    QRect box(0, 0, kTextBoxWidth, kTextBoxHeight);
    progress();

    painter.save();
    painter.translate(x, y);
    painter.rotate(angle);
    painter.scale(wordSize, wordSize);
    box.moveCenter(QPoint(0, 0));
    progress();

    painter.drawText(box, Qt::AlignCenter, ui->textWater->text());
    progress();
    painter.restore();
    painter.end();
    return image;
}

// The whole bitmap is encoded in memory before the result is opened, so that a failed
// rendering or encoding never touches it. The result is rewritten in place: it keeps the owner,
// group and mode the install gave it (users who may write the results cannot create files next
// to the templates). A result that was not rendered is not written at all. When the result
// cannot be opened, `why` (if given) says why and what to do.
bool waterMark::writeFile(const QString &path, const QImage &image, QString *why)
{
    if (image.isNull())
        return false;
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    if (!QImageWriter(&buffer, QFileInfo(path).suffix().toLatin1()).write(image))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (why && why->isEmpty())
            *why = permission::writeAdvice(path);
        return false;
    }
    const bool written = file.write(encoded) == encoded.size();
    return file.flush() && written;
}

void waterMark::showInLabel(const QImage &image)
{
    ui->labelImage->setScaledContents(true);
    ui->labelImage->setPixmap(QPixmap::fromImage(previewOf(image)));
}

void waterMark::on_viewWater_clicked()
{
    ui->generateBar->setValue(0);
    if (!pictureLoaded) {
        ui->statusBar->setText(tr(kStatusNotLoaded));
        return;
    }
    const QImage a4 = imageWater(files.templateA4, position.x(), position.y());
    ui->generateBar->setValue(90);
    showInLabel(a4);
    ui->generateBar->setValue(99);
    ui->generateBar->setValue(100);
    ui->statusBar->setText(tr(kStatusPreview));
}

void waterMark::on_generate_clicked()
{
    ui->generateBar->setValue(0);
    if (!pictureLoaded) {
        ui->statusBar->setText(tr(kStatusNotLoaded));
        return;
    }
    bool written = true;
    QString why;
    {
        const QImage a4 = imageWater(files.templateA4, position.x(), position.y());
        const QImage b5 = imageWater(files.templateB5, centreB5.x(), centreB5.y());
        ui->generateBar->setValue(50);
        showInLabel(a4);
        ui->generateBar->setValue(60);
        written = writeFile(files.resultA4, a4, &why) && written;
        ui->generateBar->setValue(70);
        written = writeFile(files.resultB5, b5, &why) && written;
        ui->generateBar->setValue(80);
    }
    {
        const QImage a4Class1200 = imageWater(files.template1200A4, centre1200A4.x(), centre1200A4.y());
        ui->generateBar->setValue(90);
        written = writeFile(files.result1200A4, a4Class1200, &why) && written;
    }
    {
        const QImage b5Class1200 = imageWater(files.template1200B5, centre1200B5.x(), centre1200B5.y());
        written = writeFile(files.result1200B5, b5Class1200, &why) && written;
        ui->generateBar->setValue(95);
    }
    if (!written) {
        // The failure keeps its own words; why a result could not be written, and what to do
        // about it, follow.
        const QString text = why.isEmpty() ? tr(kStatusGenerateFailed) : tr("%1：%2").arg(tr(kStatusGenerateFailed), why);
        ui->statusBar->setWordWrap(true);
        ui->statusBar->setToolTip(text);
        ui->statusBar->setText(text);
        return;
    }
    ui->statusBar->setText(tr(kStatusGenerated));
    ui->generateBar->setValue(100);
}

void waterMark::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}
