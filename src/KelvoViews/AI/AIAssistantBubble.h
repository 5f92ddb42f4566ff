#pragma once

#include "KelvoState/AI/AIController.h"

#include <QWidget>

class QLabel;

namespace kelvo {

// One turn of the assistant conversation as a bubble as wide as its text
// needs, up to the width its row gives it: the user's words as sent, on the
// accent, or the reply's inline Markdown on the card colour, where only
// http(s) links open, on a click.
class AIAssistantBubble final : public QWidget
{
public:
    AIAssistantBubble(const AIController::AssistantTurn &turn, QWidget *parent);

    QLabel *label() const { return m_label; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void applyColors();

    bool m_user;
    QLabel *m_label = nullptr;
};

} // namespace kelvo
