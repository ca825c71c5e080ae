#pragma once

#include <QLabel>

namespace vetrel {

// A one-line label that shrinks below its text: what does not fit is
// replaced by "…" where the mode says, and the tooltip shows it all. text()
// stays the whole text.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(Qt::TextElideMode mode, QWidget *parent = nullptr);

    // Sets the text and the tooltip.
    void setFullText(const QString &text);
    // The text as painted at the present width.
    QString shownText() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Qt::TextElideMode m_mode;
};

} // namespace vetrel
