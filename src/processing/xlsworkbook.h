#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>
#include <memory>
#include <vector>

namespace vetrel::xls {

inline constexpr int MaxRows = 65536;
inline constexpr int MaxColumns = 256;
inline constexpr int MaxTextLength = 32767; // UTF-16 code units a cell
inline constexpr int MaxSheetName = 31;

// A number format of a workbook; General is the default every number gets.
struct NumberFormat {
    int xf = 15; // the cell format record numbers point at
};

// One worksheet: text and number cells by row and column (from 0). A later
// write to a cell replaces the earlier one.
class Sheet {
public:
    explicit Sheet(QString name) : m_name(std::move(name)) {}

    const QString &name() const { return m_name; }

    // False when the cell lies outside the sheet's limits or the text is
    // longer than a cell holds. An empty text leaves the cell empty (an
    // empty string cell breaks some readers).
    bool setText(int row, int column, const QString &text);
    bool setNumber(int row, int column, double value, NumberFormat format = {});
    void clear(int row, int column);

    // Width of a column in characters of the default font (up to 255); the
    // reader's default width where none is set.
    bool setColumnWidth(int column, double characters);
    // The first rows stay in view while the rest scrolls (0: none).
    void freezeRows(int rows);

private:
    friend class Workbook;
    enum class Kind : std::uint8_t { Empty, Text, Number };
    struct Cell {
        std::uint32_t key = 0; // row << 8 | column
        Kind kind = Kind::Empty;
        std::uint16_t xf = 15;
        double number = 0;
        QString text;
    };
    bool place(int row, int column, Cell cell);
    // Sorted by position, one cell per position, empty ones dropped.
    void settle();

    QString m_name;
    std::vector<Cell> m_cells;
    std::vector<std::uint16_t> m_widths; // by column, 1/256 character; 0 unset
    int m_frozenRows = 0;
    bool m_sorted = true;
};

// A BIFF8 workbook (the .xls of Excel 97 to 2003) in a compound file.
class Workbook {
public:
    Workbook();
    ~Workbook();
    Workbook(const Workbook &) = delete;
    Workbook &operator=(const Workbook &) = delete;

    // Null when the name is empty, longer than 31 characters, holds one of
    // : \ / ? * [ ] or is already taken (names compare case-insensitively).
    Sheet *addSheet(const QString &name);
    Sheet *sheet(int index) const;
    int sheetCount() const { return int(m_sheets.size()); }

    // A format code such as "00.00"; the same code gives the same format.
    // Keep date letters (y, m, d, h, s) out of number formats: some readers
    // take any format holding them for a date.
    NumberFormat numberFormat(const QString &code);

    // The Workbook stream alone and the whole file.
    QByteArray stream();
    QByteArray fileBytes();
    // Writes the file under a temporary name and renames it into place.
    // Empty on success, the reason otherwise.
    QString save(const QString &path);

private:
    // The globals substream; offsetFields gets the position of each sheet's
    // stream offset, to be filled in once the globals' size is known.
    QByteArray globals(QVector<qsizetype> &offsetFields, const QStringList &strings, quint32 textCells) const;

    std::vector<std::unique_ptr<Sheet>> m_sheets;
    QStringList m_formats; // custom formats, index 164 onwards
};

} // namespace vetrel::xls
