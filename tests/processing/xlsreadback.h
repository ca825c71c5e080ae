/*
 * Turns an .xls file into a Book of sheets and cells, either by running a Python script that
 * prints JSON or by calling libfreexl in the process. Each reader reports failure through
 * Book::error, so that has to be looked at before the sheets. The availability functions tell a
 * test which readers it can use, and compareBothReaders picks them that way. The compare functions
 * use QtTest macros, which end only the function they stand in, so callers ask currentTestFailed
 * before going on.
 */
#pragma once

// Reads a written .xls back with two independent readers: python3-xlrd under
// Debian's own interpreter, and libfreexl when the build found it. Both give
// the same plain model, so a test states its cells once.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>
#include <utility>

#ifdef VETREL_HAVE_FREEXL
#include <freexl.h>
#endif

namespace readback {

struct Cell {
    QString type; // "text" or "number"
    QString text;
    double number = 0;
    QString format; // the number format code (xlrd only)
};

// The figures cover all the non-empty cells, while cells may hold only the probed ones, so count
// can be larger than cells.size().
struct Sheet {
    QString name;
    int rows = 0;
    int columns = 0;
    QMap<std::pair<int, int>, Cell> cells;
    // Summary figures, filled by both readers.
    qint64 count = 0;
    double numberSum = 0;
    // Python counts code points and QString counts UTF-16 units, so the two readers agree as long
    // as the text stays within the Basic Multilingual Plane.
    qint64 textLength = 0;
    // Column widths in characters and the rows frozen at the top (xlrd's
    // "cells" mode only; -1 when the panes are not frozen).
    QMap<int, double> widths;
    int frozenRows = -1;
};

// After a libfreexl error, sheets can still hold what was read before it.
struct Book {
    QString error; // empty when the reader took the file
    QList<Sheet> sheets;
};

// Run with python3 -c, so argv[1] is the path, argv[2] the mode and the rest are probes.
// Formatting is loaded only in "cells" mode, the one that looks up formats, widths and panes.
// Numbers travel as repr strings, which give back the same double when parsed. Cells are sent as
// [row, column, kind, value, format], an order that readWithXlrd relies on.
inline const char *XlrdScript = R"PY(
import json, math, sys
import xlrd
path, mode = sys.argv[1], sys.argv[2]
probes = [tuple(int(x) for x in p.split(",")) for p in sys.argv[3:]]
book = xlrd.open_workbook(path, formatting_info=(mode == "cells"), ragged_rows=True)
out = {"sheets": []}
for sh in book.sheets():
    s = {"name": sh.name, "rows": sh.nrows, "cols": sh.ncols, "cells": []}
    count, total, texts, numbers = 0, 0, 0, []
    for r in range(sh.nrows):
        for c in range(sh.row_len(r)):
            cell = sh.cell(r, c)
            if cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                continue
            count += 1
            kind = {xlrd.XL_CELL_TEXT: "text", xlrd.XL_CELL_NUMBER: "number"}.get(cell.ctype, "other%d" % cell.ctype)
            if kind == "number":
                numbers.append(cell.value)
            elif kind == "text":
                texts += len(cell.value)
            if mode == "cells" or (r, c) in probes:
                fmt = ""
                if mode == "cells":
                    fmt = book.format_map[book.xf_list[cell.xf_index].format_key].format_str
                value = repr(cell.value) if kind == "number" else cell.value
                s["cells"].append([r, c, kind, value, fmt])
    s["count"], s["sum"], s["textLength"] = count, math.fsum(numbers), texts
    if mode == "cells":
        s["widths"] = {str(c): info.width / 256.0 for c, info in sh.colinfo_map.items()}
        s["frozen"] = sh.horz_split_pos if sh.panes_are_frozen else -1
    out["sheets"].append(s)
print(json.dumps(out))
)PY";

