#pragma once

#include "app/program.h"
#include "support/fakes.h"
#include "support/hex.h"

#include <QByteArray>
#include <QMap>
#include <QTemporaryDir>
#include <QWidget>
#include <memory>

namespace vetrel::test {

// A program started in a fresh temporary folder on a fake serial device,
// fake dialogs and a fake clock. Settings files default to what an
// installation ships; a test overrides any of them before start().
class ProgramFixture {
public:
    ProgramFixture();

    // Replaces (or, with an empty QByteArray(), removes) a settings file.
    void setFile(const QString &name, const QByteArray &content);
    void removeFile(const QString &name);
    QByteArray file(const QString &name) const;

    // Starts the program; false when start-up refused (dialogs say why).
    bool start();
    // Starts on a serial device of the test's choice (the real one over a
    // pseudo-terminal); device() is then unusable.
    bool startWith(std::unique_ptr<SerialDevice> device);
    // Starts on the real serial transport with COM4 mapped to path (a
    // pseudo-terminal). Empty when the port opened; else why not.
    QString startOnPort(const QString &path);

    QDir dir() const { return QDir(m_dir.path()); }
    MainWindow &window() { return m_program->window(); }
    Transport &transport() { return m_program->transport(); }
    CommandLink &link() { return window().link(); }
    FakeSerialDevice &device() { return *m_device; }
    FakeDialogs dialogs;
    FakeClock clock;
    // Set before start(): the layout the window opens with (--service).
    WindowLayout layout = WindowLayout::Shipped;
    // Set before start(): start() leaves the queued rest of start-up (port
    // list, port opened) to the event loop, as a shown window would.
    bool deferStartUp = false;
    // The serial devices the program sees on the machine (none unless a
    // test lists some).
    FakePortEnumerator ports;

    template <typename T>
    T *find(const QString &name)
    {
        return window().findChild<T *>(name);
    }
    // Clicks a button by name; fails the test when it is missing.
    void click(const QString &buttonName);
    // As if name had logged in, for a test of what a login opens.
    void logIn(const QString &name = QStringLiteral("admin"));

private:
    bool finishStart();

    QTemporaryDir m_dir;
    FakeSerialDevice *m_device = nullptr;
    std::unique_ptr<Program> m_program;
};

} // namespace vetrel::test
