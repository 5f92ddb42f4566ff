#pragma once

#include "KelvoViews/AI/AIAssistantSheet.h"

#include <QWidget>

namespace kelvo {

// What one "Apply" did, in the assistant's transcript: a checkmark and
// "Applied", then the changed tasks and the new ones, each its title and,
// under it, what happened to it; on the card colour with a hairline of the
// accent. Screen readers read it as one text.
class AIReceiptCard final : public QWidget
{
public:
    AIReceiptCard(const AIAssistantSheet::AppliedReceipt &receipt, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace kelvo
