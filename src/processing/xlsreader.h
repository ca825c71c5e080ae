#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace vetrel::xls {

// A cell of a workbook read back: text or number (rows and columns from 0).
struct ReadCell {
    int row = 0;
    int column = 0;
    bool isNumber = false;
    double number = 0;
    QString text; // also the shown text of a date or time cell
};

struct ReadSheet {
    QString name;
    std::vector<ReadCell> cells; // row by row, left to right
};

// The sheets of an .xls file, read with libfreexl. Nothing when the file is
// missing or is not a workbook libfreexl reads whole (a text file, a broken
// or protected workbook): such a file holds no cells worth keeping.
std::optional<std::vector<ReadSheet>> ReadWorkbookFile(const QString &path);

} // namespace vetrel::xls
