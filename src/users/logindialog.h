#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;

namespace vetrel {

class CurrentUser;
class Dialogs;
class UserStore;

// frmLogin: checks a user name and password against login.set and can
// remember the login in startlogin.set.
class LoginDialog : public QDialog {
    Q_OBJECT
public:
    LoginDialog(Dialogs &dialogs, UserStore &store, CurrentUser &currentUser, QWidget *parent = nullptr);

    // Prepares the files and fills the boxes; false when login.set cannot
    // be used, and the dialog is then not to be shown.
    bool load();

    void acceptLogin();
    void cancelLogin();

signals:
    void loggedIn(const QString &name);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    Dialogs &m_dialogs;
    UserStore &m_store;
    CurrentUser &m_currentUser;
    QLineEdit *m_txtUserName;
    QLineEdit *m_txtPassword;
    QCheckBox *m_check1;
    // The remembered name whose tick load() set, until the user sets the
    // box: the tick is that login's, not the next user's.
    QString m_rememberedName;
    bool m_tickedForRemembered = false;
};

// Shows the login dialog modally when its files are usable; true when
// somebody logged in.
bool runLoginDialog(Dialogs &dialogs, UserStore &store, CurrentUser &currentUser, QWidget *parent);

} // namespace vetrel
