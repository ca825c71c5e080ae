// info and clock: the recorder's settings and its clock, by the parameter
// commands of the window's settings panels.

#include "cli/clocktext.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/interrupt.h"
#include "cli/session.h"
#include "device/addressframes.h"
#include "device/clockframes.h"
#include "device/factoryframes.h"
#include "device/settingframes.h"
#include "records/countpointer.h"
#include "records/pageframes.h"

#include <QDateTime>
#include <QJsonValue>
#include <QStringList>
#include <QTime>
#include <memory>

namespace vetrel::cli {

namespace {

// Builds the question for a parameter command. The request lambda holds its own copies of command
// and value, so the question does not depend on the caller's arguments staying alive; accept
// decides which received bytes count as the answer.
DeviceSession::Question parameterQuestion(const QString &what, const ParameterCommand &command,
                                          std::function<bool(const QByteArray &)> accept, const QByteArray &value = {})
{
    return {.what = what,
            .pendingCommand = command.reply.pendingCommand,
            .request = [command, value] { return linkRequest(command, value); },
            .accept = std::move(accept)};
}

// Uses the reply's decoder as its acceptance test. The callers rely on this: once answered()
// holds, they decode the same bytes again and dereference the result without another check, so
// both places must use the same decoder.
template <typename Decode>
DeviceSession::Question readQuestion(const QString &what, const ParameterCommand &command, Decode decode)
{
    return parameterQuestion(what, command, [decode](const QByteArray &rx) { return decode(rx).has_value(); });
}

QString modeText(int mode)
{
    switch (mode) {
    case 1: return QStringLiteral("1（带时间:时分秒）");
    case 2: return QStringLiteral("2（带时间:日月时分秒）");
    case 3: return QStringLiteral("3（带传感器8字节识别序列号带时间:日月时分秒）");
    // A mode outside 1 to 3 still shows its number, so a reading is not lost to an unexpected
    // value.
    default: return QStringLiteral("%1（未知模式）").arg(mode);
    }
}

// The recorder counts Sunday 1 to Saturday 7.
QString weekdayText(std::uint8_t weekday)
{
    static const char16_t *const names[] = {u"日", u"一", u"二", u"三", u"四", u"五", u"六"};
    // Outside 1 to 7 there is no name to index; the empty string makes addClock leave out the
    // brackets. 1 picks the first name, 7 the last.
    if (weekday < 1 || weekday > 7)
        return QString();
    return QStringLiteral("星期") + QString::fromUtf16(names[weekday - 1]);
}

// Reports why a question got no answer and passes its status on, so a command can end with "return
// failed(...)". An interruption gets a fixed text in place of the answer's own message.
Status failed(const DeviceSession::Answer &answer, const Console &console)
{
    console.error(answer.status == Status::Interrupted ? QStringLiteral("已中断") : answer.message);
    return answer.status;
}

// The clock read, and its lines and fields.
struct ClockReading {
    ClockWire wire{};
    QDateTime computer; // when the reply came
};

// Asks for the clock and gives either the reading or the failed answer, which the caller hands to
// failed(). The computer's time is taken right after the reply, because the offset is reckoned
// against that moment and not against the time of printing.
std::variant<ClockReading, DeviceSession::Answer> readClock(DeviceSession &session)
{
    const DeviceSession::Answer answer =
        session.ask(readQuestion(QStringLiteral("读取时钟"), ClockRead, decodeClockReply));
    if (!answer.answered())
        return answer;
    return ClockReading{*decodeClockReply(answer.reply), QDateTime::currentDateTime()};
}

// Adds the clock to both forms of output, the text lines and the JSON fields; show() later picks
// one of them. The two must be kept in step when something is added here.
void addClock(const ClockReading &clock, QStringList &lines, JsonFields &json)
{
    const std::optional<QDateTime> device = clockDateTime(clock.wire);
    // The weekday is the recorder's own byte, reported as it stands and not compared with the
    // date. It is read before the validity check because both branches report it.
    const std::uint8_t weekday = clock.wire[5];
    if (!device) {
        // With no valid date there is no offset to reckon. The text line shows the boxes as read,
        // so the bad field can be seen, and the JSON carries null for clock and offset but keeps
        // the weekday.
        const ClockTexts texts = clockTextsFromWire(clock.wire);
        QStringList shown;
        for (const QString &t : texts)
            shown << t;
        lines << QStringLiteral("设备时钟：不是有效的时间（%1）").arg(shown.join(QLatin1Char(' ')));
        json.append({QStringLiteral("clock"), QJsonValue::Null});
        json.append({QStringLiteral("weekday"), int(weekday)});
        json.append({QStringLiteral("clockOffsetSeconds"), QJsonValue::Null});
        return;
    }
    const qint64 offset = clockOffsetSeconds(*device, clock.computer);
    const QString day = weekdayText(weekday);
    lines << QStringLiteral("设备时钟：%1%2")
                 .arg(dateTimeText(*device), day.isEmpty() ? QString() : QStringLiteral("（%1）").arg(day));
    lines << QStringLiteral("时钟偏差：%1（电脑时间 %2）").arg(offsetText(offset), dateTimeText(clock.computer));
    // Written without an offset, unlike computerTime below, because the device's clock has no
    // zone.
    json.append({QStringLiteral("clock"), device->toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))});
    json.append({QStringLiteral("weekday"), int(weekday)});
    json.append({QStringLiteral("clockOffsetSeconds"), offset});
    json.append({QStringLiteral("computerTime"), isoTime(clock.computer)});
}

