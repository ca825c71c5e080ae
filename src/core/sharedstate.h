#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>
#include <algorithm>
#include <array>
#include <optional>

namespace vetrel {

// Form-level flags that several features read. Each change is signalled,
// so that no feature has to read another one's widgets back.
class SessionState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // True after start-up and every port choice or save; false once the
    // live read found the port closed. Gates the cyclic live read.
    bool portReady() const { return m_portReady; }
    void setPortReady(bool ready);

    // Set by the record-by-record download before it reads the maximum
    // number of sensors; that reply then starts the download timer.
    int readingAllRecords() const { return m_readingAllRecords; }
    void setReadingAllRecords(int value);

    // The number txtShowSensorNum shows (rounded; 0 until read or when the
    // box holds no number): the recorder's maximum number of sensors, from
    // which the record-by-record download derives its record length.
    int deviceSensorCount() const { return m_deviceSensorCount; }
    void setDeviceSensorCount(int count);

    // A sound maximum-sensors reply, decoded once: the device panel shows
    // it and the record run takes its record length from it.
    void reportMaximumSensors(int count);

    // Pages and records are checked by their CRC ("校验存储器应答CRC").
    bool checkMemoryCrc() const { return m_checkMemoryCrc; }
    void setCheckMemoryCrc(bool check);

    // "快速下载": the page and record runs send the next request gapMs after
    // each reply instead of on their pacing timer.
    bool fastDownload() const { return m_fastDownload; }
    int fastGapMs() const { return m_fastGapMs; }
    void setFastDownload(bool fast, int gapMs);

    // The number of sensors ModSet.set gives, as read at start and changed
    // by every software-settings save.
    int configuredSensorCount() const { return m_configuredSensorCount; }
    void setConfiguredSensorCount(int count);
    // The number of sensors the recorder reported last: its maximum-sensors
    // reply (setDeviceSensorCount) or the most entries a decoded record held.
    int reportedSensorCount() const { return m_reportedSensorCount; }
    void setReportedSensorCount(int count);
    // The sensors the program works with: the larger of the two, so that no
    // sensor a record holds is cut off by the settings file.
    int sensorCountInUse() const { return std::max(m_configuredSensorCount, m_reportedSensorCount); }

    // The whole number txtRecord shows (0 when it holds no number): the
    // record count the decoder and the export stop after.
    int deviceRecordCount() const { return m_deviceRecordCount; }
    void setDeviceRecordCount(int count);

    // Byte 0 (the device address) of the last page or record reply; the
    // export names its device folder after it. 0 until one arrived.
    int lastReplyAddress() const { return m_lastReplyAddress; }
    void setLastReplyAddress(int address);

signals:
    void portReadyChanged(bool ready);
    void readingAllRecordsChanged(int value);
    void deviceSensorCountChanged(int count);
    void maximumSensorsReported(int count);
    void checkMemoryCrcChanged(bool check);
    void fastDownloadChanged(bool fast, int gapMs);
    void sensorCountInUseChanged(int count);
    void deviceRecordCountChanged(int count);
    void lastReplyAddressChanged(int address);

private:
    bool m_portReady = false;
    int m_readingAllRecords = 0;
    int m_deviceSensorCount = 0;
    int m_deviceRecordCount = 0;
    int m_configuredSensorCount = 0;
    int m_reportedSensorCount = 0;
    int m_lastReplyAddress = 0;
    bool m_checkMemoryCrc = true;
    bool m_fastDownload = false;
    int m_fastGapMs = 20;
};

// The decoded records: one time text per record and a temperature per
// sensor and record (sensor index first). Re-created by the record count
// reply and by every decode; filled by the decoders.
class RecordTable : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    int recordCount() const { return m_recordCount; }
    const QStringList &recordTexts() const { return m_recordTexts; }
    const QVector<QVector<float>> &recordValues() const { return m_recordValues; }

    // Empties and sizes the tables for count records of sensors values.
    void recreate(int count, int sensors);
    void setRecordCount(int count);
    void setRecord(int index, const QString &text, const QVector<float> &values);
    // Hands over a whole decode at once (texts, values sensor-first).
    void assign(int count, QStringList texts, QVector<QVector<float>> values);

signals:
    void changed();

private:
    int m_recordCount = 0;
    QStringList m_recordTexts;
    QVector<QVector<float>> m_recordValues;
};

// sensorSerials: entry k is the serial number read for sensor k as eight
// two-digit hex bytes separated by blanks, empty when none was read.
class SensorSerials : public QObject {
    Q_OBJECT
public:
    static constexpr int Count = 65; // entries 0 to 64

    using QObject::QObject;

    QString serial(int k) const { return k >= 0 && k < Count ? m_serials[std::size_t(k)] : QString(); }
    void setSerial(int k, const QString &serial);

signals:
    void serialChanged(int k);

private:
    std::array<QString, Count> m_serials;
};

// currentUser: the user of the last successful login, empty while nobody
// has logged in. The export names its folder after it.
class CurrentUser : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    QString name() const { return m_name; }
    bool isEmpty() const { return m_name.isEmpty(); }
    void setName(const QString &name);

signals:
    void changed(const QString &name);

private:
    QString m_name;
};

} // namespace vetrel
