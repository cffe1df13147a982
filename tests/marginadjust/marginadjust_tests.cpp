// The red-plane margin dialog driven through its real widgets, against the virtual
// printer on the in-process USB link (virtual time, captured message boxes).
#include "require_child.h"
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QtTest>

#include <memory>

#include "marginadjustment.h"
#include "vprinter/margin.h"
#include "virtual_usb.h"

using Texts = std::vector<std::string>;

namespace {

// The status label shows this text whenever opening the printer fails, whether at start-up or at a
// press.
const QString kNotFound = QStringLiteral("查找打印机失败，请检查打印机USB连接状况");
// These six buttons are checked together by buttonsEnabled.
const QStringList kButtons{"btn_red_A4_top", "btn_red_A4_left", "btn_red_B5_top",
                           "btn_red_B5_left", "btn_red_c16k_top", "btn_red_c16k_left"};

// A step is a combo index from "-0.2" to "+0.2", and the index minus 2 is added to the current
// offset. For example, Plus1 on an A4 top of 3 sends +4, and Minus1 on a B5 left of 1.5 sends
// +0.5.
enum Step { Minus2, Minus1, Zero, Plus1, Plus2 };

// This is the initDevice result these tests inject to make opening the printer fail.
constexpr int kNotFoundCode = 252;

// The rig owns the virtual printer and the seams installed on it, and both outlive the window. The
// window is built only by start(), so a test can script answers or set faults first. Member order
// matters because seams and printer are both taken from vp.
struct MarginRig {
    usbtest::VirtualPrinter vp;
    usbtest::InstalledSeams seams{vp};
    vprinter::Printer& printer = vp.printer;
    vprinter::RedOffsets offsets;
    std::unique_ptr<MarginAdjustment> window;

    // The margin commands are registered against offsets, so a press changes offsets and a test
    // can read the printer's value back.
    MarginRig() { vprinter::addMarginFamily(printer, offsets); }

    Texts received() const { return vp.sent(); }
    // Keeps only the recorded commands with this key, for example to count how often "monitor?"
    // was asked.
    Texts received(const std::string& key) const
    {
        Texts out;
        for (const vprinter::Command& c : printer.record())
            if (c.key == key)
                out.push_back(c.text());
        return out;
    }
    // The printer is open between an initDevice and its releaseDevice.
    bool held() const { return vp.initCalls > vp.releaseCalls; }
    // Adds up every sleep the dialog asked the virtual link for.
    std::chrono::milliseconds slept() const
    {
        std::chrono::milliseconds sum{0};
        for (auto d : vp.sleeps)
            sum += d;
        return sum;
    }

    // The constructor already talks to the printer, sending "Status?" and then "monitor?", so
    // scripts and faults must be set before this call.
    MarginAdjustment& start() {
        window = std::make_unique<MarginAdjustment>(nullptr);
        return *window;
    }
    template <typename T>
    T* widget(const char* name) const {
        return requireChild<T>(window.get(), name);
    }
    QString status() const { return widget<QLabel>("informationAdmin")->text(); }
    // Chooses a step for one edge ("A4_top", "c16k_left", ...) and presses its "执行".
    std::string press(const char* edge, int step) {
        widget<QComboBox>(("red_" + std::string(edge)).c_str())->setCurrentIndex(step);
        // The record size is taken before the click, so a press that sends nothing returns an
        // empty string rather than an older command.
        const std::size_t before = printer.record().size();
        QTest::mouseClick(widget<QPushButton>(("btn_red_" + std::string(edge)).c_str()), Qt::LeftButton);
        return printer.record().size() > before ? printer.record().back().text() : std::string();
    }
    // Returns whether all six buttons are enabled, and aborts if they differ, since the dialog is
    // expected to enable or disable them together.
    bool buttonsEnabled() const {
        bool all = true;
        bool any = false;
        for (const QString& name : kButtons) {
            const bool enabled = widget<QPushButton>(name.toLatin1().constData())->isEnabled();
            all = all && enabled;
            any = any || enabled;
        }
        if (all != any)
            qFatal("buttons partly enabled");
        return all;
    }
};

}  // namespace

