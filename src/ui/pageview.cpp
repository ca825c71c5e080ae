#include "ui/pageview.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <cmath>

namespace vetrel {

PageView::PageView(QWidget *parent) : QAbstractScrollArea(parent)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    setFont(font);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
}

void PageView::setText(const QString &text)
{
    m_text = text;
    updateScrollRange();
    viewport()->update();
}

void PageView::append(const QString &text)
{
    m_text += text;
    updateScrollRange();
    viewport()->update();
}

void PageView::clear()
{
    setText(QString());
}

void PageView::measure() const
{
    // Measured when first needed: the first measure of the fixed-pitch font
    // loads it, and the view sits on a tab nobody sees at start. The
    // advance of a character can be fractional; rounding it down would let
    // a full row run past the right edge, so measure a long run and round
    // up.
    if (m_charWidth > 0)
        return;
    const QFontMetricsF metrics(font());
    const QString sample(100, QLatin1Char('0'));
    m_charWidth = std::max(1, int(std::ceil(metrics.horizontalAdvance(sample) / 100.0)));
    m_lineHeight = std::max(1, int(std::ceil(metrics.lineSpacing())));
}

int PageView::columns() const
{
    measure();
    return std::max(1, (viewport()->width() - 4) / m_charWidth);
}

void PageView::updateScrollRange()
{
    // Nothing to scroll needs no measure: the empty view made at start-up
    // does not load the fixed-pitch font.
    if (m_text.isEmpty() && m_charWidth == 0) {
        verticalScrollBar()->setRange(0, 0);
        return;
    }
    measure();
    const qsizetype rows = (m_text.size() + columns() - 1) / columns();
    const int visibleRows = std::max(1, viewport()->height() / m_lineHeight);
    verticalScrollBar()->setRange(0, int(std::max<qsizetype>(0, rows - visibleRows)));
    verticalScrollBar()->setPageStep(visibleRows);
    verticalScrollBar()->setSingleStep(1);
}

void PageView::paintEvent(QPaintEvent *)
{
    measure();
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    const int cols = columns();
    const qsizetype first = verticalScrollBar()->value();
    const int visibleRows = viewport()->height() / m_lineHeight + 1;
    const QFontMetrics metrics(font());
    for (int r = 0; r < visibleRows; ++r) {
        const qsizetype start = (first + r) * cols;
        if (start >= m_text.size())
            break;
        painter.drawText(2, r * m_lineHeight + metrics.ascent(), m_text.mid(start, cols));
    }
}

void PageView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
}

void PageView::copyAll() const
{
    QApplication::clipboard()->setText(m_text);
}

void PageView::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::SelectAll)) {
        copyAll();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void PageView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    menu.addAction(QStringLiteral("复制全部"), this, &PageView::copyAll);
    menu.exec(event->globalPos());
}

} // namespace vetrel
