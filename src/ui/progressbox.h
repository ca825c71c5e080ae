#pragma once

#include "core/runprogress.h"

#include <QWidget>

class QLabel;
class QProgressBar;

namespace vetrel {

// PicCounter: the progress box of the downloads and the decoder, a row of
// four labels (Label5_0, the count lblCountIC in red, Label4_3, Label6),
// then a bar with the percent (prgRun) and the items, time left and
// retries (lblRunDetail) once a run reports its progress.
// Hidden until a run shows it.
class ProgressBox : public QWidget {
    Q_OBJECT
public:
    explicit ProgressBox(QWidget *parent = nullptr);

    QLabel *Label5_0() const { return m_label5; }
    QLabel *lblCountIC() const { return m_count; }
    QLabel *Label4_3() const { return m_label4; }
    QLabel *Label6() const { return m_label6; }
    QProgressBar *bar() const { return m_bar; }
    QLabel *lblRunDetail() const { return m_detail; }

    // Shows the box with the bar and the detail line.
    void showProgress(const RunProgress &progress);
    // A run has ended, however it ended: the box is hidden and emptied, so
    // no "请稍等" or run text stays behind.
    void clear();

private:
    QLabel *m_label5;
    QLabel *m_count;
    QLabel *m_label4;
    QLabel *m_label6;
    QProgressBar *m_bar;
    QLabel *m_detail;
};

} // namespace vetrel
