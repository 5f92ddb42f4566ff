#pragma once

#include <QWidget>

namespace kelvo {

class GrowingTextEdit;

// The assistant composer's rounded field: the card colour with a hairline,
// the accent outline while its text field has the focus. Takes the field as
// its child.
class AIComposerFrame final : public QWidget
{
public:
    AIComposerFrame(GrowingTextEdit *field, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    GrowingTextEdit *m_field;
};

} // namespace kelvo
