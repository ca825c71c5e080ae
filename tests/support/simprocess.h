#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace vetrel::test {

// The recorder simulator (vetrel-sim, named by VETREL_SIM) as a child
// process on its own pseudo-terminal, for end-to-end tests.
class SimProcess {
public:
    ~SimProcess() { stop(); }

    // True when VETREL_SIM names an executable; tests skip otherwise.
    static bool available();

    // Starts the simulator with options and returns the path of its
    // terminal, or an empty string (errorText() says why).
    QString start(const QStringList &options, int waitMs = 3000);
    QString errorText() const { return m_error; }

    // Ends the simulator, killing it when it does not end within waitMs.
    void stop(int waitMs = 3000);

    QProcess &process() { return m_process; }

private:
    QProcess m_process;
    QString m_error;
};

} // namespace vetrel::test
