#pragma once

#include <QWidget>

namespace kelvo {

// The grid of symbols from which a group or notebook takes its icon: five
// columns of SidebarPresenter::iconChoices(), the current one marked in the
// accent. A click reports the symbol through chosen(); closing the popover
// that holds the picker is the caller's work.
//
// The keyboard starts on the current symbol (the picker's focus proxy); the
// arrows move over the grid, and Space or Return chooses.
class SidebarIconPicker final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SidebarIconPicker)

public:
    // `current`: the symbol in use ("folder" for a record without one).
    explicit SidebarIconPicker(const QString &current, QWidget *parent = nullptr);

    const QString &current() const { return m_current; }
    // The cell of each symbol, in order.
    QList<QWidget *> cells() const { return m_cells; }

Q_SIGNALS:
    void chosen(const QString &symbol);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString m_current;
    QList<QWidget *> m_cells; // children
};

} // namespace kelvo
