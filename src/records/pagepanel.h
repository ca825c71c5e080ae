#pragma once

#include "records/pagedownload.h"
#include "ui/panelcontext.h"

#include <QObject>

class QGroupBox;
class QLineEdit;
class QPushButton;

namespace vetrel {

class CountPointerPanel;

// "按页（每页256个字节）": one page, the first page, the pointer's page, and
// the read-all of pages 1 up to the pointer's page under Timer3. Every page
// reply goes onto the end of the page view txtReceive.
class PagePanel : public QObject {
    Q_OBJECT
public:
    // Builds its frame Frame4; the window lays it out. The pointer comes
    // from the count and pointer panel.
    PagePanel(PanelContext &context, const CountPointerPanel &countPointer, QWidget *parent);

    QGroupBox *frame() const { return m_frame; }
    PageDownload &download() { return *m_download; }

    void setCommandsEnabled(bool enabled);

    // The read-all for the count and pointer the boxes hold, as its button
    // starts it; the refusal when it cannot start.
    std::optional<Refusal> startReadAll();
    // The pages of "下载新记录" that continue the last download, with the
    // progress box of a read-all; readAllFinished does not follow it.
    std::optional<Refusal> startNewRecords(const NewRecordsPlan &plan);

signals:
    // A read-all that read every page up to the pointer's page: pageView is
    // the whole download, its pages alone, with the count and pointer it
    // was made for.
    void readAllFinished(int firstPage, int lastPage, qint64 recordCount, qint64 recordPointer,
                         const QString &pageView);
    // For the status line: how a run ended; a read-all also names what it
    // found against the record count, a shortfall as a warning.
    void notice(const QString &text);
    // "下载新记录" was clicked; the window decides what it reads (the
    // archive knows the last download).
    void downloadNewClicked();

private:
    void readPageInBox();
    void readFirstPage();
    void showPointerPage();
    void readAllPages();
    void showRunProgress();

    void pageRequested(qint64 page, bool written);
    void pageReceived(int page, const PageReply &reply);
    void runEnded(RequestRun::End end, const QString &message);
    void showRefusal(const Refusal &refusal);

    PanelContext &m_context;
    const CountPointerPanel &m_countPointer;
    PageDownload *m_download = nullptr;
    QGroupBox *m_frame = nullptr;
    QLineEdit *m_txtPage = nullptr;
    QPushButton *m_cmdReadEEPROM = nullptr;
    QPushButton *m_cmdReadAll = nullptr;
    QPushButton *m_cmdReadFirstPage = nullptr;
    QPushButton *m_CmdCurrentPage = nullptr;
    QPushButton *m_cmdDownloadNew = nullptr;
    bool m_readingAll = false; // the run is a read-all, not a single page
    // The pages of the read-all: the page view may hold earlier pages too.
    QString m_runPages;
};

} // namespace vetrel
