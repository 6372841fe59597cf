/*
 * Loads Qt's Spanish catalogue once per application object and sets the default locale along with
 * it.
 */
#include "platform/ui/QtTranslations.h"

#include "platform/system/WinPath.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

QTranslator* InstallQtTranslations()
{
    static QPointer<QTranslator> installed;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return nullptr;
    // The QPointer turns null when the application deletes its translator, so a later application
    // object gets a new one.
    if (installed && installed->parent() == app)
        return installed;
    const QString language = PlatformSetting(QStringLiteral("Language"), QStringLiteral("es")).trimmed();
    if (!language.startsWith(QStringLiteral("es"), Qt::CaseInsensitive))
        return nullptr;
    const QLocale spanish(QLocale::Spanish, QLocale::Colombia);
    // Set before the load, so the Spanish locale stays even when the catalogue is missing and null
    // is returned.
    QLocale::setDefault(spanish);
    auto* translator = new QTranslator(app);
    if (!translator->load(spanish, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return translator;
}
