#include "processing/recorddecoder.h"

#include <algorithm>
#include <vector>

namespace vetrel {

namespace {

// One byte token of the page view. Two hex digits are a byte; four digits
// come from a page join, where the byte after the previous page (not memory
// data) fused with the next page's first byte, so only the last two count.
struct Token {
    qsizetype pos = 0;
    qsizetype len = 0;
    int byte = -1; // -1: not a byte token
    bool blankAfter = false;
};

constexpr std::uint8_t MarkerFirst = 0x40;
constexpr std::uint8_t MarkerSecond = 0x54;
constexpr std::uint8_t SerialFamily = 0x28; // one-wire temperature sensor
constexpr int MaxEntries = 255;              // the entry count is one byte
constexpr int OtherModeMinTokens = 9;

int hexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

bool isBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

int tokenByte(const char16_t *d, qsizetype len)
{
    if (len != 2 && len != 4)
        return -1;
    for (qsizetype k = 0; k < len; ++k)
        if (hexDigit(d[k]) < 0)
            return -1;
    return hexDigit(d[len - 2]) * 16 + hexDigit(d[len - 1]);
}

std::vector<Token> tokenize(const QString &text)
{
    std::vector<Token> tokens;
    tokens.reserve(std::size_t(text.size() / 3 + 1));
    const auto *d = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype n = text.size();
    qsizetype k = 0;
    while (k < n) {
        while (k < n && isBlank(d[k]))
            ++k;
        if (k >= n)
            break;
        const qsizetype start = k;
        while (k < n && !isBlank(d[k]))
            ++k;
        tokens.push_back({start, k - start, tokenByte(d + start, k - start), k < n});
    }
    return tokens;
}

const char16_t HexUpper[] = u"0123456789ABCDEF";

void appendHex(QString &out, int byte)
{
    out += QChar(HexUpper[(byte >> 4) & 0xF]);
    out += QChar(HexUpper[byte & 0xF]);
}

// A time field: a byte token shows as its two digits; anything else shows as
// written.
void appendField(QString &out, const QString &text, const Token &t)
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

void appendNumber(QString &out, int value)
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
        out += QLatin1Char('-');
    while (k > 0)
        out += QChar(buf[--k]);
}

void appendDecimal(QString &out, int hundredths, bool padded)
{
    long long h = hundredths;
    if (h < 0) {
        out += QLatin1Char('-');
        h = -h;
    }
    const int whole = int(h / 100);
    const int cents = int(h % 100);
    if (padded && whole < 10)
        out += QLatin1Char('0');
    appendNumber(out, whole);
    out += QLatin1Char('.');
    out += QChar(char16_t(u'0' + cents / 10));
    out += QChar(char16_t(u'0' + cents % 10));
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
    int m_rows = 0;
};

void Decoder::run()
{
    const std::vector<Token> tokens = tokenize(m_in.pageView);
    if (tokens.empty()) {
        m_out.emptyView = true;
        return;
    }

    // A marker is a 40 token then a 54 token with a blank after it; four-digit
    // tokens count by their last two digits, so a marker split by a page join
    // is found too.
    std::vector<int> pieceStarts;
    const int tokenCount = int(tokens.size());
    for (int k = 0; k + 1 < tokenCount; ++k) {
        if (tokens[std::size_t(k)].byte == MarkerFirst && tokens[std::size_t(k) + 1].byte == MarkerSecond &&
            tokens[std::size_t(k) + 1].blankAfter) {
            pieceStarts.push_back(k + 2);
            ++k;
        }
    }
    const int markers = int(pieceStarts.size());
    m_out.recordCount = markers;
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
    QString &view = m_out.recordView;
    if (mode < 0) {
        record.status = RecordStatus::OtherMode;
        view += QLatin1Char('@');
        appendNumber(view, number);
        view += QStringLiteral("\r\n\r\n");
        return;
    }
    record.status = RecordStatus::Decoded;
    record.mode = mode;

    const QString &text = m_in.pageView;
    QString timeText;
    const Token *clock = t + 2;
    if (mode >= 2) {
        const int month = fromBcd(t[2].byte);
        const int day = fromBcd(t[3].byte);
        const QDate today = m_in.today.isValid() ? m_in.today : QDate::currentDate();
        const bool dated = month >= 1 && month <= 12 && day >= 1 && day <= 31;
        const int year = dated ? RecordYear(month, day, today) : today.year();
        record.date = dated ? QDate(year, month, day) : QDate();
        appendNumber(timeText, year);
        timeText += QLatin1Char('-');
        appendField(timeText, text, t[2]);
        timeText += QLatin1Char('-');
        appendField(timeText, text, t[3]);
        timeText += QLatin1Char(' ');
        clock = t + 4;
    }
    appendField(timeText, text, clock[0]);
    timeText += QLatin1Char(':');
    appendField(timeText, text, clock[1]);
    timeText += QLatin1Char(':');
    appendField(timeText, text, clock[2]);
    timeText += QLatin1Char(' ');
    const int h = fromBcd(clock[0].byte);
    const int m = fromBcd(clock[1].byte);
    const int s = fromBcd(clock[2].byte);
    if (h >= 0 && m >= 0 && s >= 0)
        record.time = QTime(h, m, s);

    record.timeText = timeText;
    m_out.recordTexts[number] = timeText;
    view += timeText;
    view += QLatin1Char(' ');

    readEntries(number, mode, t, count, record);

    view += QLatin1Char('@');
    appendNumber(view, number);
    view += QStringLiteral("\r\n\r\n");
}

void Decoder::readEntries(int number, int mode, const Token *t, int count, DecodedRecord &record)
{
    QString &view = m_out.recordView;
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
            for (int k = 0; k < 8; ++k)
                entry.serial[std::size_t(k)] = std::uint8_t(t[p + k].byte);
            view += QLatin1Char('[');
            for (int k = 0; k < 8; ++k) {
                appendHex(view, t[p + k].byte);
                view += QLatin1Char(' ');
            }
            view += QStringLiteral("]=");
        } else {
            entry = makeEntry(t[p].byte, t[p + 1].byte);
            view += QChar(u'【');
            appendNumber(view, j + 1);
            view += QChar(u'】');
        }
        appendDecimal(view, entry.hundredths, true);
        view += QLatin1Char(' ');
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
    appendDecimal(out, hundredths, true);
}

QString formatPadded(int hundredths)
{
    QString out;
    appendDecimal(out, hundredths, true);
    return out;
}

void appendPlain(QString &out, int hundredths)
{
    appendDecimal(out, hundredths, false);
}

QString serialText(const DecodedEntry &entry)
{
    QString out;
    if (!entry.hasSerial)
        return out;
    for (std::size_t k = 0; k < entry.serial.size(); ++k) {
        if (k > 0)
            out += QLatin1Char(' ');
        appendHex(out, entry.serial[k]);
    }
    return out;
}

} // namespace vetrel
