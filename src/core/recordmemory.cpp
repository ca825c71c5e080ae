#include "core/recordmemory.h"

namespace vetrel {

namespace {

// A page chunk: 257 tokens, 256 page bytes and the byte after them.
constexpr qsizetype ChunkChars = 257 * 3 - 1;

qsizetype withoutLineEnds(const QString &view)
{
    qsizetype end = view.size();
    while (end > 0 && (view[end - 1] == QLatin1Char('\r') || view[end - 1] == QLatin1Char('\n')))
        --end;
    return end;
}

bool isHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

} // namespace

QString withoutPageTrailer(const QString &view)
{
    qsizetype end = withoutLineEnds(view);
    if (end == 0 || view[end - 1] == QLatin1Char(' '))
        return view;
    while (end > 0 && !view[end - 1].isSpace())
        --end;
    return view.left(end);
}

bool endsInPageTrailer(const QString &view)
{
    const qsizetype end = withoutLineEnds(view);
    const qsizetype start = end - ChunkChars;
    // The chunk's first token fused with the byte after the page before.
    if (start < 3 || !isHexDigit(view[start - 1]) || !isHexDigit(view[start - 2]) ||
        view[start - 3] != QLatin1Char(' '))
        return false;
    for (qsizetype k = 0; k < ChunkChars; ++k) {
        const QChar c = view[start + k];
        if (k % 3 == 2 ? c != QLatin1Char(' ') : !isHexDigit(c))
            return false;
    }
    return true;
}

QString RecordMemory::memoryText() const
{
    QString text = m_text;
    for (const qsizetype at : m_innerTrailers) {
        text[at] = QLatin1Char('?');
        text[at + 1] = QLatin1Char('?');
    }
    return m_ending == Ending::Page ? withoutPageTrailer(text) : text;
}

void RecordMemory::append(const QString &chunk)
{
    // Only a page ends in the byte after it, which the next page's first
    // token may swallow; a record's last token is data.
    add(m_ending == Ending::Record && !chunk.isEmpty() && !m_text.endsWith(QLatin1Char(' ')) ? QLatin1Char(' ') + chunk
                                                                                             : chunk);
    if (!chunk.isEmpty())
        m_ending = Ending::Page;
}

void RecordMemory::appendRecord(const QString &tokens)
{
    if (tokens.isEmpty())
        return;
    if (m_ending == Ending::Page && m_text.size() >= 2 && !m_text.endsWith(QLatin1Char(' ')))
        m_innerTrailers.append(m_text.size() - 2);
    add(m_text.isEmpty() || m_text.endsWith(QLatin1Char(' ')) ? tokens : QLatin1Char(' ') + tokens);
    m_ending = Ending::Record;
}

void RecordMemory::add(const QString &text)
{
    if (text.isEmpty())
        return;
    m_text += text;
    emit appended(text);
}

void RecordMemory::clear()
{
    replace(QString(), Ending::Unknown);
}

void RecordMemory::setText(const QString &text)
{
    replace(text, endsInPageTrailer(text) ? Ending::Page : Ending::Unknown);
}

void RecordMemory::setPages(const QString &text)
{
    replace(text, text.isEmpty() ? Ending::Unknown : Ending::Page);
}

void RecordMemory::replace(const QString &text, Ending ending)
{
    m_text = text;
    // A saved text may end in a page whatever it seems: the next page joins
    // it as pages join, never a blank apart as after a record.
    m_ending = ending;
    m_innerTrailers.clear();
    emit reset(m_text);
}

} // namespace vetrel
