/*
 * Carries SIGINT and SIGTERM into the Qt event loop through a socket pair: the handler writes a
 * byte to one end, and a notifier on the other calls take(), which emits the signal. The pair and
 * the previous handlers are file-wide, so only one Interrupt may exist at a time.
 */
#include "cli/interrupt.h"

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vetrel::cli {

namespace {

int g_pipe[2] = {-1, -1};
struct sigaction g_previousInt {};
struct sigaction g_previousTerm {};

void onSignal(int)
{
    const char byte = 1;
    // The result can be dropped: when the buffer is full, a wake-up is already waiting.
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
}

} // namespace

Interrupt::Interrupt(QObject *parent) : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0)
        return;
    // A burst of signals must never block the handler.
    ::fcntl(g_pipe[1], F_SETFL, ::fcntl(g_pipe[1], F_GETFL) | O_NONBLOCK);
    m_notifier = new QSocketNotifier(qintptr(g_pipe[0]), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &Interrupt::take);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &g_previousInt);
    sigaction(SIGTERM, &action, &g_previousTerm);
}

Interrupt::~Interrupt()
{
    if (!m_notifier)
        return;
    // The old handlers come back before the pair is closed, so onSignal never writes to a closed
    // descriptor.
    sigaction(SIGINT, &g_previousInt, nullptr);
    sigaction(SIGTERM, &g_previousTerm, nullptr);
    delete m_notifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void Interrupt::take()
{
    char bytes[16];
    [[maybe_unused]] const ssize_t n = ::read(g_pipe[0], bytes, sizeof bytes);
    // Later signals are drained but not announced again.
    const bool first = !m_raised;
    m_raised = true;
    if (first)
        emit interrupted();
}

} // namespace vetrel::cli
