// The one user-name rule: each name is accepted or refused alike by adding
// the account, by logging in as it (an earlier installation may have
// written it to login.set) and by the export, which names a folder after it.

#include "processing/recordexport.h"
#include "users/usertest.h"

#include <QTest>

using namespace vetrel;
using vetrel::test::UserFixture;

namespace {

// One login.set line: name and password verifier, both quoted, ended by CR LF. The name is not
// escaped, so it must not contain a quote. The fastest hash limits keep the many table rows quick.
QByteArray record(const QString &name, const QString &password)
{
    return "\"" + name.toUtf8() + "\",\"" + makeVerifier(password, HashLimits::fastest())->toLatin1() + "\"\r\n";
}

} // namespace

class UserNamesTest : public QObject {
    Q_OBJECT
private slots:
    void sameRuleEverywhere_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("latin") << "li" << true;
        QTest::newRow("chinese") << QStringLiteral("张三") << true;
        QTest::newRow("inner blank and dots") << "li si..2" << true;
        // The limit is 100 inclusive and counts characters, not bytes: this name takes 300 bytes
        // in UTF-8.
        QTest::newRow("100 characters") << QString(100, QChar(0x6E29)) << true;
        QTest::newRow("101 characters") << QString(101, QChar(0x6E29)) << false;
        QTest::newRow("150 characters") << QString(150, QLatin1Char('a')) << false;
        // Each of these characters takes two UTF-16 units, so the QString has size 200 and must
        // still pass: the rule counts code points, not QChars.
        QTest::newRow("100 characters beyond the BMP")
            << QString::fromUcs4(std::u32string(100, U'\U00020000').data(), 100) << true;
        QTest::newRow("colon") << "a:b" << false;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("backslash") << "a\\b" << false;
        QTest::newRow("star") << "a*b" << false;
        QTest::newRow("question mark") << "a?b" << false;
        QTest::newRow("less than") << "a<b" << false;
        QTest::newRow("greater than") << "a>b" << false;
        QTest::newRow("bar") << "a|b" << false;
        QTest::newRow("trailing dot") << "x." << false;
        QTest::newRow("leading dot") << ".x" << false;
        QTest::newRow("leading blank") << " x" << false;
        QTest::newRow("trailing ideographic blank") << QStringLiteral("x\u3000") << false;
        QTest::newRow("tab") << "a\tb" << false;
        // Looks like "admin" on screen but is a different string, so it could otherwise stand
        // beside the real account.
        QTest::newRow("zero-width look-alike of admin") << QStringLiteral("ad\u200Bmin") << false;
        QTest::newRow("zero-width joiner") << QStringLiteral("a\u200Db") << false;
        QTest::newRow("byte-order mark") << QStringLiteral("\uFEFFli") << false;
        QTest::newRow("right-to-left mark") << QStringLiteral("li\u200F") << false;
        QTest::newRow("line separator") << QStringLiteral("a\u2028b") << false;
        QTest::newRow("lone high surrogate") << QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b") << false;
        QTest::newRow("lone low surrogate") << QString(QChar(0xDC00)) + QStringLiteral("b") << false;
        // From here on the names are reserved ones. Case makes no difference, and a word such as
        // "data" is refused only as the whole name, so "mydata" passes.
        QTest::newRow("excel.bz") << "excel.bz" << false;
        QTest::newRow("data") << "data" << false;
        QTest::newRow("DATA") << "DATA" << false;
        QTest::newRow("txt") << "txt" << false;
        QTest::newRow("a settings file's name") << "login.set" << false;
        QTest::newRow("ending in .SET") << "x.SET" << false;
        QTest::newRow("data inside a name") << "mydata" << true;
    }
    // Puts one name through adding, login and export, and expects the same verdict from all three.
    void sameRuleEverywhere()
    {
        QFETCH(QString, name);
        QFETCH(bool, accepted);

        UserFixture adding(record(QStringLiteral("admin"), QStringLiteral("a")));
        QVERIFY(adding.store->reload().isEmpty());
        // addAccount returns the reason for a refusal, or an empty text when the account was made.
        const QString added = adding.store->addAccount(name, QStringLiteral("pw"));
        QVERIFY2(added.isEmpty() == accepted, qPrintable(added));
        QCOMPARE(adding.store->names().contains(name), accepted);

        // Here the name is already in the file, so it gets past addAccount. Loading such a file
        // still succeeds; a bad name is turned down at login.
        UserFixture loggingIn(record(QStringLiteral("admin"), QStringLiteral("a")) +
                              record(name, QStringLiteral("pw")));
        QVERIFY(loggingIn.store->reload().isEmpty());
        const UserStore::LoginResult login = loggingIn.store->login(name, QStringLiteral("pw"), false);
        // The password is the right one, so a failed login can only be due to the name.
        QCOMPARE(int(login.outcome), int(accepted ? UserStore::Login::LoggedIn : UserStore::Login::BadName));
        QCOMPARE(login.error.isEmpty(), accepted);
        if (!accepted)
            QCOMPARE(login.error, added);

        QCOMPARE(safeFolderName(name), accepted);
        // The export reports its refusal in the returned paths; the user's folder is compared only
        // for names it accepts.
        const ExportPaths paths =
            makeExportPaths(adding.dir().path(), name, 1, QDateTime(QDate(2015, 10, 12), QTime(14, 30)));
        QCOMPARE(paths.refusal.isEmpty(), accepted);
        if (accepted)
            QCOMPARE(paths.userFolder, adding.dir().filePath(name));
    }

    // A name typed in decomposed form is the account of its NFC form, and
    // so is the folder it exports to.
    void nfcForm()
    {
        // The composed form has é as one code point, the decomposed one has e followed by the
        // combining accent U+0301. They look alike but differ as strings.
        const QString composed = QStringLiteral("Jos\u00E9");
        const QString decomposed = QStringLiteral("Jose\u0301");
        UserFixture f(record(QStringLiteral("admin"), QStringLiteral("a")));
        QVERIFY(f.store->reload().isEmpty());
        QCOMPARE(f.store->addAccount(decomposed, QStringLiteral("pw")), QString());
        QCOMPARE(f.store->names().last(), composed);
        // The password differs, so the refusal rests on the name alone, after both forms have
        // become one.
        QVERIFY(f.store->addAccount(composed, QStringLiteral("other")).contains(QStringLiteral("同名")));
        QCOMPARE(int(f.store->login(decomposed, QStringLiteral("pw"), false).outcome), int(UserStore::Login::LoggedIn));
        QCOMPARE(int(f.store->login(composed, QStringLiteral("pw"), false).outcome), int(UserStore::Login::LoggedIn));
    }
};

// No widgets are used here, so the test runs without a display.
QTEST_GUILESS_MAIN(UserNamesTest)
#include "tst_usernames.moc"
