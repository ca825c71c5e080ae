/*
 * Starts the whole program on a temporary settings folder and test doubles. The constructor writes
 * default settings, the test changes files and public members, and then one of the start functions
 * hands them to Program::start(). All of them end in finishStart(), which runs the queued rest of
 * start-up. The window, transport and link can be used only after a successful start.
 */
#include "support/programfixture.h"

#include "core/sharedstate.h"
#include "link/qtserialdevice.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFile>
#include <QTest>

namespace vetrel::test {

ProgramFixture::ProgramFixture()
{
    setFile(QStringLiteral("comm.set"), "4,19200\r\n");
    setFile(QStringLiteral("ModSet.set"), "1,1,2,2\r\n");
    setFile(QStringLiteral("SetInfo.set"), "\"a\",\"b\",\"c\",\"d\",\"e\"\r\n");
    setFile(QStringLiteral("login.set"), "");
}

void ProgramFixture::setFile(const QString &name, const QByteArray &content)
{
    QFile file(dir().filePath(name));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
}

void ProgramFixture::removeFile(const QString &name)
{
    QFile::remove(dir().filePath(name));
}

QByteArray ProgramFixture::file(const QString &name) const
{
    QFile file(dir().filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool ProgramFixture::start()
{
    auto device = std::make_unique<FakeSerialDevice>();
    // The program takes the device; use this pointer only after start() has returned true.
    m_device = device.get();
    m_program = Program::start(dir(), dialogs, clock, std::move(device), layout, &ports);
    return finishStart();
}

bool ProgramFixture::finishStart()
{
    if (!m_program)
        return false;
    // The queued rest of start-up, as the event loop would run it.
    if (!deferStartUp)
        QCoreApplication::sendPostedEvents(&window(), QEvent::MetaCall);
    return true;
}

bool ProgramFixture::startWith(std::unique_ptr<SerialDevice> device)
{
    m_device = nullptr;
    m_program = Program::start(dir(), dialogs, clock, std::move(device), layout, &ports);
    return finishStart();
}

QString ProgramFixture::startOnPort(const QString &path)
{
    // The 4 matches the port in the default comm.set, so the program opens path when it starts on
    // COM4.
    setFile(QStringLiteral("ports.set"), "4,\"" + path.toLocal8Bit() + "\"\r\n");
    if (!startWith(std::make_unique<QtSerialDevice>()))
        return QStringLiteral("start-up refused: ") + (dialogs.shown.isEmpty() ? QString() : dialogs.shown.last().text);
    return transport().portOpen() ? QString() : transport().lastError();
}

void ProgramFixture::click(const QString &buttonName)
{
    auto *button = find<QAbstractButton>(buttonName);
    // On failure this returns from click() only; the calling test function runs on.
    QVERIFY2(button, qPrintable(QStringLiteral("no button ") + buttonName));
    button->click();
}

void ProgramFixture::logIn(const QString &name)
{
    // Sets the user directly, with no login dialog or password.
    window().currentUser().setName(name);
}

} // namespace vetrel::test
