#pragma once

#include "core/requestrun.h"
#include "core/sharedstate.h"
#include "link/commandlink.h"
#include "sensors/sensorform.h"
#include "sensors/serialfile.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <algorithm>
#include <array>
#include <vector>

namespace vetrel {

// The serial-number writes on the paced run of the link: the batch write of
// a plan of sensors made at its start (item i is the plan's i-th write),
// and single writes outside a run, whose replies the same handler takes.
// Writing the same serial twice is harmless, so a lost or unsound reply is
// sent again, WriteTries tries in all; a write that was answered, whatever
// the answer, is never repeated.
class SerialWriteRun : public RequestRun {
    Q_OBJECT
public:
    static constexpr int WriteTries = 3;

    struct Write {
        int sensor = 0;
        QByteArray request;
        SerialBoxes boxes{}; // shown in the byte boxes while it is written
        // Lines for the sensors after this one that cannot be written, told
        // once the run has come past this one.
        QStringList skippedAfter{};
    };

    SerialWriteRun(CommandLink &link, QObject *parent = nullptr);

    // The batch write of plan, a request on each tick of tickMs; refused
    // while this or another run holds the line, and for an empty plan.
    std::optional<Refusal> start(std::vector<Write> plan, int tickMs, int repeatMs);
    // One write outside a run.
    SendResult writeOne(int sensor, const QByteArray &request);

    // The write of a run's item; nothing outside the plan.
    const Write *planned(qint64 item) const;
    // The sensor of a run's item, 0 outside the plan.
    int sensorOf(qint64 item) const;
    qint64 planSize() const { return qint64(m_plan.size()); }
    // What the answers of the current or last run said.
    int confirmedCount() const { return m_confirmed; }
    int failedCount() const { return m_failed; }
    // "已写入3个（成功2个，失败1个）", or that nothing was written.
    QString answersText() const;

signals:
    // The reply to the write of sensor, in the received text's form.
    void answered(int sensor, const QString &receivedText);
    void skipped(const QString &line);

protected:
    CommandLink::Request requestFor(qint64 item) override;
    bool deliver(qint64 item, const QByteArray &rxBytes) override;
    QString noReplyMessage(qint64 item, bool portClosed, const QString &fault) const override;

private:
    std::vector<Write> m_plan;
    Write m_single;
    // The last request outside the run was a single write, so an answer
    // taken outside a run is its answer, not that of the run's last item.
    bool m_singleWrite = false;
    int m_confirmed = 0;
    int m_failed = 0;
};

// The serial-number list and batch writing: import of a serial-number file
// into serialList, save of sensorSerials, WriteSensorID, write the first,
// write the next, the batch write on the paced run (its timer Timer5 paces
// at the interval of txtTimer5) and its stop, and the reply of the write.
// Lines for the observation window and message boxes are handed to the
// panel as signals, how a run ended to the status line.
class SerialWriter : public QObject {
    Q_OBJECT
public:
    static constexpr int LastRunSensor = 30;
    static constexpr int LastNextSensor = 100;

    SerialWriter(CommandLink &link, const SensorSerials &serials, SensorForm &form, qint16 maxSensors,
                 QObject *parent = nullptr);

    // The sensors in use (the settings' count or more, when the recorder
    // reported more): the save writes that many serials, the run of an
    // imported list stops after them.
    void setSensorCount(int count) { m_maxSensors = qint16(std::clamp(count, 0, 32767)); }
    // The repeat time of the batch write; 0 (the default) takes the rule of
    // every run, the larger of 2 s and the reply time-out, at each start.
    void setRepeatTime(int ms) { m_repeatMs = ms; }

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

    void writeFirstSerial();
    void writeNextSerial();
    // Starts the batch write at sensor 1 with the interval in txtTimer5.
    void writeAllSerials();
    void stopWriting();
    bool writeAllRunning() const { return m_run->running(); }

    SerialWriteRun &run() { return *m_run; }

signals:
    void notice(const vetrel::SensorNotice &notice);
    // For the status line: how the batch write ended.
    void status(const QString &text);
    void line(const QString &text);
    void observationCleared();
    void serialListChanged();
    void writeAllRunningChanged(bool running);

private:
    // Nothing, or why the write did not go out.
    std::optional<Refusal> writeFromBoxes();
    // Fills the boxes from serialList(k) and writes.
    std::optional<Refusal> writeListed(int k);
    // The batch write's plan: sensors 1 to the smallest of the sensors in
    // use, serialCount and 30, those whose serial cannot be written told
    // where they come.
    std::vector<SerialWriteRun::Write> runPlan(std::uint8_t address, QStringList &skippedFirst) const;
    void runAnswered(int sensor, const QString &receivedText);
    void runEnded(RequestRun::End end, const QString &message);

    CommandLink &m_link;
    const SensorSerials &m_serials;
    SensorForm &m_form;
    qint16 m_maxSensors;
    SerialWriteRun *m_run;
    int m_repeatMs = 0;

    std::array<QString, MaxListedSerial + 1> m_list;
    qint16 m_serialCount = 0;
};

} // namespace vetrel
