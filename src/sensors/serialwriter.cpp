#include "sensors/serialwriter.h"

#include "sensors/sensorframes.h"
#include "sensors/sensorinput.h"

#include <QFile>

namespace vetrel {

namespace {

// Far more than a serial-number file of 128 entries ever holds.
constexpr qint64 MaxSerialFileBytes = 1 << 20;

QString noListText()
{
    return QStringLiteral("请按正确的格式，先导入正确的传感器序列号");
}

} // namespace

SerialWriter::SerialWriter(CommandLink &link, const SensorSerials &serials, SensorForm &form, qint16 maxSensors,
                           QObject *parent)
    : QObject(parent), m_link(link), m_serials(serials), m_form(form), m_maxSensors(maxSensors),
      m_timer5(new QTimer(this)), m_replyTimer(new QTimer(this))
{
    m_timer5->setObjectName(QStringLiteral("Timer5"));
    m_replyTimer->setObjectName(QStringLiteral("Timer5Reply"));
    m_replyTimer->setSingleShot(true);
    connect(m_timer5, &QTimer::timeout, this, [this] { Timer5_Timer(); });
    connect(m_replyTimer, &QTimer::timeout, this, [this] { replyOverdue(); });
    link.registerHandler(Command::SerialWrite, this, [this](const Reply &reply) { writeReply(reply.bytes); });
}

QString SerialWriter::listed(int k) const
{
    if (k < 0 || k > MaxListedSerial)
        return {};
    return m_list[std::size_t(k)];
}

void SerialWriter::importFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        importContent({});
        return;
    }
    importContent(file.read(MaxSerialFileBytes));
}

void SerialWriter::importContent(const QByteArray &content)
{
    emit observationCleared();
    const SerialFileImport imported = readSerialFile(content);
    // A new import replaces the whole list, so that no serial number of an
    // earlier file is written for a sensor this file did not reach.
    m_list.fill(QString());
    for (qsizetype i = 0; i < imported.serials.size(); ++i)
        m_list[std::size_t(i + 1)] = imported.serials[i];
    m_serialCount = imported.count.value_or(0);
    emit serialListChanged();
    for (const QString &text : imported.lines)
        emit line(text);
    if (imported.boxes)
        m_form.setSerialBoxes(*imported.boxes);
    if (!imported.complete)
        emit notice({serialFileFormatError()});
}

QString SerialWriter::saveFile(const QString &chosenPath, const QString &programDir)
{
    if (chosenPath.isEmpty())
        return {};
    QString path = serialFileSavePath(chosenPath);
    const QString reason = writeSerialFile(path, serialFileContent(m_maxSensors, m_serials), programDir);
    if (!reason.isEmpty()) {
        emit notice({serialFileSaveError(path, reason)});
        return {};
    }
    return path;
}

SerialWriter::Refusal SerialWriter::writeFromBoxes()
{
    const Checked<std::uint8_t> address = checkRequestByte(m_form.text(SensorBox::txtObjStationID), addressLabel());
    if (!address)
        return {address.refusal};
    const Checked<std::uint8_t> sensor = checkRequestByte(m_form.text(SensorBox::txtObjSensorid), sensorIndexLabel());
    if (!sensor)
        return {sensor.refusal};
    const Checked<SerialBytes> serial = checkSerialBoxes(m_form.serialBoxes());
    if (!serial)
        return {QStringLiteral("传感器%1未写入：%2").arg(*sensor).arg(serial.refusal), true};
    m_writeSensor = *sensor;
    m_tries = 1;
    sendWrite(serialWriteRequest(*address, *sensor, *serial));
    return {};
}

void SerialWriter::sendWrite(const QByteArray &request)
{
    // Not a "command started": the write leaves the live values as they
    // are, and empties only the received text.
    m_link.transport().discardOutput();
    m_writeRequest = request;
    m_writeAwaited = true;
    if (writeAllRunning())
        m_replyTimer->start(ReplyWaitMs);
    m_link.request({.command = Command::SerialWrite,
                    .buffer = request,
                    .inputLimit = SerialWriteInputLimit,
                    .threshold = SerialWriteThreshold,
                    .lamp = Lamp::Yellow,
                    // A refused write says 00 in its count byte but still
                    // sends eight bytes and the CRC.
                    .replyLength = SerialWriteThreshold,
                    .marksStale = false},
                   this);
}

SerialWriter::Refusal SerialWriter::writeListed(int k)
{
    const std::optional<SerialBoxes> boxes = serialBoxesFrom(listed(k));
    if (!boxes)
        return {shortSerialRefusal(k), true};
    m_form.setSerialBoxes(*boxes);
    return writeFromBoxes();
}

bool SerialWriter::WriteSensorID()
{
    const Refusal refusal = writeFromBoxes();
    if (refusal.message.isEmpty())
        return true;
    emit notice({refusal.message});
    return false;
}

void SerialWriter::cmdFirst_Click()
{
    m_form.setText(SensorBox::txtObjSensorid, QStringLiteral("1"));
    if (listed(1).isEmpty())
        return;
    const Refusal refusal = writeListed(1);
    if (!refusal.message.isEmpty())
        emit notice({refusal.message});
}

