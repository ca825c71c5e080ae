#include "sim/ptyserver.h"

#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace vetrel::sim {

namespace {

// Output the program has not read yet is kept up to this size; beyond it the
// line is considered dead and older bytes are dropped.
constexpr qsizetype kMaxBacklog = 1 << 20;

QString errnoText(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

PtyServer::PtyServer(SimEngine &engine, QObject *parent) : QObject(parent), m_engine(engine)
{
    m_elapsed.start();
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(kStallMs);
    connect(&m_quiet, &QTimer::timeout, this, &PtyServer::onQuiet);
    m_sendTimer.setSingleShot(true);
    // A reply held back stands for the time of the line (delay=136 for a
    // page at 19200 baud): to the millisecond, not within 5 %.
    m_sendTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_sendTimer, &QTimer::timeout, this, &PtyServer::sendDue);
    // After EIO (no slave open anywhere) try again later instead of spinning.
    m_retry.setSingleShot(true);
    m_retry.setInterval(200);
    connect(&m_retry, &QTimer::timeout, this, [this] {
        if (m_readNotifier)
            m_readNotifier->setEnabled(true);
        if (!m_output.isEmpty())
            flushOutput();
    });
    m_recording.setInterval(1000);
    connect(&m_recording, &QTimer::timeout, this, [this] { m_engine.recorder().tick(); });
}

PtyServer::~PtyServer()
{
    delete m_readNotifier;
    delete m_writeNotifier;
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
}

bool PtyServer::open(QString *error)
{
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master < 0) {
        *error = errnoText("posix_openpt");
        return false;
    }
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        *error = errnoText("grantpt/unlockpt");
        return false;
    }
    const char *name = ::ptsname(m_master);
    if (!name) {
        *error = errnoText("ptsname");
        return false;
    }
    m_slavePath = QString::fromLocal8Bit(name);
    m_slave = ::open(name, O_RDWR | O_NOCTTY);
    if (m_slave < 0) {
        *error = errnoText("open slave");
        return false;
    }
    // A serial line carries bytes, not text: no echo, no line editing, no
    // CR/LF translation on either side.
    termios tio{};
    if (::tcgetattr(m_slave, &tio) != 0) {
        *error = errnoText("tcgetattr");
        return false;
    }
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, B19200);
    ::cfsetospeed(&tio, B19200);
    if (::tcsetattr(m_slave, TCSANOW, &tio) != 0) {
        *error = errnoText("tcsetattr");
        return false;
    }
    const int flags = ::fcntl(m_master, F_GETFL);
    ::fcntl(m_master, F_SETFL, flags | O_NONBLOCK);

    m_readNotifier = new QSocketNotifier(qintptr(m_master), QSocketNotifier::Read);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &PtyServer::onReadable);
    m_writeNotifier = new QSocketNotifier(qintptr(m_master), QSocketNotifier::Write);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &PtyServer::onWritable);
    m_recording.start();
    return true;
}

void PtyServer::onReadable()
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n > 0) {
            schedule(m_engine.receive(QByteArrayView(buffer, qsizetype(n))));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // EIO or end of file: nobody holds the slave open. Wait and retry.
        m_readNotifier->setEnabled(false);
        m_retry.start();
        break;
    }
    if (m_engine.hasPartial())
        m_quiet.start();
    else
        m_quiet.stop();
}

void PtyServer::onQuiet()
{
    schedule(m_engine.lineQuiet());
}

void PtyServer::schedule(const QList<Transmission> &transmissions)
{
    const qint64 now = m_elapsed.elapsed();
    for (const Transmission &t : transmissions) {
        // The recorder answers in order: a late reply holds up the next one.
        const qint64 due = std::max(now + t.delayMs, m_lastDue);
        m_lastDue = due;
        m_pending.push_back({due, t.bytes});
    }
    sendDue();
}

void PtyServer::sendDue()
{
    const qint64 now = m_elapsed.elapsed();
    while (!m_pending.empty() && m_pending.front().due <= now) {
        write(m_pending.front().bytes);
        m_pending.pop_front();
    }
    if (!m_pending.empty())
        m_sendTimer.start(int(m_pending.front().due - now));
}

void PtyServer::write(const QByteArray &bytes)
{
    m_output.append(bytes);
    if (m_output.size() > kMaxBacklog)
        m_output.remove(0, m_output.size() - kMaxBacklog);
    flushOutput();
}

void PtyServer::onWritable()
{
    flushOutput();
}

void PtyServer::flushOutput()
{
    while (!m_output.isEmpty()) {
        const ssize_t n = ::write(m_master, m_output.constData(), size_t(m_output.size()));
        if (n > 0) {
            m_output.remove(0, qsizetype(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            m_writeNotifier->setEnabled(true); // the program reads slowly
            return;
        }
        // The line is down: try again later rather than spin on it.
        m_writeNotifier->setEnabled(false);
        m_retry.start();
        return;
    }
    m_writeNotifier->setEnabled(false);
}

} // namespace vetrel::sim
