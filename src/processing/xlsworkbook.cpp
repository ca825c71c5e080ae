/*
 * Builds a BIFF8 workbook in memory and saves it inside a compound file. Sheets take cells in any
 * order; stream() then sorts them, gathers the distinct texts into one shared table and writes
 * each sheet to its own buffer. The globals come first in the stream but must say where each sheet
 * starts, so they are written with empty offset fields that are filled in while the buffers are
 * joined. Cells name their format and text by index, so the format list and the string list may
 * only grow at the end once an index has been given out.
 */
#include "processing/xlsworkbook.h"

#include "core/safesave.h"
#include "processing/compoundfile.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace vetrel::xls {

namespace {

// The most data one BIFF8 record carries, its 4-byte header not counted.
constexpr int MaxRecordData = 8224;
// Format ids below this belong to the built-in formats, so the workbook's own codes are numbered
// from here.
constexpr int FirstCustomFormat = 164;
constexpr int BuiltInXfs = 16; // 0 Normal style, 1-14 outline styles, 15 default cell
constexpr int DefaultCellXf = 15;

enum RecordId : std::uint16_t {
    Bof = 0x0809,
    Eof = 0x000A,
    CodePage = 0x0042,
    Window1 = 0x003D,
    Font = 0x0031,
    Format = 0x041E,
    Xf = 0x00E0,
    Style = 0x0293,
    BoundSheet = 0x0085,
    Sst = 0x00FC,
    Continue = 0x003C,
    WsBool = 0x0081,
    Dimensions = 0x0200,
    Window2 = 0x023E,
    ColInfo = 0x007D,
    Pane = 0x0041,
    LabelSst = 0x00FD,
    Number = 0x0203,
    Rk = 0x027E,
    MulRk = 0x00BD,
};

// Little-endian record data, at most one record's worth, built in place.
class Data {
public:
    // Bytes past Capacity are dropped without a sign, so callers have to keep their content within
    // one record.
    Data &u8(unsigned v)
    {
        if (m_size < Capacity)
            m_bytes[m_size++] = char(v & 0xFF);
        return *this;
    }
    Data &u16(unsigned v)
    {
        u8(v);
        return u8(v >> 8);
    }
    Data &u32(std::uint32_t v)
    {
        u16(v & 0xFFFF);
        return u16(v >> 16);
    }
    Data &f64(double v)
    {
        // The bits are copied out as an integer and then shifted, so the low half goes first
        // whatever the byte order of the machine.
        std::uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        u32(std::uint32_t(bits & 0xFFFFFFFF));
        return u32(std::uint32_t(bits >> 32));
    }
    Data &zeros(int n)
    {
        for (int k = 0; k < n; ++k)
            u8(0);
        return *this;
    }
    // Characters of a string: Latin-1 bytes when every unit fits, UTF-16LE
    // otherwise.
    Data &chars(QStringView s, bool compressed)
    {
        for (const QChar c : s) {
            if (compressed)
                u8(c.unicode());
            else
                u16(c.unicode());
        }
        return *this;
    }
    const char *data() const { return m_bytes; }
    qsizetype size() const { return m_size; }
    void clear() { m_size = 0; }

private:
    static constexpr int Capacity = MaxRecordData;
    char m_bytes[Capacity];
    int m_size = 0;
};

bool fitsLatin1(QStringView s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 0x100; });
}

// A string with a one-byte count (sheet and font names).
void shortString(Data &d, const QString &s)
{
    const bool compressed = fitsLatin1(s);
    // The count is in UTF-16 units, not bytes, and has to fit one byte; validSheetName() holds
    // sheet names to 31. The byte after it gives the width of the characters: 0 for one byte each,
    // 1 for two.
    d.u8(unsigned(s.size())).u8(compressed ? 0 : 1).chars(s, compressed);
}

// A string with a two-byte count (formats).
void longString(Data &d, const QString &s)
{
    const bool compressed = fitsLatin1(s);
    d.u16(unsigned(s.size())).u8(compressed ? 0 : 1).chars(s, compressed);
}

