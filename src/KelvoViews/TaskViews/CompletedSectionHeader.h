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

    // The header's line without its insets, for any folding header of the
    // same look (the week board's Suggested strip): chevron, bold `title`,
    // `count`.
    static void paintLine(QPainter *painter, const QRectF &line, const DSAppearance &appearance, qreal turn,
        const QString &title, int count);
    static qreal lineHeight();
    static qreal lineWidth(const QString &title, int count);

    static constexpr qreal topInset = 14;
    static constexpr qreal bottomInset = 5;
    static constexpr qreal spacing = 5;
    static constexpr int animationMs = 120;

private:
    int m_count = 0;
};

} // namespace kelvo
