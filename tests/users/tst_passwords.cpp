/*
 * Tests how passwords are turned into Argon2id verifiers and checked again. A stored field may be
 * a verifier or a password in the clear, and passwordMatches() has to tell them apart, so the data
 * rows cover both kinds and the damaged or foreign forms in between. Verifiers are also exchanged
 * in both directions with a Python Argon2 run as a separate process, which shows that they follow
 * the common format and not just this program's own reading of it. initTestCase() checks that both
 * sides work before any test runs.
 */
#include "users/passwords.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

using namespace vetrel;

namespace {

// An Argon2 implementation independent of libsodium: argon2-cffi (Debian's
// python3-argon2, on top of the reference C implementation).
const char *const IndependentArgon2 = R"(
import sys, argon2
mode, text = sys.argv[1], sys.argv[2]
if mode == "hash":
    print(argon2.PasswordHasher(time_cost=1, memory_cost=64, parallelism=1, type=argon2.Type.ID).hash(text))
else:
    try:
        argon2.PasswordHasher().verify(text, sys.argv[3])
        print("match")
    except argon2.exceptions.VerifyMismatchError:
        print("mismatch")
)";

// Gives the script's trimmed output, or a text starting with "failed: " that equals none of the
// expected answers, so a broken run shows its error in the failed comparison.
QString runIndependent(const QStringList &args)
{
    QProcess python;
    // The arguments after "-c" and the script become sys.argv[1] onwards. No shell is involved, so
    // quotes, commas and blanks arrive as they are.
    python.start(QStringLiteral("/usr/bin/python3"),
                 QStringList{QStringLiteral("-c"), QLatin1String(IndependentArgon2)} + args);
    // False when Python did not start or ran past 30 seconds. The script catches only a mismatch,
    // so a verifier it cannot parse ends in a non-zero exit code.
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        return QStringLiteral("failed: ") + QString::fromUtf8(python.readAllStandardError());
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed();
}

} // namespace

class PasswordsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(cryptoReady());
        // A trial run, so that a missing Python package is reported here once, with a hint, and
        // not as a puzzling mismatch later.
        QVERIFY2(runIndependent({QStringLiteral("hash"), QStringLiteral("x")}).startsWith(QLatin1String("$argon2id$")),
                 "python3-argon2 is needed for these tests: run scripts/install-deps");
    }

    void isVerifier_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("verifier");
        QTest::newRow("argon2id") << "$argon2id$v=19$m=65536,t=2,p=1$c2FsdHNhbHQ$aGFzaA" << true;
        QTest::newRow("clear text") << "secret" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("argon2i is another scheme") << "$argon2i$v=19$m=4096,t=3,p=1$c2FsdA$aGFzaA" << false;
        QTest::newRow("upper case prefix") << "$ARGON2ID$v=19$m=8,t=1,p=1$c2FsdA$aGFzaA" << false;
        // The prefix counts only at the very start of the field.
        QTest::newRow("prefix later in the text") << "x$argon2id$v=19$" << false;
        QTest::newRow("crypt sha512") << "$6$salt$hash" << false;
    }
    void isVerifier()
    {
        QFETCH(QString, field);
        QFETCH(bool, verifier);
        // The qualifier is needed: inside the class the plain name means this test slot, which
        // hides the function.
        QCOMPARE(vetrel::isVerifier(field), verifier);
    }

    void verifier_matchesOnlyItsPassword_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("other");
        QTest::newRow("plain") << "secret"
                               << "Secret";
        // An empty password gets a verifier of its own, and a single blank does not match it.
        QTest::newRow("empty password") << ""
                                        << " ";
        QTest::newRow("commas quotes chinese") << QStringLiteral("a,b\"c 温度") << QStringLiteral("a,b\"c 温");
        QTest::newRow("trailing blank counts") << "pw "
                                               << "pw";
    }
    void verifier_matchesOnlyItsPassword()
    {
        QFETCH(QString, password);
        QFETCH(QString, other);
        // The cheapest limits keep the many hashes of these tests quick; the cost is stored in the
        // verifier, so checking needs no limits passed in.
        const std::optional<QString> verifier = makeVerifier(password, HashLimits::fastest());
        QVERIFY(verifier);
        QVERIFY(vetrel::isVerifier(*verifier));
        // Fits a login.set field: no quote ends it early, no line end splits it.
        QVERIFY(!verifier->contains(QLatin1Char('"')));
        QVERIFY(!verifier->contains(QLatin1Char('\r')) && !verifier->contains(QLatin1Char('\n')));
        QVERIFY(passwordMatches(*verifier, password));
        QVERIFY(!passwordMatches(*verifier, other));
    }

    void verifier_saltedEachTime()
    {
        const auto a = makeVerifier(QStringLiteral("same"), HashLimits::fastest());
        const auto b = makeVerifier(QStringLiteral("same"), HashLimits::fastest());
        QVERIFY(a && b);
        // Each verifier has its own salt, so two of them cannot be compared as text to see whether
        // the passwords are equal.
        QVERIFY(*a != *b);
    }

    void verifier_programLimitsAreSlow()
    {
        // The program hashes with libsodium's interactive limits: 64 MiB, 2 passes.
        const HashLimits limits = HashLimits::interactive();
        QCOMPARE(limits.memoryBytes, std::size_t(64) * 1024 * 1024);
        QCOMPARE(limits.operations, 2ULL);
        const auto verifier = makeVerifier(QStringLiteral("pw"), limits);
        QVERIFY(verifier);
        // The m field counts KiB: 64 MiB is 64 * 1024 = 65536. The t field is the 2 passes.
        QVERIFY2(verifier->startsWith(QLatin1String("$argon2id$v=19$m=65536,t=2,p=1$")), qPrintable(*verifier));
    }

    void verifier_damagedNeverMatches_data()
    {
        QTest::addColumn<QString>("field");
        const QString good = *makeVerifier(QStringLiteral("pw"), HashLimits::fastest());
        // Five characters off the end leave the prefix and the settings whole, but the hash too
        // short.
        QTest::newRow("cut short") << good.left(good.size() - 5);
        QString changed = good;
        const qsizetype k = good.size() - 10; // inside the hash, away from its padding bits
        // An "A" becomes "B" and anything else becomes "A", so the character is sure to differ and
        // the text still has valid base64 letters.
        changed[k] = good[k] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
        QTest::newRow("hash changed") << changed;
        QTest::newRow("prefix only") << "$argon2id$";
        // 27 characters of prefix and 300 more make 327, well over the 128 bytes libsodium allows
        // for a verifier.
        QTest::newRow("longer than any verifier") << "$argon2id$v=19$m=8,t=1,p=1$" + QString(300, QLatin1Char('A'));
    }
    void verifier_damagedNeverMatches()
    {
        QFETCH(QString, field);
        QVERIFY(!passwordMatches(field, QStringLiteral("pw")));
        // Nor is a damaged verifier taken for a password in the clear.
        QVERIFY(!passwordMatches(field, field));
    }

    void verifier_checkedByIndependentArgon2()
    {
        // Comma, quote, blank and Chinese characters together: the two sides agree only if they
        // hash the same bytes.
        const QString password = QStringLiteral("Zq,7\"温度 pw");
        const auto ours = makeVerifier(password, HashLimits::fastest());
        QVERIFY(ours);
        QCOMPARE(runIndependent({QStringLiteral("verify"), *ours, password}), QStringLiteral("match"));
        // The password up to its quote, which would match if the text were cut there on the way to
        // the hash.
        QCOMPARE(runIndependent({QStringLiteral("verify"), *ours, QStringLiteral("Zq,7")}), QStringLiteral("mismatch"));

        // The other direction: the script uses its own cost settings, so passwordMatches() must
        // take them from the verifier.
        const QString theirs = runIndependent({QStringLiteral("hash"), password});
        QVERIFY2(vetrel::isVerifier(theirs), qPrintable(theirs));
        QVERIFY(passwordMatches(theirs, password));
        QVERIFY(!passwordMatches(theirs, password.toUpper()));
    }

    void clearField_comparedExactly_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("match");
        QTest::newRow("equal") << "secret"
                               << "secret" << true;
        QTest::newRow("letter case differs") << "secret"
                                             << "SECRET" << false;
        QTest::newRow("prefix of it") << "secret"
                                      << "secre" << false;
        QTest::newRow("longer") << "secret"
                                << "secret1" << false;
        QTest::newRow("both empty") << ""
                                    << "" << true;
        QTest::newRow("empty typed") << "secret"
                                     << "" << false;
        QTest::newRow("chinese") << QStringLiteral("密码") << QStringLiteral("密码") << true;
        QTest::newRow("comma inside") << "a,b"
                                      << "a,b" << true;
        // A field of another scheme is never anyone's clear password.
        QTest::newRow("another scheme, typed as it stands") << "$md5$abc"
                                                            << "$md5$abc" << false;
        QTest::newRow("argon2i, typed as it stands") << "$argon2i$v=19$m=4096,t=3,p=1$c2FsdA$aGFzaA"
                                                     << "$argon2i$v=19$m=4096,t=3,p=1$c2FsdA$aGFzaA" << false;
        // Another scheme is recognised by a name between two dollars, as in "$md5$abc". "$pw" has
        // no second dollar and "$$x" has no name, so both remain ordinary passwords.
        QTest::newRow("a dollar alone is clear") << "$pw"
                                                 << "$pw" << true;
        QTest::newRow("two dollars around nothing is clear") << "$$x"
                                                             << "$$x" << true;
    }
    void clearField_comparedExactly()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(bool, match);
        QCOMPARE(passwordMatches(field, typed), match);
    }

    void constantTimeEquals_data()
    {
        QTest::addColumn<QByteArray>("a");
        QTest::addColumn<QByteArray>("b");
        QTest::addColumn<bool>("equal");
        QTest::newRow("same") << QByteArray("abc") << QByteArray("abc") << true;
        QTest::newRow("last byte") << QByteArray("abc") << QByteArray("abd") << false;
        // The explicit length keeps the zero byte, which the constructor would otherwise take as
        // the end; the arrays are then 3 and 4 bytes long and must differ.
        QTest::newRow("lengths") << QByteArray("abc") << QByteArray("abc\0", 4) << false;
        // A null array counts as an empty one.
        QTest::newRow("empty and null") << QByteArray("") << QByteArray() << true;
    }
    void constantTimeEquals()
    {
        QFETCH(QByteArray, a);
        QFETCH(QByteArray, b);
        QFETCH(bool, equal);
        QCOMPARE(vetrel::constantTimeEquals(a, b), equal);
    }
};

// Runs without a GUI application, so these tests need no display.
QTEST_GUILESS_MAIN(PasswordsTest)
#include "tst_passwords.moc"
