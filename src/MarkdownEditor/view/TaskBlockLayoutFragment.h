#pragma once

#include "MarkdownEditor/core/TaskBlockMetadata.h"
#include "MarkdownEditor/view/LineDecorationFragments.h"

#include <QStringList>

namespace kelvo {

// A task line drawn as a card: a rounded panel around the title with a
// round checkbox on its left, a meta line under the title (the task's list,
// a note symbol, a paperclip for attachments, arrows for a repeat rule), a
// star for importance and the host's short detail text at the right end.
// The metadata is what the host said when the line was laid out.
class TaskBlockLayoutFragment final : public CheckableLineFragment
{
public:
    TaskBlockLayoutFragment(
        bool isDone, std::optional<TaskBlockMetadata> meta, ContainerWidth containerWidth);

    const std::optional<TaskBlockMetadata> &meta() const { return m_meta; }

    QRectF checkboxRect() const override;
    // The card, in fragment coordinates.
    QRectF cardRect() const;
    // Whether a click at point (fragment coordinates) opens the task's
    // details: on the card, outside the checkbox's grown rectangle and
    // outside the title text.
    bool hitsCard(QPointF point) const;

    // What the meta line shows: the list name and the symbols in order.
    QString metaListName() const;
    QStringList metaSymbols() const;

    QRectF renderingSurfaceBounds(const QRectF &textBounds) const override;
    void drawBeforeText(
        QPainter *painter, QPointF origin, const FragmentPaintContext &context) const override;

protected:
    QRectF fallbackFirstLine() const override { return { 0, 0, 0, 20 }; }

private:
    std::optional<TaskBlockMetadata> m_meta;
    ContainerWidth m_containerWidth;
};

} // namespace kelvo