void record(QByteArray &out, std::uint16_t id, const Data &d)
{
    // The length counts the data alone. The end record, which has none, comes out as 0A 00 00 00.
    const auto len = unsigned(d.size());
    const char header[4] = {char(id & 0xFF), char(id >> 8), char(len & 0xFF), char(len >> 8)};
    out.append(header, 4);
    out.append(d.data(), d.size());
}

void bof(QByteArray &out, unsigned type)
{
    Data d;
    d.u16(0x0600).u16(type).u16(0x0DBB).u16(0x07CC).u32(0x00000041).u32(6);
    record(out, Bof, d);
}

void eof(QByteArray &out)
{
    record(out, Eof, Data());
}

void xf(QByteArray &out, unsigned format, unsigned typeParent, unsigned used)
{
    Data d;
    // These fields add up to 20 bytes, the fixed size of a BIFF8 XF record, so a field can be
    // changed but not added or left out.
    d.u16(0).u16(format).u16(typeParent).u8(0x20).u8(0).u8(0).u8(used).zeros(8).u8(0xC0).u8(0x20);
    record(out, Xf, d);
}

// The RK form of a number, when it holds the number exactly: a 30-bit
// integer, such an integer divided by 100, or the top 30 bits of the double
// (either as is or divided by 100).
double decodeRk(std::uint32_t rk)
{
    double v = 0;
    if (rk & 2) {
        // Bit 1 marks an integer. The shift is done on the signed value so that a negative number
        // keeps its sign.
        v = double(std::int32_t(rk) >> 2);
    } else {
        // The two flag bits are masked off and the low half of the double is zero, so this form
        // holds only doubles whose low 34 bits are zero.
        const std::uint64_t bits = std::uint64_t(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, sizeof v);
    }
    return (rk & 1) ? v / 100.0 : v;
}

