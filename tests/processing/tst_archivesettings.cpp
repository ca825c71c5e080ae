// archive.set and the password file: which archive a program folder uses,
// and that a password is taken only from a file its owner alone can read.

#include "processing/archivesettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vetrel;

namespace {

// Replaces what the file held. The permissions are set explicitly, since those of a newly created
// file depend on the umask of whoever runs the test.
bool writeFile(const QString &path, const QByteArray &bytes, QFileDevice::Permissions permissions)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.setPermissions(permissions);
}

// Mode 600, the one the password file needs to be accepted.
constexpr QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

} // namespace

// Both functions under test return a variant: the location, or a QString with the fault to show
// the user.
class ArchiveSettingsTest : public QObject {
    Q_OBJECT
private slots:
    void parse_data()
    {
        // A valid row gives the whole text of describe(), an invalid one only a part of the
        // message, so the wording around it may change.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("describe"); // the location, or a word of the fault
        QTest::newRow("postgres") << QByteArray("\"postgresql\",\"db.example\",5433,\"vetrel\",\"ops\"\r\n") << true
                                  << "ops@db.example:5433/vetrel";
        QTest::newRow("postgres, socket folder")
            << QByteArray("\"postgresql\",\"/run/postgresql\",5432,\"vetrel\",\"ops\"\r\n") << true
            << "ops@/run/postgresql:5432/vetrel";
        // The password file leaves no trace in the description; parse() checks the password for
        // this row separately.
        QTest::newRow("postgres, password file")
            << QByteArray("\"postgresql\",\"h\",5432,\"d\",\"u\",\"pw.txt\"\r\n") << true << "u@h:5432/d";
        // The temporary folder is known only at run time, so {dir} stands in for it until parse()
        // replaces it.
        QTest::newRow("sqlite, relative")
            << QByteArray("\"sqlite\",\"shared/a.sqlite\"\r\n") << true << "{dir}/shared/a.sqlite";
        QTest::newRow("port 0") << QByteArray("\"postgresql\",\"h\",0,\"d\",\"u\"\r\n") << false << "端口";
        QTest::newRow("port words") << QByteArray("\"postgresql\",\"h\",\"x\",\"d\",\"u\"\r\n") << false << "端口";
        // Four fields where at least five are needed: the message names the kind whose fields are
        // incomplete.
        QTest::newRow("no user") << QByteArray("\"postgresql\",\"h\",5432,\"d\"\r\n") << false << "postgresql";
        QTest::newRow("empty database") << QByteArray("\"postgresql\",\"h\",5432,\"\",\"u\"\r\n") << false
                                        << "不能为空";
        QTest::newRow("other kind") << QByteArray("\"mysql\",\"h\"\r\n") << false << "sqlite";
        QTest::newRow("empty file") << QByteArray() << false << "为空";
        // The file exists and holds a password, but its group can read it, which is enough to
        // refuse the whole setting.
        QTest::newRow("open password file")
            << QByteArray("\"postgresql\",\"h\",5432,\"d\",\"u\",\"open.txt\"\r\n") << false << "chmod 600";
        QTest::newRow("missing password file")
            << QByteArray("\"postgresql\",\"h\",5432,\"d\",\"u\",\"none.txt\"\r\n") << false << "不存在";
    }
    void parse()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, valid);
        QFETCH(QString, describe);
        QTemporaryDir dir;
        // Both files exist for every row, so only none.txt is missing. File names in the settings
        // are looked up in the folder passed to the parser.
        QVERIFY(writeFile(dir.filePath("pw.txt"), "s3cret\n", OwnerOnly));
        QVERIFY(writeFile(dir.filePath("open.txt"), "s3cret\n", OwnerOnly | QFileDevice::ReadGroup));
        const std::variant<ArchiveLocation, QString> parsed = parseArchiveSettings(content, QDir(dir.path()));
        QCOMPARE(std::holds_alternative<ArchiveLocation>(parsed), valid);
        // Must return here: std::get for the location would throw on a variant that holds the
        // message.
        if (!valid) {
            QVERIFY2(std::get<QString>(parsed).contains(describe), qPrintable(std::get<QString>(parsed)));
            return;
        }
        const ArchiveLocation &l = std::get<ArchiveLocation>(parsed);
        describe.replace("{dir}", dir.path());
        QCOMPARE(l.describe(), describe);
        // The line break after the password in the file is not part of it. In the other rows a
        // password must not appear from anywhere.
        if (QTest::currentDataTag() == QLatin1String("postgres, password file"))
            QCOMPARE(l.password, QStringLiteral("s3cret"));
        else
            QVERIFY(l.password.isEmpty());
    }

    // The steps build on each other: archive.set, once written, stays in the folder, so the later
    // calls show that a given name wins over it.
    void choose()
    {
        QTemporaryDir dir;
        const QDir program(dir.path());
        // No archive.set: archive.sqlite beside the program.
        auto chosen = chooseArchive(program);
        QCOMPARE(std::get<ArchiveLocation>(chosen).path, program.filePath("archive.sqlite"));
        QCOMPARE(std::get<ArchiveLocation>(chosen).kind, ArchiveLocation::Kind::Sqlite);
        QVERIFY(writeFile(dir.filePath("archive.set"), "\"postgresql\",\"h\",5432,\"d\",\"u\"\r\n", OwnerOnly));
        chosen = chooseArchive(program);
        QCOMPARE(std::get<ArchiveLocation>(chosen).kind, ArchiveLocation::Kind::Postgres);
        // A name given overrides both.
        chosen = chooseArchive(program, dir.filePath("elsewhere.sqlite"));
        QCOMPARE(std::get<ArchiveLocation>(chosen).path, dir.filePath("elsewhere.sqlite"));
        // A settings file named but missing is an error, with no falling back to the archive.set
        // present; elsewhere.sqlite does not exist either, yet is accepted as the archive's path.
        chosen = chooseArchive(program, dir.filePath("missing.set"));
        QVERIFY(std::holds_alternative<QString>(chosen));
    }
};

// Starts a QCoreApplication only, so these tests run without a display and cannot create widgets.
QTEST_GUILESS_MAIN(ArchiveSettingsTest)
#include "tst_archivesettings.moc"
