// Download, then process: the pages of the recorder simulator's memory read
// through the window's read-all, decoded by "处理数据", exported, and drawn,
// each record checked against the memory bytes read independently of the
// decoder.

#include "records/panelrig.h"
#include "xlsreadback.h"

#include <QTabWidget>
#include <cmath>
#include <qcustomplot.h>

using namespace vetrel;
using namespace recordstest;

namespace {

struct MemoryRecord {
    QString timeText; // as the record view and recordTexts show it
    QList<int> raw;   // high byte * 256 + low byte per entry
    QList<QByteArray> serials;
};

QString hexByte(char b)
{
    return QString::fromLatin1(QByteArray(1, b).toHex().toUpper());
}

// The marker layout walked from address 0: 40 54, mode, n, the time stamp,
// the entries.
QList<MemoryRecord> recordsOf(const QByteArray &memory, int count, int year)
{
    QList<MemoryRecord> out;
    int at = 0;
    while (out.size() < count && at + 4 <= memory.size() && memory[at] == 0x40 && memory[at + 1] == 0x54) {
        const int mode = std::uint8_t(memory[at + 2]);
        const int n = std::uint8_t(memory[at + 3]);
        const int stamp = mode <= 1 ? 3 : 5;
        const char *t = memory.constData() + at + 4;
        MemoryRecord r;
        if (mode <= 1)
            r.timeText = hexByte(t[0]) + ':' + hexByte(t[1]) + ':' + hexByte(t[2]) + ' ';
        else
            r.timeText = QString::number(year) + '-' + hexByte(t[0]) + '-' + hexByte(t[1]) + ' ' + hexByte(t[2]) + ':' +
                         hexByte(t[3]) + ':' + hexByte(t[4]) + ' ';
        int p = at + 4 + stamp;
        for (int j = 0; j < n; ++j) {
            if (mode == 3) {
                r.serials << memory.mid(p, 8);
                p += 8;
            }
            r.raw << (std::uint8_t(memory[p]) << 8 | std::uint8_t(memory[p + 1]));
            p += 2;
        }
        out << r;
        at = p;
    }
    return out;
}

double degrees(int raw)
{
    return (raw >> 8) > 0x30 ? (raw - 65536) / 100.0 : raw / 100.0;
}

} // namespace

class ProcessingEndToEndTest : public QObject {
    Q_OBJECT

    std::unique_ptr<WindowRig> rig;

    QCustomPlot *plot() { return rig->f.find<QCustomPlot>("plotRecords"); }

private slots:
    void init() { rig = std::make_unique<WindowRig>(); }
    void cleanup() { rig.reset(); }

    void downloadProcessExportPlot_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("records");
        // Enough records that page joins fall inside many of them.
        QTest::newRow("mode 1") << 1 << 1000;
        QTest::newRow("mode 2") << 2 << 800;
        QTest::newRow("mode 3") << 3 << 250;
        // The pointer wraps to the first bank; the count carries the
        // read-all past page 256.
        QTest::newRow("mode 2, past the first bank") << 2 << 2700;
    }

    void downloadProcessExportPlot()
    {
        QFETCH(int, mode);
        QFETCH(int, records);
        rig->f.setFile("ModSet.set", "1,1,8,1\r\n"); // maxSensors 8
        QVERIFY(rig->start());
        sim::RecorderConfig config = memoryConfig(records);
        config.storageMode = mode;
        config.missing = {3}; // sensor 3 never answers: 0xFFFF
        rig->serve(config);
        QVERIFY(rig->readCountAndPointer());
        QCOMPARE(rig->text("txtRecord"), QString::number(records));
        rig->click("cmdReadAll");
        QVERIFY(WindowRig::waitForEnd(rig->pages(), 60000));
        // The read-all rounds pointer / 256 + 1 half to even, and goes on
        // while the count says more (past the first bank the pointer wraps).
        const int pointer = rig->engine->recorder().recordPointer();
        const int pages = pointer < 65536 ? int(std::nearbyint(pointer / 256.0 + 1)) : int(rig->pages()->lastItem());
        QVERIFY(pages >= (pointer + 255) / 256);
        QTRY_COMPARE(rig->pageView(), expectedPages(rig->memory(), 1, pages));

        const QList<MemoryRecord> want = recordsOf(rig->memory(), records, 2015);
        QCOMPARE(want.size(), records);
        rig->click("cmdDoWithData");
        QVERIFY(rig->f.dialogs.shown.isEmpty());
        const RecordTable &table = rig->table();
        QCOMPARE(table.recordCount(), records);
        QCOMPARE(rig->recordView().count('@'), records);
        QCOMPARE(plot()->graphCount(), 8);
        for (int k = 1; k <= records; ++k) {
            const MemoryRecord &r = want[k - 1];
            QCOMPARE(table.recordTexts()[k], r.timeText);
            QCOMPARE(r.raw.size(), 8);
            for (int j = 0; j < 8; ++j) {
                QCOMPARE(table.recordValues()[j][k - 1], float(degrees(r.raw[j])));
                const double drawn = (plot()->graph(j)->data()->constBegin() + (k - 1))->value;
                if (r.raw[j] == 0xFFFF)
                    QVERIFY(std::isnan(drawn));
                else
                    QCOMPARE(drawn, degrees(r.raw[j]));
            }
        }
        if (mode == 3) {
            const QString serial = QString::fromLatin1(want[0].serials[0].toHex(' ').toUpper());
            QCOMPARE(plot()->graph(0)->name(), "1#传感器(" + serial + ")");
        } else {
            QCOMPARE(plot()->graph(0)->name(), QString("1#传感器"));
        }

        rig->click("cmdToExcel");
        QCOMPARE(rig->f.dialogs.shown.size(), 1);
        QVERIFY(rig->f.dialogs.texts()[0].startsWith("EXCEL数据表已成功生成"));
        const QString file = rig->f.dir().filePath("data/10-12-14-30.xls");
        if (readback::freexlAvailable()) {
            const readback::Book book = readback::readWithFreexl(file, false, {{records + 1, 0}, {2, 1}});
            QCOMPARE(book.error, QString());
            QCOMPARE(book.sheets[0].rows, records + 2);
            const auto &cells = book.sheets[0].cells;
            QCOMPARE(cells.value(std::make_pair(records + 1, 0)).text, want.last().timeText);
            if (mode != 3)
                QCOMPARE(cells.value(std::make_pair(2, 1)).number, degrees(want[0].raw[0]));
        }
        rig->click("cmdToCsv");
        QCOMPARE(rig->f.dialogs.shown.size(), 2);
        QVERIFY(rig->f.dialogs.texts()[1].startsWith("CSV文件已成功生成"));
        QCOMPARE(rig->f.file("data/10-12-14-30.csv").count("\r\n"), records + 1);
    }
};

QTEST_MAIN(ProcessingEndToEndTest)
#include "tst_processing_e2e.moc"
