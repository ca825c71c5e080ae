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

std::vector<Token> tokenize(const QString &text)
{
    std::vector<Token> tokens;
    tokens.reserve(std::size_t(text.size() / 3 + 1));
    const auto *d = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype n = text.size();
    qsizetype k = 0;
    while (k < n) {
        // Nearly every token is two digits and a blank.
        if (k + 2 < n) {
            const int hi = classify(d[k]);
            const int lo = classify(d[k + 1]);
            if (hi >= 0 && lo >= 0 && classify(d[k + 2]) == Blank) {
                tokens.push_back({k, 2, hi * 16 + lo});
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
        tokens.push_back({start, int(std::min<qsizetype>(len, INT_MAX)),
                          hex && (len == 2 || len == 4) ? beforeLast * 16 + last : -1});
    }
    return tokens;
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

int fromBcd(int byte)
{
    if (byte < 0 || (byte >> 4) > 9 || (byte & 0xF) > 9)
        return -1;
    return (byte >> 4) * 10 + (byte & 0xF);
}

// A time field: a byte of two decimal digits shows as them; anything else
// (hex digits above 9, a token that is no byte) shows as invalid, so that no
// stray text reaches the record view or a cell.
void appendField(Line &out, const Token &t)
{
    if (fromBcd(t.byte) >= 0) {
        appendHex(out, t.byte);
    } else {
        out += u'?';
        out += u'?';
    }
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

// Whether a record can start at a token: the marker, a mode byte 0 to 3 and
// its header within the view (Weak), and besides that a time stamp whose
// fields are valid BCD and, in mode 3, the first serial's family code
// (Sound). Only a sound start ends a gap; a weak one is taken where the
// record before it ends, or at the very start of the view.
enum StartKind : std::uint8_t { NoStart, WeakStart, SoundStart };

int headerLength(int mode)
{
    return mode <= 1 ? 7 : 9; // marker, mode, n, then 3 or 5 time bytes
}

int entrySize(int mode)
{
    return mode == 3 ? 10 : 2;
}

bool validStamp(const Token *t, int mode)
{
    const Token *clock = t + 4;
    if (mode >= 2) {
        const int month = fromBcd(t[4].byte);
        const int day = fromBcd(t[5].byte);
        if (month < 1 || month > 12 || day < 1 || day > 31)
            return false;
        clock = t + 6;
    }
    const int h = fromBcd(clock[0].byte);
    const int m = fromBcd(clock[1].byte);
    const int sec = fromBcd(clock[2].byte);
    return h >= 0 && h < 24 && m >= 0 && m < 60 && sec >= 0 && sec < 60;
}

StartKind startKind(const std::vector<Token> &tokens, std::size_t p)
{
    const std::size_t n = tokens.size();
    if (p + 4 > n || tokens[p].byte != MarkerFirst || tokens[p + 1].byte != MarkerSecond)
        return NoStart;
    const int mode = tokens[p + 2].byte;
    if (mode < 0 || mode > 3 || tokens[p + 3].byte < 0 || p + std::size_t(headerLength(mode)) > n)
        return NoStart;
    const Token *t = tokens.data() + p;
    if (!validStamp(t, mode))
        return WeakStart;
    if (mode == 3 && t[3].byte > 0 && p + 9 < n && t[9].byte != SerialFamily)
        return WeakStart;
    return SoundStart;
}

// Finds the records by their length. A record's mode and n fix where it
// ends and the next one starts, so marker bytes inside it (a time of 40:54,
// a serial, a value) start nothing. Where the next start is not there
// (erased bytes, garbage, a damaged n) the bytes are skipped up to a sound
// start. Which starts to take is chosen over the whole view at once: a
// record scores, and scores more when it ends exactly where the next record
// or erased memory begins. A record with a damaged n then loses to the
// sound records it would swallow, and a false marker inside a record loses
// to the record around it. Where both readings score the same (a damaged n
// that swallows exactly one start), the later record wins: it is the one
// whose neighbours agree. Linear in the tokens, garbage included.
std::vector<int> findRecords(const std::vector<Token> &tokens, int *skipped)
{
    const int n = int(tokens.size());
    constexpr int RecordScore = 4;
    constexpr int JoinedScore = 2; // ends where the next record starts
    constexpr int ErasedScore = 1; // ends at erased memory or the view's end
    constexpr int None = INT_MIN / 2;
    std::vector<std::uint8_t> kind(std::size_t(n) + 1, NoStart);
    std::vector<int> length(std::size_t(n) + 1, 0);
    for (int p = 0; p + 1 < n; ++p) {
        if (tokens[std::size_t(p)].byte != MarkerFirst)
            continue;
        kind[std::size_t(p)] = startKind(tokens, std::size_t(p));
        if (kind[std::size_t(p)] != NoStart) {
            const int mode = tokens[std::size_t(p) + 2].byte;
            length[std::size_t(p)] = headerLength(mode) + tokens[std::size_t(p) + 3].byte * entrySize(mode);
        }
    }
    // best[p]: the most a view from p can score; take[p]: the score when a
    // record starts at p; joined[p]: the record at p is followed by the one
    // its length points at.
    // Erased memory runs to the end of the view (the byte after the last
    // page aside); an FF inside the data (a sensor's 0xFFFF) is no sign.
    int erasedFrom = n;
    if (erasedFrom > 0 && tokens[std::size_t(erasedFrom) - 1].byte == 0x0D)
        --erasedFrom;
    while (erasedFrom > 0 && tokens[std::size_t(erasedFrom) - 1].byte == 0xFF)
        --erasedFrom;
    std::vector<int> best(std::size_t(n) + 1, 0);
    std::vector<int> take(std::size_t(n) + 1, None);
    std::vector<std::uint8_t> joined(std::size_t(n) + 1, 0);
    for (int p = n - 1; p >= 0; --p) {
        const auto up = std::size_t(p);
        if (kind[up] != NoStart) {
            const int e = p + length[up];
            int next = 0;
            if (e >= erasedFrom && e <= n) {
                next = ErasedScore;
            } else if (e < n) {
                const auto ue = std::size_t(e);
                next = best[ue];
                if (kind[ue] != NoStart && take[ue] + JoinedScore > next) {
                    next = take[ue] + JoinedScore;
                    joined[up] = 1;
                }
            }
            take[up] = RecordScore + next;
        }
        const bool free = kind[up] == SoundStart || (kind[up] == WeakStart && p == 0);
        best[up] = free && take[up] > best[up + 1] ? take[up] : best[up + 1];
    }

    std::vector<int> starts;
    int gap = 0;
    int p = 0;
    bool follows = false; // the record before points here
    while (p < n) {
        const auto up = std::size_t(p);
        const bool free = kind[up] == SoundStart || (kind[up] == WeakStart && p == 0);
        if (follows || (free && take[up] > best[up + 1])) {
            starts.push_back(p);
            follows = joined[up] != 0;
            p += length[up];
            continue;
        }
        ++gap;
        ++p;
    }
    if (skipped)
        *skipped = gap;
    return starts;
}

class Decoder {
public:
    Decoder(const DecodeInput &input, DecodeResult &result) : m_in(input), m_out(result) {}

    void run();

private:
    void decodeRecord(int number, const Token *t, int count);
    void readEntries(int mode, const Token *t, int count, DecodedRecord &record);

    const DecodeInput &m_in;
    DecodeResult &m_out;
    QDate m_today;
    Line m_line;
};

void Decoder::run()
{
    const std::vector<Token> tokens = tokenize(m_in.pageView);
    if (tokens.empty()) {
        m_out.emptyView = true;
        return;
    }
    const int tokenCount = int(tokens.size());
    const std::vector<int> starts = findRecords(tokens, &m_out.skippedBytes);
    const int found = int(starts.size());
    m_out.recordCount = found;
    m_today = m_in.today.isValid() ? m_in.today : QDate::currentDate();
    m_out.recordTexts = QStringList(found + 1);
    m_out.records = QVector<DecodedRecord>(found);
    m_out.entries.reserve(qsizetype(tokens.size() / 2));
    m_out.recordView.reserve(qsizetype(tokens.size()) * 3);

    for (int i = 1; i <= found; ++i) {
        m_out.lastCounter = i;
        if (m_in.recordBound > 0 && i > m_in.recordBound)
            break;
        // The record's tokens after its marker, up to where its length ends
        // it or the view does.
        const int begin = starts[std::size_t(i) - 1] + 2;
        const int mode = tokens[std::size_t(begin)].byte;
        const int length = headerLength(mode) + tokens[std::size_t(begin) + 1].byte * entrySize(mode);
        const int end = std::min(begin - 2 + length, tokenCount);
        m_out.records[i - 1].start = begin - 2;
        decodeRecord(i, tokens.data() + begin, end - begin);
    }

    // Every entry a record holds has its row, however few sensors the
    // settings name.
    const int rows = std::max(std::clamp(m_in.maxSensors, -1, MaxEntries), m_out.maxEntries()) + 1;
    m_out.recordValues = QVector<QVector<float>>(rows, QVector<float>(found + 1, 0.0f));
    for (int i = 1; i <= found; ++i) {
        const DecodedRecord &r = m_out.records[i - 1];
        for (int j = 0; j < r.entryCount; ++j)
            m_out.recordValues[j][i - 1] = m_out.entries[r.firstEntry + j].value;
    }
}

void Decoder::decodeRecord(int number, const Token *t, int count)
{
    DecodedRecord &record = m_out.records[number - 1];
    const int mode = t[0].byte;
    Line &line = m_line;
    line.clear();
    record.status = RecordStatus::Decoded;
    record.mode = mode;
    record.sensorCount = t[1].byte;
    const Token *clock = t + 2;
    if (mode >= 2) {
        const int month = fromBcd(t[2].byte);
        const int day = fromBcd(t[3].byte);
        const bool dated = month >= 1 && month <= 12 && day >= 1 && day <= 31;
        const int year = dated ? recordYear(month, day, m_today) : m_today.year();
        record.date = dated ? QDate(year, month, day) : QDate();
        appendNumber(line, year);
        line += u'-';
        appendField(line, t[2]);
        line += u'-';
        appendField(line, t[3]);
        line += u' ';
        clock = t + 4;
    }
    appendField(line, clock[0]);
    line += u':';
    appendField(line, clock[1]);
    line += u':';
    appendField(line, clock[2]);
    line += u' ';
    const int h = fromBcd(clock[0].byte);
    const int m = fromBcd(clock[1].byte);
    const int s = fromBcd(clock[2].byte);
    if (h >= 0 && m >= 0 && s >= 0)
        record.time = QTime(h, m, s);

    record.timeText = line.view().toString();
    m_out.recordTexts[number] = record.timeText;
    line += u' ';
    readEntries(mode, t, count, record);
    line += u'@';
    appendNumber(line, number);
    line += u"\r\n\r\n";
    m_out.recordView += line.view();
}

void Decoder::readEntries(int mode, const Token *t, int count, DecodedRecord &record)
{
    Line &line = m_line;
    const int n = t[1].byte;
    const int base = mode <= 1 ? 5 : 7;
    const int size = entrySize(mode);
    record.firstEntry = int(m_out.entries.size());
    for (int j = 0; j < n; ++j) {
        const int p = base + size * j;
        // The view ends inside the record.
        if (p + size > count) {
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

DecodeResult decodeRecords(const DecodeInput &input)
{
    DecodeResult result;
    Decoder(input, result).run();
    return result;
}

int wholeRecordCount(const QString &memory, const QDate &today)
{
    const DecodeResult decoded = decodeRecords(DecodeInput{memory, 0, 0, today});
    const bool lastCut = !decoded.records.isEmpty() && decoded.records.constLast().endedEarly;
    return decoded.recordCount - (lastCut ? 1 : 0);
}

int recordYear(int month, int day, const QDate &today)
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