class MarginAdjustTest : public QObject {
    Q_OBJECT

private slots:
    void form();
    void startUpReadsTheMonitorAndEachStepSendsTheSum_data();
    void startUpReadsTheMonitorAndEachStepSendsTheSum();
    void monitorFields_data();
    void monitorFields();
    void sixteenKStartsFromZero();
    void stepsAccumulateAcrossPresses();
    void answerCode_data();
    void answerCode();
    void noPrinterAtStart();
    void printerGoneAtAPress();
    void printerNeverReady();
    void noMonitorAnswer();
    void closingWhileThePrinterIsHeldReleasesIt();
};

void MarginAdjustTest::form()
{
    MarginRig rig;
    MarginAdjustment& window = rig.start();
    QCOMPARE(window.objectName(), QStringLiteral("MarginAdjustment"));
    QCOMPARE(window.windowTitle(), QStringLiteral("MarginAdjustment"));
    QCOMPARE(window.size(), QSize(552, 537));

    // Rectangles from the top-left to the bottom-right corner, both inclusive.
    const struct {
        const char* name;
        const char* className;
        const char* parent;
        QString text;
        QRect rect;
    } widgets[] = {
        {"groupBox", "QGroupBox", "MarginAdjustment", "打印机设置", {QPoint(10, 20), QPoint(540, 520)}},
        {"label", "QLabel", "groupBox", "边距微调", {QPoint(20, 40), QPoint(470, 56)}},
        {"splitter", "QSplitter", "groupBox", {}, {QPoint(70, 80), QPoint(470, 107)}},
        {"splitter_2", "QSplitter", "groupBox", {}, {QPoint(70, 130), QPoint(470, 157)}},
        {"splitter_3", "QSplitter", "groupBox", {}, {QPoint(70, 200), QPoint(470, 227)}},
        {"splitter_4", "QSplitter", "groupBox", {}, {QPoint(70, 250), QPoint(470, 277)}},
        {"splitter_5", "QSplitter", "groupBox", {}, {QPoint(70, 330), QPoint(470, 357)}},
        {"splitter_6", "QSplitter", "groupBox", {}, {QPoint(70, 380), QPoint(470, 407)}},
        {"label_6", "QLabel", "groupBox", "状态：", {QPoint(20, 460), QPoint(60, 476)}},
        {"informationAdmin", "QLabel", "groupBox", {}, {QPoint(70, 460), QPoint(530, 476)}},
    };
    // Each widget's class, parent and geometry are checked. Text is compared only for the group
    // box and for labels with a non-empty expected text; informationAdmin is left out because its
    // text changes at start-up.
    for (const auto& w : widgets) {
        QWidget* found = window.findChild<QWidget*>(QString::fromLatin1(w.name));
        QVERIFY2(found != nullptr, w.name);
        QCOMPARE(found->metaObject()->className(), w.className);
        QCOMPARE(found->parentWidget()->objectName(), QString::fromLatin1(w.parent));
        QCOMPARE(found->geometry(), w.rect);
        if (auto* box = qobject_cast<QGroupBox*>(found))
            QCOMPARE(box->title(), w.text);
        else if (auto* label = qobject_cast<QLabel*>(found); label && w.text.size() > 0)
            QCOMPARE(label->text(), w.text);
    }
    const struct {
        const char* splitter;
        const char* label;
        QString text;
        const char* edge;
    } rows[] = {
        {"splitter", "label_2", "A4 红色顶边距：", "A4_top"},
        {"splitter_2", "label_3", "A4 红色左边距：", "A4_left"},
        {"splitter_3", "label_4", "B5 红色顶边距：", "B5_top"},
        {"splitter_4", "label_5", "B5 红色左边距：", "B5_left"},
        {"splitter_5", "label_7", "C16K红色顶边距：", "c16k_top"},
        {"splitter_6", "label_8", "C16K红色左边距：", "c16k_left"},
    };
    // Each row's splitter holds a label, a combo and a button in that order, and the combo starts
    // at index 2, "+0.0".
    for (const auto& row : rows) {
        auto* splitter = rig.widget<QSplitter>(row.splitter);
        QCOMPARE(splitter->orientation(), Qt::Horizontal);
        QCOMPARE(splitter->count(), 3);
        auto* label = qobject_cast<QLabel*>(splitter->widget(0));
        auto* combo = qobject_cast<QComboBox*>(splitter->widget(1));
        auto* button = qobject_cast<QPushButton*>(splitter->widget(2));
        QVERIFY(label && combo && button);
        QCOMPARE(label->objectName(), QString::fromLatin1(row.label));
        QCOMPARE(label->text(), row.text);
        QCOMPARE(label->font().pointSize(), 12);
        QCOMPARE(combo->objectName(), QStringLiteral("red_") + QString::fromLatin1(row.edge));
        QCOMPARE(button->objectName(), QStringLiteral("btn_red_") + QString::fromLatin1(row.edge));
        QCOMPARE(button->text(), QStringLiteral("执行"));
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        QCOMPARE(items, (QStringList{"-0.2", "-0.1", "+0.0", "+0.1", "+0.2"}));
        QCOMPARE(combo->currentIndex(), 2);
    }
    QCOMPARE(rig.widget<QLabel>("label_6")->font().pointSize(), 12);
    QCOMPARE(rig.widget<QLabel>("informationAdmin")->font().pointSize(), 12);
}

