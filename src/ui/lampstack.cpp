#include "ui/lampstack.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>

namespace vetrel {

namespace {

QPixmap lampPixmap(const QColor &colour)
{
    QPixmap pixmap(40, 40);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QRadialGradient glow(QPointF(16, 14), 20);
    glow.setColorAt(0, colour.lighter(170));
    glow.setColorAt(1, colour.darker(120));
    painter.setBrush(glow);
    painter.setPen(QPen(colour.darker(180), 2));
    painter.drawEllipse(QRectF(3, 3, 34, 34));
    return pixmap;
}

} // namespace

LampStack::LampStack(QWidget *parent) : QStackedWidget(parent)
{
    const struct {
        const char *name;
        QColor colour;
    } lamps[3] = {{"imgConnected", QColor(0, 170, 0)},
                  {"ImgYellow", QColor(230, 190, 0)},
                  {"imgNotConnected", QColor(200, 0, 0)}};
    for (int i = 0; i < 3; ++i) {
        m_lamps[i] = new QLabel(this);
        m_lamps[i]->setObjectName(QLatin1String(lamps[i].name));
        m_colours[i] = lamps[i].colour;
        m_lamps[i]->setAlignment(Qt::AlignCenter);
        m_lamps[i]->setToolTip(QStringLiteral("数据采集通讯状态指示"));
        addWidget(m_lamps[i]);
    }
    setFixedSize(44, 44);
}

void LampStack::showEvent(QShowEvent *event)
{
    // Painted when first seen: Qt fills the lamps' gradients on a pool of
    // threads, which a start on another tab need not set up.
    if (!m_painted) {
        for (int i = 0; i < 3; ++i)
            m_lamps[i]->setPixmap(lampPixmap(m_colours[i]));
        m_painted = true;
    }
    QStackedWidget::showEvent(event);
}

void LampStack::follow(CommandLink &link)
{
    // The link shows green once it has handed a reply on, checked or not; a
    // reply that failed its checks (CRC, station, function, an exception)
    // keeps the fault lamp until the next command.
    connect(&link, &CommandLink::lampChanged, this, [this](Lamp lamp) {
        m_asked = lamp;
        bringToFront(lamp == Lamp::Connected && m_replyFailed ? Lamp::NotConnected : lamp);
    });
    connect(&link, &CommandLink::reported, this, [this](const LinkReport &report) {
        const bool failed = report.kind == LinkReport::Kind::Reply && !report.verdict.sound();
        if (failed == m_replyFailed)
            return;
        m_replyFailed = failed;
        // The next command's lamp comes before its report.
        bringToFront(failed ? Lamp::NotConnected : m_asked);
    });
    connect(&link.transport(), &Transport::stateChanged, this, [this] { m_replyFailed = false; });
}

void LampStack::bringToFront(Lamp lamp)
{
    setCurrentIndex(int(lamp));
}

Lamp LampStack::front() const
{
    return Lamp(currentIndex());
}

} // namespace vetrel
