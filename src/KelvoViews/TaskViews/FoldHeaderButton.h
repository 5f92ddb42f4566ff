#pragma once

#include <QAbstractButton>
#include <QVariantAnimation>

namespace kelvo {

// A folding header as a button: the chevron (pointing right while folded,
// down while unfolded, turning in 0.12 s), the bold title and a count,
// muted, with the legibility shadow, as the task board paints its
// "Completed" header. Its whole rectangle, insets included, takes the click;
// the owner toggles what it folds and calls setExpanded().
class FoldHeaderButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FoldHeaderButton)

public:
    FoldHeaderButton(QString title, qreal topInset, qreal bottomInset, QWidget *parent = nullptr);

    const QString &title() const { return m_title; }
    int count() const { return m_count; }
    void setCount(int count);
    bool isExpanded() const { return m_expanded; }
    // Turns the chevron, animated unless motion is reduced or `animated` is false.
    void setExpanded(bool expanded, bool animated = true);
    // 0 pointing right, 1 down.
    qreal turn() const { return m_turn; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void updateAccessibleName();

    QString m_title;
    qreal m_topInset = 0;
    qreal m_bottomInset = 0;
    int m_count = 0;
    bool m_expanded = false;
    qreal m_turn = 0;
    QVariantAnimation m_animation;
};

} // namespace kelvo