// The monitor answer in the test gives A4 top 3, A4 left -2, B5 top 0 and B5 left 1.5. Each row
// sends that value plus its step, for example B5 left 1.5 with Minus2 gives -0.5.
void MarginAdjustTest::startUpReadsTheMonitorAndEachStepSendsTheSum_data()
{
    QTest::addColumn<QByteArray>("edge");
    QTest::addColumn<int>("step");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("A4 top 3 +0.1") << QByteArray("A4_top") << int(Plus1) << QByteArray("RedFeedOffSet=+4;")
                                   << QStringLiteral("设置A4红色顶边距成功！");
    QTest::newRow("A4 left -2 +0.0") << QByteArray("A4_left") << int(Zero) << QByteArray("RedScanOffSet=-2;")
                                     << QStringLiteral("设置A4红色左边距成功！");
    QTest::newRow("A4 left -2 +0.2") << QByteArray("A4_left") << int(Plus2) << QByteArray("RedScanOffSet=+0;")
                                     << QStringLiteral("设置A4红色左边距成功！");
    QTest::newRow("B5 top 0 -0.2") << QByteArray("B5_top") << int(Minus2) << QByteArray("B5RedFeedOffSet=-2;")
                                   << QStringLiteral("设置B5红色顶边距成功！");
    QTest::newRow("B5 left 1.5 -0.1") << QByteArray("B5_left") << int(Minus1)
                                      << QByteArray("B5RedScanOffSet=+0.5;") << QStringLiteral("设置B5红色左边距成功！");
    QTest::newRow("B5 left 1.5 -0.2") << QByteArray("B5_left") << int(Minus2)
                                      << QByteArray("B5RedScanOffSet=-0.5;") << QStringLiteral("设置B5红色左边距成功！");
}

void MarginAdjustTest::startUpReadsTheMonitorAndEachStepSendsTheSum()
{
    QFETCH(QByteArray, edge);
    QFETCH(int, step);
    QFETCH(QByteArray, command);
    QFETCH(QString, outcome);
    MarginRig rig;
    // The answer is scripted before start() so that the start-up query reads it.
    rig.printer.script("monitor?").answer("0001,redtopclip:3,redleftclip:-2,B5redtopclip:0,B5redleftclip:1.5");
    rig.start();
    // Start-up sends exactly a status query and then the monitor query.
    QCOMPARE(rig.received(), (Texts{"Status?", "monitor?"}));
    QCOMPARE(rig.status(), QStringLiteral("连接成功！"));
    QVERIFY(rig.buttonsEnabled());
    // The printer is released again once start-up has finished.
    QVERIFY(!rig.held());

    QCOMPARE(rig.press(edge.constData(), step), command.toStdString());
    // The raw bytes are compared as well, so no terminator or padding is added beyond the command
    // text.
    QCOMPARE(rig.printer.record().back().raw, command.toStdString());  // exactly these bytes went out
    QCOMPARE(rig.status(), outcome);
    QCOMPARE(rig.seams.boxes.size(), 1u);
    QCOMPARE(rig.seams.boxes[0].title, QStringLiteral("提示"));
    QCOMPARE(rig.seams.boxes[0].text, outcome);
    QVERIFY(!rig.held());
    // After a press the dialog neither holds the printer nor marks it open.
    QVERIFY(!rig.window->deviceOpened);
}

