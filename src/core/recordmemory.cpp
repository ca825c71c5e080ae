#include "core/recordmemory.h"

namespace vetrel {

void RecordMemory::append(const QString &chunk)
{
    if (chunk.isEmpty())
        return;
    m_text += chunk;
    emit appended(chunk);
}

void RecordMemory::appendRecord(const QString &tokens)
{
    if (tokens.isEmpty())
        return;
    append(m_text.isEmpty() || m_text.endsWith(QLatin1Char(' ')) ? tokens : QLatin1Char(' ') + tokens);
}

void RecordMemory::clear()
{
    setText(QString());
}

void RecordMemory::setText(const QString &text)
{
    m_text = text;
    emit reset(m_text);
}

} // namespace vetrel