// Equal to the last bit, so that -0.0 is not taken for 0.
bool sameBits(double a, double b)
{
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

// Tries the four RK forms in turn and accepts one only when decodeRk() gives back v bit for bit,
// so a rounded candidate can't slip through. When none fits, rk is left alone and the caller
// writes a full NUMBER record. For 12.34 the integer form is skipped, the scaled value is 1234,
// the candidate is 1234 * 4 + 3 = 4939, and decoding gives 1234 / 100 = 12.34.
bool toRk(double v, std::uint32_t &rk)
{
    constexpr double Low = -536870912.0; // -2^29
    constexpr double High = 536870911.0;
    std::uint32_t candidate = 0;
    // The range is tested before the cast, because converting a double that does not fit the
    // integer is undefined. -0.0 passes this test but decodes to 0.0, so it is turned down here
    // and ends up in the plain double form below.
    if (v >= Low && v <= High && v == std::floor(v)) {
        candidate = (std::uint32_t(std::int32_t(v)) << 2) | 2u;
        if (sameBits(decodeRk(candidate), v)) {
            rk = candidate;
            return true;
        }
    }
    // The product may miss the whole number by a rounding error, hence nearbyint; the comparison
    // after decoding then decides whether the hundredths were exact.
    const double scaled = std::nearbyint(v * 100.0);
    if (scaled >= Low && scaled <= High) {
        candidate = (std::uint32_t(std::int32_t(scaled)) << 2) | 3u;
        if (sameBits(decodeRk(candidate), v)) {
            rk = candidate;
            return true;
        }
    }
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    // Catches fractions that are short in binary but not whole hundredths: 0.125 scales to 12.5
    // and fails above, while its upper half 0x3FC00000 holds it exactly.
    candidate = std::uint32_t(bits >> 32) & 0xFFFFFFFCu;
    if (sameBits(decodeRk(candidate), v)) {
        rk = candidate;
        return true;
    }
    const double times100 = v * 100.0;
    std::memcpy(&bits, &times100, sizeof bits);
    candidate = (std::uint32_t(bits >> 32) & 0xFFFFFFFCu) | 1u;
    if (sameBits(decodeRk(candidate), v)) {
        rk = candidate;
        return true;
    }
    return false;
}

// The shared string table, cut into an SST record and its CONTINUE records.
// Only strings longer than a record are split, on character boundaries,
// each continuation's first byte repeating the character width.
class SstWriter {
public:
    explicit SstWriter(QByteArray &out) : m_out(out) {}

    void write(const QStringList &strings, quint32 total)
    {
        // The first number counts every text cell, repeats included, the second only the distinct
        // strings. These 8 bytes stand once, at the start of the SST record, and leave 8216 for
        // strings there.
        m_data.u32(total).u32(quint32(strings.size()));
        for (const QString &s : strings)
            add(s);
        flush();
    }

private:
    qsizetype space() const { return MaxRecordData - m_data.size(); }

    void flush()
    {
        // The first record out is the SST and all later ones are CONTINUE records, which belong to
        // the record before them, so nothing else may be written to m_out in between.
        record(m_out, m_first ? Sst : Continue, m_data);
        m_data.clear();
        m_first = false;
        m_holdsString = false;
    }

    void add(const QString &s)
    {
        const bool compressed = fitsLatin1(s);
        const int width = compressed ? 1 : 2;
        const qsizetype whole = 3 + s.size() * width;
        // A string that does not fit starts the next record, so that no
        // header is cut and a long string spans as few records as it can.
        // The SST record itself keeps its first string: a reader looks for
        // it there.
        if (whole > space() && m_holdsString)
            flush();
        m_data.u16(unsigned(s.size())).u8(compressed ? 0 : 1);
        m_holdsString = true;
        qsizetype done = 0;
        for (;;) {
            // Counted in whole characters, so a two-byte character is never cut. A continuation in
            // two-byte form has 8223 bytes after its width byte and takes 4111 characters, leaving
            // the last byte unused.
            const qsizetype take = std::min<qsizetype>(s.size() - done, space() / width);
            m_data.chars(QStringView(s).mid(done, take), compressed);
            done += take;
            // Tested after copying, so a string that ends exactly at the end of a record does not
            // open an empty continuation.
            if (done >= s.size())
                break;
            flush();
            m_data.u8(compressed ? 0 : 1);
        }
    }

    QByteArray &m_out;
    Data m_data;
    bool m_first = true;
    bool m_holdsString = false;
};

bool validSheetName(const QString &name)
{
    // Besides the characters the header names, an apostrophe at either end and control characters
    // are refused. The length is in UTF-16 units.
    if (name.isEmpty() || name.size() > MaxSheetName || name.startsWith(QLatin1Char('\'')) ||
        name.endsWith(QLatin1Char('\'')))
        return false;
    return std::none_of(name.begin(), name.end(),
                        [](QChar c) { return c.unicode() < 0x20 || QStringView(u":\\/?*[]").contains(c); });
}

} // namespace

bool Sheet::place(int row, int column, Cell cell)
{
    if (row < 0 || row >= MaxRows || column < 0 || column >= MaxColumns)
        return false;
    // The column fits the low 8 bits, so comparing keys compares rows first and then columns. Row
    // 2, column 3 becomes 2 * 256 + 3 = 515.
    cell.key = std::uint32_t(row) << 8 | std::uint32_t(column);
    if (!m_cells.empty() && m_cells.back().key >= cell.key) {
        // A rewrite of the cell just written keeps the cells in order.
        if (m_cells.back().key == cell.key) {
            m_cells.back() = std::move(cell);
            return true;
        }
        // An earlier position is only appended and noted here; sorting and dropping replaced cells
        // waits for settle(), which keeps each write cheap.
        m_sorted = false;
    }
    m_cells.push_back(std::move(cell));
    return true;
}

bool Sheet::setText(int row, int column, const QString &text)
{
    // A refused text leaves the earlier content of the cell in place. The limit also lets the
    // length fit the two-byte count in the string table.
    if (text.size() > MaxTextLength)
        return false;
    Cell cell;
    // The empty cell is still stored, since it has to override an earlier write to the same
    // position until settle() drops it.
    cell.kind = text.isEmpty() ? Kind::Empty : Kind::Text;
    cell.text = text;
    return place(row, column, std::move(cell));
}

