// The watermark window in the user's language: run under an English, a Chinese and the C
// locale. The typed watermark text and the font family names are the user's, not the tool's.
#include "watermarkfixture.h"
#include "window_language.h"

namespace {

const QString kProgram = QStringLiteral("watermark");
const QStringList kFontFamilies{QStringLiteral("wordFront")};

}  // namespace

class WatermarkLanguageTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(language::installForLocale(kProgram), language::englishLocale()); }

    // A tilted preview of a typed text.
    void windowInTheLocalesLanguage()
    {
        WaterMarkFixture fixture;
        fixture.child<QLineEdit>("textWater")->setText(QStringLiteral("机密"));
        fixture.drag("wordAngel", 30);
        fixture.child<QPushButton>("viewWater")->click();
        const QStringList texts = language::visibleTexts(fixture.window.get(), kFontFamilies);

        if (language::englishLocale()) {
            QCOMPARE(language::withChinese(texts), QStringList());
            QVERIFY(texts.contains(QStringLiteral("angel=Angle: 30°")));
            return;
        }
        for (const char* shown : {"waterMark=waterMark", "generate=生成水印", "groupBox=倾斜角度", "groupBox_3=水印文字",
                                  "viewWater=水印预览", "statusBar=预览水印", "angel=偏转 30 度"})
            QVERIFY2(texts.contains(QString::fromUtf8(shown)), shown);
    }

    void retranslatesOnALanguageChange()
    {
        WaterMarkFixture fixture;
        language::switchTo(kProgram, true);
        QCOMPARE(language::withChinese(language::visibleTexts(fixture.window.get(), kFontFamilies)), QStringList());
        QCOMPARE(fixture.child<QPushButton>("generate")->text(), QStringLiteral("Create watermark"));
        language::switchTo(kProgram, false);
        QCOMPARE(fixture.child<QPushButton>("generate")->text(), QStringLiteral("生成水印"));
        QCOMPARE(fixture.child<QLabel>("angel")->text(), QStringLiteral("偏转 0 度"));
        language::switchTo(kProgram, language::englishLocale());
    }
};

QTEST_MAIN(WatermarkLanguageTest)
#include "watermark_language_tests.moc"