void MarginAdjustTest::monitorFields_data()
{
    // The rows pin down the monitor parsing rules. A value followed by ';', a leading blank or a
    // non-number reads as 0. A later field overrides an earlier one. The B5 key is not taken as
    // the A4 key. A first field with no code is still read.
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QByteArray>("a4TopSent");
    QTest::newRow("value followed by ;") << QByteArray("0001,redtopclip:3;") << QByteArray("RedFeedOffSet=+0;");
    QTest::newRow("leading blank") << QByteArray("0001, redtopclip:3") << QByteArray("RedFeedOffSet=+0;");
    QTest::newRow("not a number") << QByteArray("0001,redtopclip:abc") << QByteArray("RedFeedOffSet=+0;");
    QTest::newRow("later field wins") << QByteArray("0001,redtopclip:5,redtopclip:-7")
                                      << QByteArray("RedFeedOffSet=-7;");
    QTest::newRow("B5 key is not A4") << QByteArray("0001,B5redtopclip:6") << QByteArray("RedFeedOffSet=+0;");
    QTest::newRow("first field, no code") << QByteArray("redtopclip:2.25") << QByteArray("RedFeedOffSet=+2.25;");
    QTest::newRow("channel failure text") << QByteArray("read error") << QByteArray("RedFeedOffSet=+0;");
}

void MarginAdjustTest::monitorFields()
{
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, a4TopSent);
    MarginRig rig;
    rig.printer.script("monitor?").answer(answer.toStdString());
    rig.start();
    QCOMPARE(rig.received("monitor"), Texts{"monitor?"});  // a non-empty answer is not asked again
    // A Zero step sends the parsed A4 top value unchanged, so the sent text shows what was read.
    QCOMPARE(rig.press("A4_top", Zero), a4TopSent.toStdString());
}

void MarginAdjustTest::sixteenKStartsFromZero()
{
    MarginRig rig;
    rig.offsets.c16kTop = 5;  // the printer reports it, but the dialog reads no 16K value
    rig.start();
    QCOMPARE(rig.press("c16k_top", Minus1), std::string("C16KRedFeedOffSet=-1;"));
    QCOMPARE(rig.status(), QStringLiteral("设置C16K红色顶边距成功！"));
    // The printer applied the sent value, which replaced its own 5.
    QCOMPARE(rig.offsets.c16kTop, -1.0);
}

// The dialog keeps its own running sum per edge: two Plus2 presses on A4 left from 0 send +2 and
// then +4, while other edges stay at 0.
void MarginAdjustTest::stepsAccumulateAcrossPresses()
{
    MarginRig rig;
    rig.start();
    QCOMPARE(rig.press("A4_left", Plus2), std::string("RedScanOffSet=+2;"));
    QCOMPARE(rig.press("A4_left", Plus2), std::string("RedScanOffSet=+4;"));
    QCOMPARE(rig.press("c16k_left", Zero), std::string("C16KRedScanOffSet=+0;"));
    QCOMPARE(rig.press("A4_top", Zero), std::string("RedFeedOffSet=+0;"));
    QCOMPARE(rig.vp.initCalls, 5);  // start-up and each press open the printer ...
    QCOMPARE(rig.vp.releaseCalls, 5);  // ... and give it back
}

// Success requires the answer to begin with "0020". "0020;" succeeds, while "002", "0001" and an
// empty answer fail.
void MarginAdjustTest::answerCode_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("success");
    QTest::newRow("0020") << QByteArray("0020") << true;
    QTest::newRow("0020 with more") << QByteArray("0020;") << true;
    QTest::newRow("0001") << QByteArray("0001") << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("short") << QByteArray("002") << false;
}

