/*
 * Tests the login dialog from the outside: a UserFixture supplies the files, the Login helper
 * loads and shows the dialog on them, and the results are read from the current user, the recorded
 * messages and the files. login.set holds the accounts and startlogin.set the remembered logins.
 * The fixture outlives the dialogs opened on it, so several Login objects in a row on one fixture
 * act as successive starts of the program. Tests that do this close each dialog's block before
 * opening the next, so that the new one loads what the last one wrote.
 */
#include "users/logindialog.h"
#include "usertest.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>

using namespace vetrel;
using vetrel::test::clearAccounts;
using vetrel::test::UserFixture;

namespace {

// The dialog on a fixture's files, loaded as the panel would open it.
struct Login {
    // The dialog is built on the fixture's dialogs, store and current user, so the fixture must
    // outlive the Login.
    UserFixture &f;
    LoginDialog dialog;
    // What load() returned. The dialog is shown even when this is false, so a test about damaged
    // files has to check it.
    bool loaded;

    explicit Login(UserFixture &fixture) : f(fixture), dialog(f.dialogs, *f.store, f.currentUser)
    {
        loaded = dialog.load();
        dialog.show();
    }
    // Gives null when no child has both this name and this type; the tests use the result
    // unchecked, so a renamed control crashes the test instead of failing a comparison.
    template <typename T>
    T *find(const char *name)
    {
        return dialog.findChild<T *>(QLatin1String(name));
    }
    QLineEdit *userName() { return find<QLineEdit>("txtUserName"); }
    QLineEdit *password() { return find<QLineEdit>("txtPassword"); }
    QCheckBox *remember() { return find<QCheckBox>("Check1"); }
    // Sets the texts by program, which does not emit textEdited() as real key presses do. The tick
    // is set last, so it ends as asked whatever the text changes did to it; without the third
    // argument it is cleared.
    void type(const QString &name, const QString &pw, bool rememberIt = false)
    {
        userName()->setText(name);
        password()->setText(pw);
        remember()->setChecked(rememberIt);
    }
    // click() runs the button's handler before it returns, so the outcome can be checked on the
    // next line.
    void clickOk() { find<QPushButton>("cmdOK")->click(); }
};

const QString ErrorTitle = QStringLiteral("系统出错提示");

} // namespace

