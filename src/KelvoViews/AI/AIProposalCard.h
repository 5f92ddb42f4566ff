#pragma once

#include <QWidget>

namespace kelvo {

// The frame of the assistant's proposal: the accent at 12 % over the
// window's material, a hairline of the accent at 28 %.
class AIProposalCard final : public QWidget
{
public:
    using QWidget::QWidget;

    // The title of a section of a proposal or a receipt ("CHANGES"): upper
    // case, small and muted.
    static QWidget *sectionTitle(const QString &title, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace kelvo
