#include "processing/recorddecoder.h"

#include <QVarLengthArray>
#include <algorithm>
#include <climits>
#include <vector>

namespace vetrel {

namespace {

// One byte token of the page view. Two hex digits are a byte; four digits
// come from a page join, where the byte after the previous page (not memory
// data) fused with the next page's first byte, so only the last two count.
struct Token {
    qsizetype pos = 0;
    int len = 0;
    int byte = -1; // -1: not a byte token
};

constexpr std::uint8_t MarkerFirst = 0x40;
constexpr std::uint8_t MarkerSecond = 0x54;
constexpr std::uint8_t SerialFamily = 0x28; // one-wire temperature sensor
constexpr int MaxEntries = 255;             // the entry count is one byte
constexpr int OtherModeMinTokens = 9;

// Hex digit values by character, -1 for anything else; -2 marks a blank.
constexpr int Blank = -2;
struct CharTable {
    std::array<std::int8_t, 128> value{};
    constexpr CharTable()
    {
        for (std::int8_t &v : value)
            v = -1;
        for (int c = '0'; c <= '9'; ++c)
            value[std::size_t(c)] = std::int8_t(c - '0');
        for (int c = 'A'; c <= 'F'; ++c)
            value[std::size_t(c)] = std::int8_t(c - 'A' + 10);
        for (int c = 'a'; c <= 'f'; ++c)
            value[std::size_t(c)] = std::int8_t(c - 'a' + 10);
        for (const std::size_t c : {std::size_t(' '), std::size_t('\t'), std::size_t('\r'), std::size_t('\n')})
            value[c] = Blank;
    }
};
constexpr CharTable Chars;

int classify(char16_t c)
{
    return c < 128 ? Chars.value[std::size_t(c)] : -1;
}

// The tokens of the page view and where each record piece starts: after a
// 40 token and a 54 token with a blank after it. Four-digit tokens count by
// their last two digits, so a marker split by a page join is found too.
struct Tokens {
    std::vector<Token> tokens;
    std::vector<int> pieceStarts;
};

Tokens tokenize(const QString &text)
{
    Tokens out;
    std::vector<Token> &tokens = out.tokens;
    tokens.reserve(std::size_t(text.size() / 3 + 1));
    const auto *d = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype n = text.size();
    qsizetype k = 0;
    int previous = -1;
    auto take = [&](qsizetype start, qsizetype len, int byte, bool blankAfter) {
        tokens.push_back({start, int(std::min<qsizetype>(len, INT_MAX)), byte});
        if (previous == MarkerFirst && byte == MarkerSecond && blankAfter) {
            out.pieceStarts.push_back(int(tokens.size()));
            previous = -1;
        } else {
            previous = byte;
        }
    };
    while (k < n) {
        // Nearly every token is two digits and a blank.
        if (k + 2 < n) {
            const int hi = classify(d[k]);
            const int lo = classify(d[k + 1]);
            if (hi >= 0 && lo >= 0 && classify(d[k + 2]) == Blank) {
                take(k, 2, hi * 16 + lo, true);
                k += 3;
                continue;
            }
        }
        while (k < n && classify(d[k]) == Blank)
            ++k;
        if (k >= n)
            break;
        const qsizetype start = k;
        bool hex = true;
        int last = 0;
        int beforeLast = 0;
        for (; k < n; ++k) {
            const int v = classify(d[k]);
            if (v == Blank)
                break;
            hex = hex && v >= 0;
            beforeLast = last;
            last = v;
        }
        const qsizetype len = k - start;
        take(start, len, hex && (len == 2 || len == 4) ? beforeLast * 16 + last : -1, k < n);
    }
    return out;
}

// One line of text built in place; handed to a QString once, which keeps
// the per-character work out of QString's out-of-line appends.
class Line {
public:
    void clear() { m_buf.clear(); }
    Line &operator+=(char16_t c)
    {
        m_buf.push_back(c);
        return *this;
    }
    Line &operator+=(QStringView s)
    {
        m_buf.append(reinterpret_cast<const char16_t *>(s.data()), s.size());
        return *this;
    }
    qsizetype size() const { return m_buf.size(); }
    QStringView view(qsizetype from = 0, qsizetype n = -1) const
    {
        return QStringView(m_buf.constData() + from, n < 0 ? m_buf.size() - from : n);
    }

private:
    QVarLengthArray<char16_t, 512> m_buf;
};

const char16_t HexUpper[] = u"0123456789ABCDEF";

void appendHex(Line &out, int byte)
{
    out += HexUpper[(byte >> 4) & 0xF];
    out += HexUpper[byte & 0xF];
}

// A time field: a byte token shows as its two digits; anything else shows as
// written.
void appendField(Line &out, const QString &text, const Token &t)
{
    if (t.byte >= 0)
        appendHex(out, t.byte);
    else
        out += QStringView(text).mid(t.pos, t.len);
}

int fromBcd(int byte)
{
    if (byte < 0 || (byte >> 4) > 9 || (byte & 0xF) > 9)
        return -1;
    return (byte >> 4) * 10 + (byte & 0xF);
}

void appendNumber(Line &out, int value)
{
    char16_t buf[12];
    int k = 0;
    long long v = value;
    if (v < 0)
        v = -v;
    do {
        buf[k++] = char16_t(u'0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (value < 0)
        out += u'-';
    while (k > 0)
        out += buf[--k];
}

void appendDecimal(Line &out, int hundredths, bool padded)
{
    long long h = hundredths;
    if (h < 0) {
        out += u'-';
        h = -h;
    }
    const int whole = int(h / 100);
    const int cents = int(h % 100);
    if (padded && whole < 10)
        out += u'0';
    appendNumber(out, whole);
    out += u'.';
    out += char16_t(u'0' + cents / 10);
    out += char16_t(u'0' + cents % 10);
}

// The value rule: hundredths of a degree, a high byte above 0x30 makes the
// word negative.
DecodedEntry makeEntry(int hi, int lo)
{
    DecodedEntry e;
    e.raw = std::uint16_t(hi * 256 + lo);
    e.hundredths = hi > 0x30 ? int(e.raw) - 65536 : int(e.raw);
    e.value = float(double(e.hundredths) / 100.0);
    return e;
}

class Decoder {
public:
    Decoder(const DecodeInput &input, DecodeResult &result) : m_in(input), m_out(result) {}

    void run();

private:
    void decodeRecord(int number, const Token *t, int count);
    void readEntries(int number, int mode, const Token *t, int count, DecodedRecord &record);

    const DecodeInput &m_in;
    DecodeResult &m_out;
    QDate m_today;
    int m_rows = 0;
    Line m_line;
};

void Decoder::run()
{
    const Tokens cut = tokenize(m_in.pageView);
    const std::vector<Token> &tokens = cut.tokens;
    const std::vector<int> &pieceStarts = cut.pieceStarts;
    if (tokens.empty()) {
        m_out.emptyView = true;
        return;
    }
    const int tokenCount = int(tokens.size());
    const int markers = int(pieceStarts.size());
    m_out.recordCount = markers;
    m_today = m_in.today.isValid() ? m_in.today : QDate::currentDate();
    m_rows = std::clamp(m_in.maxSensors, -1, MaxEntries) + 1;
    m_out.recordTexts = QStringList(markers + 1);
    m_out.recordValues = QVector<QVector<float>>(m_rows, QVector<float>(markers + 1, 0.0f));
    m_out.records = QVector<DecodedRecord>(markers);
    m_out.entries.reserve(qsizetype(tokens.size() / 2));
    m_out.recordView.reserve(qsizetype(tokens.size()) * 3);

    for (int i = 1; i <= markers; ++i) {
        m_out.lastCounter = i;
        if (m_in.recordBound > 0 && i > m_in.recordBound)
            break;
        const int begin = pieceStarts[std::size_t(i) - 1];
        const int end = i < markers ? pieceStarts[std::size_t(i)] - 2 : tokenCount;
        decodeRecord(i, tokens.data() + begin, end - begin);
    }
}

void Decoder::decodeRecord(int number, const Token *t, int count)
{
    DecodedRecord &record = m_out.records[number - 1];
    const int mode = count > 0 && t[0].byte >= 0 && t[0].byte <= 3 ? t[0].byte : -1;
    // Modes 0 and 1 carry hour, minute, second; modes 2 and 3 month and day
    // before them.
    const int header = mode < 0 ? OtherModeMinTokens : (mode <= 1 ? 5 : 7);
    if (count < header) {
        record.status = RecordStatus::TooShort;
        return;
    }
    Line &line = m_line;
    line.clear();
    if (mode < 0) {
        record.status = RecordStatus::OtherMode;
    } else {
        record.status = RecordStatus::Decoded;
        record.mode = mode;
        const QString &text = m_in.pageView;
        const Token *clock = t + 2;
        if (mode >= 2) {
            const int month = fromBcd(t[2].byte);
            const int day = fromBcd(t[3].byte);
            const bool dated = month >= 1 && month <= 12 && day >= 1 && day <= 31;
            const int year = dated ? RecordYear(month, day, m_today) : m_today.year();
            record.date = dated ? QDate(year, month, day) : QDate();
            appendNumber(line, year);
            line += u'-';
            appendField(line, text, t[2]);
            line += u'-';
            appendField(line, text, t[3]);
            line += u' ';
            clock = t + 4;
        }
        appendField(line, text, clock[0]);
        line += u':';
        appendField(line, text, clock[1]);
        line += u':';
        appendField(line, text, clock[2]);
        line += u' ';
        const int h = fromBcd(clock[0].byte);
        const int m = fromBcd(clock[1].byte);
        const int s = fromBcd(clock[2].byte);
        if (h >= 0 && m >= 0 && s >= 0)
            record.time = QTime(h, m, s);

        record.timeText = line.view().toString();
        m_out.recordTexts[number] = record.timeText;
        line += u' ';
        readEntries(number, mode, t, count, record);
    }
    line += u'@';
    appendNumber(line, number);
    line += u"\r\n\r\n";
    m_out.recordView += line.view();
}

void Decoder::readEntries(int number, int mode, const Token *t, int count, DecodedRecord &record)
{
    Line &line = m_line;
    const int n = t[1].byte >= 0 ? t[1].byte : 0;
    const int base = mode <= 1 ? 5 : 7;
    const int size = mode == 3 ? 10 : 2;
    record.firstEntry = int(m_out.entries.size());
    for (int j = 0; j < n; ++j) {
        const int p = base + size * j;
        // Entries beyond the table's sensors or the piece end the record.
        if (j >= m_rows || p + size > count) {
            record.endedEarly = true;
            return;
        }
        for (int k = 0; k < size; ++k) {
            if (t[p + k].byte < 0) {
                record.endedEarly = true;
                return;
            }
        }
        DecodedEntry entry;
        if (mode == 3) {
            if (t[p].byte != SerialFamily) {
                record.endedEarly = true;
                return;
            }
            entry = makeEntry(t[p + 8].byte, t[p + 9].byte);
            entry.hasSerial = true;
            line += u'[';
            for (int k = 0; k < 8; ++k) {
                entry.serial[std::size_t(k)] = std::uint8_t(t[p + k].byte);
                appendHex(line, t[p + k].byte);
                line += u' ';
            }
            line += u"]=";
        } else {
            entry = makeEntry(t[p].byte, t[p + 1].byte);
            line += u'【';
            appendNumber(line, j + 1);
            line += u'】';
        }
        appendDecimal(line, entry.hundredths, true);
        line += u' ';
        m_out.recordValues[j][number - 1] = entry.value;
        m_out.entries.append(entry);
        ++record.entryCount;
    }
}

} // namespace

int DecodeResult::maxEntries() const
{
    int most = 0;
    for (const DecodedRecord &r : records)
        most = std::max(most, r.entryCount);
    return most;
}

DecodeResult DecodeRecords(const DecodeInput &input)
{
    DecodeResult result;
    Decoder(input, result).run();
    return result;
}

int RecordYear(int month, int day, const QDate &today)
{
    int year = today.year();
    if (month > today.month() || (month == today.month() && day > today.day()))
        --year;
    if (month == 2 && day == 29) {
        while (!QDate::isLeapYear(year))
            --year;
    }
    return year;
}

QString emptyViewMessage()
{
    return QStringLiteral("数据源为空，请先读取记录仪数据!");
}

QString processingCaption()
{
    return QStringLiteral("正在处理");
}

QString pleaseWaitCaption()
{
    return QStringLiteral("请稍等");
}

QString recordTotalCaption(int count)
{
    return QStringLiteral("共") + QString::number(count) + QStringLiteral("条");
}

QString messageTitle()
{
    return QStringLiteral("系统提示");
}

void appendPadded(QString &out, int hundredths)
{
    Line line;
    appendDecimal(line, hundredths, true);
    out += line.view();
}

QString formatPadded(int hundredths)
{
    QString out;
    appendPadded(out, hundredths);
    return out;
}

void appendPlain(QString &out, int hundredths)
{
    Line line;
    appendDecimal(line, hundredths, false);
    out += line.view();
}

QString serialText(const DecodedEntry &entry)
{
    QString out;
    if (!entry.hasSerial)
        return out;
    Line line;
    for (std::size_t k = 0; k < entry.serial.size(); ++k) {
        if (k > 0)
            line += u' ';
        appendHex(line, entry.serial[k]);
    }
    return line.view().toString();
}

} // namespace vetrel
