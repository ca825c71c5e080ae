#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace vetrel {

// Text of a settings record: UTF-8, or else GB18030 (the code page of
// Chinese Windows, a superset of GBK) as earlier installations wrote; legacy
// tells which. Nothing when the bytes are neither.
std::optional<QString> decodeRecordText(const QByteArray &bytes, bool *legacy = nullptr);
// The same text in GB18030, for a record that was read in it.
QByteArray encodeLegacyText(const QString &text);

// Reader for the sequential text records of the settings files: fields
// separated by commas, texts in double quotes (a comma inside the quotes
// belongs to the text), numbers as plain decimal, records ending with CR LF.
// Line ends separate fields like commas do, so a record may be read field by
// field whatever its line layout; LF or CR alone are accepted as line ends.
// Content that is neither UTF-8 nor GB18030 is read byte for character.
class SeqReader {
public:
    // Skipped: blank lines are passed over, as between the records of a
    // settings file. Fields: a blank line is an empty field of its own, as
    // in a file of one value a line, where a line left empty stands for a
    // value that is not there.
    enum class BlankLines { Skipped, Fields };

    explicit SeqReader(const QByteArray &content, BlankLines blankLines = BlankLines::Skipped);

    // True when only blanks and line ends are left.
    bool atEnd();
    // The next field, or nothing at the end of the content.
    std::optional<QString> readField();

private:
    void skipBlanks();
    bool atLineEnd() const;
    void skipDelimiter();

    QString m_text;
    qsizetype m_pos = 0;
    BlankLines m_blankLines;
    bool m_lineStart = true; // nothing read yet on the current line
};

// Parses a field as a whole number that fits 16 bits signed.
enum class NumberError { None, NotANumber, OutOf16Bits };
NumberError parseInt16(const QString &field, qint16 &value);

// Writer producing the same form: texts quoted, numbers plain, CR LF at the
// end of each record.
class SeqWriter {
public:
    SeqWriter &number(qint64 value);
    SeqWriter &text(const QString &value);
    SeqWriter &endRecord();
    QByteArray data() const { return m_data; }

private:
    void separate();

    QByteArray m_data;
    bool m_inRecord = false;
};

} // namespace vetrel