class LoginDialogTest : public QObject {
    Q_OBJECT
private slots:
    void controls()
    {
        UserFixture f("");
        Login l(f);
        QCOMPARE(l.dialog.objectName(), QStringLiteral("frmLogin"));
        QCOMPARE(l.dialog.windowTitle(), QStringLiteral("登录"));
        const Qt::WindowFlags flags = l.dialog.windowFlags();
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        // The layout holds the dialog at its size hint, so the user cannot resize it.
        QCOMPARE(l.dialog.layout()->sizeConstraint(), QLayout::SetFixedSize);

        auto *title = l.find<QLabel>("Label1");
        QCOMPARE(title->text(), QStringLiteral("Quenta数字动态温度监测系统软件"));
        QCOMPARE(title->font().family(), QStringLiteral("黑体"));
        QCOMPARE(title->font().pointSize(), 15);
        QCOMPARE(l.find<QLabel>("lblLabels_0")->text(), QStringLiteral("用户名(&U):"));
        // The buddy is what makes the label's Alt+U move the focus into the box.
        QCOMPARE(l.find<QLabel>("lblLabels_0")->buddy(), l.userName());
        QCOMPARE(l.find<QLabel>("lblLabels_1")->text(), QStringLiteral("密  码(&P):"));
        QCOMPARE(l.find<QLabel>("lblLabels_1")->buddy(), l.password());
        QCOMPARE(l.password()->echoMode(), QLineEdit::Password);
        // The style decides the masking character, so the style is asked, with the box itself
        // passed in to get any setting made for it.
        QCOMPARE(l.password()->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, l.password()),
                 int('*'));
        QCOMPARE(l.remember()->text(), QStringLiteral("记住用户名和密码"));
        QVERIFY(!l.remember()->isChecked());
        QCOMPARE(l.find<QPushButton>("cmdOK")->text(), QStringLiteral("确定"));
        // As the default button, it is what Enter presses when the focused control does not handle
        // the key itself.
        QVERIFY(l.find<QPushButton>("cmdOK")->isDefault());
        QCOMPARE(l.find<QPushButton>("cmdCancel")->text(), QStringLiteral("取消"));
    }

    void load_missingFiles()
    {
        // Without an argument the fixture has no login.set; with one, the argument is that file's
        // content.
        UserFixture f;
        QVERIFY(!f.exists(QStringLiteral("login.set")));
        Login l(f);
        QVERIFY(l.loaded);
        QVERIFY(f.dialogs.shown.isEmpty());
        // load() itself created the first account, and without any message.
        QCOMPARE(f.records("login.set").names, QStringList{"admin"});
        QCOMPARE(f.store->names(), QStringList{"admin"});
        // One record of two empty fields, ended by CR LF, is the file with no login remembered;
        // the boxes then stay empty.
        QCOMPARE(f.file("startlogin.set"), QByteArray("\"\",\"\"\r\n"));
        QCOMPARE(l.userName()->text(), QString());
        QCOMPARE(l.password()->text(), QString());
        // The configured initial password logs admin in.
        l.type(QStringLiteral("admin"), QStringLiteral("initial-pw"));
        l.clickOk();
        QCOMPARE(f.currentUser.name(), QStringLiteral("admin"));
    }

    void load_noInitialPassword_saysSoAndCreatesNoAccount()
    {
        UserFixture f("");
        // Takes away the initial password, so there is nothing to create admin with.
        f.removeFile(QStringLiteral("admin.set"));
        Login l(f);
        // A missing initial password is reported but does not stop the dialog from opening.
        QVERIFY(l.loaded);
        QCOMPARE(f.dialogs.shown.size(), 1);
        const Message &m = f.dialogs.shown.first();
        // The message must name both places where the password can be set, as the user cannot get
        // in without one of them.
        QVERIFY2(m.text.contains(QLatin1String("VETREL_ADMIN_PASSWORD")) && m.text.contains(QLatin1String("admin.set")),
                 qPrintable(m.text));
        QCOMPARE(m.title, QStringLiteral("系统提示"));
        QCOMPARE(m.icon, MessageIcon::Warning);
        QCOMPARE(m.buttons, MessageButtons::Ok);
        // The file stays empty instead of gaining an admin without a usable password.
        QCOMPARE(f.file("login.set"), QByteArray());
        QCOMPARE(f.store->count(), 0);
    }

    void load_damagedFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("opens");
        // Without readable accounts nobody could be checked, so the dialog refuses to load.
        QTest::newRow("login.set") << "login.set" << false;
        // This file only fills the boxes in advance, so damage to it costs a warning and no more.
        QTest::newRow("startlogin.set") << "startlogin.set" << true;
    }
    void load_damagedFiles()
    {
        QFETCH(QString, file);
        QFETCH(bool, opens);
        UserFixture f(clearAccounts({{"admin", "pw"}}));
        // Both files start out sound and only the one under test is then overwritten, so the
        // single message must come from that one.
        f.setFile(QStringLiteral("startlogin.set"), clearAccounts({{"admin", "pw"}}));
        // Three fields where a record has two.
        f.setFile(file, "\"admin\",\"pw\",\"extra\"\r\n");
        Login l(f);
        QCOMPARE(l.loaded, opens);
        QCOMPARE(f.dialogs.shown.size(), 1);
        QVERIFY2(f.dialogs.shown.first().text.contains(file), qPrintable(f.dialogs.shown.first().text));
        QCOMPARE(f.dialogs.shown.first().icon, MessageIcon::Warning);
        // Opened on a damaged startlogin.set, the boxes stay empty.
        if (opens)
            QCOMPARE(l.userName()->text(), QString());
    }

    void ok_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("user");    // currentUser afterwards
        QTest::addColumn<QString>("message"); // empty: none
        QTest::newRow("right") << "li"
                               << "Li-pw"
                               << "li"
                               << "";
        QTest::newRow("empty name") << ""
                                    << "Li-pw"
                                    << ""
                                    << "用户名不能为空!";
        // Names are compared with their letter case: "LI" is not the account "li", even with li's
        // password.
        QTest::newRow("name in other letter case") << "LI"
                                                   << "Li-pw"
                                                   << ""
                                                   << "用户名或密码错误!";
        QTest::newRow("wrong password") << "li"
                                        << "li-pw"
                                        << ""
                                        << "用户名或密码错误!";
        // The same text as for a wrong password, so the message does not tell whether the name
        // exists.
        QTest::newRow("unknown name") << "wang"
                                      << "x"
                                      << ""
                                      << "用户名或密码错误!";
    }
    void ok()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, user);
        QFETCH(QString, message);
        UserFixture f(clearAccounts({{"admin", "a"}, {"li", "Li-pw"}}));
        Login l(f);
        // A leftover name shows that a failed login clears the current user: the failing rows
        // expect an empty name, not "before".
        f.currentUser.setName(QStringLiteral("before"));
        // Connected before the click, since a spy records only what is emitted after it exists.
        QSignalSpy loggedIn(&l.dialog, &LoginDialog::loggedIn);
        l.type(name, password);
        l.clickOk();
        QCOMPARE(f.currentUser.name(), user);
        if (message.isEmpty()) {
            QVERIFY(f.dialogs.shown.isEmpty());
            QVERIFY(!l.dialog.isVisible());
            QCOMPARE(l.dialog.result(), int(QDialog::Accepted));
            QCOMPARE(loggedIn.count(), 1);
        } else {
            QCOMPARE(f.dialogs.shown.size(), 1);
            const Message &m = f.dialogs.shown.first();
            QCOMPARE(m.text, message);
            QCOMPARE(m.title, ErrorTitle);
            QCOMPARE(m.icon, MessageIcon::Warning);
            QCOMPARE(m.buttons, MessageButtons::Ok);
            // After a refusal the dialog stays open for another try and emits nothing.
            QVERIFY(l.dialog.isVisible());
            QCOMPARE(loggedIn.count(), 0);
        }
    }

    void load_clearPasswordsSealed_loginStillWorks()
    {
        UserFixture f(clearAccounts({{"admin", "a"}, {"li", "Li-pw"}}));
        Login l(f);
        // Read before anyone logs in: loading alone replaced the clear passwords with verifiers.
        const UserTable sealed = f.records("login.set");
        QVERIFY(isVerifier(sealed.passwords[0]));
        QVERIFY(isVerifier(sealed.passwords[1]));
        l.type(QStringLiteral("li"), QStringLiteral("Li-pw"));
        l.clickOk();
        QCOMPARE(f.currentUser.name(), QStringLiteral("li"));
        // Verifiers are salted, so making one anew would change the text; equal text shows that
        // the login left them alone.
        QCOMPARE(f.records("login.set").passwords, sealed.passwords);
    }

    void remembered_fillsTheBoxesNextTime()
    {
        // The same fixture serves all five dialogs, so each one finds what the one before left in
        // startlogin.set.
        UserFixture f(clearAccounts({{"admin", "a"}, {"li", "Li-pw"}}));
        {
            Login first(f);
            first.type(QStringLiteral("admin"), QStringLiteral("a"), true);
            first.clickOk();
        }
        {
            Login second(f);
            QCOMPARE(second.userName()->text(), QStringLiteral("admin"));
            QCOMPARE(second.password()->text(), QStringLiteral("a"));
            // Admin's login is still remembered at this point; li's becomes the later of the two,
            // and so the one the boxes show next.
            second.type(QStringLiteral("li"), QStringLiteral("Li-pw"), true);
            second.clickOk();
        }
        {
            // Not remembered: admin's remembered password goes, and the
            // boxes keep the last remembered login.
            Login third(f);
            third.type(QStringLiteral("admin"), QStringLiteral("a"), false);
            third.clickOk();
        }
        {
            Login fourth(f);
            QCOMPARE(fourth.userName()->text(), QStringLiteral("li"));
            QCOMPARE(fourth.password()->text(), QStringLiteral("Li-pw"));
            // Admin's record went with the unticked login; the empty record and li's are left.
            QCOMPARE(f.records("startlogin.set").names, (QStringList{"", "li"}));
            // The dialog can fill in the password again, yet the file must not hold it in readable
            // form.
            QVERIFY(!f.file("startlogin.set").contains("Li-pw"));
            // Logging in unticked forgets this user's own record, and no other is left to fill the
            // boxes.
            fourth.type(QStringLiteral("li"), QStringLiteral("Li-pw"), false);
            fourth.clickOk();
        }
        // Nothing remembered any more.
        Login fifth(f);
        QCOMPARE(fifth.userName()->text(), QString());
        QCOMPARE(fifth.password()->text(), QString());
        QCOMPARE(f.records("startlogin.set").names, (QStringList{""}));
        QVERIFY(f.dialogs.shown.isEmpty());
    }

    // A login the dialog remembered shows "记住用户名和密码" ticked, so that
    // OK on the filled boxes keeps it remembered; only unticking forgets it.
    void remembered_staysRememberedUntilUnticked()
    {
        UserFixture f(clearAccounts({{"admin", "a"}, {"li", "Li-pw"}}));
        {
            Login first(f);
            first.type(QStringLiteral("li"), QStringLiteral("Li-pw"), true);
            first.clickOk();
        }
        // Two rounds, because the second one shows that OK in the first did not forget the login.
        for (int i = 0; i < 2; ++i) {
            Login again(f);
            QCOMPARE(again.userName()->text(), QStringLiteral("li"));
            QCOMPARE(again.password()->text(), QStringLiteral("Li-pw"));
            QVERIFY(again.remember()->isChecked());
            again.clickOk();
            QCOMPARE(f.currentUser.name(), QStringLiteral("li"));
        }
        {
            // The tick is li's: another user typing a name over it is not
            // remembered unasked, and li's login stays remembered.
            Login other(f);
            other.userName()->clear();
            // Real key presses, unlike type(), which would set the tick itself and so hide whether
            // the dialog clears it.
            QTest::keyClicks(other.userName(), QStringLiteral("admin"));
            QVERIFY(!other.remember()->isChecked());
            other.password()->setText(QStringLiteral("a"));
            other.clickOk();
            QCOMPARE(f.currentUser.name(), QStringLiteral("admin"));
            // Li's record is checked by the next dialog, which must come up with li in the box.
            QVERIFY(!f.records("startlogin.set").names.contains(QStringLiteral("admin")));
        }
        {
            Login unticked(f);
            QCOMPARE(unticked.userName()->text(), QStringLiteral("li"));
            // click() toggles, so this unticks the box only because it came up ticked.
            unticked.remember()->click();
            unticked.clickOk();
        }
        Login forgotten(f);
        QCOMPARE(forgotten.userName()->text(), QString());
        QCOMPARE(forgotten.password()->text(), QString());
        QVERIFY(!forgotten.remember()->isChecked());
        QVERIFY(f.dialogs.shown.isEmpty());
    }

    void rememberFails_loginFailedMessage_nobodyLoggedIn()
    {
        UserFixture f(clearAccounts({{"admin", "a"}}));
        Login l(f);
        // Removed after load() and before OK, so that loading succeeds and only the step that
        // remembers the login can fail.
        QVERIFY(QFile::remove(f.machineIdFile()));
        l.type(QStringLiteral("admin"), QStringLiteral("a"), true);
        // Has to be announced before the click. It also makes the warning a requirement: Qt Test
        // fails the test if the message never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^login failed: ")));
        l.clickOk();
        QCOMPARE(f.dialogs.shown.size(), 1);
        const Message &m = f.dialogs.shown.first();
        // The leading blank is part of the text, and the comparison is exact.
        QCOMPARE(m.text, QStringLiteral(" 登录失败，请检查您是否有此权限或与系统管理员联系！"));
        QCOMPARE(m.title, QStringLiteral("提示"));
        QCOMPARE(m.icon, MessageIcon::Warning);
        // The password was right, but a login that cannot be remembered as asked is refused as a
        // whole.
        QCOMPARE(f.currentUser.name(), QString());
        QVERIFY(l.dialog.isVisible());
        // The failed attempt left no partial record behind.
        QCOMPARE(f.records("startlogin.set").names, QStringList{""});
    }

    void cancel_keepsCurrentUser()
    {
        UserFixture f(clearAccounts({{"admin", "a"}}));
        Login l(f);
        // Set after loading, as if admin were already logged in when the dialog opened.
        f.currentUser.setName(QStringLiteral("admin"));
        // A wrong password, so any check made by Cancel would show up as a message or a changed
        // user.
        l.type(QStringLiteral("admin"), QStringLiteral("wrong"));
        l.find<QPushButton>("cmdCancel")->click();
        QVERIFY(!l.dialog.isVisible());
        QCOMPARE(l.dialog.result(), int(QDialog::Rejected));
        QCOMPARE(f.currentUser.name(), QStringLiteral("admin"));
        QVERIFY(f.dialogs.shown.isEmpty());
    }

    void keys_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("user");  // currentUser afterwards
        QTest::addColumn<QString>("focus"); // focus afterwards; empty: dialog closed
        // OK is the default button, yet Enter here must only move on: nobody is logged in although
        // both boxes are filled correctly.
        QTest::newRow("Enter in the name moves to the password") << "txtUserName"
                                                                 << ""
                                                                 << "txtPassword";
        QTest::newRow("Enter in the password logs in") << "txtPassword"
                                                       << "admin"
                                                       << "";
        QTest::newRow("Enter on the check box logs in") << "Check1"
                                                        << "admin"
                                                        << "";
    }
    void keys()
    {
        QFETCH(QString, where);
        QFETCH(QString, user);
        QFETCH(QString, focus);
        UserFixture f(clearAccounts({{"admin", "a"}}));
        Login l(f);
        l.type(QStringLiteral("admin"), QStringLiteral("a"));
        // A widget receives the keyboard focus only while its window is the active one.
        QApplication::setActiveWindow(&l.dialog);
        // Looked up as a plain QWidget because the rows name both line edits and a check box.
        auto *target = l.dialog.findChild<QWidget *>(where);
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Return);
        QCOMPARE(f.currentUser.name(), user);
        QVERIFY(f.dialogs.shown.isEmpty());
        if (focus.isEmpty()) {
            QVERIFY(!l.dialog.isVisible());
        } else {
            QVERIFY(l.dialog.isVisible());
            QCOMPARE(l.dialog.focusWidget(), l.dialog.findChild<QWidget *>(focus));
        }
    }

    void enterInThePassword_emptyName_sameMessageAsOk()
    {
        UserFixture f(clearAccounts({{"admin", "a"}}));
        Login l(f);
        l.type(QString(), QStringLiteral("a"));
        // Key_Enter is the keypad's key, while keys() presses Key_Return; both must work.
        QTest::keyClick(l.password(), Qt::Key_Enter);
        // Compared as a whole list: if the box and the default button both acted on the key, the
        // message would be there twice.
        QCOMPARE(f.dialogs.texts(), QStringList{QStringLiteral("用户名不能为空!")});
        QVERIFY(l.dialog.isVisible());
    }
};

QTEST_MAIN(LoginDialogTest)
#include "tst_logindialog.moc"