// Prints the collected output in one go, as a single JSON object or as text lines. The commands
// call it last, after their questions are answered.
void show(const Console &console, const QStringList &lines, const JsonFields &json)
{
    if (console.json()) {
        console.data(json);
        return;
    }
    for (const QString &line : lines)
        console.data(line);
}

} // namespace

// Asks the recorder for one setting after another, collecting text lines and JSON fields side by
// side. The first question without an answer ends the command, and since show() runs only at the
// end, a failed run leaves standard output empty rather than half filled.
Status runInfo(const CommonOptions &options, Interrupt &interrupt)
{
    const Console console(options.quiet, options.json);
    std::unique_ptr<DeviceSession> session;
    if (const Status opened = openSession(options, interrupt, console, session); opened != Status::Done)
        return opened;

    QStringList lines;
    JsonFields json;

    const DeviceSession::Answer counted =
        session->ask({.what = QStringLiteral("读取记录总数及记录指针"),
                      .pendingCommand = Command::CountPointer,
                      .request = [] { return countPointerReadCommand().request; },
                      .accept = [](const QByteArray &rx) { return decodeCountPointerReply(rx).has_value(); }});
    if (!counted.answered())
        return failed(counted, console);
    const CountPointerReply count = *decodeCountPointerReply(counted.reply);
    lines << QStringLiteral("记录总数：%1 条%2")
                 .arg(count.count)
                 .arg(count.countErased ? QStringLiteral("（存储器已清空）") : QString());
    lines << QStringLiteral("记录指针：%1（第 %2 页）").arg(count.pointer).arg(pageOfPointer(count.pointer));
    // As download --pages all reckons it: the window's rounding of the
    // pointer, and the first page alone for an empty memory.
    const std::variant<int, Refusal> total = pageTotalForPointer(double(count.pointer));
    // A pointer of 0 and a pointer that pageTotalForPointer refuses both fall back to 1 page.
    const int pages = count.pointer > 0 && std::holds_alternative<int>(total) ? std::get<int>(total) : 1;
    // Both places marked %1 are filled by the single arg(): 12 pages reads as page 1 to page 12,
    // 12 in all.
    lines << QStringLiteral("download 将读取：第 1 页到第 %1 页，共 %1 页").arg(pages);
    json.append({QStringLiteral("count"), count.count});
    json.append({QStringLiteral("pointer"), count.pointer});
    json.append({QStringLiteral("downloadPages"), pages});

    const DeviceSession::Answer interval =
        session->ask(readQuestion(QStringLiteral("读取自动记录时间"), IntervalRead, decodeIntervalReply));
    if (!interval.answered())
        return failed(interval, console);
    const int seconds = *decodeIntervalReply(interval.reply);
    // An interval of 0 seconds means that the recorder stores nothing by itself, so the line marks
    // it as manual recording.
    lines << QStringLiteral("自动记录时间：%1 秒%2")
                 .arg(seconds)
                 .arg(seconds == 0 ? QStringLiteral("（手动记录）") : QString());
    json.append({QStringLiteral("interval"), seconds});

    const DeviceSession::Answer mode =
        session->ask(readQuestion(QStringLiteral("读取数据存储模式"), StorageModeRead, decodeStorageModeReply));
    if (!mode.answered())
        return failed(mode, console);
    const int storageMode = *decodeStorageModeReply(mode.reply);
    lines << QStringLiteral("数据存储模式：%1").arg(modeText(storageMode));
    json.append({QStringLiteral("storageMode"), storageMode});

    const DeviceSession::Answer contrast =
        session->ask(readQuestion(QStringLiteral("读取液晶屏对比度"), LcdContrastRead, decodeLcdContrastReply));
    if (!contrast.answered())
        return failed(contrast, console);
    const int lcd = *decodeLcdContrastReply(contrast.reply);
    lines << QStringLiteral("液晶屏对比度：%1").arg(lcd);
    json.append({QStringLiteral("lcdContrast"), lcd});

    const DeviceSession::Answer sensors =
        session->ask(readQuestion(QStringLiteral("读取最大传感器数"), SensorCountRead, decodeSensorCountReply));
    if (!sensors.answered())
        return failed(sensors, console);
    const int maxSensors = *decodeSensorCountReply(sensors.reply);
    lines << QStringLiteral("最大传感器数：%1").arg(maxSensors);
    json.append({QStringLiteral("maxSensors"), maxSensors});

    const DeviceSession::Answer address =
        session->ask(readQuestion(QStringLiteral("读取设备地址"), AddressRead, decodeAddressReply));
    if (!address.answered())
        return failed(address, console);
    const int deviceAddress = *decodeAddressReply(address.reply);
    lines << QStringLiteral("设备地址：%1").arg(deviceAddress);
    json.append({QStringLiteral("address"), deviceAddress});

    const DeviceSession::Answer factory =
        session->ask(readQuestion(QStringLiteral("读取出厂日期"), FactoryRead, decodeFactoryReply));
    if (!factory.answered())
        return failed(factory, console);
    const FactoryInfo made = *decodeFactoryReply(factory.reply);
    // The year is two digits of this century, plain (not BCD).
    const QString madeText = QStringLiteral("%1-%2-%3")
                                 .arg(2000 + made.year)
                                 .arg(made.month, 2, 10, QLatin1Char('0'))
                                 .arg(made.day, 2, 10, QLatin1Char('0'));
    lines << QStringLiteral("出厂日期：%1").arg(madeText);
    lines << QStringLiteral("出厂编号：%1").arg(made.number);
    json.append({QStringLiteral("factoryDate"), madeText});
    json.append({QStringLiteral("factoryNumber"), made.number});

    // The clock last, so that its offset is taken as late as possible.
    const std::variant<ClockReading, DeviceSession::Answer> clock = readClock(*session);
    if (const auto *answer = std::get_if<DeviceSession::Answer>(&clock))
        return failed(*answer, console);
    addClock(std::get<ClockReading>(clock), lines, json);

    show(console, lines, json);
    return Status::Done;
}

