// The sensor count in use: ModSet.set's count or the one the recorder
// reported last, whichever is larger, signalled only when it changes.

#include "core/sharedstate.h"

#include <QSignalSpy>
#include <QTest>

using namespace vetrel;

class TestSharedState : public QObject {
    Q_OBJECT
private slots:
    void sensorCountInUse_data();
    void sensorCountInUse();
};

void TestSharedState::sensorCountInUse_data()
{
    QTest::addColumn<int>("configured");
    QTest::addColumn<int>("maximumSensorsReply"); // 0: none arrived
    QTest::addColumn<int>("recordSensors");       // 0: no decode
    QTest::addColumn<int>("inUse");
    QTest::newRow("settings alone") << 2 << 0 << 0 << 2;
    QTest::newRow("recorder says more") << 2 << 8 << 0 << 8;
    QTest::newRow("recorder says fewer") << 6 << 3 << 0 << 6;
    QTest::newRow("records hold more") << 2 << 0 << 8 << 8;
    // The last report counts: the records after the reply.
    QTest::newRow("records after a larger reply") << 2 << 8 << 4 << 4;
    QTest::newRow("records fewer than the settings") << 6 << 8 << 3 << 6;
}

void TestSharedState::sensorCountInUse()
{
    QFETCH(int, configured);
    QFETCH(int, maximumSensorsReply);
    QFETCH(int, recordSensors);
    QFETCH(int, inUse);
    SessionState s;
    QSignalSpy changed(&s, &SessionState::sensorCountInUseChanged);
    s.setConfiguredSensorCount(configured);
    if (maximumSensorsReply > 0)
        s.setDeviceSensorCount(maximumSensorsReply);
    // A box emptied afterwards reports nothing.
    s.setDeviceSensorCount(0);
    if (recordSensors > 0)
        s.setReportedSensorCount(recordSensors);
    QCOMPARE(s.sensorCountInUse(), inUse);
    QVERIFY(!changed.isEmpty());
    QCOMPARE(changed.last().at(0).toInt(), inUse);
    // Saying the same again signals nothing.
    const qsizetype before = changed.size();
    s.setConfiguredSensorCount(configured);
    QCOMPARE(changed.size(), before);
}

QTEST_APPLESS_MAIN(TestSharedState)
#include "tst_sharedstate.moc"
