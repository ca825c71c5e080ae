#pragma once

#include <QByteArray>

namespace vetrel::xls {

// The smallest stream kept in regular sectors; smaller ones would belong in
// a mini stream, which this writer avoids by padding.
inline constexpr int MinRegularStream = 4096;

// A version 3 compound file (512-byte sectors) holding one stream named
// "Workbook". A stream under 4096 bytes is padded with zeros to that size.
// Layout: stream sectors, DIFAT sectors (beyond 109 FAT sectors), FAT
// sectors, one directory sector.
QByteArray compoundFile(const QByteArray &workbookStream);

} // namespace vetrel::xls
