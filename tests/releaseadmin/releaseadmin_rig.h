// A started releaseadmin window on the in-process virtual printer, with its password file in
// a scratch directory, virtual sleeps and recorded message boxes. Shared by both builds' tests.
#pragma once

#include "require_child.h"
#include <QApplication>
#include <QComboBox>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "admin_password.h"
#include "build_traits.h"
#include "finger.h"
#include "virtual_usb.h"

class Rig {
public:
    Rig() : saved_(releaseadmin::passwordFileLocation())
    {
        releaseadmin::passwordFileLocation().directory = scratch_.filePath(QStringLiteral(".ad"));
        releaseadmin::passwordFileLocation().path = scratch_.filePath(QStringLiteral(".ad/.ppds"));
    }
    ~Rig() { releaseadmin::passwordFileLocation() = saved_; }

    Finger& start()
    {
        finger = std::make_unique<Finger>();
        return *finger;
    }
    // Started and logged in with the default password, the record cleared.
    Finger& startLoggedIn()
    {
        start();
        login(QStringLiteral("5094"));
        vp.printer.clearRecord();
        seams.boxes.clear();
        vp.sleeps.clear();
        return *finger;
    }
    void login(const QString& password)
    {
        edit("pssd")->setText(password);
        button("adminButton")->click();
    }

    template <typename W>
    W* child(const char* name) const
    {
        return requireChild<W>(finger.get(), name);
    }
    QPushButton* button(const char* name) const { return child<QPushButton>(name); }
    QLineEdit* edit(const char* name) const { return child<QLineEdit>(name); }
    QString line(const char* name) const { return child<QLabel>(name)->text(); }
    QComboBox* list(const char* name) const { return child<QComboBox>(name); }
    QTabWidget* tabs() const { return child<QTabWidget>("regist"); }
    QStringList entries(const char* name) const
    {
        QStringList out;
        for (int i = 0; i < list(name)->count(); ++i)
            out << list(name)->itemText(i);
        return out;
    }
    int counter(const char* name) const { return child<QLCDNumber>(name)->intValue(); }

    QString boxTexts() const
    {
        QStringList out;
        for (const usbtest::Box& box : seams.boxes)
            out << box.title + QLatin1Char('|') + box.text;
        return out.join(QLatin1Char('\n'));
    }
    std::chrono::milliseconds slept() const
    {
        std::chrono::milliseconds total{0};
        for (auto d : vp.sleeps)
            total += d;
        return total;
    }
    QString passwordPath() const { return releaseadmin::passwordFileLocation().path; }
    QByteArray passwordFileContent() const
    {
        QFile file(passwordPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    void writePasswordFile(const QByteArray& content) const
    {
        QDir().mkpath(releaseadmin::passwordFileLocation().directory);
        QFile file(passwordPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    usbtest::VirtualPrinter vp;
    usbtest::InstalledSeams seams{vp};
    std::unique_ptr<Finger> finger;

private:
    QTemporaryDir scratch_;
    releaseadmin::PasswordFileLocation saved_;
};

// The parentless change-password dialog of the running window.
inline QWidget* passwordDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("ediepwd"))
            return w;
    return nullptr;
}
