#pragma once

#include <QWidget>

namespace kelvo {

// The title of a section of the command palette's list ("Commands", "AI",
// "Results"): small, bold and muted.
class PaletteSectionLabel final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PaletteSectionLabel)

public:
    explicit PaletteSectionLabel(QString title, QWidget *parent = nullptr);

    const QString &title() const { return m_title; }
    void setTitle(const QString &title);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
};

} // namespace kelvo
