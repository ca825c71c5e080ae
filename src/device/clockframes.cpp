#include "device/clockframes.h"

namespace vetrel {

namespace {

// One or two decimal digits from min to max, as the BCD byte carrying them.
std::optional<std::uint8_t> bcdDigits(const QString &text, int min, int max)
{
    const QString digits = text.trimmed();
    if (digits.isEmpty() || digits.size() > 2)
        return std::nullopt;
    int value = 0;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    if (value < min || value > max)
        return std::nullopt;
    return std::uint8_t((value / 10) << 4 | value % 10);
}

int bcdValue(std::uint8_t b)
{
    return (b >> 4) * 10 + (b & 0x0F);
}

std::optional<std::uint8_t> hexByte(const QString &text)
{
    const QString digits = text.trimmed();
    if (digits.isEmpty() || digits.size() > 2)
        return std::nullopt;
    bool ok = false;
    const uint value = digits.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    return std::uint8_t(value);
}

QString boxName(ClockBox box)
{
    switch (box) {
    case ClockBox::Second: return QStringLiteral("秒");
    case ClockBox::Minute: return QStringLiteral("分");
    case ClockBox::Hour: return QStringLiteral("时");
    case ClockBox::Weekday: return QStringLiteral("星期");
    case ClockBox::Day: return QStringLiteral("日");
    case ClockBox::Month: return QStringLiteral("月");
    case ClockBox::Year: return QStringLiteral("年");
    }
    return QString();
}

Refusal refusal(ClockBox box, int min, int max)
{
    Refusal refused{QStringLiteral("%1必须是%2到%3之间的数字").arg(boxName(box)).arg(min).arg(max)};
    refused.field = int(box);
    return refused;
}

} // namespace

QByteArray clockValue(const ClockWire &clock)
{
    QByteArray value;
    for (const std::uint8_t b : clock)
        value.append(char(b));
    return value;
}

std::optional<ClockWire> decodeClockReply(const QByteArray &rxBytes)
{
    if (!hasParameterData(rxBytes, ClockBoxCount))
        return std::nullopt;
    ClockWire clock{};
    for (int i = 0; i < ClockBoxCount; ++i)
        clock[std::size_t(i)] = std::uint8_t(rxBytes[3 + i]);
    return clock;
}

QString clockBoxText(std::uint8_t b)
{
    return QString::number(b, 16).toUpper();
}

ClockTexts clockTextsFromWire(const ClockWire &clock)
{
    ClockTexts texts;
    for (int i = 0; i < ClockBoxCount; ++i)
        texts[std::size_t(ClockWireBoxes[std::size_t(i)])] = clockBoxText(clock[std::size_t(i)]);
    return texts;
}

ClockTexts clockTextsFromDateTime(const QDateTime &now)
{
    const QDate date = now.date();
    const QTime time = now.time();
    ClockTexts texts;
    texts[boxIndex(ClockBox::Second)] = QString::number(time.second());
    texts[boxIndex(ClockBox::Minute)] = QString::number(time.minute());
    texts[boxIndex(ClockBox::Hour)] = QString::number(time.hour());
    // Qt counts Monday 1 to Sunday 7; the recorder Sunday 1 to Saturday 7.
    texts[boxIndex(ClockBox::Weekday)] = QString::number(date.dayOfWeek() % 7 + 1);
    texts[boxIndex(ClockBox::Day)] = QString::number(date.day());
    texts[boxIndex(ClockBox::Month)] = QString::number(date.month());
    texts[boxIndex(ClockBox::Year)] = QString::number(date.year() - 2000);
    return texts;
}

Checked<ClockWire> clockWireFromTexts(const ClockTexts &texts, const std::optional<ClockWire> &shown)
{
    struct Range {
        ClockBox box;
        int min;
        int max;
    };
    // In screen order, left to right, so the first box named is the first
    // wrong one the user sees.
    const Range ranges[] = {{ClockBox::Year, 0, 99}, {ClockBox::Month, 1, 12},  {ClockBox::Day, 1, 31},
                            {ClockBox::Hour, 0, 23}, {ClockBox::Minute, 0, 59}, {ClockBox::Second, 0, 59}};
    std::array<std::uint8_t, ClockBoxCount> byBox{};
    for (const Range &range : ranges) {
        const std::optional<std::uint8_t> b = bcdDigits(texts[std::size_t(range.box)], range.min, range.max);
        if (!b)
            return refusal(range.box, range.min, range.max);
        byBox[std::size_t(range.box)] = *b;
    }
    const int year = 2000 + bcdValue(byBox[boxIndex(ClockBox::Year)]);
    const QDate date(year, bcdValue(byBox[boxIndex(ClockBox::Month)]), bcdValue(byBox[boxIndex(ClockBox::Day)]));
    if (!date.isValid()) {
        const int days = QDate(year, bcdValue(byBox[boxIndex(ClockBox::Month)]), 1).daysInMonth();
        return refusal(ClockBox::Day, 1, days);
    }
    const std::optional<std::uint8_t> weekday = hexByte(texts[boxIndex(ClockBox::Weekday)]);
    byBox[boxIndex(ClockBox::Weekday)] = weekday ? *weekday : std::uint8_t(date.dayOfWeek() % 7 + 1);
    // The weekday belongs to the date it was shown with: kept for another
    // date it would be that date's no longer.
    constexpr std::size_t WireDay = 3, WireMonth = 4, WireWeekday = 5, WireYear = 6;
    if (shown && weekday && *weekday == (*shown)[WireWeekday] && *weekday >= 1 && *weekday <= 7) {
        const QDate shownDate(2000 + bcdValue((*shown)[WireYear]), bcdValue((*shown)[WireMonth]),
                              bcdValue((*shown)[WireDay]));
        if (shownDate.isValid() && shownDate != date) {
            const qint64 moved = (*weekday - 1 + shownDate.daysTo(date)) % 7;
            byBox[boxIndex(ClockBox::Weekday)] = std::uint8_t((moved + 7) % 7 + 1);
        }
    }

    ClockWire clock{};
    for (int i = 0; i < ClockBoxCount; ++i)
        clock[std::size_t(i)] = byBox[std::size_t(ClockWireBoxes[std::size_t(i)])];
    return clock;
}

} // namespace vetrel
