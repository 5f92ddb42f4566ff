#pragma once

#include "MarkdownEditor/core/TaskBlockMetadata.h"
#include "MarkdownEditor/view/LineDecorationFragments.h"

#include <QStringList>

namespace kelvo {

// A task line drawn as a card: a rounded panel around the title with a
// round checkbox on its left, a meta line under the title (the task's list,
// a note symbol, a paperclip for attachments, arrows for a repeat rule), a
// star for importance and the host's short detail text at the right end.
// The card grows with a title that wraps, and the title wraps before the
// detail and the star (a detail too wide to leave the title some room is
// shortened). The metadata is what the host said when the line was laid
// out.
class TaskBlockLayoutFragment final : public CheckableLineFragment
{
public:
    TaskBlockLayoutFragment(
        bool isDone, std::optional<TaskBlockMetadata> meta, ContainerWidth containerWidth);

    const std::optional<TaskBlockMetadata> &meta() const { return m_meta; }

    QRectF checkboxRect() const override;
    // The card, in fragment coordinates: from above the title's first line
    // to below the meta line under its last.
    QRectF cardRect() const;
    // The detail as drawn (shortened to fit, when it must) and its width,
    // for a title that starts at textLeft.
    QString shownDetail(qreal textLeft) const;
    // The title's room: its lines, from where the text starts to where it
    // must wrap (an empty title has the whole row).
    QRectF titleRect() const;
    // Whether a click at point (fragment coordinates) lands in the title's
    // room, outside the checkbox's grown rectangle: the caret goes there.
    bool hitsTitle(QPointF point) const;
    // Whether a click at point (fragment coordinates) opens the task's
    // details without editing: on the card, outside the checkbox's grown
    // rectangle and outside the title's room.
    bool hitsCard(QPointF point) const;

    // What the meta line shows: the list name and the symbols in order.
    QString metaListName() const;
    QStringList metaSymbols() const;

    QRectF renderingSurfaceBounds(const QRectF &textBounds) const override;
    std::optional<qreal> textRightLimit(qreal textLeft) const override;
    void drawBeforeText(
        QPainter *painter, QPointF origin, const FragmentPaintContext &context) const override;

protected:
    QRectF fallbackFirstLine() const override { return { 0, 0, 0, 20 }; }

private:
    // The card's right edge for a title that starts at textLeft.
    qreal cardRight(qreal textLeft) const;

    std::optional<TaskBlockMetadata> m_meta;
    ContainerWidth m_containerWidth;
};

} // namespace kelvo
