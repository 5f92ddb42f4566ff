#pragma once

#include <QWidget>

class QVBoxLayout;

namespace kelvo {

// The surface every section of the task detail panel sits on: a rounded
// rectangle (radius 14) in the card background with a 0.5 px card border
// drawn inside its edge. Its column holds the section's rows.
class DetailCard final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DetailCard)

public:
    // The column's spacing and padding (left, top, right, bottom).
    DetailCard(int spacing, const QMargins &padding, QWidget *parent = nullptr);

    QVBoxLayout *column() const { return m_column; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_column = nullptr;
};

} // namespace kelvo
