#pragma once

#include <QCoreApplication>
#include <QRectF>

class QPainter;

namespace kelvo {

class DSAppearance;
class WorkspaceState;

// The clickable "Completed" header above the completed tasks of the task
// board and of the week columns: a chevron (pointing right while the tasks are
// hidden, down while shown), "Completed" in bold and the count, muted, with
// the legibility shadow; 14 px of room above and 5 below. The whole line
// takes the click. A painted value; the list's delegate draws it.
class CompletedSectionHeader
{
    Q_DECLARE_TR_FUNCTIONS(kelvo::CompletedSectionHeader)

public:
    explicit CompletedSectionHeader(int count)
        : m_count(count)
    { }

    int count() const { return m_count; }

    // The header's click: shows or hides the completed tasks (in memory;
    // nothing is saved). The flag belongs to the workspace, so it carries
    // over from board to board.
    static void toggle(WorkspaceState &workspace);

    qreal height() const;
    // `turn` is the chevron's rotation from 0 (right) to 1 (down); the view
    // animates it over 0.12 s when showsCompleted changes.
    void paint(QPainter *painter, const QRectF &rect, const DSAppearance &appearance, qreal turn) const;
    QString accessibleText(bool expanded) const;

    static constexpr qreal topInset = 14;
    static constexpr qreal bottomInset = 5;
    static constexpr qreal spacing = 5;
    static constexpr int animationMs = 120;

private:
    int m_count = 0;
};

} // namespace kelvo
