#pragma once

#include "core/requestrun.h"
#include "records/recordframes.h"

#include <variant>

namespace vetrel {

// What the single read takes from the panel's boxes, as whole numbers.
struct RecordReadInputs {
    qint64 record = 1;  // txtRecCount
    int sensors = 0;    // txtShowSensorNum
    qint64 pointer = 0; // txtRecPoint
};

// What the read-all takes: records first..recordCount. The number of
// sensors comes from the maximum-sensors read the run starts with; the
// value given here stands in when that reply does not carry one.
struct RecordRunInputs {
    qint64 first = 1;
    qint64 recordCount = 0;
    qint64 pointer = 0;
    int sensors = 0;
};

// Records one at a time: single reads and the read-all, paced by Timer4
// (100 ms). The read-all begins with the maximum-sensors read: start()
// sets readingAllRecords and sends it; whoever handles pendingCommand 8
// passes the reply on to maximumSensorsReplied(), which starts the records.
// readingAllRecords ends with the run, however it ends, so a later
// maximum-sensors read starts nothing.
class RecordDownload : public RequestRun {
    Q_OBJECT
public:
    struct Options {
        RunTiming timing{100, 2000, 3};
        bool checkCrc = true;
    };

    RecordDownload(CommandLink &link, Options options, QObject *parent = nullptr);

    // Reads one record. Refused while a download runs, before the pointer
    // and the number of sensors are known, for more than 123 sensors and for
    // a negative record number. A record at or past address 65536 is not
    // read (AddressLimit): the panel then sets txtRecCount to txtRecord.
    // After Written the panel sets txtRecCount to record + 1.
    std::variant<SendResult, Refusal> readRecord(const RecordReadInputs &inputs);

    std::optional<Refusal> start(const RecordRunInputs &inputs);
    // The reply to the maximum-sensors read (the sensor number when it
    // matched its layout); acts only while readingAllRecords.
    void maximumSensorsReplied(std::optional<int> sensors);

    bool readingAllRecords() const { return m_readingAllRecords; }
    int runSensors() const { return m_sensors; }
    qint64 runRecordCount() const { return m_recordCount; }

signals:
    void recordReceived(qint64 record, const vetrel::RecordReply &reply);
    void readingAllRecordsChanged(bool reading);

protected:
    CommandLink::Request requestFor(qint64 item) override;
    bool deliver(qint64 item, const QByteArray &rxBytes) override;
    std::optional<End> endBefore(qint64 item, QString &message) override;
    QString noReplyMessage(qint64 item, bool portClosed, const QString &fault) const override;

public:
    void setCheckCrc(bool check) { m_checkCrc = check; }

private:
    bool m_checkCrc = true;
    void runEnded(End end) override;

private:
    std::optional<Refusal> sensorRefusal(int sensors) const;
    void setReadingAllRecords(bool reading);
    void sendMaximumSensorsRead();
    void sensorsTimedOut();

    int m_sensors = 0;
    qint64 m_runFirst = 1;
    qint64 m_recordCount = 0;
    bool m_readingAllRecords = false;
    bool m_waitingForSensors = false;
    int m_sensorAttempt = 0;
    bool m_sensorReadWritten = false;
    QTimer m_sensorTimeout;
};

} // namespace vetrel