inline bool xlrdAvailable()
{
    // The static runs the interpreter once per process and keeps the answer. A python3 that cannot
    // be started gives a negative code, so it counts as not available.
    static const bool available = QProcess::execute(QStringLiteral("/usr/bin/python3"),
                                                    {QStringLiteral("-c"), QStringLiteral("import xlrd")}) == 0;
    return available;
}

// mode "cells": every cell with its format; "summary": counts and sums and
// only the probed cells ("row,column").
inline Book readWithXlrd(const QString &path, const QString &mode = QStringLiteral("cells"),
                         const QStringList &probes = {})
{
    Book book;
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 QStringList{QStringLiteral("-c"), QString::fromUtf8(XlrdScript), path, mode} + probes);
    // Waits up to two minutes. On failure the script's traceback becomes the error, and the fixed
    // text stands in when stderr is empty, so that error is never empty for a failed run.
    if (!python.waitForFinished(120000) || python.exitCode() != 0) {
        book.error = QString::fromUtf8(python.readAllStandardError()).trimmed();
        if (book.error.isEmpty())
            book.error = QStringLiteral("python3 did not finish");
        return book;
    }
    const QJsonObject root = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    for (const auto &v : root.value(QStringLiteral("sheets")).toArray()) {
        const QJsonObject o = v.toObject();
        Sheet s;
        s.name = o.value(QStringLiteral("name")).toString();
        s.rows = o.value(QStringLiteral("rows")).toInt();
        s.columns = o.value(QStringLiteral("cols")).toInt();
        s.count = o.value(QStringLiteral("count")).toInteger();
        s.numberSum = o.value(QStringLiteral("sum")).toDouble();
        s.textLength = o.value(QStringLiteral("textLength")).toInteger();
        const QJsonObject widths = o.value(QStringLiteral("widths")).toObject();
        for (auto w = widths.begin(); w != widths.end(); ++w)
            s.widths.insert(w.key().toInt(), w.value().toDouble());
        // In summary mode the script sends neither "frozen" nor "widths": the default gives -1
        // here, and the map above stays empty.
        s.frozenRows = o.value(QStringLiteral("frozen")).toInt(-1);
        for (const auto &c : o.value(QStringLiteral("cells")).toArray()) {
            const QJsonArray a = c.toArray();
            Cell cell;
            cell.type = a[2].toString();
            // The value is a string in both cases; for a number it is the repr text, parsed back
            // here.
            if (cell.type == QLatin1String("number"))
                cell.number = a[3].toString().toDouble();
            else
                cell.text = a[3].toString();
            cell.format = a[4].toString();
            s.cells.insert({a[0].toInt(), a[1].toInt()}, cell);
        }
        book.sheets.append(s);
    }
    return book;
}

inline bool freexlAvailable()
{
#ifdef VETREL_HAVE_FREEXL
    return true;
#else
    return false;
#endif
}

