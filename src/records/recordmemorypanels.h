#pragma once

#include "core/requestrun.h"
#include "ui/panelcontext.h"

#include <QObject>

class QGroupBox;

namespace vetrel {

class CountPointerPanel;
class PagePanel;
class RecordPanel;

// The three record-memory panels of the data-processing tab, which share
// the count and pointer boxes and one download at a time. While a download
// runs, their commands are off and "停止" stops it, whichever it is: a
// command sent in the middle of a run would take the run's reply.
class RecordMemoryPanels : public QObject {
    Q_OBJECT
public:
    RecordMemoryPanels(PanelContext &context, QWidget *parent);
    ~RecordMemoryPanels() override;

    QGroupBox *countPointerFrame() const; // Frame14 "有效记录总数（及指针）"
    QGroupBox *pageFrame() const;         // Frame4 "按页（每页256个字节）"
    QGroupBox *recordFrame() const;       // Frame15 "按记录按条读取（...）"

    CountPointerPanel &countPointer() { return *m_countPointer; }
    PagePanel &pages() { return *m_pages; }
    RecordPanel &records() { return *m_records; }

signals:
    // For the status line: how a page or record run ended.
    void notice(const QString &text);

private:
    void updateCommands();

    CountPointerPanel *m_countPointer = nullptr;
    PagePanel *m_pages = nullptr;
    RecordPanel *m_records = nullptr;
};

} // namespace vetrel
