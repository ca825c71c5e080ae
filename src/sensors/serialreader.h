#pragma once

#include "core/requestrun.h"
#include "core/sharedstate.h"
#include "link/commandlink.h"
#include "sensors/sensorform.h"
#include "sensors/sensorframes.h"

#include <QByteArray>
#include <QObject>
#include <cstdint>

namespace vetrel {

// The serial reads of sensors on the paced run of the link: the read-all of
// sensors first..last (item k is sensor k), and single reads outside a run,
// whose replies the same handler takes. A read is harmless to repeat: a
// lost or unsound reply is asked for again, ReadTries tries in all.
class SerialReadRun : public RequestRun {
    Q_OBJECT
public:
    static constexpr int ReadTries = 3;

    SerialReadRun(CommandLink &link, QObject *parent = nullptr);

    // The read-all at address, sensors 1 to last, a request on each tick of
    // tickMs; refused while this or another run holds the line.
    std::optional<Refusal> start(std::uint8_t address, int last, int tickMs, int repeatMs);
    // One read outside a run.
    SendResult readOne(std::uint8_t address, int sensor);

    // "已收到第1个到第3个，共3个", or that nothing came.
    QString receivedText() const;

signals:
    void serialRead(int sensor, const vetrel::SerialBytes &serial);

protected:
    CommandLink::Request requestFor(qint64 item) override;
    bool deliver(qint64 item, const QByteArray &rxBytes) override;
    QString noReplyMessage(qint64 item, bool portClosed, const QString &fault) const override;

private:
    std::uint8_t m_address = 0;
};

// Reading and finding sensors: the serial read of one sensor number, the
// read-all of sensors 1 to the count in use on the paced run (its timer
// Timer6 paces at the interval of TXTtimerSet2), identify and search, and
// their reply handlers. Results go to sensorSerials and, as lines, to the
// observation window; messages are handed to the panel as notices, how a
// run ended to the status line.
class SerialReader : public QObject {
    Q_OBJECT
public:
    static constexpr int LastSensor = 30;

    SerialReader(CommandLink &link, SensorSerials &serials, SensorForm &form, qint16 maxSensors,
                 QObject *parent = nullptr);

    // The last sensor the read-all reads: the sensor count in use (the
    // larger of ModSet.set's and the last reported), 1 to 64; 30 until set.
    void setLastSensor(int sensor);
    int lastSensor() const { return m_lastSensor; }
    // The repeat time of the read-all; 0 (the default) takes the rule of
    // every run, the larger of 2 s and the reply time-out, at each start.
    void setRepeatTime(int ms) { m_repeatMs = ms; }

    // Reads the sensor in TXTsensorID and advances it; at the last sensor
    // and above it says "读取完成".
    void readNextSerial();
    // Starts the read-all at sensor 1 with the interval in TXTtimerSet2.
    void readAllSerials();
    // Ends the read-all without a message.
    void stopReadAll();
    bool readAllRunning() const { return m_run->running(); }

    // Identify the sensor in txtSensorReadID and advance it, 1 after
    // maxSensors.
    void startAutoInput();
    // Ask how many sensors the recorder finds.
    void searchSensors();

    SerialReadRun &run() { return *m_run; }

signals:
    void notice(const vetrel::SensorNotice &notice);
    // For the status line: how the read-all ended.
    void status(const QString &text);
    // A line for the observation window (without its line end).
    void line(const QString &text);
    void observationCleared();
    void readAllRunningChanged(bool running);

private:
    void serialRead(int sensor, const SerialBytes &serial);
    void runEnded(RequestRun::End end, const QString &message);

    void identifyReply(const QByteArray &rxBytes);
    void searchReply(const QByteArray &rxBytes);

    CommandLink &m_link;
    SensorSerials &m_serials;
    SensorForm &m_form;
    qint16 m_maxSensors;
    SerialReadRun *m_run;

    int m_identifySensor = 0;
    int m_lastSensor = LastSensor;
    int m_repeatMs = 0;
};

} // namespace vetrel
