/*
 * Turns the asynchronous command link into blocking calls: a question goes out, a local event loop
 * runs, and the call returns on a reply, a time-out, a lost port or an interrupt. openSession
 * picks the port and the time-out and opens the session; ask repeats a question through a paced
 * run, while askOnce sends it a single time and listens in waitFor. Both test the interrupt and
 * the port before sending, because the signals they connect later report only later changes. An
 * unsound reply that is no refusal leaves the wait running and lends its fault text to the final
 * message.
 */
#include "cli/session.h"

#include "cli/console.h"
#include "cli/interrupt.h"
#include "link/linkreport.h"
#include "link/qtserialdevice.h"
#include "link/replycheck.h"

#include "core/requestrun.h"

#include <QEventLoop>
#include <QTimer>

namespace vetrel::cli {

namespace {

// One question as a paced run of one item: the repeat time, the retries,
// one answer taken and any second one drained, as in every run.
class QuestionRun : public RequestRun {
public:
    // The question is kept by reference, so it must outlive the run; ask meets this by holding the
    // run on its own stack.
    QuestionRun(CommandLink &link, const DeviceSession::Question &question, int repeatMs)
        : RequestRun(link, question.pendingCommand, RunTiming{0, repeatMs, question.retries}, nullptr),
          m_question(question)
    {
    }

    // False means the run was not entered and no item was started, so the caller must not wait for
    // ended.
    bool start()
    {
        if (!enterRun(m_question.what))
            return false;
        startItems(1, 1);
        return true;
    }

