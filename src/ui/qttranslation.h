#pragma once

#include <QString>

class QCoreApplication;
class QTranslator;

namespace vetrel {

// Qt's own texts (standard buttons, file dialogs, context menus) in Chinese:
// qtbase_zh_CN from Qt's translations folder, else from "translations"
// beside the executable. The translator belongs to the application; nothing
// when neither file is there, and Qt's texts stay English.
QTranslator *installQtChinese(QCoreApplication &app, const QString &executableDir);

} // namespace vetrel
