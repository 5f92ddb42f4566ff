#pragma once

#include <QList>
#include <QScrollArea>
#include <QSet>
#include <QString>
#include <QUuid>
#include <optional>

class QCheckBox;

namespace kelvo {

// One row the user can tick: `id` is what the selection holds.
struct AIToggleRow
{
    QUuid id;
    QString title;
    std::optional<QString> detail;
};

// A scrolling list of check boxes, one per row in row order, bound to a set
// of ids that its owner holds: a row is ticked while the set holds its id,
// and ticking or unticking a row inserts or removes that one id and reports
// the whole set through selectedIDsChanged(). The owner decides what is
// selected at first; the list never fills or clears the set itself, and ids
// of no row stay in it untouched.
//
// Each row shows its title (13 px, primary text, cut to one line) and, when
// it has one, its detail under it (11 px, secondary text, wrapping). The
// list is as tall as its rows up to 260 px, and scrolls beyond that.
class AIToggleList final : public QScrollArea
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AIToggleList)

public:
    explicit AIToggleList(const QList<AIToggleRow> &rows, QWidget *parent = nullptr);
    ~AIToggleList() override;

    const QList<AIToggleRow> &rows() const { return m_rows; }

    // The bound set, as the owner last gave it or as the user's last tick
    // left it.
    const QSet<QUuid> &selectedIDs() const { return m_selectedIDs; }
    // Shows `ids` (emits nothing).
    void setSelectedIDs(const QSet<QUuid> &ids);

    // The check box of the row with `id`, or null; for tests.
    QCheckBox *checkBox(const QUuid &id) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    static constexpr int maximumHeight = 260;

Q_SIGNALS:
    void selectedIDsChanged(const QSet<QUuid> &ids);

private:
    void toggle(const QUuid &id, bool on);

    QList<AIToggleRow> m_rows;
    QSet<QUuid> m_selectedIDs;
    QList<QCheckBox *> m_checkBoxes; // children, one per row
};

} // namespace kelvo
