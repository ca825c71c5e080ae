/*
 * Builds a hidden row of labels and a bar, shows it with run progress and puts it back to its
 * starting state. showProgress writes only the bar and the detail line; the four leading labels
 * change through their accessors, and clear resets both groups.
 */
#include "ui/progressbox.h"

#include "ui/widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

namespace vetrel {

ProgressBox::ProgressBox(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PicCounter"));
    m_label5 = makeLabel(this, QString(), QStringLiteral("Label5_0"));
    m_count = makeLabel(this, QStringLiteral("0"), QStringLiteral("lblCountIC"));
    m_count->setStyleSheet(QStringLiteral("color: red"));
    m_label4 = makeLabel(this, QString(), QStringLiteral("Label4_3"));
    m_label6 = makeLabel(this, QString(), QStringLiteral("Label6"));
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("prgRun"));
    m_bar->setFormat(QStringLiteral("%p%"));
    m_bar->setMaximumWidth(160);
    // Hidden separately from the box, so showing the box alone gives just the labels until
    // showProgress is called.
    m_bar->setVisible(false);
    m_detail = makeLabel(this, QString(), QStringLiteral("lblRunDetail"));
    m_detail->setVisible(false);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QLabel *label : {m_label5, m_count, m_label4, m_label6})
        layout->addWidget(label);
    layout->addWidget(m_bar);
    layout->addWidget(m_detail);
    layout->addStretch(1);
    setVisible(false);
}

void ProgressBox::showProgress(const RunProgress &progress)
{
    // A run of unknown length shows a busy bar.
    m_bar->setRange(0, progress.total > 0 ? 100 : 0);
    m_bar->setValue(progress.percent());
    m_bar->setVisible(true);
    m_detail->setText(progress.text());
    m_detail->setVisible(true);
    setVisible(true);
}

void ProgressBox::clear()
{
    setVisible(false);
    for (QLabel *label : {m_label5, m_label4, m_label6, m_detail})
        label->clear();
    // Back to the constructor's "0" rather than empty like the other labels.
    m_count->setText(QStringLiteral("0"));
    // Drops the value but keeps the range; a busy 0 to 0 range lasts until the next showProgress.
    m_bar->reset();
    m_bar->setVisible(false);
    m_detail->setVisible(false);
}

} // namespace vetrel
