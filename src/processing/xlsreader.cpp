/*
 * Loads a whole .xls file into memory through freexl, as one list of filled cells per sheet. The
 * file is opened once and its sheet count read; each sheet is then made active before its size and
 * cells are asked for, because those calls work on the active sheet. The result is all or nothing:
 * a failed call on a later sheet also discards the sheets already gathered.
 */
#include "processing/xlsreader.h"

#include <QFile>
#include <QFileInfo>
#include <freexl.h>

namespace vetrel::xls {

namespace {

// Closes the handle however the read ends; freexl wants it closed even
// after a failed open.
struct Handle {
    const void *h = nullptr;
    Handle() = default;
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    ~Handle()
    {
        if (h)
            freexl_close(h);
    }
};

} // namespace

std::optional<std::vector<ReadSheet>> ReadWorkbookFile(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    Handle handle;
    // A parse failure inside a record still opens; every later call fails,
    // so each one is checked.
    if (freexl_open(QFile::encodeName(path).constData(), &handle.h) != FREEXL_OK)
        return std::nullopt;
    unsigned int sheetCount = 0;
    // Sheets are addressed with 16 bits below, so this limit keeps the cast of k lossless. A count
    // of zero is refused too and does not come back as an empty list.
    if (freexl_get_info(handle.h, FREEXL_BIFF_SHEET_COUNT, &sheetCount) != FREEXL_OK || sheetCount == 0 ||
        sheetCount > 0xFFFF)
        return std::nullopt;

    std::vector<ReadSheet> sheets;
    sheets.reserve(sheetCount);
    for (unsigned int k = 0; k < sheetCount; ++k) {
        const auto index = static_cast<unsigned short>(k);
        const char *name = nullptr;
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (freexl_get_worksheet_name(handle.h, index, &name) != FREEXL_OK ||
            freexl_select_active_worksheet(handle.h, index) != FREEXL_OK ||
            freexl_worksheet_dimensions(handle.h, &rows, &columns) != FREEXL_OK)
            return std::nullopt;
        ReadSheet sheet;
        sheet.name = QString::fromUtf8(name ? name : "");
        for (unsigned int r = 0; r < rows; ++r) {
            for (unsigned short c = 0; c < columns; ++c) {
                FreeXL_CellValue v;
                if (freexl_get_cell_value(handle.h, r, c, &v) != FREEXL_OK)
                    return std::nullopt;
                ReadCell cell;
                cell.row = int(r);
                cell.column = int(c);
                switch (v.type) {
                // The continue goes to the column loop, so an empty cell adds nothing and the list
                // can have gaps: cells are found by their row and column, not by their place in
                // it.
                case FREEXL_CELL_NULL: continue;
                case FREEXL_CELL_INT:
                    cell.isNumber = true;
                    cell.number = double(v.value.int_value);
                    break;
                case FREEXL_CELL_DOUBLE:
                    cell.isNumber = true;
                    cell.number = v.value.double_value;
                    break;
                default: // texts, and dates and times as freexl shows them
                    if (!v.value.text_value)
                        continue;
                    cell.text = QString::fromUtf8(v.value.text_value);
                    break;
                }
                sheet.cells.push_back(std::move(cell));
            }
        }
        sheets.push_back(std::move(sheet));
    }
    return sheets;
}

} // namespace vetrel::xls
