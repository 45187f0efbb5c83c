#include "qttranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

bool installQtTranslation(const QString &language)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return false;
    if (language == u"en")
        return true;
    // Owned by the application, so that it lives as long as the texts it translates. Named by
    // the language itself, not by the locale's list of languages: the program's language is
    // chosen by its option, whatever the desktop's locale.
    auto *translator = new QTranslator(app);
    if (!translator->load(QStringLiteral("qtbase_") + language, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