bool Sheet::setNumber(int row, int column, double value, NumberFormat format)
{
    // NaN and the infinities are refused, because a cell's number has to be finite.
    if (!std::isfinite(value))
        return false;
    Cell cell;
    cell.kind = Kind::Number;
    cell.number = value;
    // The index is taken as it comes, so the format must be the default or come from
    // numberFormat() of the workbook that owns this sheet.
    cell.xf = std::uint16_t(format.xf);
    return place(row, column, std::move(cell));
}

bool Sheet::setColumnWidth(int column, double characters)
{
    // Written as a negated comparison so that NaN is refused as well.
    if (column < 0 || column >= MaxColumns || !(characters > 0))
        return false;
    // Columns skipped on the way are filled with 0, which means no width was set.
    if (m_widths.size() <= std::size_t(column))
        m_widths.resize(std::size_t(column) + 1, 0);
    // The cap keeps the result within 16 bits: 255 * 256 = 65280. A width of 10.5 is stored as
    // 2688.
    m_widths[std::size_t(column)] = std::uint16_t(std::lround(std::min(characters, 255.0) * 256));
    return true;
}

void Sheet::freezeRows(int rows)
{
    // At most 65535 rows, which fits the 16-bit fields of the PANE record and leaves one row to
    // scroll.
    m_frozenRows = std::clamp(rows, 0, MaxRows - 1);
}

void Sheet::clear(int row, int column)
{
    // Writes an empty cell over the position and doesn't search for the old one, which may lie
    // anywhere in the list. A position outside the sheet is ignored.
    place(row, column, Cell());
}

void Sheet::settle()
{
    if (!m_sorted) {
        // The sort has to be stable: among equal keys the order of writing survives, and the loop
        // below relies on the last one being the newest.
        std::stable_sort(m_cells.begin(), m_cells.end(), [](const Cell &a, const Cell &b) { return a.key < b.key; });
        // Keep the last write of each position.
        std::vector<Cell> kept;
        kept.reserve(m_cells.size());
        for (std::size_t k = 0; k < m_cells.size(); ++k) {
            if (k + 1 < m_cells.size() && m_cells[k + 1].key == m_cells[k].key)
                continue;
            kept.push_back(std::move(m_cells[k]));
        }
        m_cells = std::move(kept);
        m_sorted = true;
    }
    // Empty cells go only after the duplicates. Removed earlier, a cell that was written and then
    // cleared would come back with its old value.
    m_cells.erase(std::remove_if(m_cells.begin(), m_cells.end(), [](const Cell &c) { return c.kind == Kind::Empty; }),
                  m_cells.end());
}

Workbook::Workbook() = default;
Workbook::~Workbook() = default;

Sheet *Workbook::addSheet(const QString &name)
{
    if (!validSheetName(name))
        return nullptr;
    for (const auto &s : m_sheets)
        if (s->name().compare(name, Qt::CaseInsensitive) == 0)
            return nullptr;
    // Each sheet is held by pointer, so the addresses handed out stay valid when the vector grows.
    // The workbook keeps ownership.
    m_sheets.push_back(std::make_unique<Sheet>(name));
    return m_sheets.back().get();
}

Sheet *Workbook::sheet(int index) const
{
    return index >= 0 && index < sheetCount() ? m_sheets[std::size_t(index)].get() : nullptr;
}

NumberFormat Workbook::numberFormat(const QString &code)
{
    qsizetype k = m_formats.indexOf(code);
    if (k < 0) {
        m_formats.append(code);
        k = m_formats.size() - 1;
    }
    // The index counts on globals() writing the 16 built-in XF records first and then one per code
    // in list order: the first code gets 16, the second 17.
    return NumberFormat{BuiltInXfs + int(k)};
}

