#pragma once

#include "DesignSystem/TaskCardCompact.h"
#include "DesignSystem/TaskCardRow.h"

#include <QWidget>

class QVariantAnimation;

namespace kelvo {

class DSPaintedButton;

// A task card as a widget, for places that lay out a few cards; long lists
// use TaskCardDelegate. It tracks hover (the fill fades in 0.12 s, at once
// when motion is reduced), places real, invisible buttons over the painted
// completion and star symbols, shows the meta tooltips, and emits
// toggleClicked() and starClicked(); the caller changes the task and sets a
// new card.
class TaskCardView : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TaskCardView)

public:
    ~TaskCardView() override;

    const TaskCard &card() const { return *m_card; }
    bool isHovering() const { return m_hovering; }
    DSPaintedButton *toggleButton() const { return m_toggle; }
    // Null when the card has no star.
    DSPaintedButton *starButton() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // The width sizeHint() asks for; the card takes any width down to its
    // card's minimumWidth().
    static constexpr int preferredWidth = 360;
    // The duration of the hover fade.
    static constexpr int hoverFadeMs = 120;

Q_SIGNALS:
    void toggleClicked();
    void starClicked();

protected:
    TaskCardView(std::unique_ptr<TaskCard> card, QWidget *parent);
    void replaceCard(std::unique_ptr<TaskCard> card);

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void setHovering(bool hovering);
    void syncButtons();

    std::unique_ptr<TaskCard> m_card;
    TaskCard::Layout m_layout;
    bool m_hovering = false;
    DSPaintedButton *m_toggle = nullptr;
    DSPaintedButton *m_star = nullptr;
    QVariantAnimation *m_fade = nullptr;
};

class TaskCardRowView final : public TaskCardView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TaskCardRowView)

public:
    explicit TaskCardRowView(QWidget *parent = nullptr);
    void setCard(const TaskCardRow &card);
};

class TaskCardCompactView final : public TaskCardView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TaskCardCompactView)

public:
    explicit TaskCardCompactView(QWidget *parent = nullptr);
    void setCard(const TaskCardCompact &card);
};

} // namespace kelvo
