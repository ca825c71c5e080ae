#include "sensors/serialwriter.h"

#include "core/runprogress.h"
#include "link/frame.h"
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

SerialWriteRun::SerialWriteRun(CommandLink &link, QObject *parent)
    : RequestRun(link, Command::SerialWrite, RunTiming{2000, 2000, WriteTries - 1}, parent)
{
}

std::optional<Refusal> SerialWriteRun::start(std::vector<Write> plan, int tickMs, int repeatMs)
{
    if (std::optional<Refusal> busy = busyRefusal())
        return busy;
    if (plan.empty())
        return Refusal{noListText()};
    setTiming({tickMs, repeatMs, WriteTries - 1});
    if (!enterRun(QStringLiteral("批量写入序列号")))
        return busyRefusal();
    m_plan = std::move(plan);
    m_singleWrite = false;
    m_confirmed = m_failed = 0;
    startItems(1, planSize());
    return std::nullopt;
}

SendResult SerialWriteRun::writeOne(int sensor, const QByteArray &request)
{
    m_single = {sensor, request};
    m_singleWrite = true;
    return sendSingle(sensor);
}

const SerialWriteRun::Write *SerialWriteRun::planned(qint64 item) const
{
    return item >= 1 && item <= planSize() ? &m_plan[std::size_t(item - 1)] : nullptr;
}

int SerialWriteRun::sensorOf(qint64 item) const
{
    const Write *write = planned(item);
    return write ? write->sensor : 0;
}

QString SerialWriteRun::answersText() const
{
    const int answered = m_confirmed + m_failed;
    if (answered == 0)
        return QStringLiteral("尚未写入任何一个");
    return QStringLiteral("已写入%1个（成功%2个，失败%3个）").arg(answered).arg(m_confirmed).arg(m_failed);
}

CommandLink::Request SerialWriteRun::requestFor(qint64 item)
{
    const Write *write = running() ? planned(item) : nullptr;
    // Not a "command started": the write leaves the live values as they
    // are, and empties only the received text.
    link().transport().discardOutput();
    return {.command = Command::SerialWrite,
            .buffer = write ? write->request : m_single.request,
            .inputLimit = SerialWriteInputLimit,
            .threshold = SerialWriteThreshold,
            .lamp = Lamp::Yellow,
            // A refused write says 00 in its count byte but still sends
            // eight bytes and the CRC.
            .replyLength = SerialWriteThreshold,
            .marksStale = false};
}

bool SerialWriteRun::deliver(qint64 item, const QByteArray &rxBytes)
{
    // Outside a run the answer is the single write's, unless it is the
    // answer to the run's last write, still on its way when it was stopped.
    const bool single = !running() && m_singleWrite;
    const int sensor = single ? m_single.sensor : sensorOf(item);
    const QString text = renderReceived(rxBytes);
    if (running())
        ++(serialWriteConfirmed(text) ? m_confirmed : m_failed);
    emit answered(sensor, text);
    if (const Write *write = single ? nullptr : planned(item))
        for (const QString &line : write->skippedAfter)
            emit skipped(line);
    return true;
}

QString SerialWriteRun::noReplyMessage(qint64 item, bool portClosed, const QString &fault) const
{
    const int sensor = sensorOf(item);
    if (portClosed)
        return QStringLiteral("串口未打开，传感器%1的序列号写入无法发出（已试%2次），自动写入已停止；%3")
            .arg(sensor)
            .arg(tries())
            .arg(answersText());
    if (!fault.isEmpty())
        return QStringLiteral("传感器%1的序列号写入应答有误（%2，已试%3次），自动写入已停止；%4")
            .arg(sensor)
            .arg(fault)
            .arg(tries())
            .arg(answersText());
    return QStringLiteral("传感器%1的序列号写入无应答（已试%2次），自动写入已停止；%3")
        .arg(sensor)
        .arg(tries())
        .arg(answersText());
}

