/*
 * Runs the simulator as a child process and learns its terminal from the first line of its output.
 * Later output stays readable through process().
 */
#include "support/simprocess.h"

#include <QDeadlineTimer>
#include <QFileInfo>

namespace vetrel::test {

bool SimProcess::available()
{
    const QString sim = qEnvironmentVariable("VETREL_SIM");
    return !sim.isEmpty() && QFileInfo(sim).isExecutable();
}

QString SimProcess::start(const QStringList &options, int waitMs)
{
    m_error.clear();
    m_process.setProgram(qEnvironmentVariable("VETREL_SIM"));
    m_process.setArguments(options);
    // Kept apart so that a message on stderr cannot be taken for the path line.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    // A test may have read the simulator's stderr since the last start.
    m_process.setReadChannel(QProcess::StandardOutput);
    m_process.start();
    if (!m_process.waitForStarted(waitMs)) {
        m_error = m_process.errorString();
        return QString();
    }
    // The simulator prints its terminal's path as its first line.
    const QDeadlineTimer deadline(waitMs);
    // Waits in slices of at most 50 ms until a line is complete, the simulator exits or time runs
    // out. waitMs counts anew here, after the wait for the process to start.
    while (!m_process.canReadLine() && m_process.state() == QProcess::Running && !deadline.hasExpired())
        m_process.waitForReadyRead(int(std::min<qint64>(50, deadline.remainingTime())));
    QString pty = QString::fromLocal8Bit(m_process.readLine()).trimmed();
    if (!pty.startsWith(QLatin1Char('/'))) {
        m_error = QStringLiteral("the simulator gave no terminal: ") +
                  QString::fromLocal8Bit(m_process.readAllStandardError());
        return QString();
    }
    return pty;
}

void SimProcess::stop(int waitMs)
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(waitMs))
        m_process.kill();
    // Returns at once if the process has ended; after kill() it waits for the end, so start() can
    // use m_process again.
    m_process.waitForFinished();
}

} // namespace vetrel::test
