#pragma once

#include <QWidget>

namespace kelvo {

// What a page shows in place of its content when there is none to show: a
// large symbol, a bold title and a line of explanation, centred in the space
// it is given. Read by assistive technologies as its title and description.
class EmptyStateView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EmptyStateView)

public:
    EmptyStateView(QString symbol, QString title, QString description, QWidget *parent = nullptr);

    const QString &title() const { return m_title; }
    const QString &description() const { return m_description; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    QString m_title;
    QString m_description;
};

} // namespace kelvo
