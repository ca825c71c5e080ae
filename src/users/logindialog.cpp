/*
 * Asks for a user name and password, has the user store check them, and records who logged in.
 * load() has to run before the dialog is shown, because it fills the boxes and reports files that
 * cannot be used; runLoginDialog() keeps that order. The OK button and Enter in the password box
 * both end in acceptLogin(), which closes the dialog only after a successful login, so a refused
 * one can be tried again. The tick for remembering a login is shared between load(), which sets
 * it, and the handlers that follow the user's edits.
 */
#include "users/logindialog.h"

#include "core/sharedstate.h"
#include "core/username.h"
#include "ui/dialogs.h"
#include "ui/widgets.h"
#include "users/passwordbox.h"
#include "users/userstore.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace vetrel {

namespace {

const QString ErrorTitle = QStringLiteral("系统出错提示");

// Return is the key of the main block and Enter that of the keypad; both count. The type is tested
// first because the cast is valid only for a key event.
bool isEnter(const QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent *>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

LoginDialog::LoginDialog(Dialogs &dialogs, UserStore &store, CurrentUser &currentUser, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      m_dialogs(dialogs), m_store(store), m_currentUser(currentUser)
{
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QStringLiteral("登录"));

    auto *title = makeLabel(this, QStringLiteral("Quenta数字动态温度监测系统软件"), QStringLiteral("Label1"));
    title->setFont(QFont(QStringLiteral("黑体"), 15));
    title->setAlignment(Qt::AlignCenter);
    auto *nameLabel = makeLabel(this, QStringLiteral("用户名(&U):"), QStringLiteral("lblLabels_0"));
    // Passing false keeps the box left-aligned and free of the ten-digit width limit that
    // makeBox() gives to centred number boxes.
    m_txtUserName = makeBox(this, QStringLiteral("txtUserName"), QString(), false);
    nameLabel->setBuddy(m_txtUserName);
    auto *passwordLabel = makeLabel(this, QStringLiteral("密  码(&P):"), QStringLiteral("lblLabels_1"));
    m_txtPassword = makePasswordBox(this, QStringLiteral("txtPassword"));
    passwordLabel->setBuddy(m_txtPassword);
    m_check1 = new QCheckBox(QStringLiteral("记住用户名和密码"), this);
    m_check1->setObjectName(QStringLiteral("Check1"));
    auto *ok = makeButton(this, "cmdOK", QStringLiteral("确定"));
    auto *cancel = makeButton(this, "cmdCancel", QStringLiteral("取消"));
    // Enter reaching the dialog from a control that does not take it.
    ok->setDefault(true);

    auto *fields = new QGridLayout;
    fields->addWidget(nameLabel, 0, 0);
    fields->addWidget(m_txtUserName, 0, 1);
    fields->addWidget(passwordLabel, 1, 0);
    fields->addWidget(m_txtPassword, 1, 1);
    fields->addWidget(m_check1, 2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    // The layout holds the dialog at its size hint, so it follows the fonts and captions and
    // cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    m_txtUserName->installEventFilter(this);
    m_txtPassword->installEventFilter(this);
    // Another name typed over the remembered one is not remembered unasked.
    connect(m_txtUserName, &QLineEdit::textEdited, this, [this](const QString &text) {
        // With "admin" remembered, editing the name to "admi" clears the tick and typing the last
        // letter again restores it. Once the flag is false, typing leaves the box as it is.
        if (m_tickedForRemembered)
            m_check1->setChecked(text == m_rememberedName);
    });
    // clicked comes from the user's action and not from setChecked(), so the ticks set by load()
    // and by the handler above leave the flag alone. With toggled, the first automatic change
    // would end the tracking.
    connect(m_check1, &QCheckBox::clicked, this, [this] { m_tickedForRemembered = false; });
    connect(ok, &QPushButton::clicked, this, [this] { acceptLogin(); });
    connect(cancel, &QPushButton::clicked, this, [this] { cancelLogin(); });
}

// Each problem is shown here, so the caller needs only the result. An error from
// ensureInitialAccount() or reload() ends the load; a missing initial password or an unreadable
// remembered login only warns, and the dialog can still open.
bool LoginDialog::load()
{
    const UserStore::InitialResult initial = m_store.ensureInitialAccount();
    if (!initial.error.isEmpty()) {
        m_dialogs.show(Message{initial.error, QStringLiteral("系统提示"), MessageIcon::Warning});
        return false;
    }
    // A stated problem with the initial password is shown as it is; without one, the user is told
    // how to supply the password.
    if (initial.state == UserStore::Initial::NoPassword && !initial.problem.isEmpty())
        m_dialogs.show(Message{initial.problem + QStringLiteral("\n因此没有创建任何用户。"), QStringLiteral("系统提示"),
                               MessageIcon::Warning});
    else if (initial.state == UserStore::Initial::NoPassword)
        m_dialogs.show(Message{QStringLiteral("尚未设置用户admin的初始密码，因此没有创建任何用户。\n"
                                              "请在程序目录的 admin.set 文件中写入初始密码（一个带双引号的文本，"
                                              "仅本用户可读写），或设置环境变量 VETREL_ADMIN_PASSWORD，"
                                              "然后重新打开登录对话框。"),
                               QStringLiteral("系统提示"), MessageIcon::Warning});

    const UserStore::Remembered remembered = m_store.remembered();
    if (!remembered.error.isEmpty())
        m_dialogs.show(Message{remembered.error + QStringLiteral("\n记住的用户名和密码未能读出。"),
                               QStringLiteral("系统提示"), MessageIcon::Warning});
    // setText() does not emit textEdited, so filling the box does not run the handler that
    // compares the name with m_rememberedName, which is set only below.
    m_txtUserName->setText(remembered.name);
    m_txtPassword->setText(remembered.password);
    // A login without the tick forgets the remembered one: OK on the filled
    // boxes must keep what the user asked to be remembered.
    m_rememberedName = remembered.name;
    m_tickedForRemembered = !remembered.name.isEmpty();
    m_check1->setChecked(m_tickedForRemembered);

    if (const QString error = m_store.reload(); !error.isEmpty()) {
        m_dialogs.show(Message{error, QStringLiteral("系统提示"), MessageIcon::Warning});
        return false;
    }
    return true;
}

// The current user is cleared before anything is checked, so each early return leaves nobody
// logged in, even if an earlier user was set. Those returns also skip accept(), which keeps the
// dialog open with its boxes as typed.
void LoginDialog::acceptLogin()
{
    m_currentUser.setName(QString());
    const QString name = m_txtUserName->text();
    if (name.isEmpty()) {
        m_dialogs.show(Message{QStringLiteral("用户名不能为空!"), ErrorTitle, MessageIcon::Warning});
        return;
    }
    const UserStore::LoginResult result = m_store.login(name, m_txtPassword->text(), m_check1->isChecked());
    switch (result.outcome) {
    case UserStore::Login::Refused:
        // The message does not say which of the two was wrong.
        m_dialogs.show(Message{QStringLiteral("用户名或密码错误!"), ErrorTitle, MessageIcon::Warning});
        return;
    case UserStore::Login::BadName: m_dialogs.show(Message{result.error, ErrorTitle, MessageIcon::Warning}); return;
    case UserStore::Login::Failed:
        // The cause goes to the program's log, while the user sees a general message.
        qWarning("login failed: %s", qUtf8Printable(result.error));
        m_dialogs.show(Message{QStringLiteral(" 登录失败，请检查您是否有此权限或与系统管理员联系！"),
                               QStringLiteral("提示"), MessageIcon::Warning});
        return;
    case UserStore::Login::LoggedIn: break;
    }
    // The name as the account holds it, in its NFC form, names the export
    // folder.
    m_currentUser.setName(normalizedUserName(name));
    // The parent's window is brought up before accept() closes the dialog. Without a parent there
    // is nothing to show.
    if (QWidget *main = parentWidget() ? parentWidget()->window() : nullptr) {
        main->show();
        main->raise();
    }
    // The name is set before the signal, so a slot that reads the current user already finds the
    // new one.
    emit loggedIn(m_currentUser.name());
    accept();
}

void LoginDialog::cancelLogin()
{
    reject();
}

// Enter in the name box moves on to the password instead of logging in. Returning true consumes
// the key: passed on, it would reach the dialog and press the default OK button as well.
bool LoginDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (isEnter(event)) {
        if (watched == m_txtUserName) {
            m_txtPassword->setFocus();
            return true;
        }
        if (watched == m_txtPassword) {
            acceptLogin();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void LoginDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Half the dialog's size is taken from the middle of the usable screen area. For an area of
    // 1920 by 1040 at the origin and a dialog of 400 by 200, (959, 519) less (199, 99) puts it at
    // (760, 420).
    if (const QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());
}

bool runLoginDialog(Dialogs &dialogs, UserStore &store, CurrentUser &currentUser, QWidget *parent)
{
    LoginDialog dialog(dialogs, store, currentUser, parent);
    // The tests run from left to right, so a failed load() never opens the dialog. The result of
    // exec() is needed besides the name, because cancelling without an attempt leaves currentUser
    // as it was.
    return dialog.load() && dialog.exec() == QDialog::Accepted && !currentUser.isEmpty();
}

} // namespace vetrel
