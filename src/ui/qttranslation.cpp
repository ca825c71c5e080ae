/*
 * Tries two folders in order for Qt's Chinese texts and stops at the first file that both loads
 * and installs.
 */
#include "ui/qttranslation.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace vetrel {

QTranslator *installQtChinese(QCoreApplication &app, const QString &executableDir)
{
    auto *translator = new QTranslator(&app);
    const QString name = QStringLiteral("qtbase_zh_CN");
    for (const QString &folder : {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                                  QDir(executableDir).filePath(QStringLiteral("translations"))}) {
        if (translator->load(name, folder) && QCoreApplication::installTranslator(translator))
            return translator;
    }
    // Otherwise the application, as parent, would keep the unused translator until it is
    // destroyed.
    delete translator;
    return nullptr;
}

} // namespace vetrel
