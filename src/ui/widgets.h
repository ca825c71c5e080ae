#pragma once

#include <QColor>
#include <QString>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace vetrel {

// Small builders for the window's controls: each gets its objectName, so
// tests and features find it by name.
QGroupBox *makeFrame(QWidget *parent, const char *objectName, const QString &caption);
// A centred box is a number box and keeps a number's width.
QLineEdit *makeBox(QWidget *parent, const QString &objectName, const QString &text, bool centred = true);
QPushButton *makeButton(QWidget *parent, const char *objectName, const QString &caption);
QLabel *makeLabel(QWidget *parent, const QString &text, const QString &objectName = QString());

void setTextColour(QWidget *widget, const QColor &colour);
QColor textColour(const QWidget *widget);

} // namespace vetrel
