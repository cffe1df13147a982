// The language a tool's window speaks. The sources are Chinese; under an English locale no text a
// user reads may hold a Chinese character, under any other the source texts stay. Link
// tool_translations and define VELQOR_TRANSLATIONS_BUILD_DIR (velqor_add_language_tests does).
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFontComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <QTabWidget>
#include <QTranslator>
#include <QWidget>

#include "tool_translations.h"

namespace language {

inline bool englishLocale()
{
    return QLocale::system().language() == QLocale::English;
}

// Installs the build tree's catalogue of `program` as the program does for the user's locale.
inline bool installForLocale(const QString& program)
{
    return velqor::installTranslations(*qApp, program, QStringLiteral(VELQOR_TRANSLATIONS_BUILD_DIR));
}

// Switches the running application to English or to the source texts, as a desktop's language
// change does, and lets the windows retranslate.
inline void switchTo(const QString& program, bool english)
{
    for (QTranslator* translator : qApp->findChildren<QTranslator*>()) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
    if (english) {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        installForLocale(program);
        QLocale::setDefault(QLocale::system());
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
}

// "objectName=text" for every text a user reads in `window` and its children (on every tab): titles,
// labels, buttons, group boxes, tabs, combo entries. Line edits hold the user's input and are
// left out, as are the widgets named in `skip` (font family names, names from the printer).
inline QStringList visibleTexts(QWidget* window, const QStringList& skip = {})
{
    QStringList out;
    const auto add = [&out](const QObject* where, const QString& text) {
        if (!text.isEmpty())
            out << where->objectName() + QLatin1Char('=') + text;
    };
    add(window, window->windowTitle());
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    for (QWidget* w : widgets) {
        if (skip.contains(w->objectName()) || qobject_cast<QFontComboBox*>(w) != nullptr)
            continue;
        if (auto* label = qobject_cast<QLabel*>(w))
            add(label, label->text());
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            add(button, button->text());
        else if (auto* group = qobject_cast<QGroupBox*>(w))
            add(group, group->title());
        else if (auto* tabs = qobject_cast<QTabWidget*>(w))
            for (int i = 0; i < tabs->count(); ++i)
                add(tabs, tabs->tabText(i));
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < combo->count(); ++i)
                add(combo, combo->itemText(i));
    }
    return out;
}

inline QStringList withChinese(const QStringList& texts)
{
    static const QRegularExpression chinese(QStringLiteral("[\\x{3000}-\\x{303f}\\x{4e00}-\\x{9fff}\\x{ff00}-\\x{ffef}]"));
    return texts.filter(chinese);
}

}  // namespace language
