/*
 * Reads sensor serial numbers over the link, identifies single sensors and searches for them,
 * turning each usable reply into a line for the observation window. A single read and a read-all
 * share one path: SerialReadRun builds the request, decodes the reply in deliver and emits
 * serialRead, which SerialReader turns into a line, a stored serial number and, during a run, a
 * new box value. Identify and search bypass the run: they go straight to the link and have reply
 * handlers of their own. Values taken from the form are checked before a request is sent, and a
 * refused one ends in a notice.
 */
#include "sensors/serialreader.h"

#include "core/runprogress.h"
#include "sensors/sensorinput.h"

#include <algorithm>

namespace vetrel {

// The last timing value counts repeats after the first try, hence ReadTries - 1: 3 tries are 2
// repeats. The two times hold only until start sets its own.
SerialReadRun::SerialReadRun(CommandLink &link, QObject *parent)
    : RequestRun(link, Command::SerialRead, RunTiming{1000, 2000, ReadTries - 1}, parent)
{
}

std::optional<Refusal> SerialReadRun::start(std::uint8_t address, int last, int tickMs, int repeatMs)
{
    // Asked before setTiming, so that a refused start leaves the timing of a run in progress
    // alone.
    if (std::optional<Refusal> busy = busyRefusal())
        return busy;
    setTiming({tickMs, repeatMs, ReadTries - 1});
    if (!enterRun(QStringLiteral("读全部序列号")))
        return busyRefusal();
    // Set once the run is entered and before startItems, because requestFor puts this address into
    // each request of the run.
    m_address = address;
    startItems(1, std::max(1, last));
    return std::nullopt;
}

SendResult SerialReadRun::readOne(std::uint8_t address, int sensor)
{
    // Overwrites the address the run uses as well, so callers ask busyRefusal first, as
    // readNextSerial does.
    m_address = address;
    return sendSingle(sensor);
}

QString SerialReadRun::receivedText() const
{
    return receivedSummary(QStringLiteral("个"), QStringLiteral("尚未收到任何一个"));
}

CommandLink::Request SerialReadRun::requestFor(qint64 item)
{
    // The receive buffer is emptied too: bytes left from a reply cut short
    // would otherwise be taken as the start of this one.
    return {.command = Command::SerialRead,
            .buffer = serialReadRequest(m_address, std::uint8_t(item)),
            .inputLimit = SerialReadInputLimit,
            .threshold = SerialReadThreshold};
}

// False means the bytes did not decode: nothing is emitted, and the item does not count as
// delivered.
bool SerialReadRun::deliver(qint64 item, const QByteArray &rxBytes)
{
    const std::optional<SerialBytes> serial = decodeSerialReadReply(rxBytes);
    if (!serial)
        return false;
    emit serialRead(int(item), *serial);
    return true;
}

// A closed port is reported ahead of a fault, so a fault text left from an earlier try does not
// hide that the request could not go out.
QString SerialReadRun::noReplyMessage(qint64 item, bool portClosed, const QString &fault) const
{
    const QString received = receivedText();
    if (portClosed)
        return QStringLiteral("串口未打开，传感器%1的序列号读取无法发出（已试%2次），读取已停止；%3")
            .arg(item)
            .arg(tries())
            .arg(received);
    if (!fault.isEmpty())
        return QStringLiteral("传感器%1的序列号读取应答有误（%2，已试%3次），读取已停止；%4")
            .arg(item)
            .arg(fault)
            .arg(tries())
            .arg(received);
    return QStringLiteral("传感器%1的序列号读取无应答（已试%2次），读取已停止；%3")
        .arg(item)
        .arg(tries())
        .arg(received);
}

SerialReader::SerialReader(CommandLink &link, SensorSerials &serials, SensorForm &form, qint16 maxSensors,
                           QObject *parent)
    : QObject(parent), m_link(link), m_serials(serials), m_form(form), m_maxSensors(maxSensors),
      m_run(new SerialReadRun(link, this))
{
    m_run->pacingTimer()->setObjectName(QStringLiteral("Timer6"));
    // Single reads arrive through this signal too, so serialRead must not assume that a run is
    // active.
    connect(m_run, &SerialReadRun::serialRead, this,
            [this](int sensor, const SerialBytes &serial) { serialRead(sensor, serial); });
    connect(m_run, &RequestRun::runningChanged, this, &SerialReader::readAllRunningChanged);
    connect(m_run, &RequestRun::ended, this,
            [this](RequestRun::End end, const QString &message) { runEnded(end, message); });
    link.registerHandler(Command::SensorIdentify, this, [this](const Reply &reply) { identifyReply(reply.bytes); });
    link.registerHandler(Command::SensorSearch, this, [this](const Reply &reply) { searchReply(reply.bytes); });
}

// Out-of-range counts are pulled in, not refused: 0 becomes 1 and 100 becomes 64. A read-all
// already started keeps the last sensor it was given.
void SerialReader::setLastSensor(int sensor)
{
    // Entries 1 to 64 of sensorSerials.
    m_lastSensor = std::clamp(sensor, 1, SensorSerials::Count - 1);
}

// With 30 as the last sensor, 29 in the box reads sensor 29 and moves the box to 30; 30 reads
// sensor 30, stays and gives the notice; 45 reads nothing and falls back to 30 with the same
// notice. Zero or less only resets the box to 1.
void SerialReader::readNextSerial()
{
    if (const std::optional<Refusal> busy = m_run->busyRefusal()) {
        emit notice({busy->text});
        return;
    }
    const Checked<qint64> step = checkSensorStep(m_form.text(SensorBox::TXTsensorID), sensorNumberLabel());
    if (const Refusal *refused = refusalOf(step)) {
        emit notice({refused->text});
        return;
    }
    const qint64 k = std::get<qint64>(step);
    if (k <= 0) {
        m_form.setText(SensorBox::TXTsensorID, QStringLiteral("1"));
        return;
    }
    if (k <= m_lastSensor) {
        const Checked<std::uint8_t> address = checkRequestByte(m_form.text(SensorBox::txtSta), addressLabel());
        if (const Refusal *refused = refusalOf(address)) {
            emit notice({refused->text});
            return;
        }
        m_run->readOne(std::get<std::uint8_t>(address), int(k));
    }
    if (k < m_lastSensor) {
        m_form.setText(SensorBox::TXTsensorID, QString::number(k + 1));
        return;
    }
    m_form.setText(SensorBox::TXTsensorID, QString::number(m_lastSensor));
    emit notice({QStringLiteral("读取完成")});
}

void SerialReader::readAllSerials()
{
    const Checked<int> interval = checkInterval(m_form.text(SensorBox::TXTtimerSet2));
    if (const Refusal *refused = refusalOf(interval)) {
        emit notice({refused->text});
        return;
    }
    const Checked<std::uint8_t> address = checkRequestByte(m_form.text(SensorBox::txtSta), addressLabel());
    if (const Refusal *refused = refusalOf(address)) {
        emit notice({refused->text});
        return;
    }
    if (const std::optional<Refusal> busy = m_run->busyRefusal()) {
        emit notice({busy->text});
        return;
    }
    // Follows the checks, so a refused input or a busy line keeps the earlier results on screen,
    // and precedes the start, so no line of the new run is wiped. An interval of 0 still gets this
    // reset.
    m_form.setText(SensorBox::TXTsensorID, QStringLiteral("1"));
    emit observationCleared();
    // 0 leaves the run idle, as a timer interval of 0 does.
    const int tickMs = std::get<int>(interval);
    if (tickMs == 0)
        return;
    // Worked out at each start, so a reply time-out changed since the last run takes effect.
    const int repeatMs = m_repeatMs > 0 ? m_repeatMs : repeatTimeFor(m_link.replyTimeout());
    if (const std::optional<Refusal> refusal =
            m_run->start(std::get<std::uint8_t>(address), m_lastSensor, tickMs, repeatMs))
        emit notice({refusal->text});
}

void SerialReader::stopReadAll()
{
    m_run->stop();
}

// Outside a run the box is left alone, since readNextSerial moves it itself. In a run to sensor
// 30, the reply of sensor 12 sets the box to 13, and that of sensor 30 leaves it at 30. The limit
// is the run's own last item, as m_lastSensor may have changed meanwhile.
void SerialReader::serialRead(int sensor, const SerialBytes &serial)
{
    emit line(serialReadLine(sensor, serial));
    m_serials.setSerial(sensor, serialText(serial));
    // During the read-all the box names the next sensor once this one came,
    // so that a failed run leaves it on the sensor that did not answer.
    if (m_run->running())
        m_form.setText(SensorBox::TXTsensorID, QString::number(std::min<qint64>(sensor + 1, m_run->lastItem())));
}

// A finished or failed run gives both a status text and a notice; a stopped one gives the status
// alone. The counts are read from the run after its end, so they must outlast it.
void SerialReader::runEnded(RequestRun::End end, const QString &message)
{
    const QString what = QStringLiteral("读全部序列号：");
    const qint64 first = m_run->firstItem();
    const qint64 received = m_run->receivedCount();
    if (end == RequestRun::End::Finished) {
        emit status(what + finishedRunText(first, received, QStringLiteral("个"), m_run->progress().elapsedMs));
        emit notice({QStringLiteral("读取完成")});
    } else if (end == RequestRun::End::Stopped) {
        emit status(what + stoppedRunText(first, received, QStringLiteral("个")));
    } else {
        emit status(what + message);
        emit notice({message});
    }
}

void SerialReader::startAutoInput()
{
    const Checked<std::uint8_t> address = checkRequestByte(m_form.text(SensorBox::txtObjStationID), addressLabel());
    if (const Refusal *refused = refusalOf(address)) {
        emit notice({refused->text});
        return;
    }
    const Checked<std::uint8_t> sensor = checkRequestByte(m_form.text(SensorBox::txtSensorReadID), sensorNumberLabel());
    if (const Refusal *refused = refusalOf(sensor)) {
        emit notice({refused->text});
        return;
    }
    const std::uint8_t n = std::get<std::uint8_t>(sensor);
    // Refused while a run holds the line: nothing was sent, so the sensor of
    // the answer still due and the box stay as they were.
    if (m_link.request({.command = Command::SensorIdentify,
                        .buffer = identifyRequest(std::get<std::uint8_t>(address), n),
                        .inputLimit = IdentifyInputLimit,
                        .threshold = IdentifyThreshold}) == SendOutcome::Busy)
        return;
    // The decoded identify reply yields just a serial number, so the sensor it belongs to is
    // remembered here for identifyReply. Any outcome other than Busy gets this far and moves the
    // box on.
    m_identifySensor = n;
    // With 30 as the maximum, 29 is followed by 30, while 30 and anything above it go back to 1.
    m_form.setText(SensorBox::txtSensorReadID, n < m_maxSensors ? QString::number(n + 1) : QStringLiteral("1"));
}

// Produces a line only: unlike serialRead, it leaves the stored serial numbers untouched. A reply
// that does not decode is dropped silently.
void SerialReader::identifyReply(const QByteArray &rxBytes)
{
    if (const std::optional<SerialBytes> serial = decodeIdentifyReply(rxBytes))
        emit line(identifyLine(m_identifySensor, *serial));
}

void SerialReader::searchSensors()
{
    // Not a "command started": the search leaves the live values as they
    // are, and empties only the received text.
    m_link.request({.command = Command::SensorSearch,
                    .buffer = searchRequest(),
                    .frameLength = SearchFrameLength,
                    .inputLimit = SearchInputLimit,
                    .threshold = SearchThreshold,
                    .marksStale = false});
}

// The test is for a decoded value, not for a nonzero one, so a count of 0 would still be shown.
void SerialReader::searchReply(const QByteArray &rxBytes)
{
    if (const std::optional<int> found = decodeSearchReply(rxBytes))
        emit line(searchLine(*found));
}

} // namespace vetrel
