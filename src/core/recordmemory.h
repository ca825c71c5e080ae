#pragma once

#include <QList>
#include <QObject>
#include <QString>

namespace vetrel {

// The downloaded record memory, in the page-view text form the decoder
// reads: byte tokens of two upper-case hex digits, single blanks, chunks
// joined without a separator. Only page chunks, and records fetched one by
// one in the page layout, enter it; the page view shows it and the decoder,
// the export and the command line read it.
// The memory bytes of a text known to end in a page: the text less the byte
// after its last page (a CR, or the CRC's first byte written as 0D), which
// is no memory byte. A page that ended in 0xCA has none: its chunk ends in a
// blank. Line ends after the text (a saved view) go with the byte.
QString withoutPageTrailer(const QString &view);

// For a text whose making is not known (a saved view read back): whether it
// surely ends in the byte after a page. Only a last page joined to the page
// before it tells: records fetched one by one are blank apart from what came
// before, and a single page of 257 tokens can also be a record run ending
// in a 0D value byte, so such a text counts as data, as it always did.
bool endsInPageTrailer(const QString &view);

class RecordMemory : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const QString &text() const { return m_text; }
    // What the decoder reads: the text with each byte after a page that no
    // later page took over made no byte ("??" in the middle, so that a
    // record cut there ends early; left out at the end). The text itself,
    // which the page view shows and saves, keeps them.
    QString memoryText() const;
    bool isEmpty() const { return m_text.isEmpty(); }

    // A page chunk, joined to the text as the page view joins pages; after a
    // record, a blank apart, so that neither loses a byte.
    void append(const QString &chunk);
    // A record in the page layout, a blank apart from what went before so
    // that its marker stands as its own token.
    void appendRecord(const QString &tokens);
    void clear();
    // The whole text at once, of unknown making: endsInPageTrailer tells
    // whether it ends in the byte after a page.
    void setText(const QString &text);
    // The whole text at once, page chunks only (the new records of a
    // download).
    void setPages(const QString &text);

signals:
    void appended(const QString &chunk);
    // The text was replaced or emptied.
    void reset(const QString &text);

private:
    // What the text ends in: a page, whose last token is the byte after it;
    // a record fetched on its own, whose last token is data; or not known
    // (nothing yet, or a saved text that does not show it).
    enum class Ending { Unknown, Page, Record };

    void add(const QString &text);
    void replace(const QString &text, Ending ending);

    QString m_text;
    Ending m_ending = Ending::Unknown;
    // Where a record followed a page: the page's last token is the byte
    // after it, left standing.
    QList<qsizetype> m_innerTrailers;
};

} // namespace vetrel
