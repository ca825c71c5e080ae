/*
 * Holds values shared between parts of the program and announces changes by signals. Setters store
 * the new value before emitting, so a slot that reads the object back sees it. Most SessionState
 * setters stay silent when nothing changes, which also stops slots that set the same value again
 * from looping; the RecordTable setters signal without comparing.
 */
#include "core/sharedstate.h"

namespace vetrel {

void SessionState::setPortReady(bool ready)
{
    if (m_portReady == ready)
        return;
    m_portReady = ready;
    emit portReadyChanged(ready);
}

void SessionState::setReadingAllRecords(int value)
{
    if (m_readingAllRecords == value)
        return;
    m_readingAllRecords = value;
    emit readingAllRecordsChanged(value);
}

void SessionState::setDeviceSensorCount(int count)
{
    if (m_deviceSensorCount == count)
        return;
    m_deviceSensorCount = count;
    emit deviceSensorCountChanged(count);
    // An empty or unreadable box is no count the recorder reported.
    if (count > 0)
        setReportedSensorCount(count);
}

// Compares the count in use before and after, not the stored field, so a change that has no effect
// on the result sends no signal. Negative counts are stored as 0.
void SessionState::setConfiguredSensorCount(int count)
{
    const int before = sensorCountInUse();
    m_configuredSensorCount = std::max(count, 0);
    if (sensorCountInUse() != before)
        emit sensorCountInUseChanged(sensorCountInUse());
}

void SessionState::setReportedSensorCount(int count)
{
    const int before = sensorCountInUse();
    m_reportedSensorCount = std::max(count, 0);
    if (sensorCountInUse() != before)
        emit sensorCountInUseChanged(sensorCountInUse());
}

// Signals each report, even one that repeats the last count, after the state has been updated.
void SessionState::reportMaximumSensors(int count)
{
    setDeviceSensorCount(count);
    emit maximumSensorsReported(count);
}

void SessionState::setCheckMemoryCrc(bool check)
{
    if (m_checkMemoryCrc == check)
        return;
    m_checkMemoryCrc = check;
    emit checkMemoryCrcChanged(check);
}

void SessionState::setFastDownload(bool fast, int gapMs)
{
    if (m_fastDownload == fast && m_fastGapMs == gapMs)
        return;
    m_fastDownload = fast;
    m_fastGapMs = gapMs;
    emit fastDownloadChanged(fast, gapMs);
}

void SessionState::setDeviceRecordCount(int count)
{
    if (m_deviceRecordCount == count)
        return;
    m_deviceRecordCount = count;
    emit deviceRecordCountChanged(count);
}

void SessionState::setLastReplyAddress(int address)
{
    if (m_lastReplyAddress == address)
        return;
    m_lastReplyAddress = address;
    emit lastReplyAddressChanged(address);
}

// Makes room without declaring records present: recreate(3, 2) gives three empty texts and two
// sensor columns of three zeros, with the record count at 0 until setRecordCount.
void RecordTable::recreate(int count, int sensors)
{
    m_recordCount = 0;
    m_recordTexts = QStringList(qMax(0, count));
    m_recordValues = QVector<QVector<float>>(qMax(0, sensors), QVector<float>(qMax(0, count)));
    emit changed();
}

void RecordTable::setRecordCount(int count)
{
    m_recordCount = count;
    emit changed();
}

// Values are stored by sensor, then by record. Storage grows as needed, with zeros in the gaps,
// but the record count does not change. Columns beyond the size of values keep what they held.
void RecordTable::setRecord(int index, const QString &text, const QVector<float> &values)
{
    if (index < 0)
        return;
    if (index >= m_recordTexts.size())
        m_recordTexts.resize(index + 1);
    m_recordTexts[index] = text;
    if (m_recordValues.size() < values.size())
        m_recordValues.resize(values.size());
    for (qsizetype s = 0; s < values.size(); ++s) {
        QVector<float> &column = m_recordValues[s];
        if (index >= column.size())
            column.resize(index + 1);
        column[index] = values[s];
    }
    emit changed();
}

// Takes the lists as given; count is not compared with their sizes.
void RecordTable::assign(int count, QStringList texts, QVector<QVector<float>> values)
{
    m_recordCount = count;
    m_recordTexts = std::move(texts);
    m_recordValues = std::move(values);
    emit changed();
}

// An index outside 0 to Count - 1 is ignored. Setting the same serial again still signals.
void SensorSerials::setSerial(int k, const QString &serial)
{
    if (k < 0 || k >= Count)
        return;
    m_serials[std::size_t(k)] = serial;
    emit serialChanged(k);
}

void CurrentUser::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    emit changed(m_name);
}

} // namespace vetrel
