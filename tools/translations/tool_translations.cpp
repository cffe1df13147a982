#include "tool_translations.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

namespace velqor {

QString installedTranslationsDirectory()
{
    return QStringLiteral(VELQOR_TRANSLATIONS_DIR);
}

bool installTranslations(QCoreApplication& app, const QString& program, const QString& directory)
{
    // Owned by the application, so it lives as long as the texts it translates.
    auto* translator = new QTranslator(&app);
    if (!translator->load(QLocale(), program, QStringLiteral("_"), directory)) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

}  // namespace velqor