QByteArray Workbook::globals(QVector<qsizetype> &offsetFields, const QStringList &strings, quint32 textCells) const
{
    QByteArray out;
    bof(out, 0x0005);
    record(out, CodePage, Data().u16(1200));
    record(out, Window1, Data().u16(0).u16(0).u16(0x355C).u16(0x30ED).u16(0x0038).u16(0).u16(0).u16(1).u16(0x0258));
    // Readers skip font index 4, so four identical fonts make 0 to 3 valid.
    for (int k = 0; k < 4; ++k) {
        Data d;
        d.u16(200).u16(0).u16(0x7FFF).u16(400).u16(0).u8(0).u8(0).u8(0).u8(0);
        shortString(d, QStringLiteral("Arial"));
        record(out, Font, d);
    }
    for (qsizetype k = 0; k < m_formats.size(); ++k) {
        Data d;
        d.u16(unsigned(FirstCustomFormat + k));
        longString(d, m_formats[k]);
        record(out, Format, d);
    }
    // Index 0, then 1 to 14 in the loop, then 15 make up the BuiltInXfs records. Adding or
    // dropping one would shift every index that numberFormat() has given out.
    xf(out, 0, 0xFFF5, 0x00);
    for (int k = 1; k < DefaultCellXf; ++k)
        xf(out, 0, 0xFFF5, 0xF4);
    xf(out, 0, 0x0001, 0x00);
    for (qsizetype k = 0; k < m_formats.size(); ++k)
        xf(out, unsigned(FirstCustomFormat + k), 0x0001, 0x04);
    record(out, Style, Data().u8(0x00).u8(0x80).u8(0x00).u8(0xFF));
    for (const auto &sheet : m_sheets) {
        Data d;
        d.u32(0).u8(0).u8(0);
        shortString(d, sheet->name());
        // Noted before the record is appended: 4 skips the record header, and the offset is the
        // first field of the data.
        offsetFields.append(out.size() + 4);
        record(out, BoundSheet, d);
    }
    // Written even when no cell holds text; the SST record then consists of its two counts alone.
    SstWriter(out).write(strings, textCells);
    eof(out);
    return out;
}

