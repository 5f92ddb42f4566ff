#pragma once

#include <QStringList>
#include <QWidget>

namespace kelvo {

// A row of equal segments, one of them selected, as one rounded control:
// click a segment, or use the arrow keys while it has the focus. Emits
// activated() only for the user's choices, not for setCurrentIndex().
class SegmentedControl final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SegmentedControl)

public:
    explicit SegmentedControl(QStringList titles, QWidget *parent = nullptr);

    const QStringList &titles() const { return m_titles; }
    int currentIndex() const { return m_current; }
    // -1 selects no segment.
    void setCurrentIndex(int index);
    // The segment under `pos`, or -1.
    int segmentAt(const QPoint &pos) const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void activated(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QRectF segmentRect(int index) const;
    void choose(int index);

    QStringList m_titles;
    int m_current = -1;
};

} // namespace kelvo
