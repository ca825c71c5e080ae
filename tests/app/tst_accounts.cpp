// Accounts through the window: changing a password, logging out, the user
// on the status bar, and the service panels' writes that need a login.

#include "support/programfixture.h"
#include "users/logindialog.h"
#include "users/passwords.h"
#include "users/usertest.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace vetrel;
using vetrel::test::ProgramFixture;
using vetrel::test::verifierAccounts;

namespace {

const QString LogInFirst =
    QStringLiteral("请确认您有管理本系统的权限，请在登陆系统后再进行关闭操作,点击确认进入登陆对话框!");

// Acts on the modal login dialog once it is up and closes it whatever the
// action did, so that a failing test never hangs in its event loop. seen
// counts the dialogs that came up.
void whenLoginDialogOpens(int &seen, const std::function<void(LoginDialog &)> &act)
{
    QTimer::singleShot(0, qApp, [&seen, act] {
        auto *dialog = qobject_cast<LoginDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        ++seen;
        act(*dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
}

std::function<void(LoginDialog &)> logInAs(const QString &name, const QString &password)
{
    return [name, password](LoginDialog &d) {
        d.findChild<QLineEdit *>(QStringLiteral("txtUserName"))->setText(name);
        d.findChild<QLineEdit *>(QStringLiteral("txtPassword"))->setText(password);
        d.findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
    };
}

struct Window {
    ProgramFixture f;
    explicit Window()
    {
        f.layout = WindowLayout::Service;
        f.setFile(QStringLiteral("login.set"), verifierAccounts({{"admin", "a"}, {"li", "b"}, {"wang", "c"}}));
    }
    QString status() { return f.find<QLabel>(QStringLiteral("lblCurrentUser"))->text(); }
    void select(const QString &name)
    {
        auto *list = f.find<QListWidget>(QStringLiteral("UserName"));
        list->clearSelection();
        if (!name.isEmpty())
            list->findItems(name, Qt::MatchExactly).first()->setSelected(true);
    }
    void changePassword(const QString &account, const QString &password)
    {
        select(account);
        f.find<QLineEdit>(QStringLiteral("txtNewPass"))->setText(password);
        f.click(QStringLiteral("cmdChangePass"));
    }
    bool passwordIs(const QString &name, const QString &password)
    {
        const UserTable table = [this] {
            UserTable t;
            parseUserRecords(f.file(QStringLiteral("login.set")), t);
            return t;
        }();
        const qsizetype i = table.names.indexOf(name);
        return i >= 0 && passwordMatches(table.passwords[i], password);
    }
};

} // namespace

class AccountsTest : public QObject {
    Q_OBJECT
private slots:
    void changePassword_ownAndAdminOverAny()
    {
        Window w;
        QVERIFY(w.f.start());
        QCOMPARE(w.status(), QStringLiteral("未登录"));

        // Nobody logged in: the login comes first, then the change goes on
        // for the one who logged in.
        int seen = 0;
        whenLoginDialogOpens(seen, logInAs(QStringLiteral("li"), QStringLiteral("b")));
        w.changePassword(QString(), QStringLiteral("b2"));
        QCOMPARE(seen, 1);
        QCOMPARE(w.status(), QStringLiteral("当前用户：li"));
        QCOMPARE(w.f.dialogs.texts(), (QStringList{LogInFirst, QStringLiteral("用户li的密码已修改")}));
        QVERIFY(w.passwordIs(QStringLiteral("li"), QStringLiteral("b2")));
        QVERIFY(!w.passwordIs(QStringLiteral("li"), QStringLiteral("b")));
        QCOMPARE(w.f.find<QLineEdit>(QStringLiteral("txtNewPass"))->text(), QString());

        // li may not change another's.
        w.f.dialogs.shown.clear();
        w.changePassword(QStringLiteral("wang"), QStringLiteral("x"));
        QCOMPARE(w.f.dialogs.texts(), QStringList{QStringLiteral("只有用户admin可以修改其他用户的密码！")});
        QVERIFY(w.passwordIs(QStringLiteral("wang"), QStringLiteral("c")));

        // The rules of adding: no double quote.
        w.f.dialogs.shown.clear();
        w.changePassword(QStringLiteral("li"), QStringLiteral("b\"3"));
        QVERIFY(w.f.dialogs.texts().value(0).contains(QStringLiteral("双引号")));
        QVERIFY(w.passwordIs(QStringLiteral("li"), QStringLiteral("b2")));

        // Logged out, admin logs in and changes wang's.
        w.f.dialogs.shown.clear();
        w.f.click(QStringLiteral("cmdLogout"));
        QCOMPARE(w.f.dialogs.texts(), QStringList{QStringLiteral("已退出登录")});
        QCOMPARE(w.status(), QStringLiteral("未登录"));
        QVERIFY(w.f.window().currentUser().isEmpty());
        whenLoginDialogOpens(seen, logInAs(QStringLiteral("admin"), QStringLiteral("a")));
        w.changePassword(QStringLiteral("wang"), QStringLiteral("c2"));
        QCOMPARE(seen, 2);
        QCOMPARE(w.status(), QStringLiteral("当前用户：admin"));
        QVERIFY(w.passwordIs(QStringLiteral("wang"), QStringLiteral("c2")));
        QVERIFY(w.passwordIs(QStringLiteral("admin"), QStringLiteral("a")));

        // The initial password is admin's to change too.
        w.changePassword(QStringLiteral("admin"), QStringLiteral("a2"));
        QVERIFY(w.passwordIs(QStringLiteral("admin"), QStringLiteral("a2")));
        QCOMPARE(int(w.f.window().users().login(QStringLiteral("admin"), QStringLiteral("a"), false).outcome),
                 int(UserStore::Login::Refused));
    }

    void logout_nobodyLoggedIn()
    {
        Window w;
        QVERIFY(w.f.start());
        w.f.click(QStringLiteral("cmdLogout"));
        QCOMPARE(w.f.dialogs.texts(), QStringList{QStringLiteral("当前没有用户登录")});
    }

    // --service shows the panels; writing from them needs a login, which the
    // click asks for: cancelled, nothing is written; logged in, it goes on.
    void serviceWrites_needALogin_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("software settings save") << "cmdSaveSet";
        QTest::newRow("factory write") << "CmdWriteProductInfo";
    }
    void serviceWrites_needALogin()
    {
        QFETCH(QString, button);
        Window w;
        QVERIFY(w.f.start());
        w.f.click(QStringLiteral("CmdCurrentDate"));
        w.f.device().written.clear();
        w.f.setFile(QStringLiteral("ModSet.set"), "1,1,2,2\r\n\r\n"); // any save rewrites it
        const QByteArray modSet = w.f.file(QStringLiteral("ModSet.set"));
        const auto written = [&w, &modSet] {
            return !w.f.device().written.isEmpty() || w.f.file(QStringLiteral("ModSet.set")) != modSet;
        };

        int seen = 0;
        whenLoginDialogOpens(seen, [](LoginDialog &d) { d.reject(); });
        w.f.click(button);
        QCOMPARE(seen, 1);
        QVERIFY(!written());
        whenLoginDialogOpens(seen, logInAs(QStringLiteral("li"), QStringLiteral("wrong")));
        w.f.click(button);
        QCOMPARE(seen, 2);
        QVERIFY(!written());
        QVERIFY(w.f.window().currentUser().isEmpty());

        whenLoginDialogOpens(seen, logInAs(QStringLiteral("li"), QStringLiteral("b")));
        w.f.click(button);
        QCOMPARE(seen, 3);
        QVERIFY(written());
        QCOMPARE(w.status(), QStringLiteral("当前用户：li"));

        // Logged in: no dialog any more.
        w.f.device().written.clear();
        w.f.click(button);
        QCOMPARE(seen, 3);
    }
};

QTEST_MAIN(AccountsTest)
#include "tst_accounts.moc"