// Reads the clock, after writing it first if --set was given. The value of --set is checked before
// the port is opened, so a mistyped time ends as a usage error without touching the recorder.
Status runClock(const ClockOptions &options, Interrupt &interrupt)
{
    const Console console(options.common.quiet, options.common.json);
    // Stays empty when --set was not given; the command then only reads.
    std::optional<ClockSetting> setting;
    if (!options.set.empty()) {
        const std::variant<ClockSetting, QString> parsed = parseClockSetting(QString::fromStdString(options.set));
        if (const QString *fault = std::get_if<QString>(&parsed)) {
            console.error(*fault);
            return Status::Usage;
        }
        setting = std::get<ClockSetting>(parsed);
        if (!setting->now) {
            // The bytes are only tried here and then dropped; the request below builds them again.
            // Trying them first lets a refusal end as a usage error, and the request can then take
            // the ClockWire from the variant without a check.
            const std::variant<ClockWire, QString> wire = clockWireFor(setting->time);
            if (const QString *fault = std::get_if<QString>(&wire)) {
                console.error(*fault);
                return Status::Usage;
            }
        }
    }

    std::unique_ptr<DeviceSession> session;
    if (const Status opened = openSession(options.common, interrupt, console, session); opened != Status::Done)
        return opened;

    if (setting) {
        if (setting->now) {
            // The clock keeps whole seconds: the write goes out as a second
            // begins, so the recorder is behind by the line's delay alone.
            const int toNextSecond = 1000 - QTime::currentTime().msec();
            // At 250 ms into a second this waits 750 ms, and exactly on a second the full 1000. If
            // the pause is cut short, the command ends before anything is written.
            if (!session->pause(toNextSecond))
                return Status::Interrupted;
        }
        // Filled in by the request lambda below, which captures it by reference, so it has to
        // outlive the ask() call.
        QDateTime written;
        const DeviceSession::Answer answer = session->ask(
            {.what = QStringLiteral("写时钟"),
             .pendingCommand = ClockWrite.reply.pendingCommand,
             .request =
                 [&] {
                     // The current time is taken when the frame is built, not when the command
                     // started, so the time spent opening the port and pausing does not make it
                     // stale. The note below then names the time that went into the frame.
                     written = setting->now ? QDateTime::currentDateTime() : setting->time;
                     return linkRequest(ClockWrite, clockValue(std::get<ClockWire>(clockWireFor(written))));
                 },
             // No handler decodes the answer to a write; any frame is one.
             .accept = [](const QByteArray &rx) { return !rx.isEmpty(); }});
        if (!answer.answered())
            return failed(answer, console);
        console.note(QStringLiteral("已写入设备时钟：%1").arg(dateTimeText(written)));
    }

    // After a write the clock is read back, so the output shows what the recorder now holds and
    // not what was sent.
    const std::variant<ClockReading, DeviceSession::Answer> clock = readClock(*session);
    if (const auto *answer = std::get_if<DeviceSession::Answer>(&clock))
        return failed(*answer, console);
    QStringList lines;
    JsonFields json;
    addClock(std::get<ClockReading>(clock), lines, json);
    show(console, lines, json);
    return Status::Done;
}

} // namespace vetrel::cli
