/*
 * Checks that PasswordProtector seals a password into text that can be read back only with the
 * same key file and the same machine id. init() gives each run of a test its own temporary folder,
 * and here() builds a protector on the key folder and machine id file inside it; the key file
 * itself appears only with the first protect(). The cases of unreadable text spoil one ingredient
 * at a time, so a nullopt from reveal() can be put down to that ingredient.
 */
#include "users/protector.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace vetrel;

// The remembered password's protection: a per-user key in a temporary
// configuration folder, bound to a machine id file of the test's own.
class ProtectorTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;

    QString keyFolder(const char *name = "vetrel") const { return dir->filePath(QLatin1String(name)); }
    QString machineId(const QByteArray &id)
    {
        // The id is part of the file name, so two ids can exist side by side: "aaaa1111" and
        // "bbbb2222" give two files, and asking again for the same id rewrites the same content.
        QString path = dir->filePath(QStringLiteral("machine-id-") + QString::fromLatin1(id));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(id + '\n');
        return path;
    }
    PasswordProtector here() { return PasswordProtector(keyFolder(), machineId("aaaa1111")); }

private slots:
    void init()
    {
        // QTest calls init() before every data row too. Assigning the new folder destroys the old
        // one with its files, so no key survives from one row to the next.
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("plain") << "secret";
        // An empty password has to come back as an optional that holds an empty string, which
        // differs from the nullopt of an unreadable text.
        QTest::newRow("empty") << "";
        QTest::newRow("quotes and commas") << "a\",\"b,,\"";
        QTest::newRow("chinese") << QStringLiteral("温度监测密码");
        QTest::newRow("long") << QString(1000, QLatin1Char('x'));
    }
    void roundTrip()
    {
        QFETCH(QString, password);
        const PasswordProtector protector = here();
        const PasswordProtector::Sealed sealed = protector.protect(password);
        QVERIFY2(sealed.error.isEmpty(), qPrintable(sealed.error));
        QVERIFY(PasswordProtector::isProtected(sealed.text));
        // Stored as a record field: no quote, comma, blank or line end.
        for (const QChar c :
             {QLatin1Char('"'), QLatin1Char(','), QLatin1Char(' '), QLatin1Char('\r'), QLatin1Char('\n')})
            QVERIFY(!sealed.text.contains(c));
        // Every string contains the empty string, so this check could only fail for the "empty"
        // row.
        if (!password.isEmpty())
            QVERIFY(!sealed.text.contains(password));
        QCOMPARE(protector.reveal(sealed.text), std::optional<QString>(password));
    }

    void keyFile_createdForTheUserOnly()
    {
        const PasswordProtector protector = here();
        QVERIFY(!QFile::exists(protector.keyFile()));
        QVERIFY(protector.protect(QStringLiteral("pw")).error.isEmpty());
        const QFileInfo key(protector.keyFile());
        QVERIFY(key.exists());
        // Qt reports the current user's rights as ReadUser and WriteUser besides the owner's; they
        // are masked out so that what is left must be exactly mode 0600.
        QCOMPARE(key.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(key.size(), 32);
        // A second protection uses the same key.
        const QByteArray before = [&] {
            QFile f(key.filePath());
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        const auto second = protector.protect(QStringLiteral("pw2"));
        QFile f(key.filePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
        QCOMPARE(protector.reveal(second.text), std::optional<QString>(QStringLiteral("pw2")));
    }

    void sealedElsewhere_cannotBeRead_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("another machine id") << "machine";
        QTest::newRow("another user's key") << "key";
        QTest::newRow("key file removed") << "removed";
        QTest::newRow("text altered") << "altered";
        QTest::newRow("text cut short") << "cut";
        QTest::newRow("not base64") << "junk";
    }
    void sealedElsewhere_cannotBeRead()
    {
        QFETCH(QString, where);
        const PasswordProtector protector = here();
        QString text = protector.protect(QStringLiteral("secret")).text;
        QVERIFY(!text.isEmpty());
        // The reader starts as a copy with the right key and id. The branches for a removed key
        // and for altered, cut or junk text keep it and spoil something else.
        PasswordProtector reader = protector;
        if (where == QLatin1String("machine")) {
            reader = PasswordProtector(keyFolder(), machineId("bbbb2222"));
        } else if (where == QLatin1String("key")) {
            PasswordProtector other(keyFolder("other"), machineId("aaaa1111"));
            // This protect() creates the other folder's key. Without it the read would fail for
            // want of a key, not because the key is a different one.
            QVERIFY(other.protect(QStringLiteral("x")).error.isEmpty());
            reader = other;
        } else if (where == QLatin1String("removed")) {
            QVERIFY(QFile::remove(protector.keyFile()));
        } else if (where == QLatin1String("altered")) {
            const qsizetype k = text.size() / 2;
            // An 'A' becomes 'B' and anything else becomes 'A', so the text is sure to differ
            // while its length stays the same.
            text[k] = text[k] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
        } else if (where == QLatin1String("cut")) {
            text = text.left(12);
        } else {
            text = QStringLiteral("$sb1$!!!*");
        }
        QCOMPARE(reader.reveal(text), std::nullopt);
    }

    void clearFieldOfEarlierInstallation_readAsItIs_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("password") << "secret";
        QTest::newRow("empty") << "";
        QTest::newRow("chinese") << QStringLiteral("密码");
    }
    void clearFieldOfEarlierInstallation_readAsItIs()
    {
        QFETCH(QString, field);
        // No key is needed, and none is created, to read a clear field.
        const PasswordProtector protector = here();
        QCOMPARE(protector.reveal(field), std::optional<QString>(field));
        QVERIFY(!QFile::exists(protector.keyFile()));
    }

    void looseKeyFile_isNotTrusted()
    {
        const PasswordProtector protector = here();
        const QString text = protector.protect(QStringLiteral("secret")).text;
        QVERIFY(QFile::setPermissions(protector.keyFile(),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
        QCOMPARE(protector.reveal(text), std::nullopt);
        // The next protection replaces the exposed key with a private one.
        const auto again = protector.protect(QStringLiteral("new"));
        QVERIFY2(again.error.isEmpty(), qPrintable(again.error));
        QVERIFY(!(QFileInfo(protector.keyFile()).permissions() & QFileDevice::ReadOther));
        QCOMPARE(protector.reveal(again.text), std::optional<QString>(QStringLiteral("new")));
        // The first text was sealed with the key just replaced, so it stays unreadable although
        // the key file is private again.
        QCOMPARE(protector.reveal(text), std::nullopt);
    }

    void damagedKeyFile_isReplaced()
    {
        const PasswordProtector protector = here();
        // Opening a QFile for writing does not create folders, and no protect() has run yet to do
        // it.
        QVERIFY(QDir().mkpath(keyFolder()));
        QFile key(protector.keyFile());
        QVERIFY(key.open(QIODevice::WriteOnly));
        key.write("short");
        key.close();
        // With owner-only rights, the length of 5 bytes instead of 32 is the only thing wrong with
        // the key file.
        QVERIFY(key.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        const auto sealed = protector.protect(QStringLiteral("pw"));
        QVERIFY2(sealed.error.isEmpty(), qPrintable(sealed.error));
        QCOMPARE(QFileInfo(protector.keyFile()).size(), 32);
        QCOMPARE(protector.reveal(sealed.text), std::optional<QString>(QStringLiteral("pw")));
    }

    void noMachineId_protectFails()
    {
        const PasswordProtector protector(keyFolder(), dir->filePath(QStringLiteral("missing")));
        const auto sealed = protector.protect(QStringLiteral("pw"));
        QVERIFY(sealed.text.isEmpty());
        QVERIFY(sealed.error.contains(QLatin1String("machine-id")));
    }

    void unwritableKeyFolder_protectFails()
    {
        // A file where the folder should be.
        QFile blocker(keyFolder());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const auto sealed = here().protect(QStringLiteral("pw"));
        QVERIFY(sealed.text.isEmpty());
        QVERIFY(!sealed.error.isEmpty());
    }
};

// No widgets are used, so a QCoreApplication is enough. The moc output is included below because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(ProtectorTest)
#include "tst_protector.moc"
