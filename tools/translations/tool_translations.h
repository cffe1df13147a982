// The tools' texts are written in Chinese, the source language; English comes from a Qt
// catalogue per program (<program>_en.qm). A locale without a catalogue (Chinese, C, any
// other) keeps the source texts.
#pragma once

#include <QString>

class QCoreApplication;

namespace velqor {

// Where the installed programs find their catalogues.
QString installedTranslationsDirectory();

// Installs the catalogue of `program` for the first of the user's UI languages that has one
// in `directory`. Returns false when none matches (the source texts stay).
bool installTranslations(QCoreApplication& app, const QString& program,
                         const QString& directory = installedTranslationsDirectory());

}  // namespace velqor