SerialWriter::SerialWriter(CommandLink &link, const SensorSerials &serials, SensorForm &form, qint16 maxSensors,
                           QObject *parent)
    : QObject(parent), m_link(link), m_serials(serials), m_form(form), m_maxSensors(maxSensors),
      m_run(new SerialWriteRun(link, this))
{
    m_run->pacingTimer()->setObjectName(QStringLiteral("Timer5"));
    connect(m_run, &SerialWriteRun::answered, this,
            [this](int sensor, const QString &text) { runAnswered(sensor, text); });
    connect(m_run, &SerialWriteRun::skipped, this, &SerialWriter::line);
    connect(m_run, &RequestRun::requested, this, [this](qint64 item, int attempt, bool) {
        // The byte boxes show the serial being written, as a write by hand does.
        if (const SerialWriteRun::Write *write = m_run->running() && attempt == 0 ? m_run->planned(item) : nullptr)
            m_form.setSerialBoxes(write->boxes);
    });
    connect(m_run, &RequestRun::runningChanged, this, &SerialWriter::writeAllRunningChanged);
    connect(m_run, &RequestRun::ended, this,
            [this](RequestRun::End end, const QString &message) { runEnded(end, message); });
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

std::optional<Refusal> SerialWriter::writeFromBoxes()
{
    if (std::optional<Refusal> busy = m_run->busyRefusal())
        return busy;
    const Checked<std::uint8_t> address = checkRequestByte(m_form.text(SensorBox::txtObjStationID), addressLabel());
    if (const Refusal *refused = refusalOf(address))
        return *refused;
    const Checked<std::uint8_t> sensor = checkRequestByte(m_form.text(SensorBox::txtObjSensorid), sensorIndexLabel());
    if (const Refusal *refused = refusalOf(sensor))
        return *refused;
    const std::uint8_t k = std::get<std::uint8_t>(sensor);
    const Checked<SerialBytes> serial = checkSerialBoxes(m_form.serialBoxes());
    if (const Refusal *refused = refusalOf(serial))
        return Refusal{QStringLiteral("传感器%1未写入：%2").arg(k).arg(refused->text)};
    m_run->writeOne(k, serialWriteRequest(std::get<std::uint8_t>(address), k, std::get<SerialBytes>(serial)));
    return std::nullopt;
}

std::optional<Refusal> SerialWriter::writeListed(int k)
{
    const std::optional<SerialBoxes> boxes = serialBoxesFrom(listed(k));
    if (!boxes)
        return Refusal{shortSerialRefusal(k)};
    m_form.setSerialBoxes(*boxes);
    return writeFromBoxes();
}

bool SerialWriter::WriteSensorID()
{
    const std::optional<Refusal> refusal = writeFromBoxes();
    if (!refusal)
        return true;
    emit notice({refusal->text});
    return false;
}

void SerialWriter::writeFirstSerial()
{
    if (const std::optional<Refusal> busy = m_run->busyRefusal()) {
        emit notice({busy->text});
        return;
    }
    m_form.setText(SensorBox::txtObjSensorid, QStringLiteral("1"));
    // A click that does nothing leaves the operator guessing: said as the
    // other write commands say it.
    if (listed(1).isEmpty()) {
        emit notice({m_serialCount <= 0 ? noListText() : shortSerialRefusal(1)});
        return;
    }
    if (const std::optional<Refusal> refusal = writeListed(1))
        emit notice({refusal->text});
}

void SerialWriter::writeNextSerial()
{
    if (const std::optional<Refusal> busy = m_run->busyRefusal()) {
        emit notice({busy->text});
        return;
    }
    const Checked<std::uint8_t> sensor = checkRequestByte(m_form.text(SensorBox::txtObjSensorid), sensorIndexLabel());
    if (const Refusal *refused = refusalOf(sensor)) {
        emit notice({refused->text});
        return;
    }
    const int k = std::get<std::uint8_t>(sensor);
    if (k > LastNextSensor) {
        emit notice({QStringLiteral("写操作结束")});
        return;
    }
    int next = k + 1;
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
    if (const std::optional<Refusal> refusal = writeListed(next))
        emit notice({refusal->text});
    else if (wrapped)
        emit notice({QStringLiteral("序列号列表只有 %1 个，已回到第 1 个传感器写入").arg(m_serialCount)});
}

std::vector<SerialWriteRun::Write> SerialWriter::runPlan(std::uint8_t address, QStringList &skippedFirst) const
{
    std::vector<SerialWriteRun::Write> plan;
    const int last = std::min({int(m_maxSensors), int(m_serialCount), LastRunSensor});
    for (int k = 1; k <= last; ++k) {
        QString skip;
        const std::optional<SerialBoxes> boxes = serialBoxesFrom(listed(k));
        if (!boxes) {
            skip = shortSerialRefusal(k);
        } else if (const Checked<SerialBytes> serial = checkSerialBoxes(*boxes);
                   const Refusal *refused = refusalOf(serial)) {
            skip = QStringLiteral("传感器%1未写入：%2").arg(k).arg(refused->text);
        } else {
            plan.push_back({k, serialWriteRequest(address, std::uint8_t(k), std::get<SerialBytes>(serial)), *boxes});
            continue;
        }
        // A serial number that cannot be written is reported in the
        // observation window beside the written ones, and the run goes on.
        (plan.empty() ? skippedFirst : plan.back().skippedAfter) << skip;
    }
    return plan;
}

void SerialWriter::writeAllSerials()
{
    const Checked<int> interval = checkInterval(m_form.text(SensorBox::txtTimer5));
    if (const Refusal *refused = refusalOf(interval)) {
        emit notice({refused->text});
        return;
    }
    if (const std::optional<Refusal> busy = m_run->busyRefusal()) {
        emit notice({busy->text});
        return;
    }
    const Checked<std::uint8_t> address = checkRequestByte(m_form.text(SensorBox::txtObjStationID), addressLabel());
    if (const Refusal *refused = refusalOf(address)) {
        emit notice({refused->text});
        return;
    }
    m_form.setText(SensorBox::txtObjSensorid, QStringLiteral("1"));
    // Nothing to write: said once, and no run starts.
    if (m_serialCount <= 0) {
        emit notice({noListText()});
        return;
    }
    // 0 leaves the run idle, as a timer interval of 0 does.
    const int tickMs = std::get<int>(interval);
    if (tickMs == 0)
        return;
    QStringList skippedFirst;
    std::vector<SerialWriteRun::Write> plan = runPlan(std::get<std::uint8_t>(address), skippedFirst);
    for (const QString &text : std::as_const(skippedFirst))
        emit line(text);
    if (plan.empty()) {
        emit status(QStringLiteral("自动写入完成：没有可写入的序列号"));
        emit notice({QStringLiteral("操作结束"), true});
        return;
    }
    const int repeatMs = m_repeatMs > 0 ? m_repeatMs : repeatTimeFor(m_link.replyTimeout());
    if (const std::optional<Refusal> refusal = m_run->start(std::move(plan), tickMs, repeatMs))
        emit notice({refusal->text});
}

void SerialWriter::stopWriting()
{
    m_run->stop();
}

void SerialWriter::runAnswered(int sensor, const QString &receivedText)
{
    emit line(serialWriteLine(sensor, receivedText));
    // During the run the box names the next sensor once this one answered.
    if (m_run->running() && sensor < LastRunSensor)
        m_form.setText(SensorBox::txtObjSensorid, QString::number(sensor + 1));
}

void SerialWriter::runEnded(RequestRun::End end, const QString &message)
{
    if (end == RequestRun::End::Finished) {
        emit status(QStringLiteral("自动写入完成：%1，用时 %2")
                        .arg(m_run->answersText(), durationText(m_run->progress().elapsedMs)));
        // Stopped first, so nothing is sent while the message is open; the
        // answer to it changes nothing.
        emit notice({QStringLiteral("操作结束"), true});
    } else if (end == RequestRun::End::Stopped) {
        emit status(QStringLiteral("自动写入已停止；%1").arg(m_run->answersText()));
    } else {
        emit status(message);
        emit notice({message});
    }
}

} // namespace vetrel
