#include "users/passwordbox.h"

#include <QLineEdit>

namespace vetrel {

QLineEdit *makePasswordBox(QWidget *parent, const QString &objectName)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(objectName);
    box->setEchoMode(QLineEdit::Password);
    // The style's own mask character is a bullet on most platforms.
    box->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    return box;
}

} // namespace vetrel
