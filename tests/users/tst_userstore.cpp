/*
 * Checks the account store against the files in a fixture's folder: how login.set is parsed and
 * written, how admin gets its first password, how startlogin.set keeps a remembered login, and how
 * accounts are added, changed and deleted. The usual path is that a UserFixture writes a starting
 * login.set, reload() reads it into the store's tables and seals clear passwords, and one
 * operation runs before tables and files are compared. Several tests change a file behind the
 * store's back between those steps. An empty string from reload(), addAccount(), deleteAccount()
 * or changePassword() means success.
 */
#include "usertest.h"

#include <QSignalSpy>
#include <QStringDecoder>
#include <QTest>
#include <functional>

#include <sys/stat.h>

using namespace vetrel;
using vetrel::test::clearAccounts;
using vetrel::test::UserFixture;
using vetrel::test::verifierAccounts;

class UserStoreTest : public QObject {
    Q_OBJECT
private slots:
    // --- the record form --------------------------------------------------

    void records_data()
    {
        // names and passwords hold what the table must contain even when the content is damaged:
        // the records before the bad one.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("passwords");
        QTest::addColumn<QString>("damage"); // empty: whole
        QTest::newRow("empty file") << QByteArray() << QStringList{} << QStringList{} << "";
        QTest::newRow("two records") << QByteArray("\"admin\",\"a\"\r\n\"li\",\"b\"\r\n") << QStringList{"admin", "li"}
                                     << QStringList{"a", "b"} << "";
        // A comma separates fields only outside quotes. The verifier's own commas in m=8,t=1,p=1
        // stay in the second field, or this record would be taken for one with too many fields.
        QTest::newRow("commas inside quotes")
            << QByteArray("\"a,b\",\"$argon2id$v=19$m=8,t=1,p=1$x$y\"\r\n") << QStringList{"a,b"}
            << QStringList{"$argon2id$v=19$m=8,t=1,p=1$x$y"} << "";
        // One record with two empty fields is not the same as an empty file: the table gets one
        // name and one password, both empty strings.
        QTest::newRow("empty fields") << QByteArray("\"\",\"\"\r\n") << QStringList{""} << QStringList{""} << "";
        QTest::newRow("LF only, no last line end, blank lines")
            << QByteArray("\"a\",\"1\"\n\n\"b\",\"2\"") << QStringList{"a", "b"} << QStringList{"1", "2"} << "";
        QTest::newRow("chinese") << QByteArray("\"张三\",\"密码\"\r\n") << QStringList{QStringLiteral("张三")}
                                 << QStringList{QStringLiteral("密码")} << "";
        // Records are counted from 1, and the whole first record stays in the table although the
        // second stops the reading.
        QTest::newRow("half record") << QByteArray("\"a\",\"1\"\r\n\"b\"\r\n") << QStringList{"a"} << QStringList{"1"}
                                     << "第 2 条记录不完整";
        QTest::newRow("three fields") << QByteArray("\"a\",\"1\",\"x\"\r\n\"b\",\"2\"\r\n") << QStringList{}
                                      << QStringList{} << "第 1 条记录的字段多于两个";
        // The second record has three quotes, so its last field never ends. The sound third record
        // is not picked up after it.
        QTest::newRow("stray quote") << QByteArray("\"a\",\"1\"\r\n\"b\",\"2\r\n\"c\",\"3\"\r\n") << QStringList{"a"}
                                     << QStringList{"1"} << "第 2 条记录的双引号不成对";
        // The length 6 is given because the bytes include a NUL, at which a QByteArray built from
        // a plain literal would end.
        QTest::newRow("binary junk") << QByteArray("\x01\xff\"\x00,\x80", 6) << QStringList{} << QStringList{}
                                     << "第 1 条记录既不是 UTF-8 也不是 GB18030";
        // GBK of Chinese Windows: "张三","密码1".
        QTest::newRow("GBK record") << QByteArray("\"\xd5\xc5\xc8\xfd\",\"\xc3\xdc\xc2\xeb\x31\"\r\n")
                                    << QStringList{QStringLiteral("张三")} << QStringList{QStringLiteral("密码1")}
                                    << "";
        // The text form is decided record by record: the first is plain ASCII and passes as UTF-8,
        // the second does not and is read as GB18030.
        QTest::newRow("GBK after UTF-8") << QByteArray("\"li\",\"1\"\r\n\"\xd5\xc5\",\"2\"\r\n")
                                         << QStringList{"li", QStringLiteral("张")} << QStringList{"1", "2"} << "";
        // The lone 0xD5 is followed by the closing quote, which cannot be the second byte of a
        // GB18030 character.
        QTest::newRow("cut GBK character") << QByteArray("\"li\",\"1\"\r\n\"\xd5\",\"2\"\r\n") << QStringList{"li"}
                                           << QStringList{"1"} << "第 2 条记录既不是 UTF-8 也不是 GB18030";
        // What a cut write leaves is no empty table.
        QTest::newRow("blank lines only") << QByteArray("\r\n\r\n") << QStringList{} << QStringList{} << "只有空行";
        QTest::newRow("a blank only") << QByteArray(" ") << QStringList{} << QStringList{} << "只有空行";
    }
    void records()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, names);
        QFETCH(QStringList, passwords);
        QFETCH(QString, damage);
        UserTable table;
        const std::optional<QString> found = parseUserRecords(content, table);
        // Only as many characters as the row gives are compared, so a row can name just the start
        // of the message.
        QCOMPARE(found.value_or(QString()).left(damage.size()), damage);
        QCOMPARE(table.names, names);
        QCOMPARE(table.passwords, passwords);
    }

    void records_writtenInTheirForm()
    {
        UserFixture f("");
        QVERIFY(f.store->addAccount(QStringLiteral("li,si"), QStringLiteral("pw")).isEmpty());
        const QByteArray written = f.file("login.set");
        // "name","verifier" CR LF; the verifier's commas stay inside its quotes.
        QVERIFY2(written.startsWith("\"li,si\",\"$argon2id$v=19$m=8,t=1,p=1$"), written.constData());
        QVERIFY(written.endsWith("\"\r\n"));
        // Four quotes are two for each of the two fields; the commas in the name and the verifier
        // add none.
        QCOMPARE(written.count('"'), 4);
        QCOMPARE(f.records("login.set").names, QStringList{"li,si"});
    }

    void moreThan101Records_firstOnesLoaded_restKept()
    {
        QByteArray content;
        // mid(4) drops the name field and its comma from the front of the record and leaves the
        // quoted verifier with its line end, so all the records here share one hash of "pw".
        const QByteArray verifier = verifierAccounts({{"x", "pw"}}).mid(4);
        for (int i = 0; i < 105; ++i)
            content += "\"u" + QByteArray::number(i) + "\"," + verifier;
        content += "\"u7\"," + verifier; // beyond the tables, same name as a loaded one
        UserFixture f(content);
        QVERIFY(f.store->reload().isEmpty());
        // 106 records are in the file, but only u0 to u100 are loaded: 101 accounts.
        QCOMPARE(f.store->count(), 101);
        QCOMPARE(f.store->names().last(), QStringLiteral("u100"));

        const QString refused = f.store->addAccount(QStringLiteral("new"), QStringLiteral("pw"));
        QVERIFY2(refused.contains(QStringLiteral("上限")), qPrintable(refused));
        QCOMPARE(f.file("login.set"), content);

        // Deleting keeps the records that were not loaded, but those of the
        // deleted name go too, so that none of them moves up into the tables.
        QVERIFY(f.store->deleteAccount(QStringLiteral("u7")).isEmpty());
        const UserTable after = f.records("login.set");
        // Both u7 records are gone: 106 less 2 is 104.
        QCOMPARE(after.names.size(), 104);
        QVERIFY(!after.names.contains(QStringLiteral("u7")));
        QCOMPARE(after.names.last(), QStringLiteral("u104"));
        // The freed place is taken by the next record of the file: u0 to u101 without u7 is again
        // 101 names.
        QCOMPARE(f.store->count(), 101);
        QCOMPARE(f.store->names().last(), QStringLiteral("u101"));
    }

    // A login.set of a Chinese Windows installation: GBK names and clear
    // passwords. It keeps working, its clear password is sealed, and an add
    // or delete of another account leaves its bytes as they were.
    void gbkLoginFile_keepsWorking_roundTripsByteForByte()
    {
        if (!QStringDecoder("GB18030").isValid())
            QSKIP("this Qt has no GB18030 converter");
        const QByteArray zhangSan("\xd5\xc5\xc8\xfd"); // 张三
        const QByteArray wangWu("\xcd\xf5\xce\xe5");   // 王五
        // Further down, mid(5) also drops the opening quote of the verifier, because the text
        // before it already ends in one. The file starts with three kinds of record: ASCII with a
        // verifier, GBK with a clear password, and GBK with a verifier.
        UserFixture f(verifierAccounts({{"admin", "a"}}) + "\"" + zhangSan + "\",\"\xc3\xdc\xc2\xeb\x31\"\r\n" + "\"" +
                      wangWu + "\",\"" + verifierAccounts({{"x", "w"}}).mid(5));
        QVERIFY(f.store->reload().isEmpty());
        QCOMPARE(f.store->names(), (QStringList{"admin", QStringLiteral("张三"), QStringLiteral("王五")}));
        // reload() has sealed the clear password of the second record. Its name is still in GBK
        // bytes; only the password field has changed.
        const QByteArray sealed = f.file("login.set");
        QVERIFY(sealed.contains("\"" + zhangSan + "\",\"$argon2id$"));
        QVERIFY(sealed.contains("\"" + wangWu + "\",\"$argon2id$"));
        QVERIFY(!sealed.contains("\xc3\xdc\xc2\xeb\x31"));
        // A U+FFFD in the file would mean that a field was decoded wrongly and then written back,
        // which loses the original bytes for good.
        QVERIFY(!sealed.contains("\xef\xbf\xbd")); // U+FFFD in UTF-8

        const auto login = [&f](const QString &name, const QString &password) {
            return int(f.store->login(name, password, false).outcome);
        };
        QCOMPARE(login(QStringLiteral("张三"), QStringLiteral("密码1")), int(UserStore::Login::LoggedIn));
        QCOMPARE(login(QStringLiteral("王五"), QStringLiteral("w")), int(UserStore::Login::LoggedIn));
        // What a UTF-8-only reading made of the record matches nothing.
        QCOMPARE(login(QStringLiteral("\uFFFD\uFFFD"), QStringLiteral("\uFFFD\uFFFD1")),
                 int(UserStore::Login::Refused));
        QCOMPARE(f.file("login.set"), sealed);

        QVERIFY(f.store->addAccount(QStringLiteral("赵六"), QStringLiteral("z")).isEmpty());
        const QByteArray added = f.file("login.set");
        // The new record is appended in UTF-8 behind the untouched bytes of the old ones, so one
        // file now holds both text forms.
        QVERIFY(added.startsWith(sealed));
        QVERIFY(added.mid(sealed.size()).startsWith(QStringLiteral("\"赵六\",\"$argon2id$").toUtf8()));
        QVERIFY(f.store->deleteAccount(QStringLiteral("赵六")).isEmpty());
        // The bytes must match exactly, not just the decoded names: a delete may not change the
        // text form or line ends of the records it keeps.
        QCOMPARE(f.file("login.set"), sealed);
        QCOMPARE(login(QStringLiteral("张三"), QStringLiteral("密码1")), int(UserStore::Login::LoggedIn));

        // A changed record is written in the text form it was read in.
        QVERIFY(f.store->changePassword(QStringLiteral("张三"), QStringLiteral("新")).isEmpty());
        QVERIFY(f.file("login.set").contains("\"" + zhangSan + "\",\"$argon2id$"));
        QCOMPARE(login(QStringLiteral("张三"), QStringLiteral("新")), int(UserStore::Login::LoggedIn));
    }

    // Every save of the password files leaves them owner-only, whatever
    // they were and whatever the umask.
    void passwordFilesOwnerOnlyAfterEverySave()
    {
        // With 022 a newly created file would normally get mode 0644, so a 0600 below has to come
        // from the store. umask() returns the old mask, which is put back at the end.
        const mode_t mask = ::umask(022);
        UserFixture f(clearAccounts({{"admin", "a"}, {"li", "b"}}));
        const QString login = f.dir().filePath(QStringLiteral("login.set"));
        const QString remember = f.dir().filePath(QStringLiteral("startlogin.set"));
        const auto mode = [](const QString &path) {
            struct stat st {};
            // A file that stat() cannot find gives -1, which never equals 0600.
            return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
        };
        const auto widen = [](const QString &path) {
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                            QFileDevice::ReadOther);
        };
        // The order of the entries counts: "delete" removes the account that "add" has created. A
        // QVERIFY inside a lambda leaves only the lambda, not the test function.
        const QList<std::pair<const char *, std::function<void()>>> saves = {
            {"sealed at read", [&f] { QVERIFY(f.store->reload().isEmpty()); }},
            {"add", [&f] { QVERIFY(f.store->addAccount(QStringLiteral("wang"), QStringLiteral("c")).isEmpty()); }},
            {"delete", [&f] { QVERIFY(f.store->deleteAccount(QStringLiteral("wang")).isEmpty()); }},
            {"password change",
             [&f] { QVERIFY(f.store->changePassword(QStringLiteral("li"), QStringLiteral("b2")).isEmpty()); }},
        };
        for (const auto &[what, save] : saves) {
            widen(login);
            // Each round puts a clear record for "zhao" on disk, past the store. That gives the
            // reload() entry something to seal, and so a reason to write; the other entries meet a
            // file that changed since it was loaded.
            f.setFile(QStringLiteral("login.set"), f.file("login.set") + clearAccounts({{"zhao", "d"}}));
            save();
            QVERIFY2(mode(login) == 0600, what);
            // Takes the extra record out again, so that the next round starts without it.
            f.store->deleteAccount(QStringLiteral("zhao"));
        }
        // The file does not exist yet; remembered() creates it, and already with mode 0600.
        f.store->remembered();
        QCOMPARE(mode(remember), 0600);
        widen(remember);
        QCOMPARE(int(f.store->login(QStringLiteral("li"), QStringLiteral("b2"), true).outcome),
                 int(UserStore::Login::LoggedIn));
        QCOMPARE(mode(remember), 0600);

        // The initial account: login.set created owner-only, admin.set
        // emptied and left owner-only.
        UserFixture fresh;
        // This fixture was built without content, so login.set does not exist and admin.set
        // supplies the first password.
        QCOMPARE(int(fresh.store->ensureInitialAccount().state), int(UserStore::Initial::Created));
        QCOMPARE(mode(fresh.dir().filePath(QStringLiteral("login.set"))), 0600);
        QCOMPARE(fresh.file("admin.set"), QByteArray());
        QCOMPARE(mode(fresh.dir().filePath(QStringLiteral("admin.set"))), 0600);
        ::umask(mask);
    }

    void damagedLoginFile_clearMessage()
    {
        UserFixture f("\"admin\",\"pw\"\r\n\"li\"\r\n");
        const QString error = f.store->reload();
        QVERIFY2(error.contains(QLatin1String("login.set")) && error.contains(QStringLiteral("第 2 条记录不完整")),
                 qPrintable(error));
        // The first record is whole, yet no account is loaded: parseUserRecords() keeps what it
        // read before the damage, while the store takes a damaged file as a failure.
        QCOMPARE(f.store->count(), 0);
        // Nothing is written over a damaged file.
        QVERIFY(!f.store->addAccount(QStringLiteral("x"), QStringLiteral("y")).isEmpty());
        QVERIFY(!f.store->deleteAccount(QStringLiteral("admin")).isEmpty());
        QCOMPARE(f.file("login.set"), QByteArray("\"admin\",\"pw\"\r\n\"li\"\r\n"));
    }

    // --- the initial account ----------------------------------------------

    void initialAccount_data()
    {
        QTest::addColumn<QByteArray>("login");    // null: missing
        QTest::addColumn<QByteArray>("adminSet"); // null: missing
        QTest::addColumn<QString>("environment");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("password"); // that logs admin in afterwards
        QTest::addColumn<QString>("problem");  // part of the error or the problem
        // A null QByteArray stands for a file that does not exist, an empty one for a file with no
        // bytes. The test tells them apart with isNull(), so missing and QByteArray("") are not
        // interchangeable in a row.
        const QByteArray missing;
        const auto created = int(UserStore::Initial::Created);
        const auto noPassword = int(UserStore::Initial::NoPassword);
        const auto present = int(UserStore::Initial::Present);
        QTest::newRow("login.set missing") << missing << QByteArray("\"from-file\"\r\n") << "" << created << "from-file"
                                           << "";
        QTest::newRow("login.set empty, as shipped")
            << QByteArray("") << QByteArray("\"from-file\"\r\n") << "" << created << "from-file"
            << "";
        // A file with only line ends is damaged, not empty. The state is Present, so no new admin
        // is made over accounts that a cut write may have lost, and the message reports the
        // damage.
        QTest::newRow("only blank lines: damaged, no admin made")
            << QByteArray("\r\n\r\n") << QByteArray("\"from-file\"") << "" << present << ""
            << "只有空行";
        QTest::newRow("admin.set before the environment")
            << missing << QByteArray("\"from-file\"\r\n") << "from-env" << created << "from-file"
            << "";
        QTest::newRow("environment alone") << missing << missing << "from-env" << created << "from-env"
                                           << "";
        // An emptied admin.set is what the creation of admin leaves behind. It does not hide the
        // environment variable.
        QTest::newRow("environment after an emptied admin.set")
            << missing << QByteArray("") << "from-env" << created << "from-env"
            << "";
        QTest::newRow("neither") << missing << missing << "" << noPassword << ""
                                 << "";
        // The quotes are there but the password between them is empty, and that counts as no
        // password at all.
        QTest::newRow("admin.set with an empty text")
            << QByteArray("") << QByteArray("\"\"\r\n") << "" << noPassword << ""
            << "";
        // The environment variable is set as well, but a password file open to others stops the
        // step and is not passed over in favour of the variable.
        QTest::newRow("admin.set others can read")
            << QByteArray("") << QByteArray("\"from-file\"\r\n") << "from-env" << noPassword << ""
            << "其他用户也能读写";
        // An account of any name is enough; no admin is added beside "li".
        QTest::newRow("accounts present")
            << verifierAccounts({{"li", "pw"}}) << QByteArray("\"from-file\"") << "" << present << ""
            << "";
    }
    void initialAccount()
    {
        QFETCH(QByteArray, login);
        QFETCH(QByteArray, adminSet);
        QFETCH(QString, environment);
        QFETCH(int, state);
        QFETCH(QString, password);
        QFETCH(QString, problem);
        UserFixture f(login);
        if (adminSet.isNull())
            f.removeFile(QStringLiteral("admin.set"));
        else
            f.setFile(QStringLiteral("admin.set"), adminSet);
        // The mode is not a column, so this step goes by the row's name; a renamed row would lose
        // it.
        if (QTest::currentDataTag() == QLatin1String("admin.set others can read"))
            QVERIFY(QFile::setPermissions(f.dir().filePath(QStringLiteral("admin.set")),
                                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
        if (!environment.isEmpty())
            qputenv("VETREL_ADMIN_PASSWORD", environment.toUtf8());
        const UserStore::InitialResult result = f.store->ensureInitialAccount();
        // Unset before the first check, because a failing check leaves the function at once and
        // the variable would then reach the next rows.
        qunsetenv("VETREL_ADMIN_PASSWORD");
        QCOMPARE(int(result.state), state);
        // Rows that expect a problem end here: neither file may have been changed, so the password
        // in admin.set is still there for a second try.
        if (!problem.isEmpty()) {
            QVERIFY2((result.error + result.problem).contains(problem), qPrintable(result.error + result.problem));
            QCOMPARE(f.file("login.set"), login);
            QCOMPARE(f.file("admin.set"), adminSet);
            return;
        }
        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        QVERIFY(f.store->reload().isEmpty());
        if (state == int(UserStore::Initial::Created)) {
            // The password is admin's now, no longer the installation's.
            QVERIFY(f.file("admin.set").isEmpty() || adminSet.isNull());
            QCOMPARE(f.store->names(), QStringList{"admin"});
            // Never the password itself in the file.
            QVERIFY(isVerifier(f.store->passwordFields().first()));
            QVERIFY(!f.file("login.set").contains(password.toUtf8()));
            QCOMPARE(int(f.store->login(QStringLiteral("admin"), password, false).outcome),
                     int(UserStore::Login::LoggedIn));
        } else if (state == int(UserStore::Initial::NoPassword)) {
            QCOMPARE(f.store->count(), 0);
            // A login.set that does not exist is compared as empty, so the step may not have put
            // any record into one.
            QCOMPARE(f.file("login.set"), login.isNull() ? QByteArray() : login);
        } else {
            QCOMPARE(f.file("login.set"), login);
        }
    }

    // --- the remembered login ---------------------------------------------

    void remembered_missingFileIsCreatedEmpty()
    {
        UserFixture f("");
        const UserStore::Remembered r = f.store->remembered();
        QVERIFY(r.error.isEmpty());
        QCOMPARE(r.name, QString());
        QCOMPARE(r.password, QString());
        // The file starts with one record of two empty fields, which
        // login_remembered_appendsProtectedRecord finds again as the first of three.
        QCOMPARE(f.file("startlogin.set"), QByteArray("\"\",\"\"\r\n"));
    }

    void remembered_lastRecordCounts_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        // Three records, and the last is the one offered. Its comma lies inside the quotes, so the
        // password is "pw,1" and not "pw".
        QTest::newRow("clear field of an earlier installation")
            << QByteArray("\"\",\"\"\r\n\"li\",\"old\"\r\n\"wang\",\"pw,1\"\r\n") << "wang"
            << "pw,1";
        // An empty last record hides "li" before it: the reading does not go back to find a filled
        // one.
        QTest::newRow("empty record last") << QByteArray("\"li\",\"pw\"\r\n\"\",\"\"\r\n") << ""
                                           << "";
        // The name is still offered, but "$md5$abc" is neither shown as a password nor taken for
        // one in the clear.
        QTest::newRow("a scheme this program does not know") << QByteArray("\"li\",\"$md5$abc\"\r\n") << "li"
                                                             << "";
        // The $sb1$ mark is one this program knows, but the data behind it does not open with this
        // fixture's key and id, so only the name is left.
        QTest::newRow("protected elsewhere")
            << QByteArray("\"li\",\"$sb1$AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\"\r\n") << "li"
            << "";
    }
    void remembered_lastRecordCounts()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, name);
        QFETCH(QString, password);
        UserFixture f("");
        f.setFile(QStringLiteral("startlogin.set"), content);
        const UserStore::Remembered r = f.store->remembered();
        QVERIFY(r.error.isEmpty());
        QCOMPARE(r.name, name);
        QCOMPARE(r.password, password);
        // Passwords remembered in the clear are sealed at once; the names
        // and the sealed or unknown fields stay.
        const UserTable before = [&content] {
            // The starting content goes through the same parser, so each record can be compared
            // with what it was before remembered() touched the file.
            UserTable t;
            parseUserRecords(content, t);
            return t;
        }();
        const UserTable after = f.records("startlogin.set");
        QCOMPARE(after.names, before.names);
        for (qsizetype i = 0; i < after.passwords.size(); ++i) {
            const QString &was = before.passwords[i];
            // In the first row, the empty field stays as it is while "old" and "pw,1" must both be
            // sealed, although only the last one is offered.
            if (was.isEmpty() || was.startsWith(QLatin1Char('$')))
                QCOMPARE(after.passwords[i], was);
            else
                QVERIFY(PasswordProtector::isProtected(after.passwords[i]));
        }
        QVERIFY(!f.file("startlogin.set").contains("pw,1") && !f.file("startlogin.set").contains("\"old\""));
        // The second read goes through the sealed field and must give what the clear one gave.
        QCOMPARE(f.store->remembered().password, password);
    }

    void remembered_damagedFile_clearMessage_nextLoginRepairsIt()
    {
        UserFixture f(clearAccounts({{"li", "pw"}}));
        QVERIFY(f.store->reload().isEmpty());
        f.setFile(QStringLiteral("startlogin.set"), "\"\",\"\"\r\n\"li\r\n");
        const UserStore::Remembered r = f.store->remembered();
        QVERIFY2(r.error.contains(QLatin1String("startlogin.set")), qPrintable(r.error));
        QCOMPARE(r.name, QString());
        // The login itself rests on login.set, so damage in startlogin.set does not stop it. With
        // the last argument true, it leaves a remembered file that can be read again.
        QCOMPARE(int(f.store->login(QStringLiteral("li"), QStringLiteral("pw"), true).outcome),
                 int(UserStore::Login::LoggedIn));
        const UserStore::Remembered again = f.store->remembered();
        QVERIFY(again.error.isEmpty());
        QCOMPARE(again.name, QStringLiteral("li"));
        QCOMPARE(again.password, QStringLiteral("pw"));
    }

    // --- logging in -------------------------------------------------------

    void login_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("outcome");
        const auto in = int(UserStore::Login::LoggedIn);
        const auto refused = int(UserStore::Login::Refused);
        QTest::newRow("verifier account") << "admin"
                                          << "initial-pw" << in;
        QTest::newRow("clear account") << "li"
                                       << "Li-pw" << in;
        QTest::newRow("name in other letter case") << "Admin"
                                                   << "initial-pw" << refused;
        QTest::newRow("clear password in other letter case") << "li"
                                                             << "li-pw" << refused;
        QTest::newRow("wrong password") << "admin"
                                        << "initial" << refused;
        QTest::newRow("another account's password") << "li"
                                                    << "initial-pw" << refused;
        QTest::newRow("unknown name") << "wang"
                                      << "Li-pw" << refused;
        QTest::newRow("empty password account") << "zhao"
                                                << "" << in;
        // Two records share the name "dup", and the password of the second one is accepted, so the
        // search cannot end at the first record of that name.
        QTest::newRow("second record of a name") << "dup"
                                                 << "two" << in;
    }
    void login()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(int, outcome);
        UserFixture f("");
        // admin gets its verifier from the fixture's initial password, and the clear accounts are
        // appended after it, so the file first holds both kinds of field. reload() then seals the
        // clear ones before any login.
        QVERIFY(f.store->ensureInitialAccount().state == UserStore::Initial::Created);
        f.setFile(QStringLiteral("login.set"),
                  f.file("login.set") + clearAccounts({{"li", "Li-pw"}, {"zhao", ""}, {"dup", "one"}, {"dup", "two"}}));
        QVERIFY(f.store->reload().isEmpty());
        QCOMPARE(int(f.store->login(name, password, false).outcome), outcome);
        // With the last argument of login() false, neither an accepted nor a refused login may
        // create the file of remembered logins.
        QVERIFY(!f.exists(QStringLiteral("startlogin.set")));
    }

    // Read and writable: every clear field becomes a verifier at once, not
    // only the next time its user logs in, which may be never.
    void clearFieldsSealedWhenRead()
    {
        const QByteArray before = clearAccounts({{"admin", "a-pw"}, {"li", "Li-pw"}, {"wang", "w"}});
        UserFixture f(before);
        // Created before reload(), or the signal would be missed.
        QSignalSpy changed(f.store.get(), &UserStore::accountsChanged);
        QVERIFY(f.store->reload().isEmpty());
        const UserTable after = f.records("login.set");
        QCOMPARE(after.names, (QStringList{"admin", "li", "wang"}));
        for (const QString &field : after.passwords)
            QVERIFY(isVerifier(field));
        // "w" is searched with its quotes, because a bare w also occurs in the name "wang".
        for (const char *clear : {"a-pw", "Li-pw", "\"w\""})
            QVERIFY(!f.file("login.set").contains(clear));
        // The tables must have taken over the same verifiers that were written, not kept the clear
        // passwords.
        QCOMPARE(f.store->passwordFields(), after.passwords);
        QVERIFY(changed.count() >= 1);

        // The passwords still log in; nothing is rewritten again.
        const QByteArray sealed = f.file("login.set");
        QCOMPARE(int(f.store->login(QStringLiteral("li"), QStringLiteral("Li-pw"), false).outcome),
                 int(UserStore::Login::LoggedIn));
        QCOMPARE(int(f.store->login(QStringLiteral("li"), QStringLiteral("li-pw"), false).outcome),
                 int(UserStore::Login::Refused));
        QVERIFY(f.store->reload().isEmpty());
        QCOMPARE(f.file("login.set"), sealed);

        // A file this user may not write stays as it is, and still works.
        UserFixture readOnly(before);
        // Read-only for its owner, the file cannot be sealed; reload() must still report success
        // and leave the clear fields.
        QVERIFY(QFile::setPermissions(readOnly.dir().filePath(QStringLiteral("login.set")), QFileDevice::ReadOwner));
        if (QFileInfo(readOnly.dir().filePath(QStringLiteral("login.set"))).isWritable())
            return; // root writes whatever the mode says
        QVERIFY(readOnly.store->reload().isEmpty());
        QCOMPARE(readOnly.file("login.set"), before);
    }

    // A field of another "$scheme$" is never compared as a clear password,
    // nor sealed as one.
    void unknownSchemeRefused()
    {
        // Both fields begin with a $scheme$ mark that is not the store's own. Typing the whole
        // field as the password must not log in, as it would if the field were compared as clear
        // text.
        const QByteArray before("\"admin\",\"$md5$abc\"\r\n\"li\",\"$2y$10$xyz\"\r\n");
        UserFixture f(before);
        QVERIFY(f.store->reload().isEmpty());
        QCOMPARE(f.file("login.set"), before);
        QCOMPARE(int(f.store->login(QStringLiteral("admin"), QStringLiteral("$md5$abc"), false).outcome),
                 int(UserStore::Login::Refused));
        QCOMPARE(int(f.store->login(QStringLiteral("li"), QStringLiteral("$2y$10$xyz"), false).outcome),
                 int(UserStore::Login::Refused));
    }

    // A verifier made with less work than today's limits is made again at
    // the login that proves the password.
    void weakVerifierRehashedAtLogin()
    {
        UserFixture f(verifierAccounts({{"admin", "a-pw"}, {"li", "Li-pw"}}));
        // One more operation and twice the memory of the fastest limits, so verifiers made with
        // those count as too weak for the second store below.
        const HashLimits stronger{HashLimits::fastest().operations + 1, HashLimits::fastest().memoryBytes * 2};
        UserStore store(f.dir(), f.protector(), stronger);
        QVERIFY(store.reload().isEmpty());
        const UserTable before = f.records("login.set");
        QCOMPARE(int(store.login(QStringLiteral("li"), QStringLiteral("wrong"), false).outcome),
                 int(UserStore::Login::Refused));
        // A refused login rewrites nothing: a new verifier needs the clear password, and a wrong
        // one must not take its place.
        QCOMPARE(f.records("login.set").passwords, before.passwords);
        QCOMPARE(int(store.login(QStringLiteral("li"), QStringLiteral("Li-pw"), false).outcome),
                 int(UserStore::Login::LoggedIn));
        const UserTable after = f.records("login.set");
        // Only li's field changes. admin's password is not known at this moment, so its weaker
        // verifier has to stay.
        QCOMPARE(after.passwords[0], before.passwords[0]);
        QVERIFY(after.passwords[1] != before.passwords[1]);
        QVERIFY2(after.passwords[1].contains(QStringLiteral("t=%1,").arg(stronger.operations)),
                 qPrintable(after.passwords[1]));
        QCOMPARE(int(store.login(QStringLiteral("li"), QStringLiteral("Li-pw"), false).outcome),
                 int(UserStore::Login::LoggedIn));
        // The new verifier meets the limits, so a second login does not write it again.
        QCOMPARE(f.records("login.set").passwords, after.passwords);
    }

    void login_fileChangedSinceLoaded_noUpgradeOverIt()
    {
        UserFixture f(clearAccounts({{"admin", "a-pw"}, {"li", "Li-pw"}}));
        QVERIFY(f.store->reload().isEmpty());
        // On disk "li" is gone and "wang" has come, while the tables still hold the two loaded
        // accounts.
        const QByteArray changed = clearAccounts({{"admin", "a-pw"}, {"wang", "x"}});
        f.setFile(QStringLiteral("login.set"), changed);
        // The login is answered from the loaded tables. The file has to keep even its clear
        // fields, because writing the tables now would bring "li" back and lose "wang".
        QCOMPARE(int(f.store->login(QStringLiteral("li"), QStringLiteral("Li-pw"), false).outcome),
                 int(UserStore::Login::LoggedIn));
        QCOMPARE(f.file("login.set"), changed);
    }

    void login_remembered_appendsProtectedRecord()
    {
        UserFixture f(clearAccounts({{"admin", "a-pw"}, {"li", "Li,pw"}}));
        QVERIFY(f.store->reload().isEmpty());
        f.store->remembered(); // the dialog's load creates the file
        QCOMPARE(int(f.store->login(QStringLiteral("admin"), QStringLiteral("a-pw"), true).outcome),
                 int(UserStore::Login::LoggedIn));
        QCOMPARE(int(f.store->login(QStringLiteral("li"), QStringLiteral("Li,pw"), true).outcome),
                 int(UserStore::Login::LoggedIn));
        QCOMPARE(int(f.store->login(QStringLiteral("li"), QStringLiteral("bad"), true).outcome),
                 int(UserStore::Login::Refused));
        const UserTable remembered = f.records("startlogin.set");
        // The first, empty record comes from the creation of the file; each accepted login adds
        // one behind it, and the refused one none.
        QCOMPARE(remembered.names, (QStringList{"", "admin", "li"}));
        QCOMPARE(remembered.passwords[0], QString());
        QVERIFY(PasswordProtector::isProtected(remembered.passwords[1]));
        QVERIFY(PasswordProtector::isProtected(remembered.passwords[2]));
        QVERIFY(!f.file("startlogin.set").contains("a-pw"));
        // Three records of two quoted fields make 12 quotes.
        QCOMPARE(f.file("startlogin.set").count('"'), 12);
        const UserStore::Remembered last = f.store->remembered();
        QCOMPARE(last.name, QStringLiteral("li"));
        QCOMPARE(last.password, QStringLiteral("Li,pw"));

        // Another machine (or its key) cannot read it back.
        f.setMachineId("ffffffffffffffffffffffffffffffff");
        // The name needs no key and is still offered, while the password was bound to the old id
        // and comes back empty.
        QCOMPARE(f.store->remembered().password, QString());
        QCOMPARE(f.store->remembered().name, QStringLiteral("li"));
    }

    void login_rememberFails_loginFailsAndNothingIsWritten()
    {
        UserFixture f(clearAccounts({{"admin", "a-pw"}}));
        QVERIFY(f.store->reload().isEmpty());
        // Without the machine id no password can be sealed, so the remembering fails although the
        // password is right.
        QVERIFY(QFile::remove(f.machineIdFile()));
        const UserStore::LoginResult result = f.store->login(QStringLiteral("admin"), QStringLiteral("a-pw"), true);
        // Failed is a third outcome beside LoggedIn and Refused: the password was right, but a
        // step after it went wrong, and error is filled.
        QCOMPARE(int(result.outcome), int(UserStore::Login::Failed));
        QVERIFY(!result.error.isEmpty());
        QVERIFY(!f.exists(QStringLiteral("startlogin.set")));
        QVERIFY(passwordMatches(f.records("login.set").passwords.first(), QStringLiteral("a-pw")));
    }

    // --- adding and deleting ----------------------------------------------

    void addAccount_refusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message"); // part of it; empty: accepted
        QTest::newRow("plain") << "li"
                               << "pw"
                               << "";
        QTest::newRow("empty password allowed") << "li"
                                                << ""
                                                << "";
        QTest::newRow("chinese, comma, inner blank") << QStringLiteral("张 三,1") << "pw"
                                                     << "";
        // Dots inside a name are fine; only those at its ends are refused.
        QTest::newRow("a..b is a folder name") << "a..b"
                                               << "pw"
                                               << "";
        QTest::newRow("quote in name") << "li\"si"
                                       << "pw"
                                       << "双引号";
        QTest::newRow("quote in password") << "li"
                                           << "p\"w"
                                           << "双引号";
        QTest::newRow("slash") << "a/b"
                               << "pw"
                               << "不能含有 /";
        QTest::newRow("backslash") << "a\\b"
                                   << "pw"
                                   << "不能含有 /";
        QTest::newRow("dot dot") << ".."
                                 << "pw"
                                 << "首尾";
        QTest::newRow("dot") << "."
                             << "pw"
                             << "首尾";
        QTest::newRow("leading blank") << " li"
                                       << "pw"
                                       << "首尾";
        QTest::newRow("trailing blank") << "li "
                                        << "pw"
                                        << "首尾";
        QTest::newRow("tab inside") << "l\ti"
                                    << "pw"
                                    << "控制字符";
        QTest::newRow("line end inside") << "l\r\ni"
                                         << "pw"
                                         << "控制字符";
        // The NUL is prepended as a QChar because a C string would end at it.
        QTest::newRow("NUL") << QString(QChar(0)) + "li"
                             << "pw"
                             << "控制字符";
        // The limit counts characters, not bytes: U+6E29 takes three bytes in UTF-8, so the
        // accepted name of 100 is 300 bytes long.
        QTest::newRow("101 characters") << QString(101, QChar(0x6E29)) << "pw"
                                        << "不能超过100个字符";
        QTest::newRow("100 characters") << QString(100, QChar(0x6E29)) << "pw"
                                        << "";
        QTest::newRow("duplicate") << "admin"
                                   << "pw"
                                   << "同名";
        // The duplicate is looked for in the file as it is now; "tail" is not in the tables when
        // addAccount() is called.
        QTest::newRow("duplicate of the unloaded tail") << "tail"
                                                        << "pw"
                                                        << "同名";
        QTest::newRow("empty name") << ""
                                    << "pw"
                                    << "用户名不能为空";
    }
    void addAccount_refusals()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, message);
        const QByteArray before = clearAccounts({{"admin", "a"}});
        UserFixture f(before);
        QVERIFY(f.store->reload().isEmpty());
        if (name == QLatin1String("tail")) {
            // As if another program had written it since the tables were loaded.
            f.setFile(QStringLiteral("login.set"), before + clearAccounts({{"tail", "t"}}));
        }
        // Taken after the step above, so that a refusal is compared with the file as addAccount()
        // found it.
        const QByteArray file = f.file("login.set");
        const QString result = f.store->addAccount(name, password);
        if (message.isEmpty()) {
            QVERIFY2(result.isEmpty(), qPrintable(result));
            QCOMPARE(f.store->names(), (QStringList{"admin", name}));
            QCOMPARE(f.records("login.set").names, (QStringList{"admin", name}));
            QVERIFY(passwordMatches(f.store->passwordFields().last(), password));
        } else {
            QVERIFY2(result.contains(message), qPrintable(result));
            QCOMPARE(f.file("login.set"), file);
        }
    }

    void addAccount_upTo101()
    {
        QByteArray content;
        for (int i = 0; i < 100; ++i)
            content += "\"u" + QByteArray::number(i) + "\",\"pw\"\r\n";
        UserFixture f(content);
        QVERIFY(f.store->reload().isEmpty());
        // nullopt means that the account would be accepted. With 100 records there is one place
        // left.
        QVERIFY(!f.store->newAccountRefusal(QStringLiteral("u100"), QString()));
        QVERIFY(f.store->addAccount(QStringLiteral("u100"), QStringLiteral("pw")).isEmpty());
        QCOMPARE(f.store->count(), 101);
        // value_or() turns a wrongly accepted name into an empty text, which then fails the search
        // for the message.
        QVERIFY(f.store->newAccountRefusal(QStringLiteral("u101"), QString())
                    .value_or(QString())
                    .contains(QStringLiteral("上限")));
        QVERIFY(!f.store->addAccount(QStringLiteral("u101"), QStringLiteral("pw")).isEmpty());
        QCOMPARE(f.records("login.set").names.size(), 101);
    }

    void addAccount_missingFileIsCreated()
    {
        UserFixture f;
        QVERIFY(f.store->addAccount(QStringLiteral("li"), QStringLiteral("pw")).isEmpty());
        QCOMPARE(f.records("login.set").names, QStringList{"li"});
    }

    void deleteAccount_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QStringList>("left");
        // Deleting the first account or an unknown name returns no error either, so this column
        // tells a real delete from those by whether the bytes changed.
        QTest::addColumn<bool>("rewritten");
        QTest::newRow("the first account stays") << "admin" << QStringList{"admin", "li", "wang", "li"} << false;
        QTest::newRow("another account, every record of it") << "li" << QStringList{"admin", "wang"} << true;
        QTest::newRow("the last one") << "wang" << QStringList{"admin", "li", "li"} << true;
        QTest::newRow("a name not in the file") << "zhao" << QStringList{"admin", "li", "wang", "li"} << false;
    }
    void deleteAccount()
    {
        QFETCH(QString, selected);
        QFETCH(QStringList, left);
        QFETCH(bool, rewritten);
        // Written by an earlier installation: LF line ends, two "li".
        const QByteArray before = verifierAccounts({{"admin", "a"}, {"li", "1"}, {"wang", "2"}, {"li", "3"}}, "\n");
        UserFixture f(before);
        QVERIFY(f.store->reload().isEmpty());
        QVERIFY(f.store->deleteAccount(selected).isEmpty());
        QCOMPARE(f.store->names(), left);
        QCOMPARE(f.records("login.set").names, left);
        // The starting file has LF line ends, so even a needless rewrite in the store's CR LF form
        // would show in this comparison.
        QCOMPARE(f.file("login.set") != before, rewritten);
    }

    void deletedAccount_cannotLogIn_andCanBeAddedAgain()
    {
        UserFixture f(clearAccounts({{"admin", "a"}}));
        QVERIFY(f.store->reload().isEmpty());
        QVERIFY(f.store->addAccount(QStringLiteral("li"), QStringLiteral("old")).isEmpty());
        QCOMPARE(int(f.store->login(QStringLiteral("li"), QStringLiteral("old"), false).outcome),
                 int(UserStore::Login::LoggedIn));
        QVERIFY(f.store->deleteAccount(QStringLiteral("li")).isEmpty());
        QCOMPARE(int(f.store->login(QStringLiteral("li"), QStringLiteral("old"), false).outcome),
                 int(UserStore::Login::Refused));
        QVERIFY(f.store->addAccount(QStringLiteral("li"), QStringLiteral("new")).isEmpty());
        // The old password must not work again just because the name is back: the new record has a
        // verifier of its own.
        QCOMPARE(int(f.store->login(QStringLiteral("li"), QStringLiteral("old"), false).outcome),
                 int(UserStore::Login::Refused));
        QCOMPARE(int(f.store->login(QStringLiteral("li"), QStringLiteral("new"), false).outcome),
                 int(UserStore::Login::LoggedIn));
    }

    // A deleted account's remembered password goes with it: kept, it would
    // fill the login dialog for an account that is gone and leave a
    // password nobody may use any more readable on this machine.
    void deleteAccount_forgetsItsRememberedPassword()
    {
        UserFixture f(clearAccounts({{"admin", "a"}, {"li", "b"}}));
        QVERIFY(f.store->reload().isEmpty());
        f.store->remembered(); // the dialog's load creates the file
        QCOMPARE(int(f.store->login(QStringLiteral("admin"), QStringLiteral("a"), true).outcome),
                 int(UserStore::Login::LoggedIn));
        QCOMPARE(int(f.store->login(QStringLiteral("li"), QStringLiteral("b"), true).outcome),
                 int(UserStore::Login::LoggedIn));
        QCOMPARE(f.store->remembered().name, QStringLiteral("li"));

        QVERIFY(f.store->deleteAccount(QStringLiteral("li")).isEmpty());
        // Only li's record is dropped. The empty one from the file's creation stays, and admin's
        // becomes the last and so the one offered.
        QCOMPARE(f.records("startlogin.set").names, (QStringList{"", "admin"}));
        const UserStore::Remembered left = f.store->remembered();
        QCOMPARE(left.name, QStringLiteral("admin"));
        QCOMPARE(left.password, QStringLiteral("a"));

        // The first account is never deleted, and keeps its remembered login.
        QVERIFY(f.store->deleteAccount(QStringLiteral("admin")).isEmpty());
        QCOMPARE(f.store->remembered().password, QStringLiteral("a"));
    }

    void unwritableFolder_errorNamesTheFile()
    {
        // This fixture only lends its protector to the second store, which works in a folder of
        // its own.
        UserFixture f(clearAccounts({{"admin", "a"}, {"li", "b"}}));
        QVERIFY(f.store->reload().isEmpty());
        // A folder in the way of the temporary file makes the save fail even for root.
        QTemporaryDir elsewhere;
        UserStore blocked(QDir(elsewhere.path()), f.protector(), HashLimits::fastest());
        // The folder bears the name of the file itself, so addAccount() cannot put a login.set in
        // its place.
        QVERIFY(QDir(elsewhere.path()).mkdir(QStringLiteral("login.set")));
        const QString error = blocked.addAccount(QStringLiteral("x"), QStringLiteral("y"));
        QVERIFY2(error.contains(QLatin1String("login.set")), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(UserStoreTest)
#include "tst_userstore.moc"
