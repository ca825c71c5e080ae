#pragma once

#include <QString>

class QLineEdit;
class QWidget;

namespace vetrel {

// A single-line box whose characters show as "*".
QLineEdit *makePasswordBox(QWidget *parent, const QString &objectName);

} // namespace vetrel
