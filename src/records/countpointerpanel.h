#pragma once

#include "records/memorycommand.h"
#include "ui/panelcontext.h"

#include <QObject>

class QGroupBox;
class QLineEdit;
class QPushButton;

namespace vetrel {

// "有效记录总数（及指针）": the record count txtRecord and the record pointer
// txtRecPoint, read, written and cleared. The boxes are the program's
// current count and pointer: the downloads read them.
class CountPointerPanel : public QObject {
    Q_OBJECT
public:
    // Builds its frame Frame14; the window lays it out. Its commands are
    // refused while a run holds the line.
    CountPointerPanel(PanelContext &context, QWidget *parent);

    QGroupBox *frame() const { return m_frame; }
    QLineEdit *txtRecord() const { return m_txtRecord; }
    QLineEdit *txtRecPoint() const { return m_txtRecPoint; }

    // The whole numbers the boxes show (0 for a text without a number).
    qint64 recordCount() const;
    qint64 recordPointer() const;
    // The pointer as the page read-all takes it, fraction and all.
    double recordPointerValue() const;

    // Off while a download runs: a write or clear in the middle of one
    // would change the memory being read.
    void setCommandsEnabled(bool enabled);

signals:
    // A reply of the device's count and pointer is in the boxes.
    void countPointerShown();

private:
    void readCountPointer();
    void writePointer();
    void writeRecordCount();
    void countPointerReply(const QByteArray &rxBytes);
    // Sends; a port that is open but fails the write is reported.
    void send(const MemoryCommand &command, bool marksStale);
    bool refusedWhileBusy();

    PanelContext &m_context;
    QGroupBox *m_frame = nullptr;
    QLineEdit *m_txtRecord = nullptr;
    QLineEdit *m_txtRecPoint = nullptr;
    QPushButton *m_cmdPoint = nullptr;
    QPushButton *m_cmdWriteREC = nullptr;
    QPushButton *m_cmdWritePoint = nullptr;
};

} // namespace vetrel
