// read: live values, once or every so many milliseconds, one line each.

#include "cli/clocktext.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/interrupt.h"
#include "cli/session.h"
#include "core/requestrun.h"
#include "live/livereading.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonValue>
#include <QStringList>

namespace vetrel::cli {

namespace {

struct Reading {
    QStringList texts;        // by the live panel's value rule
    QList<std::uint16_t> raw; // the values as received
};

// 0xFFFF: the channel has no sensor. The window shows 0 there; a script
// must not take that for a temperature.
constexpr std::uint16_t NoSensor = 0xFFFF;

Reading readingOf(const QByteArray &rx, const LiveRequest &request)
{
    Reading reading;
    placeLiveValues(rx, liveReplyLength(request.count), request.station, [&](int, std::uint16_t v) {
        reading.texts << (v == NoSensor ? QString() : decodeLiveValue(v));
        reading.raw << v;
    });
    return reading;
}

// "时间", then each value's box as the live panel numbers it ("1#").
QString headerOf(const LiveRequest &request)
{
    QStringList names{QStringLiteral("时间")};
    const int length = liveReplyLength(request.count);
    placeLiveValues(QByteArray(length, '\0'), length, request.station,
                    [&names](int box, std::uint16_t) { names << QStringLiteral("%1#").arg(box + 1); });
    return names.join(QLatin1Char('\t'));
}

void show(const Console &console, const LiveRequest &request, const Reading &reading, const QDateTime &at)
{
    if (console.json()) {
        QJsonArray values;
        QJsonArray raw;
        for (int j = 0; j < reading.texts.size(); ++j) {
            values.append(reading.raw[j] == NoSensor ? QJsonValue(QJsonValue::Null)
                                                     : QJsonValue(reading.texts[j].toDouble()));
            raw.append(int(reading.raw[j]));
        }
        console.data(JsonFields{{QStringLiteral("time"), isoTime(at)},
                                {QStringLiteral("station"), int(request.station)},
                                {QStringLiteral("start"), int(request.start)},
                                {QStringLiteral("values"), values},
                                {QStringLiteral("raw"), raw}});
        return;
    }
    console.data(at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char('\t') +
                 reading.texts.join(QLatin1Char('\t')));
}

} // namespace

Status runRead(const ReadOptions &options, Interrupt &interrupt)
{
    const Console console(options.common.quiet, options.common.json);
    LiveRequest request;
    request.function = std::uint8_t(options.function);
    request.start = std::uint8_t(options.start);
    int station = options.station;
    int count = options.count;
    if (station < 0 || count < 0) {
        const std::variant<StartupSettings, QString> settings = moduleSettings(options.common);
        if (const QString *fault = std::get_if<QString>(&settings)) {
            console.error(*fault + QStringLiteral("；可用 --station 和 --count 指定"));
            return Status::Usage;
        }
        // As the window fills its boxes at start; a value that no request
        // byte holds is refused, as a typed one would be.
        const StartupSettings &s = std::get<StartupSettings>(settings);
        if (station < 0)
            station = s.defaultAddress;
        if (count < 0)
            count = s.maxSensors;
        if (station < 0 || station > 255 || count < 1 || count > MaxLiveCount) {
            console.error(QStringLiteral("ModSet.set 中的设备地址 %1 或传感器数 %2 不能用于读取；可用 --station 和 "
                                         "--count 指定")
                              .arg(station)
                              .arg(count));
            return Status::Usage;
        }
    }
    request.station = std::uint8_t(station);
    request.count = std::uint8_t(count);

    std::unique_ptr<DeviceSession> opened;
    if (const Status status = openSession(options.common, interrupt, console, opened); status != Status::Done)
        return status;
    DeviceSession &session = *opened;
    // The column names come with the first reading, so a read that gets no
    // answer writes nothing to standard output.
    bool named = console.json() || console.quiet();
    const auto showReading = [&](const QByteArray &reply) {
        if (!named)
            console.data(headerOf(request));
        named = true;
        show(console, request, readingOf(reply, request), QDateTime::currentDateTime());
    };

    const int length = liveReplyLength(request.count);
    const DeviceSession::Question question{.what = QStringLiteral("读取站号 %1 的实时数据").arg(request.station),
                                           .pendingCommand = Command::LiveRead,
                                           .request = [&] { return liveLinkRequest(request); },
                                           .accept = [length](const QByteArray &rx) { return rx.size() >= length; }};

    if (options.everyMs <= 0) {
        const DeviceSession::Answer answer = session.ask(question);
        if (!answer.answered()) {
            console.error(answer.status == Status::Interrupted ? QStringLiteral("已中断") : answer.message);
            return answer.status;
        }
        showReading(answer.reply);
        return Status::Done;
    }

    // Readings at fixed times from the start; one that gets no answer within
    // the period (or the time-out, if shorter) is reported and the next one
    // goes out on time. Ctrl-C or the end of --for is the normal end.
    QElapsedTimer clock;
    clock.start();
    const qint64 forMs = qint64(options.forSeconds) * 1000;
    // A time-out of 0 waits as long as a run would, instead of not at all.
    const int waitMs =
        std::min(options.everyMs, session.replyTimeoutMs() > 0 ? session.replyTimeoutMs() : repeatTimeFor(0));
    int answered = 0;
    QString lastFailure; // why the last reading that failed did
    for (qint64 k = 0;; ++k) {
        const qint64 due = k * options.everyMs;
        if (forMs > 0 && due >= forMs)
            break;
        if (!session.pause(int(due - clock.elapsed())))
            break;
        const DeviceSession::Answer answer = session.askOnce(question, waitMs);
        if (answer.status == Status::Interrupted)
            break;
        if (answer.status == Status::PortFailed) {
            console.error(answer.message);
            return Status::PortFailed;
        }
        if (answer.answered()) {
            ++answered;
            showReading(answer.reply);
        } else {
            // A refusal or a damaged reply is told as such, not as silence.
            lastFailure = answer.message;
            console.error(QStringLiteral("第 %1 次读取：%2").arg(k + 1).arg(answer.message));
        }
    }
    if (answered == 0) {
        // Interrupted before any reading was over: the recorder was not
        // found wanting.
        if (lastFailure.isEmpty()) {
            console.error(QStringLiteral("已中断"));
            return Status::Interrupted;
        }
        console.error(lastFailure);
        return Status::NoAnswer;
    }
    return Status::Done;
}

} // namespace vetrel::cli
