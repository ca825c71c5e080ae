#pragma once

#include <QObject>
#include <QString>

namespace vetrel {

// The downloaded record memory, in the page-view text form the decoder
// reads: byte tokens of two upper-case hex digits, single blanks, chunks
// joined without a separator. Only page chunks, and records fetched one by
// one in the page layout, enter it; the page view shows it and the decoder,
// the export and the command line read it.
class RecordMemory : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const QString &text() const { return m_text; }
    bool isEmpty() const { return m_text.isEmpty(); }

    // A page chunk, joined to the text as the page view joins pages; after a
    // record, a blank apart, so that neither loses a byte.
    void append(const QString &chunk);
    // A record in the page layout, a blank apart from what went before so
    // that its marker stands as its own token.
    void appendRecord(const QString &tokens);
    void clear();
    // The whole text at once (a memory kept from before).
    void setText(const QString &text);

signals:
    void appended(const QString &chunk);
    // The text was replaced or emptied.
    void reset(const QString &text);

private:
    void add(const QString &text);

    QString m_text;
    bool m_recordLast = false; // the text ends in a record, not a page
};

} // namespace vetrel
