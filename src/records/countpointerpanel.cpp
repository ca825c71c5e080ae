/*
 * Shows a recorder's record count and pointer in two line edits and sends the commands that read,
 * write or clear them. A click is refused while the line is busy, asks for confirmation where the
 * device's memory would change, and then hands a command to the link. The answer comes back
 * separately, through the handler registered in the constructor, which fills the boxes. The box
 * texts are themselves the state: the getters parse them on each call, and a change of the count
 * text is passed on to the session.
 */
#include "records/countpointerpanel.h"

#include "records/boxnumber.h"
#include "records/countpointer.h"
#include "ui/progressbox.h"
#include "ui/widgets.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <limits>

namespace vetrel {

// The context is held by reference and used in the lambdas below, so it must outlive the panel.
// The panel is a QObject child of the parent widget and is deleted with it.
CountPointerPanel::CountPointerPanel(PanelContext &context, QWidget *parent) : QObject(parent), m_context(context)
{
    m_frame = makeFrame(parent, "Frame14", QStringLiteral("有效记录总数（及指针）"));
    QGroupBox *frame = m_frame;
    m_txtRecord = makeBox(frame, QStringLiteral("txtRecord"), QStringLiteral("0"));
    m_txtRecPoint = makeBox(frame, QStringLiteral("txtRecPoint"), QStringLiteral("0"));
    for (QLineEdit *box : {m_txtRecord, m_txtRecPoint}) {
        box->setMinimumWidth(64);
        box->setMaximumWidth(90);
    }
    m_cmdPoint = makeButton(frame, "cmdPoint", QStringLiteral("读指针"));
    m_cmdWritePoint = makeButton(frame, "cmdWritePoint", QStringLiteral("写指针"));
    m_cmdWriteREC = makeButton(frame, "cmdWriteREC", QStringLiteral("清零"));

    // Compact, so that the long caption of the record panel beside it fits
    // the window's width.
    auto *layout = new QGridLayout(frame);
    layout->addWidget(makeLabel(frame, QStringLiteral("条数")), 0, 0);
    layout->addWidget(m_txtRecord, 0, 1);
    layout->addWidget(m_cmdPoint, 0, 2);
    layout->addWidget(makeLabel(frame, QStringLiteral("指针")), 1, 0);
    layout->addWidget(m_txtRecPoint, 1, 1);
    layout->addWidget(m_cmdWritePoint, 1, 2);
    layout->addWidget(m_cmdWriteREC, 2, 2);

    connect(m_cmdPoint, &QPushButton::clicked, this, [this] { readCountPointer(); });
    connect(m_cmdWritePoint, &QPushButton::clicked, this, [this] { writePointer(); });
    connect(m_cmdWriteREC, &QPushButton::clicked, this, [this] { writeRecordCount(); });
    // The decoder and the export stop after the count shown here.
    connect(m_txtRecord, &QLineEdit::textChanged, this, [this] {
        // The count is 64 bits wide and is clamped before it is narrowed: a value of 3000000000
        // reaches the session as 2147483647 instead of wrapping.
        m_context.session.setDeviceRecordCount(
            int(std::clamp<qint64>(recordCount(), std::numeric_limits<int>::min(), std::numeric_limits<int>::max())));
    });
    context.link.registerHandler(Command::CountPointer, this,
                                 [this](const Reply &reply) { countPointerReply(reply.bytes); });
}

qint64 CountPointerPanel::recordCount() const
{
    return boxWholeNumber(m_txtRecord->text());
}

qint64 CountPointerPanel::recordPointer() const
{
    return boxWholeNumber(m_txtRecPoint->text());
}

double CountPointerPanel::recordPointerValue() const
{
    return leadingValue(m_txtRecPoint->text());
}

void CountPointerPanel::setCommandsEnabled(bool enabled)
{
    for (QPushButton *button : {m_cmdPoint, m_cmdWritePoint, m_cmdWriteREC})
        button->setEnabled(enabled);
}

// By the time this returns true the user has been told, so a caller just returns.
bool CountPointerPanel::refusedWhileBusy()
{
    // Before the confirmation: a command that cannot go out asks nothing.
    if (m_context.link.lineFreeFor(nullptr))
        return false;
    m_context.dialogs.show(Message{lineBusyText()});
    return true;
}

void CountPointerPanel::send(const MemoryCommand &command, bool marksStale)
{
    CommandLink::Request request = command.linkRequest();
    request.marksStale = marksStale;
    if (m_context.link.request(request) == SendOutcome::WriteFailed)
        m_context.dialogs.notice(checkHardwareText());
}

void CountPointerPanel::readCountPointer()
{
    if (refusedWhileBusy())
        return;
    // The progress box may be absent. Its label gets the pointer text as it stands before the
    // read; countPointerReply() does not set it.
    if (ProgressBox *progress = m_context.views.progress)
        progress->lblCountIC()->setText(m_txtRecPoint->text());
    send(countPointerReadCommand(), true);
}

void CountPointerPanel::writePointer()
{
    if (refusedWhileBusy())
        return;
    if (m_context.dialogs.show(Message{.text = confirmPointerWriteText(), .buttons = MessageButtons::OkCancel}) ==
        MessageAnswer::Cancel)
        return;
    // Both texts go into the check, so the write carries the count along with the pointer. A text
    // that is refused ends here with a message, before anything is sent.
    const std::variant<CountPointer, Refusal> checked =
        countPointerForWrite(m_txtRecord->text(), m_txtRecPoint->text());
    if (const Refusal *refusal = std::get_if<Refusal>(&checked)) {
        m_context.dialogs.show(Message{refusal->text, refusal->title});
        return;
    }
    const MemoryCommand command = countPointerWriteCommand(std::get<CountPointer>(checked));
    // Not a "command started": the write leaves the live values' colour as
    // it is.
    send(command, false);
}

void CountPointerPanel::writeRecordCount()
{
    if (refusedWhileBusy())
        return;
    if (m_context.dialogs.show(Message{.text = confirmClearText(), .buttons = MessageButtons::OkCancel}) ==
        MessageAnswer::Cancel)
        return;
    // The clear takes nothing from the boxes, so there is no text to check first.
    send(countPointerClearCommand(), true);
}

void CountPointerPanel::countPointerReply(const QByteArray &rxBytes)
{
    // A reply that does not decode leaves both boxes as they are, and no signal goes out.
    const std::optional<CountPointerReply> reply = decodeCountPointerReply(rxBytes);
    if (!reply)
        return;
    // The count goes in first: setText() emits textChanged at once if the text differs, so the
    // session knows the new count before the tables are recreated. With a count of 10 and
    // maxSensors 4, recreate() gets 11 and 5.
    m_txtRecord->setText(reply->countText());
    // Entries 0 to count, sensors 0 to maxSensors.
    if (reply->recreatesRecordTables())
        m_context.records.recreate(reply->count + 1, int(m_context.settings.maxSensors) + 1);
    m_txtRecPoint->setText(reply->pointerText());
    emit countPointerShown();
}

} // namespace vetrel
