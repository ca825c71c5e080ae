#include "users/userpanel.h"

#include "core/sharedstate.h"
#include "ui/dialogs.h"
#include "ui/widgets.h"
#include "users/logindialog.h"
#include "users/passwordbox.h"
#include "users/userstore.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace vetrel {

UserPanel::UserPanel(Dialogs &dialogs, UserStore &store, CurrentUser &currentUser, QWidget *parent)
    : m_dialogs(dialogs), m_store(store), m_currentUser(currentUser),
      m_frame(makeFrame(parent, "fraUsers", QStringLiteral("现有用户")))
{
    setParent(m_frame);
    m_userName = new QListWidget(m_frame);
    m_userName->setObjectName(QStringLiteral("UserName"));
    m_txtAddUser = makeBox(m_frame, QStringLiteral("txtAddUser"), QString(), false);
    m_txtAddUser->setToolTip(QStringLiteral("管理用户并设置权限，防止非法用户对系统进行控制操作"));
    m_txtAddPass = makePasswordBox(m_frame, QStringLiteral("txtAddPass"));
    auto *add = makeButton(m_frame, "cmdAddUser", QStringLiteral("增加用户"));
    auto *remove = makeButton(m_frame, "CmdDelUser", QStringLiteral("删除用户"));
    m_txtNewPass = makePasswordBox(m_frame, QStringLiteral("txtNewPass"));
    auto *change = makeButton(m_frame, "cmdChangePass", QStringLiteral("修改密码"));
    auto *logout = makeButton(m_frame, "cmdLogout", QStringLiteral("退出登录"));

    auto *grid = new QGridLayout(m_frame);
    grid->addWidget(makeLabel(m_frame, QStringLiteral("用户名")), 0, 0);
    grid->addWidget(m_userName, 1, 0, 6, 1);
    grid->addWidget(makeLabel(m_frame, QStringLiteral("用户名：")), 1, 1);
    grid->addWidget(m_txtAddUser, 1, 2);
    grid->addWidget(makeLabel(m_frame, QStringLiteral("密  码：")), 2, 1);
    grid->addWidget(m_txtAddPass, 2, 2);
    grid->addWidget(add, 3, 1);
    grid->addWidget(remove, 3, 2);
    grid->addWidget(makeLabel(m_frame, QStringLiteral("新密码：")), 4, 1);
    grid->addWidget(m_txtNewPass, 4, 2);
    grid->addWidget(change, 5, 1);
    grid->addWidget(logout, 5, 2);
    grid->setRowStretch(6, 1);

    connect(add, &QPushButton::clicked, this, [this] { addUser(); });
    connect(remove, &QPushButton::clicked, this, [this] { deleteUser(); });
    connect(change, &QPushButton::clicked, this, [this] { changePassword(); });
    connect(logout, &QPushButton::clicked, this, [this] { logOut(); });
    // The list follows the tables whoever reloads them, the login dialog too.
    connect(&m_store, &UserStore::accountsChanged, this, [this] { fillList(); });
    fillList();
}

void UserPanel::fillList()
{
    m_userName->clear();
    m_userName->addItems(m_store.names());
}

bool UserPanel::loggedIn()
{
    if (!m_currentUser.isEmpty())
        return true;
    const MessageAnswer answer = m_dialogs.show(
        Message{QStringLiteral("请确认您有管理本系统的权限，请在登陆系统后再进行关闭操作,点击确认进入登陆对话框!"),
                QStringLiteral("系统提示"), MessageIcon::None, MessageButtons::OkCancel});
    return answer == MessageAnswer::Ok && runLoginDialog(m_dialogs, m_store, m_currentUser, m_frame->window());
}

void UserPanel::addUser()
{
    if (!loggedIn())
        return;
    const QString name = m_txtAddUser->text();
    const QString password = m_txtAddPass->text();
    if (name.isEmpty()) {
        m_dialogs.show(Message{QStringLiteral("用户名不能为空，请输入正确的用户名！"), QStringLiteral("系统提示"),
                               MessageIcon::Information});
        return;
    }
    if (m_store.names().contains(name)) {
        m_dialogs.notice(QStringLiteral("已经有同名的用户名存在，请重新输入新的用户名!"));
        return;
    }
    if (const auto refusal = m_store.newAccountRefusal(name, password)) {
        m_dialogs.notice(*refusal);
        return;
    }
    if (const QString error = m_store.addAccount(name, password); !error.isEmpty()) {
        m_dialogs.show(Message{error, QStringLiteral("系统提示"), MessageIcon::Warning});
        return;
    }
    fillList();
    m_txtAddPass->clear();
    m_dialogs.notice(QStringLiteral("添加用户成功"));
}

QString UserPanel::selectedName() const
{
    const QList<QListWidgetItem *> selected = m_userName->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text();
}

void UserPanel::deleteUser()
{
    // Taken before the login, whose dialog reloads the list.
    const QString chosen = selectedName();
    if (!loggedIn())
        return;
    if (chosen.isEmpty()) {
        m_dialogs.show(
            Message{QStringLiteral("请您选择您要删除的用户名！"), QStringLiteral("系统提示"), MessageIcon::Warning});
    } else if (const QString error = m_store.deleteAccount(chosen); !error.isEmpty()) {
        m_dialogs.show(Message{error, QStringLiteral("系统提示"), MessageIcon::Warning});
    }
    fillList();
    m_userName->setFocus();
}

void UserPanel::changePassword()
{
    // Taken before the login, whose dialog reloads the list.
    const QString chosen = selectedName();
    if (!loggedIn())
        return;
    const QString account = chosen.isEmpty() ? m_currentUser.name() : chosen;
    if (account != m_currentUser.name() && m_currentUser.name() != InitialAccountName) {
        m_dialogs.show(Message{QStringLiteral("只有用户admin可以修改其他用户的密码！"), QStringLiteral("系统提示"),
                               MessageIcon::Warning});
        return;
    }
    if (const QString error = m_store.changePassword(account, m_txtNewPass->text()); !error.isEmpty()) {
        m_dialogs.show(Message{error, QStringLiteral("系统提示"), MessageIcon::Warning});
        return;
    }
    m_txtNewPass->clear();
    m_dialogs.notice(QStringLiteral("用户%1的密码已修改").arg(account));
}

void UserPanel::logOut()
{
    if (m_currentUser.isEmpty()) {
        m_dialogs.notice(QStringLiteral("当前没有用户登录"));
        return;
    }
    m_currentUser.setName(QString());
    m_dialogs.notice(QStringLiteral("已退出登录"));
}

} // namespace vetrel
