#pragma once

#include <QObject>

class QGroupBox;
class QLineEdit;
class QListWidget;
class QWidget;

namespace vetrel {

class CurrentUser;
class Dialogs;
class UserStore;

// The panel "现有用户": the accounts of login.set, adding and deleting one,
// changing a password, all only after a login, and logging out.
class UserPanel : public QObject {
    Q_OBJECT
public:
    // Builds its frame as a child of parent; the frame owns the panel.
    UserPanel(Dialogs &dialogs, UserStore &store, CurrentUser &currentUser, QWidget *parent = nullptr);

    QGroupBox *frame() const { return m_frame; }

    void addUser();
    void deleteUser();
    // The new password in txtNewPass for the account selected in the list,
    // or for the logged-in user when none is: a user's own, or any account's
    // for admin.
    void changePassword();
    void logOut();

private:
    // True when somebody is logged in; otherwise the user is asked to log
    // in, and the button's action goes on after a login.
    bool loggedIn();
    void fillList();
    QString selectedName() const;

    Dialogs &m_dialogs;
    UserStore &m_store;
    CurrentUser &m_currentUser;
    QGroupBox *m_frame;
    QListWidget *m_userName;
    QLineEdit *m_txtAddUser;
    QLineEdit *m_txtAddPass;
    QLineEdit *m_txtNewPass;
};

} // namespace vetrel
