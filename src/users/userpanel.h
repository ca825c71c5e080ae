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
// both only after a login.
class UserPanel : public QObject {
    Q_OBJECT
public:
    // Builds its frame as a child of parent; the frame owns the panel.
    UserPanel(Dialogs &dialogs, UserStore &store, CurrentUser &currentUser, QWidget *parent = nullptr);

    QGroupBox *frame() const { return m_frame; }

    void cmdAddUser_Click();
    void CmdDelUser_Click();

private:
    // False when nobody is logged in; the user may then log in, and clicks
    // the button again afterwards.
    bool loggedIn();
    void fillList();

    Dialogs &m_dialogs;
    UserStore &m_store;
    CurrentUser &m_currentUser;
    QGroupBox *m_frame;
    QListWidget *m_userName;
    QLineEdit *m_txtAddUser;
    QLineEdit *m_txtAddPass;
};

} // namespace vetrel
