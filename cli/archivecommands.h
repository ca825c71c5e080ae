#pragma once

#include "processing/archivestore.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <variant>

namespace vetrel::cli {

// What --recorder names: a recorder by its number in the archive (as
// "archive recorders" lists it), or by its identity, written
// "addr=250" (the address alone) or "addr=250,no=300,date=2015-10-12".
struct RecorderRef {
    qint64 id = 0; // 0: by identity
    RecorderIdentity identity;
};
std::variant<RecorderRef, QString> parseRecorderRef(const QString &text);

// A time of --from or --to: "yyyy-MM-dd", "yyyy-MM-dd HH:mm" or
// "yyyy-MM-dd HH:mm:ss" (a T may stand for the blank). A date alone means
// its first second for --from, its last for --to.
std::variant<QDateTime, QString> parseRangeTime(const QString &text, bool endOfRange);

} // namespace vetrel::cli
