#include "sensors/serialreader.h"

#include "sensors/sensorinput.h"

#include <algorithm>

namespace vetrel {

SerialReader::SerialReader(CommandLink &link, SensorSerials &serials, SensorForm &form, qint16 maxSensors,
                           QObject *parent)
    : QObject(parent), m_link(link), m_serials(serials), m_form(form), m_maxSensors(maxSensors),
      m_timer6(new QTimer(this)), m_replyTimer(new QTimer(this))
{
    m_timer6->setObjectName(QStringLiteral("Timer6"));
    m_replyTimer->setObjectName(QStringLiteral("Timer6Reply"));
    m_replyTimer->setSingleShot(true);
    connect(m_timer6, &QTimer::timeout, this, [this] { Timer6_Timer(); });
    connect(m_replyTimer, &QTimer::timeout, this, [this] { replyOverdue(); });
    link.registerHandler(Command::SerialRead, this, [this](const Reply &reply) { serialReadReply(reply.bytes); });
    link.registerHandler(Command::SensorIdentify, this, [this](const Reply &reply) { identifyReply(reply.bytes); });
    link.registerHandler(Command::SensorSearch, this, [this](const Reply &reply) { searchReply(reply.bytes); });
}

bool SerialReader::ReadSensorID(std::uint8_t address, std::uint8_t sensor)
{
    m_readAddress = address;
    m_readSensor = sensor;
    m_readAwaited = true;
    if (readAllRunning())
        m_replyTimer->start(ReplyWaitMs);
    // The receive buffer is emptied too: bytes left from a reply cut short
    // would otherwise be taken as the start of this one.
    return m_link.request({.command = Command::SerialRead,
                           .buffer = serialReadRequest(address, sensor),
                           .inputLimit = SerialReadInputLimit,
                           .threshold = SerialReadThreshold},
                          this) == SendOutcome::Written;
}

void SerialReader::setLastSensor(int sensor)
{
    // Entries 1 to 64 of sensorSerials.
    m_lastSensor = std::clamp(sensor, 1, SensorSerials::Count - 1);
}

void SerialReader::cmdReadSensorID_Click()
{
    readNext(Step::Click);
}

void SerialReader::Timer6_Timer()
{
    // The read sent last is still unanswered: the reply timer asks again.
    if (m_readAwaited && m_replyTimer->isActive())
        return;
    readNext(Step::Tick);
}

void SerialReader::readNext(Step step)
{
    const Checked<qint64> k = checkSensorStep(m_form.text(SensorBox::TXTsensorID), sensorNumberLabel());
    if (!k) {
        refuse(k.refusal);
        return;
    }
    if (*k <= 0) {
        m_form.setText(SensorBox::TXTsensorID, QStringLiteral("1"));
        return;
    }
    bool sent = false;
    if (*k <= m_lastSensor) {
        const Checked<std::uint8_t> address = checkRequestByte(m_form.text(SensorBox::txtSta), addressLabel());
        if (!address) {
            refuse(address.refusal);
            return;
        }
        m_tries = 1;
        ReadSensorID(*address, std::uint8_t(*k));
        sent = true;
    }
    if (*k < m_lastSensor) {
        m_form.setText(SensorBox::TXTsensorID, QString::number(*k + 1));
        return;
    }
    m_form.setText(SensorBox::TXTsensorID, QString::number(m_lastSensor));
    if (step == Step::Tick && sent && readAllRunning()) {
        m_finishOnReply = true;
        return;
    }
    finishReadAll();
}

void SerialReader::refuse(const QString &message)
{
    // One message, not one per tick.
    stopRun();
    emit notice({message});
}

void SerialReader::finishReadAll()
{
    // Stopped first, so nothing is sent while the message is open.
    stopRun();
    emit notice({QStringLiteral("读取完成")});
}

void SerialReader::stopRun()
{
    const bool wasRunning = readAllRunning();
    m_timer6->stop();
    m_replyTimer->stop();
    m_finishOnReply = false;
    m_link.releaseLine(this);
    if (wasRunning)
        emit readAllRunningChanged(false);
}

void SerialReader::stopReadAll()
{
    stopRun();
}

void SerialReader::cmdReadAllSN_Click()
{
    const Checked<int> interval = checkInterval(m_form.text(SensorBox::TXTtimerSet2));
    if (!interval) {
        emit notice({interval.refusal});
        return;
    }
    // The run holds the line from its first tick to its end.
    if (!m_link.lineFreeFor(this)) {
        emit notice({lineBusyText()});
        return;
    }
    stopRun();
    m_readAwaited = false;
    m_form.setText(SensorBox::TXTsensorID, QStringLiteral("1"));
    emit observationCleared();
    // 0 leaves the run idle, as a timer interval of 0 does.
    if (*interval == 0)
        return;
    m_link.claimLine(this, QStringLiteral("读全部序列号"));
    m_timer6->start(*interval);
    emit readAllRunningChanged(true);
}

void SerialReader::replyOverdue()
{
    if (!readAllRunning() || !m_readAwaited)
        return;
    if (m_tries >= ReadTries) {
        const int sensor = m_readSensor;
        stopRun();
        emit notice({QStringLiteral("传感器%1的序列号读取无应答（已试%2次），读取已停止").arg(sensor).arg(ReadTries)});
        return;
    }
    ++m_tries;
    ReadSensorID(m_readAddress, std::uint8_t(m_readSensor));
}

void SerialReader::serialReadReply(const QByteArray &rxBytes)
{
    // A reply is taken once: a second one (to a read asked again) would
    // otherwise be shown twice, or under the next sensor's number.
    if (!m_readAwaited)
        return;
    const std::optional<SerialBytes> serial = decodeSerialReadReply(rxBytes);
    if (!serial)
        return;
    m_readAwaited = false;
    m_replyTimer->stop();
    emit line(serialReadLine(m_readSensor, *serial));
    m_serials.setSerial(m_readSensor, serialText(*serial));
    if (m_finishOnReply)
        finishReadAll();
}

void SerialReader::cmdAutoInput_Click()
{
    const Checked<std::uint8_t> address = checkRequestByte(m_form.text(SensorBox::txtObjStationID), addressLabel());
    if (!address) {
        emit notice({address.refusal});
        return;
    }
    const Checked<std::uint8_t> n = checkRequestByte(m_form.text(SensorBox::txtSensorReadID), sensorNumberLabel());
    if (!n) {
        emit notice({n.refusal});
        return;
    }
    m_link.request({.command = Command::SensorIdentify,
                    .buffer = identifyRequest(*address, *n),
                    .inputLimit = IdentifyInputLimit,
                    .threshold = IdentifyThreshold});
    m_identifySensor = *n;
    m_form.setText(SensorBox::txtSensorReadID, *n < m_maxSensors ? QString::number(*n + 1) : QStringLiteral("1"));
}

void SerialReader::identifyReply(const QByteArray &rxBytes)
{
    if (const std::optional<SerialBytes> serial = decodeIdentifyReply(rxBytes))
        emit line(identifyLine(m_identifySensor, *serial));
}

void SerialReader::cmdAutoSearch_Click()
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

void SerialReader::searchReply(const QByteArray &rxBytes)
{
    if (const std::optional<int> found = decodeSearchReply(rxBytes))
        emit line(searchLine(*found));
}

} // namespace vetrel
