#include "core/recordmemory.h"

namespace vetrel {

void RecordMemory::append(const QString &chunk)
{
    // Only a page ends in the byte after it, which the next page's first
    // token may swallow; a record's last token is data.
    add(m_recordLast && !chunk.isEmpty() && !m_text.endsWith(QLatin1Char(' ')) ? QLatin1Char(' ') + chunk : chunk);
    m_recordLast = m_recordLast && chunk.isEmpty();
}

void RecordMemory::appendRecord(const QString &tokens)
{
    if (tokens.isEmpty())
        return;
    add(m_text.isEmpty() || m_text.endsWith(QLatin1Char(' ')) ? tokens : QLatin1Char(' ') + tokens);
    m_recordLast = true;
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
    setText(QString());
}

void RecordMemory::setText(const QString &text)
{
    m_text = text;
    m_recordLast = false;
    emit reset(m_text);
}

} // namespace vetrel
