/*
 * Drives the user panel through its real widgets and checks what the user sees against what ends
 * up in login.set. Panel loads a UserFixture's store and presses the add and delete buttons as a
 * user would; the fixture's dialogs take queued answers and record the messages shown, and
 * currentUser decides whether the login question comes first. The login dialog is modal and blocks
 * the click that opens it, so whenLoginDialogOpens() must be called before the button is pressed.
 * The checks then compare the list, the messages and the files.
 */
#include "users/logindialog.h"
#include "users/userpanel.h"
#include "usertest.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace vetrel;
using vetrel::test::UserFixture;
using vetrel::test::verifierAccounts;

namespace {

const QString LogInFirst =
    QStringLiteral("请确认您有管理本系统的权限，请在登陆系统后再进行关闭操作,点击确认进入登陆对话框!");

// The panel on a fixture's files, its frame a window of its own.
struct Panel {
    // The members are declared in the order the constructor needs them: the panel is built from f,
    // and the frame comes from the panel. The fixture is only referenced, so it has to outlive the
    // Panel; the tests declare it first.
    UserFixture &f;
    UserPanel *panel;
    std::unique_ptr<QGroupBox> frame;

    explicit Panel(UserFixture &fixture)
        : f(fixture), panel(new UserPanel(f.dialogs, *f.store, f.currentUser)), frame(panel->frame())
    {
        // The store is loaded only now, with the panel already built, so the names show up only if
        // the list follows the store.
        f.store->reload();
    }
    template <typename T>
    T *find(const char *name)
    {
        // Gives nullptr when the frame has no child of that name and type. The callers use the
        // result at once, so the object names in these tests are names the panel must keep.
        return frame->findChild<T *>(QLatin1String(name));
    }
    QListWidget *list() { return find<QListWidget>("UserName"); }
    QStringList listed()
    {
        QStringList names;
        for (int i = 0; i < list()->count(); ++i)
            names << list()->item(i)->text();
        return names;
    }
    void add(const QString &name, const QString &password)
    {
        find<QLineEdit>("txtAddUser")->setText(name);
        find<QLineEdit>("txtAddPass")->setText(password);
        // click() runs the handler before it returns, including a login dialog it may open, so the
        // caller can check the result on the next line.
        find<QPushButton>("cmdAddUser")->click();
    }
    void remove(const QString &name)
    {
        const QList<QListWidgetItem *> items = list()->findItems(name, Qt::MatchExactly);
        // A name not in the list leaves nothing selected and the button is pressed all the same;
        // remove("") reaches the "nothing selected" answer that way.
        list()->clearSelection();
        if (!items.isEmpty())
            items.first()->setSelected(true);
        find<QPushButton>("CmdDelUser")->click();
    }
};

// Acts on the modal login dialog once it is up, and closes it whatever the
// action did, so that a failing test never hangs in its event loop.
void whenLoginDialogOpens(bool &seen, const std::function<void(LoginDialog &)> &act)
{
    // The zero timer cannot fire while the test function itself runs; it waits for the next event
    // loop, which is that of the modal dialog the click opens. act is copied into the timer, but
    // seen is a reference and must live until the timer has fired.
    QTimer::singleShot(0, qApp, [&seen, act] {
        auto *dialog = qobject_cast<LoginDialog *>(QApplication::activeModalWidget());
        // With no login dialog up, seen keeps its value; notLoggedIn_answeredCancel relies on
        // this.
        if (!dialog)
            return;
        seen = dialog->objectName() == QLatin1String("frmLogin");
        act(*dialog);
        // A successful login has closed the dialog already, so only one still open is rejected.
        if (dialog->isVisible())
            dialog->reject();
    });
}

void logIn(LoginDialog &dialog, const QString &name, const QString &password)
{
    dialog.findChild<QLineEdit *>(QStringLiteral("txtUserName"))->setText(name);
    dialog.findChild<QLineEdit *>(QStringLiteral("txtPassword"))->setText(password);
    dialog.findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
}

} // namespace

