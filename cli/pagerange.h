#pragma once

#include <QString>
#include <variant>

namespace vetrel::cli {

// What download --pages asks for: "all" (the pages up to the record
// pointer's page, as the window's read-all), "N" or "N-M", pages 1 to 512.
struct PageRange {
    bool all = true;
    int first = 1;
    int last = 1;
    friend bool operator==(const PageRange &, const PageRange &) = default;
};

std::variant<PageRange, QString> parsePages(const QString &text);

} // namespace vetrel::cli