void SerialWriter::cmdWriteNext_Click()
{
    const Checked<std::uint8_t> k = checkRequestByte(m_form.text(SensorBox::txtObjSensorid), sensorIndexLabel());
    if (!k) {
        emit notice({k.refusal});
        return;
    }
    if (*k > LastNextSensor) {
        emit notice({QStringLiteral("写操作结束")});
        return;
    }
    int next = *k + 1;
    m_form.setText(SensorBox::txtObjSensorid, QString::number(next));
    // Both wraps to sensor 1 are said: the box alone changed unnoticed, and
    // the next click wrote sensor 1 again.
    if (next > m_maxSensors) {
        m_form.setText(SensorBox::txtObjSensorid, QStringLiteral("1"));
        emit notice({QStringLiteral("已超过最大传感器数 %1，传感器序号回到 1，本次未写入").arg(m_maxSensors)});
        return;
    }
    if (m_serialCount <= 0) {
        emit notice({noListText()});
        return;
    }
    const bool wrapped = next > m_serialCount;
    if (wrapped) {
        m_form.setText(SensorBox::txtObjSensorid, QStringLiteral("1"));
        next = 1;
    }
    const Refusal refusal = writeListed(next);
    if (!refusal.message.isEmpty())
        emit notice({refusal.message});
    else if (wrapped)
        emit notice({QStringLiteral("序列号列表只有 %1 个，已回到第 1 个传感器写入").arg(m_serialCount)});
}

void SerialWriter::cmdWriteAllSn_Click()
{
    const Checked<int> interval = checkInterval(m_form.text(SensorBox::txtTimer5));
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
    m_writeAwaited = false;
    m_form.setText(SensorBox::txtObjSensorid, QStringLiteral("1"));
    // The run starts all the same; its first tick ends it.
    if (m_serialCount == 0)
        emit notice({noListText()});
    // 0 leaves the run idle, as a timer interval of 0 does.
    if (*interval == 0)
        return;
    m_link.claimLine(this, QStringLiteral("批量写入序列号"));
    m_timer5->start(*interval);
    emit writeAllRunningChanged(true);
}

void SerialWriter::cmdStopWrite_Click()
{
    stopRun();
}

void SerialWriter::Timer5_Timer()
{
    // The write sent last is still unanswered: the reply timer sends it again.
    if (m_writeAwaited && m_replyTimer->isActive())
        return;
    const Checked<std::uint8_t> k = checkRequestByte(m_form.text(SensorBox::txtObjSensorid), sensorIndexLabel());
    if (!k) {
        refuse(k.refusal);
        return;
    }
    if (*k > m_maxSensors || *k > m_serialCount) {
        endRun();
        return;
    }
    const Refusal refusal = writeListed(*k);
    if (!refusal.message.isEmpty() && !refusal.ofSerial) {
        // A box that refuses every sensor: one message, and the run stops.
        refuse(refusal.message);
        return;
    }
    // A serial number that cannot be written is reported in the observation
    // window beside the written ones, and the run goes on.
    if (refusal.ofSerial)
        emit line(refusal.message);
    if (*k >= LastRunSensor) {
        if (refusal.message.isEmpty())
            m_endOnReply = true;
        else
            endRun();
        return;
    }
    m_form.setText(SensorBox::txtObjSensorid, QString::number(*k + 1));
}

void SerialWriter::refuse(const QString &message)
{
    stopRun();
    emit notice({message});
}

void SerialWriter::endRun()
{
    // Stopped first, so nothing is sent while the message is open.
    stopRun();
    emit notice({QStringLiteral("操作结束"), true});
}

void SerialWriter::stopRun()
{
    const bool wasRunning = writeAllRunning();
    m_timer5->stop();
    m_replyTimer->stop();
    m_endOnReply = false;
    m_link.releaseLine(this);
    if (wasRunning)
        emit writeAllRunningChanged(false);
}

void SerialWriter::replyOverdue()
{
    if (!writeAllRunning() || !m_writeAwaited)
        return;
    if (m_tries >= WriteTries) {
        const int sensor = m_writeSensor;
        stopRun();
        emit notice(
            {QStringLiteral("传感器%1的序列号写入无应答（已试%2次），自动写入已停止").arg(sensor).arg(WriteTries)});
        return;
    }
    ++m_tries;
    sendWrite(m_writeRequest);
}

void SerialWriter::writeReply(const QByteArray &rxBytes)
{
    Q_UNUSED(rxBytes);
    // A reply is taken once: a second one (to a write sent again) would be
    // reported twice, or under the next sensor's number.
    if (!m_writeAwaited)
        return;
    m_writeAwaited = false;
    m_replyTimer->stop();
    // The received text is txtState, which the link set from this reply.
    emit line(serialWriteLine(m_writeSensor, m_link.receivedText()));
    if (m_endOnReply)
        endRun();
}

} // namespace vetrel
