/*
 * Reads and writes comma-separated settings records. SeqReader decodes its whole content once,
 * then walks it with the single position m_pos: readField takes a field and lets skipDelimiter
 * consume the comma or line end after it. parseInt16 turns such a field into a number or a reason
 * for refusing it. SeqWriter builds the same form.
 */
#include "core/seqfile.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace vetrel {

std::optional<QString> decodeRecordText(const QByteArray &bytes, bool *legacy)
{
    if (legacy)
        *legacy = false;
    // Stateless makes a character cut off at the end of bytes an error. UTF-8 goes first because
    // GB18030 would accept many UTF-8 sequences as other characters; plain ASCII is therefore not
    // legacy.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder codePage("GB18030", QStringDecoder::Flag::Stateless);
    if (!codePage.isValid())
        return std::nullopt;
    text = codePage.decode(bytes);
    if (codePage.hasError())
        return std::nullopt;
    if (legacy)
        *legacy = true;
    return text;
}

QByteArray encodeLegacyText(const QString &text)
{
    QStringEncoder codePage("GB18030");
    return codePage.isValid() ? QByteArray(codePage.encode(text)) : text.toUtf8();
}

SeqReader::SeqReader(const QByteArray &content, BlankLines blankLines)
    : m_text(decodeRecordText(content).value_or(QString::fromLatin1(content))), m_blankLines(blankLines)
{
}

void SeqReader::skipBlanks()
{
    while (m_pos < m_text.size() && (m_text[m_pos] == QLatin1Char(' ') || m_text[m_pos] == QLatin1Char('\t')))
        ++m_pos;
}

bool SeqReader::atLineEnd() const
{
    return m_pos < m_text.size() && (m_text[m_pos] == QLatin1Char('\r') || m_text[m_pos] == QLatin1Char('\n'));
}

// Moves m_pos past what it skips, so with BlankLines::Fields a call between two reads swallows
// empty lines that readField would have returned.
bool SeqReader::atEnd()
{
    for (;;) {
        skipBlanks();
        if (!atLineEnd())
            break;
        ++m_pos;
    }
    return m_pos >= m_text.size();
}

// Consumes at most one delimiter, CR LF counting as one: in "a,,b" the second comma stays and
// makes the next field empty.
void SeqReader::skipDelimiter()
{
    skipBlanks();
    if (m_pos >= m_text.size())
        return;
    if (m_text[m_pos] == QLatin1Char(',')) {
        ++m_pos;
        return;
    }
    if (atLineEnd()) {
        if (m_text[m_pos] == QLatin1Char('\r') && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == QLatin1Char('\n'))
            ++m_pos;
        ++m_pos;
        m_lineStart = true;
    }
}

std::optional<QString> SeqReader::readField()
{
    if (m_blankLines == BlankLines::Fields) {
        // "4", an empty line and "9" read as "4", "" and "9". "4," and then a line "9" read as "4"
        // and "9", as m_lineStart is still false at the first line end.
        for (;;) {
            skipBlanks();
            if (m_pos >= m_text.size())
                return std::nullopt;
            if (!atLineEnd())
                break;
            // A line end right after a comma closes that line; only a line
            // with nothing on it is a field.
            const bool blankLine = m_lineStart;
            skipDelimiter();
            if (blankLine)
                return QString();
        }
    } else if (atEnd()) {
        return std::nullopt;
    }
    m_lineStart = false;
    QString field;
    if (m_text[m_pos] == QLatin1Char('"')) {
        // The form has no escape for a quote: the next one ends the text. Without a closing quote
        // the text runs to the end of the content, line ends included.
        const qsizetype close = m_text.indexOf(QLatin1Char('"'), m_pos + 1);
        const qsizetype end = close < 0 ? m_text.size() : close;
        field = m_text.mid(m_pos + 1, end - m_pos - 1);
        m_pos = close < 0 ? end : close + 1;
        // Anything between the closing quote and the delimiter is dropped.
        while (m_pos < m_text.size() && m_text[m_pos] != QLatin1Char(',') && !atLineEnd())
            ++m_pos;
    } else {
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && m_text[m_pos] != QLatin1Char(',') && !atLineEnd())
            ++m_pos;
        field = m_text.mid(start, m_pos - start).trimmed();
    }
    skipDelimiter();
    return field;
}

NumberError parseInt16(const QString &field, qint16 &value)
{
    const QString t = field.trimmed();
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok);
    // toLongLong also fails on digits beyond 64 bits, so 99999999999999999999 arrives here and is
    // reported as OutOf16Bits. On every error value keeps what it held.
    if (!ok) {
        // Distinguish a huge number from a text that is no number at all.
        qsizetype i = (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) ? 1 : 0;
        if (i >= t.size())
            return NumberError::NotANumber;
        for (; i < t.size(); ++i)
            if (!t[i].isDigit())
                return NumberError::NotANumber;
        return NumberError::OutOf16Bits;
    }
    if (v < -32768 || v > 32767)
        return NumberError::OutOf16Bits;
    value = qint16(v);
    return NumberError::None;
}

void SeqWriter::separate()
{
    if (m_inRecord)
        m_data += ',';
    m_inRecord = true;
}

SeqWriter &SeqWriter::number(qint64 value)
{
    separate();
    m_data += QByteArray::number(value);
    return *this;
}

SeqWriter &SeqWriter::text(const QString &value)
{
    separate();
    m_data += '"';
    m_data += value.toUtf8();
    m_data += '"';
    return *this;
}

SeqWriter &SeqWriter::endRecord()
{
    m_data += "\r\n";
    m_inRecord = false;
    return *this;
}

} // namespace vetrel
