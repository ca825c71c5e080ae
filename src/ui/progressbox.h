#pragma once

#include <QWidget>

class QLabel;

namespace vetrel {

// PicCounter: the progress box of the downloads and the decoder, a row of
// four labels (Label5_0, the count lblCountIC in red, Label4_3, Label6).
// Hidden until a run shows it.
class ProgressBox : public QWidget {
    Q_OBJECT
public:
    explicit ProgressBox(QWidget *parent = nullptr);

    QLabel *Label5_0() const { return m_label5; }
    QLabel *lblCountIC() const { return m_count; }
    QLabel *Label4_3() const { return m_label4; }
    QLabel *Label6() const { return m_label6; }

private:
    QLabel *m_label5;
    QLabel *m_count;
    QLabel *m_label4;
    QLabel *m_label6;
};

} // namespace vetrel
