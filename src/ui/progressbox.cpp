#include "ui/progressbox.h"

#include "ui/widgets.h"

#include <QHBoxLayout>
#include <QLabel>

namespace vetrel {

ProgressBox::ProgressBox(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PicCounter"));
    m_label5 = makeLabel(this, QString(), QStringLiteral("Label5_0"));
    m_count = makeLabel(this, QStringLiteral("0"), QStringLiteral("lblCountIC"));
    m_count->setStyleSheet(QStringLiteral("color: red"));
    m_label4 = makeLabel(this, QString(), QStringLiteral("Label4_3"));
    m_label6 = makeLabel(this, QString(), QStringLiteral("Label6"));
    auto *layout = new QHBoxLayout(this);
    for (QLabel *label : {m_label5, m_count, m_label4, m_label6})
        layout->addWidget(label);
    layout->addStretch(1);
    setVisible(false);
}

} // namespace vetrel
