#include "records/recordmemorypanels.h"

#include "records/countpointerpanel.h"
#include "records/pagepanel.h"
#include "records/recordpanel.h"

#include <QApplication>
#include <QGroupBox>
#include <QPushButton>

namespace vetrel {

RecordMemoryPanels::RecordMemoryPanels(PanelContext &context, QWidget *parent) : QObject(parent)
{
    m_countPointer = new CountPointerPanel(context, parent);
    m_pages = new PagePanel(context, *m_countPointer, parent);
    m_records = new RecordPanel(context, *m_countPointer, parent);
    m_countPointer->setParent(this);
    m_pages->setParent(this);
    m_records->setParent(this);

    connect(&m_pages->download(), &RequestRun::runningChanged, this, [this] { updateCommands(); });
    connect(&m_records->download(), &RequestRun::runningChanged, this, [this] { updateCommands(); });
    connect(m_pages, &PagePanel::notice, this, &RecordMemoryPanels::notice);
    connect(m_records, &RecordPanel::notice, this, &RecordMemoryPanels::notice);
    // The page run has no stop of its own.
    connect(m_records->stopButton(), &QPushButton::clicked, this, [this] { m_pages->download().stop(); });
}

// The panels go before the count-pointer panel they point to.
RecordMemoryPanels::~RecordMemoryPanels()
{
    delete m_records;
    delete m_pages;
    delete m_countPointer;
}

QGroupBox *RecordMemoryPanels::countPointerFrame() const
{
    return m_countPointer->frame();
}

QGroupBox *RecordMemoryPanels::pageFrame() const
{
    return m_pages->frame();
}

QGroupBox *RecordMemoryPanels::recordFrame() const
{
    return m_records->frame();
}

void RecordMemoryPanels::updateCommands()
{
    const bool idle = !m_pages->download().running() && !m_records->download().running();
    // The button that started a run goes off under the cursor; stop takes
    // the focus rather than whatever box follows it.
    QWidget *focused = QApplication::focusWidget();
    const bool focusHere = focused && (countPointerFrame()->isAncestorOf(focused) ||
                                       pageFrame()->isAncestorOf(focused) || recordFrame()->isAncestorOf(focused));
    m_countPointer->setCommandsEnabled(idle);
    m_pages->setCommandsEnabled(idle);
    m_records->setCommandsEnabled(idle);
    if (!idle && focusHere)
        m_records->stopButton()->setFocus();
}

} // namespace vetrel
