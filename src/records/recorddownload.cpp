/*
 * Reads records one at a time, as single reads or as a run over a range. The number of sensors
 * fixes the record length and so each record's address; a run therefore asks for it first and
 * starts its items only when maximumSensorsReplied has a usable number. That wait has its own
 * timer and retry count. Afterwards RequestRun drives the items and calls the overrides here to
 * build requests, check addresses, take replies and word failures.
 */
#include "records/recorddownload.h"

#include <algorithm>

namespace vetrel {

RecordDownload::RecordDownload(CommandLink &link, Options options, QObject *parent)
    : RequestRun(link, Command::Record, options.timing, parent), m_checkCrc(options.checkCrc)
{
    m_sensorTimeout.setSingleShot(true);
    connect(&m_sensorTimeout, &QTimer::timeout, this, [this] { sensorsTimedOut(); });
}

std::optional<Refusal> RecordDownload::sensorRefusal(int sensors) const
{
    if (sensors == 0)
        return Refusal{readSensorsFirstText()};
    // The upper limit keeps the record length in one byte: 123 sensors give 254, while 124 would
    // give 256 and wrap to 0.
    if (sensors < 0 || sensors > MaxRecordSensors)
        return Refusal{tooManySensorsText()};
    return std::nullopt;
}

std::variant<SendResult, Refusal> RecordDownload::readRecord(const RecordReadInputs &inputs)
{
    if (std::optional<Refusal> busy = busyRefusal())
        return *busy;
    if (inputs.pointer == 0)
        return readCountAndPointerFirst();
    if (const std::optional<Refusal> refusal = sensorRefusal(inputs.sensors))
        return *refusal;
    if (inputs.record < 0)
        return Refusal{negativeRecordText()};
    // With 10 sensors a record takes 28 bytes: record 2340 at address 65520 is read, record 2341
    // at 65548 is not. Nothing is sent in that case and m_sensors keeps its value.
    if (recordAddress(inputs.sensors, inputs.record) >= RecordAddressLimit)
        return SendResult::AddressLimit;
    // Must come before the send, because requestFor computes length and address from m_sensors.
    m_sensors = inputs.sensors;
    return sendSingle(inputs.record);
}

std::optional<Refusal> RecordDownload::start(const RecordRunInputs &inputs)
{
    if (std::optional<Refusal> busy = busyRefusal())
        return busy;
    if (inputs.pointer == 0)
        return readCountAndPointerFirst();
    if (inputs.first < 0)
        return Refusal{negativeRecordText()};
    m_runFirst = inputs.first;
    m_recordCount = inputs.recordCount;
    // Not checked yet, since the reply may replace it; maximumSensorsReplied makes the check
    // before the first record.
    m_sensors = inputs.sensors;
    if (!enterRun(QStringLiteral("按条读取所有记录")))
        return busyRefusal();
    setReadingAllRecords(true);
    // Both flags are set before the request goes out, because maximumSensorsReplied ignores a
    // reply unless it finds both.
    m_waitingForSensors = true;
    m_sensorAttempt = 0;
    sendMaximumSensorsRead();
    return std::nullopt;
}

void RecordDownload::sendMaximumSensorsRead()
{
    const MemoryCommand command = maximumSensorsReadCommand();
    // The timer runs even if the request cannot be written, so a closed port uses up the same
    // retries as a silent recorder.
    m_sensorTimeout.start(std::max(0, timing().repeatMs));
    m_sensorReadWritten = link().request(command.linkRequest(), this) == SendOutcome::Written;
}

void RecordDownload::sensorsTimedOut()
{
    if (!m_waitingForSensors || !running())
        return;
    // With 3 retries the request goes out four times, and the fourth timeout ends the run. The
    // outcome of the last send decides between no reply and port closed.
    if (m_sensorAttempt >= timing().retries) {
        if (m_sensorReadWritten)
            endRun(End::NoReply,
                   QStringLiteral("读取最大传感器数没有应答（已重试%1次），读取已停止").arg(timing().retries));
        else
            endRun(
                End::PortClosed,
                QStringLiteral("串口未打开，读取最大传感器数无法发出（已重试%1次），读取已停止").arg(timing().retries));
        return;
    }
    ++m_sensorAttempt;
    sendMaximumSensorsRead();
}

void RecordDownload::maximumSensorsReplied(std::optional<int> sensors)
{
    // Drops a second or late reply, which would otherwise start the records again in the middle of
    // a run.
    if (!m_readingAllRecords || !m_waitingForSensors)
        return;
    m_waitingForSensors = false;
    m_sensorTimeout.stop();
    // A reply without a number leaves the value given to start() in place, and that value must
    // pass the same check.
    if (sensors)
        m_sensors = *sensors;
    if (const std::optional<Refusal> refusal = sensorRefusal(m_sensors)) {
        endRun(End::Refused, refusal->text);
        return;
    }
    startItems(m_runFirst, m_recordCount);
}

void RecordDownload::setReadingAllRecords(bool reading)
{
    if (m_readingAllRecords == reading)
        return;
    m_readingAllRecords = reading;
    emit readingAllRecordsChanged(reading);
}

void RecordDownload::runEnded(End)
{
    // A run can end while it still waits for the sensor number; stopping the timer here keeps it
    // from firing into a later run.
    m_waitingForSensors = false;
    m_sensorTimeout.stop();
    setReadingAllRecords(false);
}

CommandLink::Request RecordDownload::requestFor(qint64 item)
{
    CommandLink::Request request = recordReadCommand(m_sensors, item).linkRequest();
    // Taken afresh for each request, so a change of the setting during a run applies from the next
    // request built.
    request.checkCrc = m_checkCrc;
    return request;
}

std::optional<RequestRun::End> RecordDownload::endBefore(qint64 item, QString &message)
{
    if (recordAddress(m_sensors, item) < RecordAddressLimit)
        return std::nullopt;
    message = QStringLiteral("第%1条记录的地址超出65535，读取已停止；%2")
                  .arg(item)
                  .arg(receivedSummary(QStringLiteral("条"), QStringLiteral("尚未收到任何一条记录")));
    return End::AddressLimit;
}

bool RecordDownload::deliver(qint64 item, const QByteArray &rxBytes)
{
    const std::optional<RecordReply> record = decodeRecordReply(rxBytes);
    // Only an empty reply is turned down here. A short one is still delivered, with hasTime false
    // or fewer values than announced.
    if (!record)
        return false;
    emit recordReceived(item, *record);
    return true;
}

QString RecordDownload::noReplyMessage(qint64 item, bool portClosed, const QString &fault) const
{
    const QString summary = receivedSummary(QStringLiteral("条"), QStringLiteral("尚未收到任何一条记录"));
    if (portClosed)
        return QStringLiteral("串口未打开，第%1条记录无法发出（已重试%2次），读取已停止；%3")
            .arg(item)
            .arg(tries() - 1)
            .arg(summary);
    if (!fault.isEmpty())
        return QStringLiteral("第%1条记录的应答有误（%2，已重试%3次），读取已停止；%4")
            .arg(item)
            .arg(fault)
            .arg(tries() - 1)
            .arg(summary);
    return QStringLiteral("第%1条记录没有应答（已重试%2次），读取已停止；%3").arg(item).arg(tries() - 1).arg(summary);
}

} // namespace vetrel