// Every cell unless keepCells is false (then only the summary figures and
// the probed cells).
inline Book readWithFreexl(const QString &path, bool keepCells = true, const QList<std::pair<int, int>> &probes = {})
{
    Book book;
#ifdef VETREL_HAVE_FREEXL
    const void *handle = nullptr;
    int rc = freexl_open(path.toLocal8Bit().constData(), &handle);
    // A parse failure inside a record still opens; every later call fails.
    unsigned int sheetCount = 0;
    if (rc == FREEXL_OK)
        rc = freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheetCount);
    // One rc runs through all the calls: the first failure ends the loops and is turned into the
    // error text after them.
    for (unsigned int k = 0; rc == FREEXL_OK && k < sheetCount; ++k) {
        Sheet s;
        const char *name = nullptr;
        rc = freexl_get_worksheet_name(handle, static_cast<unsigned short>(k), &name);
        if (rc == FREEXL_OK)
            rc = freexl_select_active_worksheet(handle, static_cast<unsigned short>(k));
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (rc == FREEXL_OK)
            rc = freexl_worksheet_dimensions(handle, &rows, &columns);
        if (rc != FREEXL_OK)
            break;
        s.name = QString::fromUtf8(name);
        s.rows = int(rows);
        s.columns = columns;
        for (unsigned int r = 0; rc == FREEXL_OK && r < rows; ++r) {
            for (unsigned short c = 0; c < columns; ++c) {
                FreeXL_CellValue v;
                rc = freexl_get_cell_value(handle, r, c, &v);
                if (rc != FREEXL_OK)
                    break;
                // The loops cover the whole rectangle of the sheet's dimensions, so gaps turn up
                // as NULL cells and must not be counted.
                if (v.type == FREEXL_CELL_NULL)
                    continue;
                Cell cell;
                if (v.type == FREEXL_CELL_INT || v.type == FREEXL_CELL_DOUBLE) {
                    cell.type = QStringLiteral("number");
                    // libfreexl hands some numbers over as integers. Widening them to double makes
                    // a 7 compare equal whichever way it was reported.
                    cell.number = v.type == FREEXL_CELL_INT ? double(v.value.int_value) : v.value.double_value;
                    s.numberSum += cell.number;
                } else if (v.type == FREEXL_CELL_TEXT || v.type == FREEXL_CELL_SST_TEXT) {
                    cell.type = QStringLiteral("text");
                    cell.text = QString::fromUtf8(v.value.text_value);
                    s.textLength += cell.text.size();
                } else {
                    // The odd type name matches neither "text" nor "number", so a comparison fails
                    // and shows the libfreexl type number.
                    cell.type = QStringLiteral("other%1").arg(v.type);
                    cell.text = QString::fromUtf8(v.value.text_value);
                }
                ++s.count;
                const std::pair<int, int> at{int(r), int(c)};
                if (keepCells || probes.contains(at))
                    s.cells.insert(at, cell);
            }
        }
        // Also reached when a cell failed partway: the sheet is then incomplete, and the error set
        // below says so.
        book.sheets.append(s);
    }
    if (rc != FREEXL_OK)
        book.error = QStringLiteral("freexl error %1").arg(rc);
    freexl_close(handle);
#else
    Q_UNUSED(path);
    Q_UNUSED(keepCells);
    Q_UNUSED(probes);
    book.error = QStringLiteral("built without libfreexl");
#endif
    return book;
}

// Expected cells, and the comparison of a sheet read back with them.
inline Cell text(const QString &value)
{
    Cell c;
    c.type = "text";
    c.text = value;
    return c;
}

// Expects the format "00.00", so the cell must have been written with that format when formats are
// compared.
inline Cell number(double value)
{
    Cell c;
    c.type = "number";
    c.number = value;
    c.format = "00.00";
    return c;
}

using Cells = QMap<std::pair<int, int>, Cell>;

// formats: also compare number formats (xlrd reports them, libfreexl not).
inline void compareSheet(const Book &book, const Cells &want, bool formats)
{
    QCOMPARE(book.error, QString());
    QCOMPARE(book.sheets.size(), 1);
    const Sheet &s = book.sheets[0];
    // QMap keeps its keys sorted by row, then column, so this finds both missing and extra cells,
    // and the lookups below always hit.
    QCOMPARE(s.cells.keys(), want.keys());
    for (auto it = want.cbegin(); it != want.cend(); ++it) {
        const Cell &c = s.cells[it.key()];
        QCOMPARE(c.type, it->type);
        if (c.type == "number") {
            QCOMPARE(c.number, it->number);
            if (formats)
                QCOMPARE(c.format, it->format);
        } else {
            // The format of a text cell is not compared, because text() leaves it empty.
            QCOMPARE(c.text, it->text);
        }
    }
}

// The workbook at path through every reader this machine has.
inline void compareBothReaders(const QString &path, const Cells &want)
{
    if (xlrdAvailable()) {
        compareSheet(readWithXlrd(path), want, true);
        if (QTest::currentTestFailed())
            return;
    }
    if (freexlAvailable())
        compareSheet(readWithFreexl(path), want, false);
}

} // namespace readback
