#pragma once

#include "core/clock.h"

#include <QString>

class QWidget;

namespace vetrel {

enum class MessageIcon { None, Information, Warning, Critical, Question };
enum class MessageButtons { Ok, OkCancel };
// Extra: the message's extra button (Message::extraButton).
enum class MessageAnswer { Ok, Cancel, Extra };

struct Message {
    QString text;
    QString title = QStringLiteral("系统提示");
    MessageIcon icon = MessageIcon::None;
    MessageButtons buttons = MessageButtons::Ok;
    // A button beside OK ("打开文件夹"); none when empty. Choosing it closes
    // the box and answers Extra.
    QString extraButton = {};
};

struct FileRequest {
    QString title;
    QString directory;
    QString filter;
    // A save dialog asks before it overwrites the chosen name; a caller that
    // changes the name afterwards asks itself for the name it writes.
    bool confirmOverwrite = true;
};

// Every message box, confirmation and file dialog of the program goes
// through here, so that tests see exactly what was shown and answer it;
// so does opening a folder on the desktop, which a test must not do.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual MessageAnswer show(const Message &message) = 0;
    // Empty when the user cancels.
    virtual QString openFile(const FileRequest &request) = 0;
    virtual QString saveFile(const FileRequest &request) = 0;
    // Opens folder in the desktop's file manager; false when it could not.
    virtual bool openFolder(const QString &folder) = 0;

    // The plain notice most commands use: title "系统提示", OK, no icon.
    void notice(const QString &text) { show(Message{text}); }
};

class QtDialogs final : public Dialogs {
public:
    explicit QtDialogs(QWidget *parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget *parent) { m_parent = parent; }
    MessageAnswer show(const Message &message) override;
    QString openFile(const FileRequest &request) override;
    QString saveFile(const FileRequest &request) override;
    bool openFolder(const QString &folder) override;

private:
    QWidget *m_parent;
};

} // namespace vetrel