void MarginAdjustTest::answerCode()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, success);
    MarginRig rig;
    rig.start();
    // Scripted after start(), so start-up is unaffected; from 0, a Plus1 press sends exactly
    // "RedFeedOffSet=+1;".
    rig.printer.script("RedFeedOffSet=+1;").answer(answer.toStdString());
    rig.press("A4_top", Plus1);
    const QString text = success ? QStringLiteral("设置A4红色顶边距成功！") : QStringLiteral("设置A4红色顶边距失败！");
    QCOMPARE(rig.status(), text);
    QCOMPARE(rig.seams.boxes.size(), 1u);
    QCOMPARE(rig.seams.boxes[0].title, QStringLiteral("提示"));
    QCOMPARE(rig.seams.boxes[0].text, text);
    // The step is kept whatever the printer said.
    QCOMPARE(rig.press("A4_top", Plus1), std::string("RedFeedOffSet=+2;"));
}

// When opening fails at start-up, nothing is sent, the buttons stay disabled and the status shows
// kNotFound.
void MarginAdjustTest::noPrinterAtStart()
{
    MarginRig rig;
    rig.vp.faults.initResult = kNotFoundCode;
    rig.start();
    QCOMPARE(rig.status(), kNotFound);
    QVERIFY(!rig.buttonsEnabled());
    QVERIFY(rig.received().empty());
    QVERIFY(!rig.window->deviceOpened);
}

// When the printer goes away after start-up, a press sends nothing and shows no box, and it
// disables every button.
void MarginAdjustTest::printerGoneAtAPress()
{
    MarginRig rig;
    rig.start();
    rig.vp.faults.initResult = kNotFoundCode;
    QCOMPARE(rig.press("B5_top", Plus1), std::string());
    QCOMPARE(rig.status(), kNotFound);
    QVERIFY(!rig.buttonsEnabled());
    QVERIFY(rig.seams.boxes.empty());
}

void MarginAdjustTest::printerNeverReady()
{
    MarginRig rig;
    // Two non-ready answers followed by three silences make five status attempts in all, after
    // which the dialog gives up with the connection-abnormal text.
    rig.printer.script("Status?").answer("1003").answer("0003").silence(3);
    rig.start();
    QCOMPARE(rig.received(), Texts(5, "Status?"));
    QCOMPARE(rig.status(), QStringLiteral("打印机连接异常！"));
    QVERIFY(!rig.buttonsEnabled());
    QVERIFY(rig.slept() >= std::chrono::seconds(5));  // a pause after each attempt
    // Nothing can use the printer any more: it is not kept claimed.
    QVERIFY(!rig.held());
    QVERIFY(!rig.window->deviceOpened);
}

void MarginAdjustTest::noMonitorAnswer()
{
    MarginRig rig;
    // With the monitor silent, it is asked five times and start-up still succeeds. The dialog then
    // starts from 0 rather than the printer's 4, so Plus1 sends +1.
    rig.printer.script("monitor?").silence(5);
    rig.offsets.a4Top = 4;
    rig.start();
    QCOMPARE(rig.received("monitor"), Texts(5, "monitor?"));
    QCOMPARE(rig.status(), QStringLiteral("连接成功！"));
    QVERIFY(rig.buttonsEnabled());
    QCOMPARE(rig.press("A4_top", Plus1), std::string("RedFeedOffSet=+1;"));
}

void MarginAdjustTest::closingWhileThePrinterIsHeldReleasesIt()
{
    MarginRig rig;
    MarginAdjustment& window = rig.start();
    window.show();
    // The box of a press is shown while the printer is held; the dialog closes under it.
    bool heldUnderTheBox = false;
    // The box seam closes the window while the press still holds the printer. After the press
    // returns, the printer must have been released and deviceOpened cleared.
    devchannel::seams().messageBox = [&](QWidget*, devchannel::BoxKind, const QString&, const QString&) {
        heldUnderTheBox = window.deviceOpened && rig.held();
        window.close();
        return devchannel::BoxButton::Ok;
    };
    rig.press("A4_top", Plus1);
    QVERIFY(heldUnderTheBox);
    QVERIFY(!window.isVisible());
    QVERIFY(!rig.held());
    QVERIFY(!window.deviceOpened);
}

QTEST_MAIN(MarginAdjustTest)
#include "marginadjust_tests.moc"
