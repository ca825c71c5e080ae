#pragma once

#include "core/sharedstate.h"
#include "link/commandlink.h"
#include "sensors/sensorform.h"
#include "sensors/sensorframes.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <cstdint>

namespace vetrel {

// Reading and finding sensors: the serial read of one sensor number, the
// timed read of sensors 1 to 30 (Timer6), identify and search, and their
// reply handlers. Results go to sensorSerials and, as lines, to the
// observation window; messages are handed to the panel as notices.
//
// The timed run is paced by the replies: a tick sends the next read only
// once the previous one was answered. A read not answered within
// ReplyWaitMs is asked again, up to ReadTries tries in all; then the run
// stops with a message naming the sensor.
class SerialReader : public QObject {
    Q_OBJECT
public:
    static constexpr int LastSensor = 30;
    static constexpr int ReplyWaitMs = 2000;
    static constexpr int ReadTries = 3;

    SerialReader(CommandLink &link, SensorSerials &serials, SensorForm &form, qint16 maxSensors,
                 QObject *parent = nullptr);

    // The last sensor the read-all reads: the sensor count in use (the
    // larger of ModSet.set's and the last reported), 1 to 64; 30 until set.
    void setLastSensor(int sensor);
    int lastSensor() const { return m_lastSensor; }

    // Sends the serial read of one sensor; pendingCommand is the caller's.
    bool ReadSensorID(std::uint8_t address, std::uint8_t sensor);

    // Reads the sensor in TXTsensorID and advances it; at the last sensor
    // and above it ends the timed run with "读取完成".
    void cmdReadSensorID_Click();
    // Starts the timed run at sensor 1 with the interval in TXTtimerSet2.
    void cmdReadAllSN_Click();
    // One tick of the timed run.
    void Timer6_Timer();
    // Ends the timed run without a message.
    void stopReadAll();
    bool readAllRunning() const { return m_timer6->isActive(); }

    // Identify the sensor in txtSensorReadID and advance it, 1 after
    // maxSensors.
    void cmdAutoInput_Click();
    // Ask how many sensors the recorder finds.
    void cmdAutoSearch_Click();

    QTimer &timer6() { return *m_timer6; }
    // Runs out when a read of the timed run went unanswered.
    QTimer &replyTimer() { return *m_replyTimer; }

signals:
    void notice(const vetrel::SensorNotice &notice);
    // A line for the observation window (without its line end).
    void line(const QString &text);
    void observationCleared();
    void readAllRunningChanged(bool running);

private:
    enum class Step { Click, Tick };
    void readNext(Step step);
    void refuse(const QString &message);
    void finishReadAll();
    void stopRun();
    void replyOverdue();

    void serialReadReply(const QByteArray &rxBytes);
    void identifyReply(const QByteArray &rxBytes);
    void searchReply(const QByteArray &rxBytes);

    CommandLink &m_link;
    SensorSerials &m_serials;
    SensorForm &m_form;
    qint16 m_maxSensors;
    QTimer *m_timer6;
    QTimer *m_replyTimer;

    // The serial read last sent and whether its reply is still awaited.
    std::uint8_t m_readAddress = 0;
    int m_readSensor = 0;
    bool m_readAwaited = false;
    int m_tries = 0;
    // The run sent the last sensor and ends when it is answered.
    bool m_finishOnReply = false;

    int m_identifySensor = 0;
    int m_lastSensor = LastSensor;
};

} // namespace vetrel
