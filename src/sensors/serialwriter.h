#pragma once

#include "core/sharedstate.h"
#include "link/commandlink.h"
#include "sensors/sensorform.h"
#include "sensors/serialfile.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <array>

namespace vetrel {

// The serial-number list and batch writing: import of a serial-number file
// into serialList, save of sensorSerials, WriteSensorID, write the first,
// write the next, the timed run (Timer5) and its stop, and the reply
// handler of the write. Lines for the observation window and message boxes
// are handed to the panel as signals.
//
// The timed run is paced by the replies like the read-all run: a write not
// answered within ReplyWaitMs is sent again (writing the same serial twice
// is harmless), up to WriteTries tries, then the run stops with a message
// naming the sensor. A write that was answered is never repeated, whatever
// the answer.
class SerialWriter : public QObject {
    Q_OBJECT
public:
    static constexpr int LastRunSensor = 30;
    static constexpr int LastNextSensor = 100;
    static constexpr int ReplyWaitMs = 2000;
    static constexpr int WriteTries = 3;

    SerialWriter(CommandLink &link, const SensorSerials &serials, SensorForm &form, qint16 maxSensors,
                 QObject *parent = nullptr);

    // The sensors in use (the settings' count or more, when the recorder
    // reported more): the save writes that many serials, the run of an
    // imported list stops after them.
    void setSensorCount(int count) { m_maxSensors = qint16(std::clamp(count, 0, 32767)); }

    // serialList(k) (empty outside 1 .. 128 and above what was read) and
    // serialCount.
    QString listed(int k) const;
    qint16 serialCount() const { return m_serialCount; }

    // The import after the open dialog: replaces the list with what the file
    // holds, shows it in the observation window and fills the byte boxes
    // from the first serial number; a bad file keeps what was read before
    // the fault and shows "输入的文件数据格式有误！请检查".
    void importFile(const QString &path);
    void importContent(const QByteArray &content);

    // The save after the save dialog: an empty name (dialog cancelled)
    // writes nothing. Returns the path written, empty when nothing was
    // written (a failure is shown as a notice). Inside programDir no
    // symbolic link is followed.
    QString saveFile(const QString &chosenPath, const QString &programDir = {});

    // Writes the serial in the eight byte boxes to the sensor number in
    // txtObjSensorid at the address in txtObjStationID. False when a box was
    // refused (shown as a notice) and nothing was sent.
    bool WriteSensorID();

    void cmdFirst_Click();
    void cmdWriteNext_Click();
    // Starts the timed run at sensor 1 with the interval in txtTimer5.
    void cmdWriteAllSn_Click();
    void cmdStopWrite_Click();
    // One tick of the timed run.
    void Timer5_Timer();
    bool writeAllRunning() const { return m_timer5->isActive(); }

    QTimer &timer5() { return *m_timer5; }
    // Runs out when a write of the timed run went unanswered.
    QTimer &replyTimer() { return *m_replyTimer; }

signals:
    void notice(const vetrel::SensorNotice &notice);
    void line(const QString &text);
    void observationCleared();
    void serialListChanged();
    void writeAllRunningChanged(bool running);

private:
    // Why a write did not go out: the address or sensor-number box (which
    // refuses every sensor alike), or this sensor's serial number.
    struct Refusal {
        QString message; // empty: sent
        bool ofSerial = false;
    };
    Refusal writeFromBoxes();
    // Fills the boxes from serialList(k) and writes.
    Refusal writeListed(int k);
    void sendWrite(const QByteArray &request);
    void refuse(const QString &message);
    void endRun();
    void stopRun();
    void replyOverdue();
    void writeReply(const QByteArray &rxBytes);

    CommandLink &m_link;
    const SensorSerials &m_serials;
    SensorForm &m_form;
    qint16 m_maxSensors;
    QTimer *m_timer5;
    QTimer *m_replyTimer;

    std::array<QString, MaxListedSerial + 1> m_list;
    qint16 m_serialCount = 0;

    // The write last sent and whether its reply is still awaited.
    QByteArray m_writeRequest;
    int m_writeSensor = 0;
    bool m_writeAwaited = false;
    int m_tries = 0;
    // The run wrote sensor 30 and ends when it is answered.
    bool m_endOnReply = false;
};

} // namespace vetrel