class UserPanelTest : public QObject {
    Q_OBJECT
private slots:
    void controls()
    {
        UserFixture f(verifierAccounts({{"admin", "a"}, {"li", "b"}, {"wang", "c"}}));
        Panel p(f);
        QCOMPARE(p.frame->objectName(), QStringLiteral("fraUsers"));
        QCOMPARE(p.frame->title(), QStringLiteral("现有用户"));
        QCOMPARE(p.listed(), (QStringList{"admin", "li", "wang"}));
        auto *name = p.find<QLineEdit>("txtAddUser");
        QCOMPARE(name->toolTip(), QStringLiteral("管理用户并设置权限，防止非法用户对系统进行控制操作"));
        auto *password = p.find<QLineEdit>("txtAddPass");
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        // The style is asked with the box itself as the widget, because the mask character may be
        // set for this box alone.
        QCOMPARE(password->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, password), int('*'));
        QCOMPARE(p.find<QPushButton>("cmdAddUser")->text(), QStringLiteral("增加用户"));
        QCOMPARE(p.find<QPushButton>("CmdDelUser")->text(), QStringLiteral("删除用户"));
        QStringList labels;
        for (const QLabel *label : p.frame->findChildren<QLabel *>())
            labels << label->text();
        for (const char *text : {"用户名", "用户名：", "密  码："})
            QVERIFY2(labels.contains(QString::fromUtf8(text)), text);
    }

    void notLoggedIn_answeredCancel_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("add") << "cmdAddUser";
        QTest::newRow("delete") << "CmdDelUser";
    }
    void notLoggedIn_answeredCancel()
    {
        QFETCH(QString, button);
        const QByteArray before = verifierAccounts({{"admin", "a"}, {"li", "b"}});
        UserFixture f(before);
        Panel p(f);
        p.find<QLineEdit>("txtAddUser")->setText(QStringLiteral("new"));
        // Row 1 is "li", an account that could be deleted, and "new" could be added; only the lack
        // of a login is left to stop either button.
        p.list()->item(1)->setSelected(true);
        f.dialogs.answers << MessageAnswer::Cancel;
        bool seen = false;
        whenLoginDialogOpens(seen, [](LoginDialog &) {});
        p.frame->findChild<QPushButton *>(button)->click();
        // Lets the pending zero timer fire while seen is still in scope. Had a dialog been opened,
        // the timer would have run inside it and set seen.
        QCoreApplication::processEvents();
        QVERIFY(!seen);
        QCOMPARE(f.dialogs.shown.size(), 1);
        const Message &m = f.dialogs.shown.first();
        QCOMPARE(m.text, LogInFirst);
        QCOMPARE(m.title, QStringLiteral("系统提示"));
        QCOMPARE(m.icon, MessageIcon::None);
        QCOMPARE(m.buttons, MessageButtons::OkCancel);
        QCOMPARE(f.file("login.set"), before);
        // The login dialog creates startlogin.set when it loads, so its absence is a second sign
        // that no dialog was opened.
        QVERIFY(!f.exists(QStringLiteral("startlogin.set")));
    }

    void notLoggedIn_answeredOk_opensLogin_thenTheAddGoesOn()
    {
        const QByteArray before = verifierAccounts({{"admin", "a"}});
        UserFixture f(before);
        Panel p(f);
        bool seen = false;
        whenLoginDialogOpens(seen, [](LoginDialog &d) { logIn(d, QStringLiteral("admin"), QStringLiteral("a")); });
        p.add(QStringLiteral("li"), QStringLiteral("pw"));
        QVERIFY(seen);
        QCOMPARE(f.currentUser.name(), QStringLiteral("admin"));
        // One press of the button gives both messages: the question first, then the success of the
        // add that was waiting for the login.
        QCOMPARE(f.dialogs.texts(), (QStringList{LogInFirst, QStringLiteral("添加用户成功")}));
        QCOMPARE(f.records("login.set").names, (QStringList{"admin", "li"}));
        QCOMPARE(p.listed(), (QStringList{"admin", "li"}));
        // The password is not left in its box after the add.
        QCOMPARE(p.find<QLineEdit>("txtAddPass")->text(), QString());

        // A login dialog closed without a login adds nothing.
        f.currentUser.setName(QString());
        f.dialogs.shown.clear();
        whenLoginDialogOpens(seen, [](LoginDialog &d) { d.reject(); });
        p.add(QStringLiteral("wang"), QStringLiteral("pw"));
        QCOMPARE(f.dialogs.texts(), QStringList{LogInFirst});
        QCOMPARE(f.records("login.set").names, (QStringList{"admin", "li"}));
    }

    void loginDialogCreatesAdmin_listFollows()
    {
        // login.set exists but is empty, so there is no account to log in with until the dialog
        // creates admin from the fixture's initial password.
        UserFixture f("");
        Panel p(f);
        QCOMPARE(p.listed(), QStringList{});
        bool seen = false;
        whenLoginDialogOpens(seen,
                             [](LoginDialog &d) { logIn(d, QStringLiteral("admin"), QStringLiteral("initial-pw")); });
        p.find<QPushButton>("CmdDelUser")->click();
        QVERIFY(seen);
        QCOMPARE(f.currentUser.name(), QStringLiteral("admin"));
        QCOMPARE(p.listed(), QStringList{"admin"});
    }

    void add_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QStringList>("listed");
        // The expected names hold for both the panel and the file. Two names mean a refusal, three
        // an accepted account, which add() uses to choose its further checks.
        const QStringList unchanged{"admin", "li"};
        QTest::newRow("new account") << "wang"
                                     << "pw"
                                     << "添加用户成功" << int(MessageIcon::None) << QStringList{"admin", "li", "wang"};
        QTest::newRow("empty password") << "wang"
                                        << ""
                                        << "添加用户成功" << int(MessageIcon::None)
                                        << QStringList{"admin", "li", "wang"};
        QTest::newRow("empty name") << ""
                                    << "pw"
                                    << "用户名不能为空，请输入正确的用户名！" << int(MessageIcon::Information)
                                    << unchanged;
        QTest::newRow("existing name") << "li"
                                       << "pw"
                                       << "已经有同名的用户名存在，请重新输入新的用户名!" << int(MessageIcon::None)
                                       << unchanged;
        // Names are compared with their letter case, so "LI" stands beside "li".
        QTest::newRow("other letter case is another name")
            << "LI"
            << "pw"
            << "添加用户成功" << int(MessageIcon::None) << QStringList{"admin", "li", "LI"};
        QTest::newRow("quote in name") << "a\"b"
                                       << "pw"
                                       << "用户名和密码中不能含有双引号(\")，请重新输入！" << int(MessageIcon::None)
                                       << unchanged;
        QTest::newRow("quote in password")
            << "wang"
            << "p\"w"
            << "用户名和密码中不能含有双引号(\")，请重新输入！" << int(MessageIcon::None) << unchanged;
        // The name has a slash and a leading dot; the row gives only the part of the message about
        // the first and last character, which is why add() searches with contains().
        QTest::newRow("path in name") << "../x"
                                      << "pw"
                                      << "首尾不能是空格或“.”" << int(MessageIcon::None) << unchanged;
    }
    void add()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, message);
        QFETCH(int, icon);
        QFETCH(QStringList, listed);
        UserFixture f(verifierAccounts({{"admin", "a"}, {"li", "b"}}));
        Panel p(f);
        f.currentUser.setName(QStringLiteral("admin"));
        p.add(name, password);
        QCOMPARE(f.dialogs.shown.size(), 1);
        const Message &m = f.dialogs.shown.first();
        QVERIFY2(m.text.contains(message), qPrintable(m.text));
        QCOMPARE(m.title, QStringLiteral("系统提示"));
        QCOMPARE(int(m.icon), icon);
        QCOMPARE(m.buttons, MessageButtons::Ok);
        QCOMPARE(p.listed(), listed);
        QCOMPARE(f.records("login.set").names, listed);
        if (listed.size() == 3) {
            // The new account is the last record. Its field must be a verifier, and the typed
            // password, empty in one row, must log in with it.
            QVERIFY(isVerifier(f.records("login.set").passwords.last()));
            QCOMPARE(int(f.store->login(name, password, false).outcome), int(UserStore::Login::LoggedIn));
        }
    }

    void add_102ndRefused()
    {
        QByteArray content;
        // verifierAccounts() starts the record with "x", and mid(4) cuts off these four
        // characters, comma included. What is left, the quoted verifier and its line end, is put
        // after each name, so one hash serves all 101 records.
        const QByteArray verifier = verifierAccounts({{"x", "pw"}}).mid(4);
        for (int i = 0; i < 101; ++i)
            content += "\"u" + QByteArray::number(i) + "\"," + verifier;
        UserFixture f(content);
        Panel p(f);
        f.currentUser.setName(QStringLiteral("u0"));
        p.add(QStringLiteral("one more"), QStringLiteral("pw"));
        QCOMPARE(f.dialogs.shown.size(), 1);
        QVERIFY2(f.dialogs.shown.first().text.contains(QStringLiteral("上限")), qPrintable(f.dialogs.texts().first()));
        QCOMPARE(f.file("login.set"), content);
        QCOMPARE(p.list()->count(), 101);
    }

    void deleteAccount_data()
    {
        QTest::addColumn<QString>("selected"); // empty: nothing selected
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("message");
        QTest::newRow("another account") << "li" << QStringList{"admin", "wang"} << "";
        // The first account is kept without any message; only an empty selection gets one.
        QTest::newRow("the first account") << "admin" << QStringList{"admin", "li", "wang"} << "";
        QTest::newRow("nothing selected") << "" << QStringList{"admin", "li", "wang"} << "请您选择您要删除的用户名！";
    }
    void deleteAccount()
    {
        QFETCH(QString, selected);
        QFETCH(QStringList, listed);
        QFETCH(QString, message);
        const QByteArray before = verifierAccounts({{"admin", "a"}, {"li", "b"}, {"wang", "c"}});
        UserFixture f(before);
        Panel p(f);
        p.frame->show();
        // The frame is shown and made active because the test ends by asking which of its children
        // has the focus.
        QApplication::setActiveWindow(p.frame.get());
        // The "another account" row deletes the very account that is logged in.
        f.currentUser.setName(QStringLiteral("li"));
        p.remove(selected);
        QCOMPARE(p.listed(), listed);
        QCOMPARE(f.records("login.set").names, listed);
        if (listed.size() == 3)
            QCOMPARE(f.file("login.set"), before);
        if (message.isEmpty()) {
            QVERIFY(f.dialogs.shown.isEmpty());
        } else {
            QCOMPARE(f.dialogs.shown.size(), 1);
            QCOMPARE(f.dialogs.shown.first().text, message);
            QCOMPARE(f.dialogs.shown.first().title, QStringLiteral("系统提示"));
            QCOMPARE(f.dialogs.shown.first().icon, MessageIcon::Warning);
        }
        QVERIFY(p.list()->selectedItems().isEmpty());
        QCOMPARE(p.frame->focusWidget(), p.list());
        // Deleting the account that is logged in leaves it logged in.
        QCOMPARE(f.currentUser.name(), QStringLiteral("li"));
    }

    void deleted_cannotLogIn_addedAgainCan()
    {
        UserFixture f(verifierAccounts({{"admin", "a"}, {"li", "old"}}));
        Panel p(f);
        f.currentUser.setName(QStringLiteral("admin"));
        p.remove(QStringLiteral("li"));
        QCOMPARE(p.listed(), QStringList{"admin"});
        // The store is asked directly, past the panel, to show that the account is gone and not
        // just its row.
        QCOMPARE(int(f.store->login(QStringLiteral("li"), QStringLiteral("old"), false).outcome),
                 int(UserStore::Login::Refused));
        p.add(QStringLiteral("li"), QStringLiteral("new"));
        QCOMPARE(f.dialogs.texts(), QStringList{QStringLiteral("添加用户成功")});
        QCOMPARE(p.listed(), (QStringList{"admin", "li"}));
        QCOMPARE(int(f.store->login(QStringLiteral("li"), QStringLiteral("new"), false).outcome),
                 int(UserStore::Login::LoggedIn));
    }

    void damagedFile_messageNotCrash()
    {
        UserFixture f(verifierAccounts({{"admin", "a"}, {"li", "b"}}));
        Panel p(f);
        f.currentUser.setName(QStringLiteral("admin"));
        // The store loaded a whole file; now the second record on disk has a quote that is never
        // closed. The add must notice this by reading the file again, and must not write its older
        // tables over it.
        f.setFile(QStringLiteral("login.set"), "\"admin\",\"a\"\r\n\"li\r\n");
        p.add(QStringLiteral("wang"), QStringLiteral("pw"));
        QCOMPARE(f.dialogs.shown.size(), 1);
        QVERIFY2(f.dialogs.shown.first().text.contains(QStringLiteral("login.set")),
                 qPrintable(f.dialogs.texts().first()));
        QCOMPARE(f.dialogs.shown.first().icon, MessageIcon::Warning);
        QCOMPARE(f.file("login.set"), QByteArray("\"admin\",\"a\"\r\n\"li\r\n"));
    }
};

QTEST_MAIN(UserPanelTest)
#include "tst_userpanel.moc"