QByteArray Workbook::stream()
{
    // Shared strings over every sheet, in order of first use.
    QStringList strings;
    QHash<QString, quint32> index;
    quint32 textCells = 0;
    for (const auto &s : m_sheets) {
        // Has to come before the texts are gathered, or replaced and cleared texts would enter the
        // table and the count.
        s->settle();
        for (const Sheet::Cell &c : s->m_cells) {
            if (c.kind != Sheet::Kind::Text)
                continue;
            ++textCells;
            if (!index.contains(c.text)) {
                index.insert(c.text, quint32(strings.size()));
                strings.append(c.text);
            }
        }
    }

    QVector<QByteArray> sheetStreams;
    for (const auto &s : m_sheets) {
        QByteArray out;
        // 14 bytes is one LABELSST or single RK record, 4 of header and 10 of data. It is only a
        // hint; a NUMBER record takes 18.
        out.reserve(qsizetype(s->m_cells.size()) * 14 + 256);
        bof(out, 0x0010);
        record(out, WsBool, Data().u16(0x04C1));
        // Runs of columns of one width share a COLINFO record.
        for (std::size_t c = 0; c < s->m_widths.size();) {
            // With 2560 set for columns 1 and 2 and 1024 for column 4, the list is 0, 2560, 2560,
            // 0, 1024 and gives two records, 1 to 2 and 4 to 4. Runs of 0 write nothing.
            const std::uint16_t w = s->m_widths[c];
            std::size_t last = c;
            while (last + 1 < s->m_widths.size() && s->m_widths[last + 1] == w)
                ++last;
            if (w != 0)
                record(out, ColInfo, Data().u16(unsigned(c)).u16(unsigned(last)).u16(w).u16(15).u16(0).u16(0));
            c = last + 1;
        }
        const std::vector<Sheet::Cell> &cells = s->m_cells;
        std::uint32_t firstRow = 0, lastRow = 0, firstCol = 0, lastCol = 0;
        if (!cells.empty()) {
            // The cells are sorted, so the first and last give the rows, while the columns need a
            // look at every cell. The ends are stored one past the last: cells at row 2, column 3
            // and row 5, column 1 give rows 2 to 6 and columns 1 to 4. An empty sheet keeps four
            // zeros.
            firstRow = cells.front().key >> 8;
            lastRow = cells.back().key >> 8;
            firstCol = MaxColumns;
            for (const Sheet::Cell &c : cells) {
                firstCol = std::min(firstCol, c.key & 0xFF);
                lastCol = std::max(lastCol, c.key & 0xFF);
            }
            ++lastRow;
            ++lastCol;
        }
        record(out, Dimensions, Data().u32(firstRow).u32(lastRow).u16(firstCol).u16(lastCol).u16(0));

        for (std::size_t k = 0; k < cells.size();) {
            const Sheet::Cell &c = cells[k];
            const unsigned row = c.key >> 8;
            const unsigned col = c.key & 0xFF;
            if (c.kind == Sheet::Kind::Text) {
                record(out, LabelSst, Data().u16(row).u16(col).u16(c.xf).u32(index.value(c.text)));
                ++k;
                continue;
            }
            std::uint32_t rk = 0;
            if (!toRk(c.number, rk)) {
                record(out, Number, Data().u16(row).u16(col).u16(c.xf).f64(c.number));
                ++k;
                continue;
            }
            // A run of RK numbers in neighbouring columns of one row; the
            // cell after the last column is the next row's first.
            std::size_t next = k + 1;
            Data run;
            // Up to here the bytes are a complete RK record; each further cell adds a pair of
            // format and number, and MULRK only needs the last column after them. A full row takes
            // 4 + 256 * 6 + 2 = 1542 bytes, well within one record.
            run.u16(row).u16(col).u16(c.xf).u32(rk);
            for (; next < cells.size(); ++next) {
                const Sheet::Cell &n = cells[next];
                std::uint32_t nrk = 0;
                if (n.kind != Sheet::Kind::Number || n.key != c.key + (next - k) || (n.key >> 8) != row ||
                    !toRk(n.number, nrk))
                    break;
                run.u16(n.xf).u32(nrk);
            }
            if (next - k == 1) {
                record(out, Rk, run);
            } else {
                // The last column, inclusive: four cells from column 3 end at 6.
                run.u16(col + unsigned(next - k) - 1);
                record(out, MulRk, run);
            }
            k = next;
        }

        unsigned flags = s == m_sheets.front() ? 0x06B6 : 0x00B6;
        const auto frozen = unsigned(s->m_frozenRows);
        if (frozen > 0)
            flags |= 0x0108; // frozen panes, not split
        record(out, Window2, Data().u16(flags).u16(0).u16(0).u32(0x40).u16(0).u16(0).u32(0));
        // Rows above the line frozen, no columns; the pane below is active.
        if (frozen > 0)
            record(out, Pane, Data().u16(0).u16(frozen).u16(frozen).u16(0).u8(2).u8(0));
        eof(out);
        sheetStreams.append(out);
    }

    // Each sheet's BOF lies right after the globals and the sheets before it.
    QVector<qsizetype> offsetFields;
    QByteArray all = globals(offsetFields, strings, textCells);
    qsizetype total = all.size();
    for (const QByteArray &s : sheetStreams)
        total += s.size();
    all.reserve(total);
    for (qsizetype k = 0; k < sheetStreams.size(); ++k) {
        // Taken before the sheet is appended, so it is where its BOF will lie, counted from the
        // start of this stream and not of the file.
        const auto at = std::uint32_t(all.size());
        // Field k belongs to buffer k because both lists were filled in the order of m_sheets. An
        // offset of 0x1234 is stored as 34 12 00 00.
        for (int b = 0; b < 4; ++b)
            all[offsetFields[k] + b] = char((at >> (8 * b)) & 0xFF);
        all.append(sheetStreams[k]);
    }
    return all;
}

QByteArray Workbook::fileBytes()
{
    return compoundFile(stream());
}

QString Workbook::save(const QString &path)
{
    // The whole file is built in memory before safeSave() is called, and its message is passed on
    // unchanged.
    return safeSave(path, fileBytes());
}

} // namespace vetrel::xls
