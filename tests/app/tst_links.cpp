// Symbolic links planted in the program folder never send a save elsewhere:
// at the file's name or at any folder level of data/, the user folders and
// txt/, the save is refused with a message and the link's target stays as
// it was. A file picked in a dialog outside the program folder is the
// user's choice, link or not.

#include "processing/recorddecoder.h"
#include "processing/recordexport.h"
#include "sim/recorder.h"
#include "support/pageviewtext.h"
#include "support/programfixture.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vetrel;
using vetrel::test::ProgramFixture;

namespace {

const QDateTime ExportTime(QDate(2015, 10, 12), QTime(14, 30, 5));

QString pageView()
{
    sim::RecorderConfig config;
    config.address = 1;
    config.sensors = 2;
    config.records = 5;
    config.storageMode = 2;
    config.intervalSeconds = 0;
    config.clock = ExportTime;
    return test::renderPageView(sim::Recorder(config).memory(), 1);
}

// Every file and folder below root with its content, to see that nothing
// changed there.
QMap<QString, QByteArray> snapshot(const QString &root)
{
    QMap<QString, QByteArray> all;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        all.insert(QDir(root).relativeFilePath(path), QFileInfo(path).isDir()
                                                          ? QByteArray("<dir>")
                                                          : (file.open(QIODevice::ReadOnly) ? file.readAll() : ""));
    }
    return all;
}

void put(const QString &path, const QByteArray &content)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

} // namespace

class LinksTest : public QObject {
    Q_OBJECT
private slots:
    void exportRefusesLinks_data()
    {
        QTest::addColumn<QString>("user"); // empty: nobody logged in
        QTest::addColumn<QString>("linked");
        QTest::addColumn<bool>("toFolder");
        QTest::addColumn<bool>("csv");
        QTest::newRow("data/ linked, workbook") << ""
                                                << "data" << true << false;
        QTest::newRow("data/ linked, CSV") << ""
                                           << "data" << true << true;
        QTest::newRow("the workbook's name linked") << ""
                                                    << "data/10-12-14-30.xls" << false << false;
        QTest::newRow("the CSV's name linked") << ""
                                               << "data/10-12-14-30.csv" << false << true;
        QTest::newRow("a dangling link at the CSV's name") << ""
                                                           << "data/10-12-14-30.csv" << false << true;
        QTest::newRow("admin/ linked, nobody logged in") << ""
                                                         << "admin" << true << false;
        QTest::newRow("the user folder linked") << "li"
                                                << "li" << true << true;
        QTest::newRow("the device folder linked") << "li"
                                                  << "li/Vetrel-01" << true << false;
    }
    void exportRefusesLinks()
    {
        QFETCH(QString, user);
        QFETCH(QString, linked);
        QFETCH(bool, toFolder);
        QFETCH(bool, csv);
        QTemporaryDir program;
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath(QStringLiteral("target"));
        const bool dangling = QByteArray(QTest::currentDataTag()).startsWith("a dangling");
        if (toFolder) {
            put(QDir(target).filePath(QStringLiteral("keep.txt")), "precious");
        } else if (!dangling) {
            put(target, "precious");
        }
        QVERIFY(QDir(program.path()).mkpath(QFileInfo(linked).path()));
        QVERIFY(QFile::link(target, QDir(program.path()).filePath(linked)));
        const QMap<QString, QByteArray> before = snapshot(elsewhere.path());

        const DecodeResult decoded = decodeRecords({pageView(), 0, 2, ExportTime.date()});
        const ExportRequest request{program.path(), user, 1, ExportTime, 2, QStringList(65)};
        const ExportOutcome outcome = csv ? exportCsv(decoded, request) : exportWorkbook(decoded, request);
        if (toFolder) {
            QVERIFY(outcome.status != ExportStatus::Written);
            QVERIFY2(outcome.message.contains(QStringLiteral("符号链接")), qPrintable(outcome.message));
            QVERIFY(outcome.warning);
        } else {
            // A link at the name counts as an earlier export's file: the
            // export takes the next free name.
            QCOMPARE(int(outcome.status), int(ExportStatus::Written));
            QVERIFY(!QFileInfo(outcome.path).isSymLink());
            QVERIFY(outcome.path != QDir(program.path()).filePath(linked));
        }
        QCOMPARE(snapshot(elsewhere.path()), before);
    }

    // The serial-number file into txt/: a linked txt/ or a link at the name
    // is refused; a dangling link still gets the replace question.
    void serialFileInTxt()
    {
        QTemporaryDir elsewhere;
        ProgramFixture f;
        QVERIFY(f.start());
        const QString txt = f.dir().filePath(QStringLiteral("txt"));
        QVERIFY(QDir(txt).removeRecursively() || !QFileInfo::exists(txt));
        QVERIFY(QFile::link(elsewhere.path(), txt));
        const QMap<QString, QByteArray> before = snapshot(elsewhere.path());
        f.dialogs.files.enqueue(QDir(txt).filePath(QStringLiteral("serials.txt")));
        f.click(QStringLiteral("cmdSaveSn"));
        QCOMPARE(f.dialogs.shown.size(), 1);
        QVERIFY2(f.dialogs.shown.first().text.contains(QStringLiteral("符号链接")), qPrintable(f.dialogs.texts()[0]));
        QCOMPARE(snapshot(elsewhere.path()), before);

        // A real txt/ with a dangling link at the name.
        QVERIFY(QFile::remove(txt));
        QVERIFY(QDir().mkpath(txt));
        const QString made = elsewhere.filePath(QStringLiteral("made.txt"));
        QVERIFY(QFile::link(made, QDir(txt).filePath(QStringLiteral("serials.txt"))));
        f.dialogs.shown.clear();
        f.dialogs.answers.enqueue(MessageAnswer::Cancel);
        f.dialogs.files.enqueue(QDir(txt).filePath(QStringLiteral("serials.txt")));
        f.click(QStringLiteral("cmdSaveSn"));
        QCOMPARE(f.dialogs.shown.size(), 1);
        QVERIFY(f.dialogs.shown.first().text.contains(QStringLiteral("已存在")));
        QVERIFY(!QFileInfo::exists(made));
        f.dialogs.shown.clear();
        f.dialogs.files.enqueue(QDir(txt).filePath(QStringLiteral("serials.txt")));
        f.click(QStringLiteral("cmdSaveSn"));
        QCOMPARE(f.dialogs.shown.size(), 2);
        QVERIFY(f.dialogs.shown[1].text.contains(QStringLiteral("符号链接")));
        QVERIFY(!QFileInfo::exists(made));
    }

    // Outside the program folder a link the user picked is followed, a
    // dangling one after the replace question.
    void serialFileOutsideIsTheUsersChoice()
    {
        QTemporaryDir elsewhere;
        ProgramFixture f;
        QVERIFY(f.start());
        const QString made = elsewhere.filePath(QStringLiteral("made.txt"));
        const QString link = elsewhere.filePath(QStringLiteral("link.txt"));
        QVERIFY(QFile::link(made, link));
        f.dialogs.files.enqueue(link);
        f.click(QStringLiteral("cmdSaveSn"));
        QCOMPARE(f.dialogs.shown.size(), 1);
        QVERIFY(f.dialogs.shown.first().text.contains(QStringLiteral("已存在")));
        QVERIFY(QFileInfo(made).isFile());
        QVERIFY(QFileInfo(link).isSymLink());
    }
};

QTEST_MAIN(LinksTest)
#include "tst_links.moc"