    QByteArray answer;
    QString fault; // what was wrong with the last unsound reply

protected:
    CommandLink::Request requestFor(qint64) override
    {
        CommandLink::Request request = m_question.request();
        // The question's command overrides whatever the builder put in the request, as in askOnce.
        request.command = m_question.pendingCommand;
        return request;
    }
    // Returning false leaves answer empty and the reply untaken, so a sound reply to something
    // else cannot pass for the answer.
    bool deliver(qint64, const QByteArray &rxBytes) override
    {
        if (!m_question.accept(rxBytes))
            return false;
        answer = rxBytes;
        return true;
    }
    QString noReplyMessage(qint64, bool, const QString &lastFault) const override
    {
        // The base declares this method const, yet the fault has to reach ask, which words its own
        // message. The cast is valid because ask creates the run as a non-const object.
        const_cast<QuestionRun *>(this)->fault = lastFault;
        return lastFault;
    }

private:
    const DeviceSession::Question &m_question;
};

} // namespace

DeviceSession::DeviceSession(const PortChoice &port, int replyTimeoutMs, Interrupt &interrupt, QObject *parent)
    : QObject(parent), m_port(port), m_timeoutMs(replyTimeoutMs), m_interrupt(interrupt)
{
    auto device = std::make_unique<QtSerialDevice>();
    // The raw pointer is taken before ownership moves into the transport; open needs it for the
    // device's own error text.
    m_device = device.get();
    // The path is copied into the function and the COM number is ignored, so whatever number the
    // transport passes leads to the chosen device.
    m_transport = std::make_unique<Transport>(std::move(device), [path = port.device](int) { return path; });
    m_link = std::make_unique<CommandLink>(*m_transport);
    m_link->setReplyTimeout(replyTimeoutMs);
}

DeviceSession::~DeviceSession()
{
    // The link is built on the transport, so it goes first and is no longer there when closing
    // changes the transport's state.
    m_link.reset();
    m_transport->close();
}

bool DeviceSession::open(QString &failure)
{
    // A COM number names the port in the window's message; a device given
    // by its path has none, and the message names the path alone.
    const bool named = m_port.comPort > 0 && m_transport->setCommPort(m_port.comPort);
    // The settings must be in place before the port opens; a baud of 19200 gives "19200,N,8,1".
    m_transport->setSettings(QStringLiteral("%1,N,8,1").arg(m_port.baud));
    if (!m_transport->open()) {
        failure = named
                      ? m_transport->lastError()
                      : QStringLiteral("无法打开串口 %1：%2")
                            .arg(m_port.device, Transport::openFailureText(m_device->fault(), m_device->errorString()));
        return false;
    }
    // Reached only with an open port; after a failure the link stays unopened.
    m_link->openOnComm();
    return true;
}

// With comPort 0, device /dev/ttyS0 and a transport number of 1, "串口 COM1" in the error becomes
// "串口 /dev/ttyS0". Text without that phrase, or an empty error, passes unchanged.
QString DeviceSession::portFault() const
{
    QString reason = m_transport->lastError();
    // The transport speaks of COM numbers; a port given by its path has none
    // that the user chose.
    if (m_port.comPort <= 0)
        reason.replace(QStringLiteral("串口 COM%1").arg(m_transport->commPort()),
                       QStringLiteral("串口 %1").arg(m_port.device));
    return reason;
}

// Gives a message even if the port closed without the transport recording an error.
QString DeviceSession::lostText() const
{
    const QString reason = portFault();
    return reason.isEmpty() ? QStringLiteral("串口 %1 已关闭").arg(m_port.device) : reason;
}

// askOnce sends the request first, so this relies on replies arriving through the event loop run
// below. The lambdas capture locals by reference; their connections end with loop and scope, both
// local, so none outlives the call.
DeviceSession::Wait DeviceSession::waitFor(const Question &question, int waitMs, QByteArray &reply)
{
    QEventLoop loop;
    Wait result = Wait::TimedOut;
    auto finish = [&](Wait w) {
        result = w;
        loop.quit();
    };
    // Only a whole reply that passed the link's checks (CRC, station,
    // exception, function) answers; the handler's registration ends with
    // the wait.
    QObject scope;
    m_link->registerHandler(
        question.pendingCommand, &scope,
        [&](const Reply &answer) {
            // A sound reply that is not accepted leaves m_lastFault alone, so if nothing else
            // comes the message speaks of no answer rather than a faulty one.
            if (question.accept(answer.bytes)) {
                reply = answer.bytes;
                finish(Wait::Answered);
            }
        },
        question.what);
    connect(m_link.get(), &CommandLink::reported, &loop, [&](const LinkReport &report) {
        // Sound replies are left to the handler above. Each unsound one overwrites the fault text,
        // so the message names the latest.
        if (report.kind != LinkReport::Kind::Reply || report.verdict.sound())
            return;
        m_lastFault = verdictText(report.verdict);
        // The recorder refuses the request: asking again changes nothing.
        if (report.verdict.fault == ReplyFault::Exception)
            finish(Wait::Refused);
    });
    connect(m_transport.get(), &Transport::stateChanged, &loop, [&](bool open) {
        if (!open)
            finish(Wait::Lost);
    });
    connect(&m_interrupt, &Interrupt::interrupted, &loop, [&] { finish(Wait::Interrupted); });
    QTimer timer;
    timer.setSingleShot(true);
    // The time-out is a promise to the user: never shorter than asked.
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, &loop, [&] { finish(Wait::TimedOut); });
    // Started once for the whole wait: with waitMs 500, a damaged reply after 100 ms leaves 400 ms
    // for a good one.
    timer.start(waitMs);
    loop.exec();
    return result;
}

DeviceSession::Answer DeviceSession::askOnce(const Question &question, int waitMs)
{
    if (m_interrupt.raised())
        return {Status::Interrupted, {}, {}};
    if (!m_transport->portOpen())
        return {Status::PortFailed, {}, lostText()};
    // Without this, a fault from an earlier question would turn a plain silence into a
    // faulty-reply message.
    m_lastFault.clear();
    CommandLink::Request request = question.request();
    // waitFor registers its handler under this same command, so the request must carry it for the
    // reply to be matched.
    request.command = question.pendingCommand;
    // A write the port refuses is waited out like a lost reply.
    m_link->request(request);
    QByteArray reply;
    switch (waitFor(question, waitMs, reply)) {
    case Wait::Answered: return {Status::Done, reply, {}};
    case Wait::Lost: return {Status::PortFailed, {}, lostText()};
    case Wait::Interrupted: return {Status::Interrupted, {}, {}};
    case Wait::Refused:
        return {
            Status::NoAnswer, {}, QStringLiteral("记录仪拒绝了请求：%1（%2）").arg(question.what, m_lastFault), true};
    case Wait::TimedOut: break;
    }
    if (!m_lastFault.isEmpty())
        return {Status::NoAnswer, {}, QStringLiteral("记录仪的应答有误：%1（%2）").arg(question.what, m_lastFault)};
    return {Status::NoAnswer, {}, QStringLiteral("记录仪没有应答：%1").arg(question.what)};
}

