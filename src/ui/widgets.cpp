#include "ui/widgets.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vetrel {

QGroupBox *makeFrame(QWidget *parent, const char *objectName, const QString &caption)
{
    auto *frame = new QGroupBox(caption, parent);
    frame->setObjectName(QLatin1String(objectName));
    return frame;
}

QLineEdit *makeBox(QWidget *parent, const QString &objectName, const QString &text, bool centred)
{
    auto *box = new QLineEdit(text, parent);
    box->setObjectName(objectName);
    if (centred) {
        box->setAlignment(Qt::AlignCenter);
        // Centred boxes hold numbers: wide enough for ten digits, and no
        // wider in a large window.
        // A digit's advance, ten times: digits are of one width, and one
        // glyph needs no shaping of a string for each of the many boxes.
        box->setMaximumWidth(box->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 10 + 24);
    }
    return box;
}

QPushButton *makeButton(QWidget *parent, const char *objectName, const QString &caption)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(objectName));
    return button;
}

QLabel *makeLabel(QWidget *parent, const QString &text, const QString &objectName)
{
    auto *label = new QLabel(text, parent);
    if (!objectName.isEmpty())
        label->setObjectName(objectName);
    return label;
}

void setTextColour(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    if (palette.color(QPalette::Text) == colour)
        return;
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

QColor textColour(const QWidget *widget)
{
    return widget->palette().color(QPalette::Text);
}

} // namespace vetrel
