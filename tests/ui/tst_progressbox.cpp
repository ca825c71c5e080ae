#include "ui/progressbox.h"

#include <QLabel>
#include <QProgressBar>
#include <QTest>

using namespace vetrel;

// The progress of a run as the box shows it, and the box after a run.
class ProgressBoxTest : public QObject {
    Q_OBJECT

private slots:
    void text_data()
    {
        QTest::addColumn<qint64>("done");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<int>("retries");
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<QString>("text");
        // Nothing done yet: no pace to tell the time left from.
        QTest::newRow("start") << qint64(0) << qint64(20) << 0 << qint64(300) << "0/20（0%）";
        QTest::newRow("quarter") << qint64(5) << qint64(20) << 0 << qint64(2500) << "5/20（25%），剩余约 8 秒";
        QTest::newRow("retries") << qint64(10) << qint64(20) << 2 << qint64(5000)
                                 << "10/20（50%），剩余约 5 秒，已重试 2 次";
        // Rounded up, so an unfinished run never says 0 seconds.
        QTest::newRow("almost") << qint64(999) << qint64(1000) << 0 << qint64(99900) << "999/1000（99%），剩余约 1 秒";
        QTest::newRow("minutes") << qint64(1) << qint64(512) << 0 << qint64(500) << "1/512（0%），剩余约 4 分 16 秒";
        QTest::newRow("finished") << qint64(8) << qint64(8) << 1 << qint64(4000) << "8/8（100%），已重试 1 次";
        QTest::newRow("unknown total") << qint64(3) << qint64(0) << 0 << qint64(900) << "已完成 3";
    }
    void text()
    {
        QFETCH(qint64, done);
        QFETCH(qint64, total);
        QFETCH(int, retries);
        QFETCH(qint64, elapsedMs);
        QFETCH(QString, text);
        const RunProgress progress{.done = done, .total = total, .retries = retries, .elapsedMs = elapsedMs};
        QCOMPARE(progress.text(), text);
    }

    void box_showsTheRunAndIsEmptiedWhenItEnds()
    {
        ProgressBox box;
        box.Label5_0()->setText(QStringLiteral("正在读取第"));
        box.lblCountIC()->setText(QStringLiteral("3"));
        box.Label4_3()->setText(QStringLiteral("页数据,共8页"));
        box.Label6()->setText(QStringLiteral("请稍等"));
        box.showProgress({.done = 2, .total = 8, .retries = 1, .elapsedMs = 1000});
        QVERIFY(!box.isHidden());
        QVERIFY(!box.bar()->isHidden());
        QCOMPARE(box.bar()->value(), 25);
        QCOMPARE(box.bar()->text(), QStringLiteral("25%"));
        QCOMPARE(box.lblRunDetail()->text(), QStringLiteral("2/8（25%），剩余约 3 秒，已重试 1 次"));

        box.clear();
        QVERIFY(box.isHidden());
        for (QLabel *label : {box.Label5_0(), box.Label4_3(), box.Label6(), box.lblRunDetail()})
            QVERIFY2(label->text().isEmpty(), qPrintable(label->objectName()));
        QCOMPARE(box.lblCountIC()->text(), QStringLiteral("0"));

        // Shown again by the labels alone (as the runs do today), the bar
        // of the last run does not come back with it.
        box.setVisible(true);
        QVERIFY(box.bar()->isHidden());
        QVERIFY(box.lblRunDetail()->isHidden());
    }
};

QTEST_MAIN(ProgressBoxTest)
#include "tst_progressbox.moc"
