// The margin dialog over the real bulk transport (usb_communicate and libusb) against the
// virtual printer on an emulated USB bus. Each function is one scenario, run on its own by
// tests/support/usb/run_with_printer.py, which also checks what the printer received.
// Pauses are virtual and message boxes recorded; nothing else is replaced.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <vector>

#include "channel_seams.h"
#include "marginadjustment.h"

class MarginAdjustUsbTest : public QObject {
    Q_OBJECT

    struct Box {
        QString title;
        QString text;
    };
    std::vector<Box> boxes;
    std::unique_ptr<devchannel::ScopedSeams> seams;

    QString status(const MarginAdjustment& window) const
    {
        return window.findChild<QLabel*>(QStringLiteral("informationAdmin"))->text();
    }
    void press(MarginAdjustment& window, const QString& edge, int step)
    {
        window.findChild<QComboBox*>(QStringLiteral("red_") + edge)->setCurrentIndex(step);
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("btn_red_") + edge), Qt::LeftButton);
    }

private slots:
    void init()
    {
        boxes.clear();
        seams = std::make_unique<devchannel::ScopedSeams>();
        (*seams)->sleep = [](std::chrono::milliseconds) {};
        (*seams)->messageBox = [this](QWidget*, devchannel::BoxKind, const QString& title, const QString& text) {
            boxes.push_back({title, text});
            return devchannel::BoxButton::Ok;
        };
    }
    void cleanup() { seams.reset(); }

    // Printer answering "monitor?" with A4 top 3, A4 left -2, B5 top 0, B5 left 1.5.
    void readsAndSetsOffsets()
    {
        MarginAdjustment window(nullptr);
        QCOMPARE(status(window), QStringLiteral("连接成功！"));
        press(window, QStringLiteral("A4_top"), 3);
        QCOMPARE(status(window), QStringLiteral("设置A4红色顶边距成功！"));
        press(window, QStringLiteral("B5_left"), 1);
        QCOMPARE(status(window), QStringLiteral("设置B5红色左边距成功！"));
        QCOMPARE(boxes.size(), 2u);
        QCOMPARE(boxes[1].title, QStringLiteral("提示"));
        QVERIFY(!window.deviceOpened);
    }

    // No printer on the bus.
    void noPrinter()
    {
        MarginAdjustment window(nullptr);
        QCOMPARE(status(window), QStringLiteral("查找打印机失败，请检查打印机USB连接状况"));
        QVERIFY(!window.findChild<QPushButton*>(QStringLiteral("btn_red_A4_top"))->isEnabled());
    }

    // A printer that keeps warming up.
    void neverReady()
    {
        MarginAdjustment window(nullptr);
        QCOMPARE(status(window), QStringLiteral("打印机连接异常！"));
        QVERIFY(!window.findChild<QPushButton*>(QStringLiteral("btn_red_c16k_left"))->isEnabled());
    }
};

QTEST_MAIN(MarginAdjustUsbTest)
#include "marginadjust_usb_tests.moc"