DeviceSession::Answer DeviceSession::ask(const Question &question)
{
    if (m_interrupt.raised())
        return {Status::Interrupted, {}, {}};
    if (!m_transport->portOpen())
        return {Status::PortFailed, {}, lostText()};
    // The window's rule: never below 2 s, never below the reply time-out; a
    // time-out of 0 gives the default instead of failing at once.
    const int repeatMs = repeatTimeFor(m_timeoutMs);
    QuestionRun run(*m_link, question, repeatMs);
    QEventLoop loop;
    // Stopped is no success: if it stands, the switch below falls through to the no-answer
    // messages.
    RequestRun::End end = RequestRun::End::Stopped;
    bool lost = false;
    bool interrupted = false;
    connect(&run, &RequestRun::ended, &loop, [&](RequestRun::End e) {
        end = e;
        loop.quit();
    });
    connect(m_transport.get(), &Transport::stateChanged, &loop, [&](bool open) {
        if (!open) {
            lost = true;
            // Stopping the run leads to ended, which quits the loop. The flag keeps the cause,
            // which the end value alone would not tell.
            run.stop();
        }
    });
    connect(&m_interrupt, &Interrupt::interrupted, &loop, [&] {
        interrupted = true;
        run.stop();
    });
    if (!run.start())
        return {Status::NoAnswer, {}, lineBusyText()};
    // start may already have ended the run. A quit before exec has no effect, so entering the loop
    // then would wait for a signal that has passed.
    if (run.running())
        loop.exec();
    // The flags are read before the end value, and an interrupt outranks a lost port.
    if (interrupted)
        return {Status::Interrupted, {}, {}};
    if (lost)
        return {Status::PortFailed, {}, lostText()};
    switch (end) {
    case RequestRun::End::Finished: return {Status::Done, run.answer, {}};
    case RequestRun::End::Refused:
        return {Status::NoAnswer, {}, QStringLiteral("记录仪拒绝了请求：%1（%2）").arg(question.what, run.fault), true};
    case RequestRun::End::PortClosed: return {Status::PortFailed, {}, lostText()};
    default: break;
    }
    const QString wait = QStringLiteral("（每次等待 %1 毫秒，已重试 %2 次）").arg(repeatMs).arg(question.retries);
    if (!run.fault.isEmpty())
        return {
            Status::NoAnswer, {}, QStringLiteral("记录仪的应答有误：%1（%2）").arg(question.what, run.fault) + wait};
    return {Status::NoAnswer, {}, QStringLiteral("记录仪没有应答：%1").arg(question.what) + wait};
}

// A raised interrupt gives false even for a pause of 0; otherwise zero or a negative time returns
// true without running the loop.
bool DeviceSession::pause(int ms)
{
    if (m_interrupt.raised())
        return false;
    if (ms <= 0)
        return true;
    QEventLoop loop;
    bool interrupted = false;
    connect(&m_interrupt, &Interrupt::interrupted, &loop, [&] {
        interrupted = true;
        loop.quit();
    });
    // With the loop as context, the timer cannot fire into it after an interrupt has ended the
    // pause early.
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return !interrupted;
}

// On Usage the caller's pointer is untouched; on PortFailed it already holds the session that
// failed to open. The interrupt is kept by reference and must outlive the session.
Status openSession(const CommonOptions &options, Interrupt &interrupt, const Console &console,
                   std::unique_ptr<DeviceSession> &session)
{
    const std::variant<PortChoice, QString> port = choosePort(options);
    if (const QString *fault = std::get_if<QString>(&port)) {
        console.error(*fault);
        return Status::Usage;
    }
    if (!std::get<PortChoice>(port).warning.isEmpty())
        console.note(std::get<PortChoice>(port).warning);
    QString warning;
    // A warning here is only noted, and work goes on with the value returned.
    const int timeoutMs = replyTimeoutMs(options, &warning);
    if (!warning.isEmpty())
        console.note(warning);
    session = std::make_unique<DeviceSession>(std::get<PortChoice>(port), timeoutMs, interrupt);
    QString failure;
    if (!session->open(failure)) {
        console.error(failure);
        return Status::PortFailed;
    }
    return Status::Done;
}

} // namespace vetrel::cli
