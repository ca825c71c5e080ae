#pragma once

// Header only, so that a test of a widget-free library can use the fake
// clock or port list without linking more than that library. The dialog
// seam's interface needs Qt Core alone; its fake links nothing of ui.
#include "core/clock.h"
#include "core/portenumerator.h"
#include "support/fakeserialdevice.h"
#include "ui/dialogs.h"

#include <QDateTime>
#include <QList>
#include <QQueue>
#include <QStringList>
#include <functional>

namespace vetrel::test {

// The machine's serial devices as a test lists them.
class FakePortEnumerator : public PortEnumerator {
public:
    QList<SerialPortEntry> ports() const override
    {
        ++calls;
        return devices;
    }
    QList<SerialPortEntry> devices;
    mutable int calls = 0; // listing the system's devices is slow: when it happens matters
};

// Records every message box and answers from a queue (OK when empty), and
// the folders the program asked the desktop to open.
class FakeDialogs : public Dialogs {
public:
    MessageAnswer show(const Message &message) override
    {
        shown << message;
        if (whileShown)
            whileShown(message);
        return answers.isEmpty() ? MessageAnswer::Ok : answers.dequeue();
    }
    QString openFile(const FileRequest &request) override { return nextFile(request); }
    QString saveFile(const FileRequest &request) override { return nextFile(request); }
    // Records the folder; nothing is opened.
    bool openFolder(const QString &folder) override
    {
        openedFolders << folder;
        return true;
    }

    QList<Message> shown;
    QQueue<MessageAnswer> answers;
    QQueue<QString> files;
    QList<FileRequest> fileRequests;
    QStringList openedFolders;
    // Runs while a box is "open", as the event loop would under a modal box.
    std::function<void(const Message &)> whileShown;

    QStringList texts() const
    {
        QStringList list;
        for (const Message &m : shown)
            list << m.text;
        return list;
    }

private:
    QString nextFile(const FileRequest &request)
    {
        fileRequests << request;
        return files.isEmpty() ? QString() : files.dequeue();
    }
};

class FakeClock : public Clock {
public:
    QDateTime now() const override { return current; }
    QDateTime current = QDateTime(QDate(2015, 10, 12), QTime(14, 30, 5));
};

} // namespace vetrel::test
