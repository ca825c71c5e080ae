#pragma once

#include <QAbstractScrollArea>
#include <QString>

namespace vetrel {

// Read-only view of a long text without line breaks (the downloaded record
// memory as hex, up to some 400,000 characters on one line). The text is
// kept as a plain string and drawn in a fixed-pitch font wrapped at the
// viewport width, so appending costs the same however long the text is.
class PageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit PageView(QWidget *parent = nullptr);

    const QString &text() const { return m_text; }
    void setText(const QString &text);
    void append(const QString &text);
    void clear();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void measure() const;
    int columns() const;
    void updateScrollRange();
    void copyAll() const;

    QString m_text;
    mutable int m_charWidth = 0; // 0 until measured
    mutable int m_lineHeight = 0;
};

} // namespace vetrel
