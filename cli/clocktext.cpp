/*
 * Converts between the recorder's clock bytes, Qt date-times and the text shown or typed for them.
 * Faces read, typed or compared pass through face(), which labels them UTC, so that the seconds
 * between two faces are plain arithmetic on their fields. Reading goes from wire bytes to box
 * texts to a checked date; clockWireFor takes the same road backwards.
 */
#include "cli/clocktext.h"

#include <QStringList>

namespace vetrel::cli {

namespace {

// The recorder's clock has no zone and no summer time: its face is kept as
// fields, never as a local time, which on the nights the clocks change has
// an hour that does not exist and one that exists twice.
QDateTime face(const QDate &date, const QTime &time)
{
    return QDateTime(date, time, Qt::UTC);
}

} // namespace

std::optional<QDateTime> clockDateTime(const ClockWire &clock)
{
    const ClockTexts texts = clockTextsFromWire(clock);
    // A box such as "1A", from a byte that is not BCD, fails as a base 10 number and gives -1.
    auto field = [&texts](ClockBox box) {
        bool ok = false;
        const int value = texts[boxIndex(box)].toInt(&ok, 10);
        return ok ? value : -1;
    };
    const int year = field(ClockBox::Year);
    // A bad year must stop here: 2000 + -1 would pass as the valid year 1999. A -1 in one of the
    // other fields makes the date or time invalid by itself.
    if (year < 0)
        return std::nullopt;
    const QDate date(2000 + year, field(ClockBox::Month), field(ClockBox::Day));
    const QTime time(field(ClockBox::Hour), field(ClockBox::Minute), field(ClockBox::Second));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return face(date, time);
}

QString dateTimeText(const QDateTime &time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString isoTime(const QDateTime &time)
{
    // Qt writes no offset for a plain local time; fixing the offset first makes ISODate append it.
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate);
}

qint64 clockOffsetSeconds(const QDateTime &device, const QDateTime &computer)
{
    // The two faces, field by field: the device has no zone of its own and
    // no fraction of a second.
    const QDateTime pc =
        face(computer.date(), QTime(computer.time().hour(), computer.time().minute(), computer.time().second()));
    // A device at 14:30:10 against a computer at 14:30:05 gives 5.
    return pc.secsTo(face(device.date(), device.time()));
}

QString offsetText(qint64 seconds)
{
    if (seconds == 0)
        return QStringLiteral("与电脑一致");
    const QString way = seconds > 0 ? QStringLiteral("快") : QStringLiteral("慢");
    // Adding 1 before the negation keeps the lowest qint64 from overflowing. For -123 this is 122
    // + 1 = 123, shown as 2 minutes 3 seconds.
    quint64 left = seconds > 0 ? quint64(seconds) : quint64(-(seconds + 1)) + 1;
    const quint64 days = left / 86400;
    left %= 86400;
    const quint64 hours = left / 3600;
    left %= 3600;
    const quint64 minutes = left / 60;
    left %= 60;
    QStringList parts;
    if (days)
        parts << QStringLiteral("%1 天").arg(days);
    if (hours)
        parts << QStringLiteral("%1 小时").arg(hours);
    if (minutes)
        parts << QStringLiteral("%1 分").arg(minutes);
    if (left)
        parts << QStringLiteral("%1 秒").arg(left);
    return QStringLiteral("比电脑%1 %2").arg(way, parts.join(QLatin1Char(' ')));
}

std::variant<ClockSetting, QString> parseClockSetting(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.compare(QLatin1String("now"), Qt::CaseInsensitive) == 0)
        return ClockSetting{true, {}};
    // Exactly one blank may part date and time; two blanks give three fields, hence two invalid
    // values and the refusal below.
    const QStringList fields = trimmed.split(QLatin1Char(' '));
    const QDate date = fields.size() == 2 ? QDate::fromString(fields[0], QStringLiteral("yyyy-MM-dd")) : QDate();
    const QTime clock = fields.size() == 2 ? QTime::fromString(fields[1], QStringLiteral("HH:mm:ss")) : QTime();
    const QDateTime time = face(date, clock);
    if (!date.isValid() || !clock.isValid())
        return QStringLiteral("时间“%1”无效：应为 now 或 \"yyyy-MM-dd HH:mm:ss\"，例如 \"2024-05-01 08:00:00\"")
            .arg(text);
    if (time.date().year() < 2000 || time.date().year() > 2099)
        return QStringLiteral("记录仪只能保存 2000 年到 2099 年的时间");
    return ClockSetting{false, time};
}

std::variant<ClockWire, QString> clockWireFor(const QDateTime &time)
{
    const Checked<ClockWire> wire = clockWireFromTexts(clockTextsFromDateTime(time));
    if (const Refusal *refusal = refusalOf(wire))
        return refusal->text;
    return std::get<ClockWire>(wire);
}

} // namespace vetrel::cli
