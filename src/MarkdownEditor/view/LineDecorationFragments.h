#pragma once

#include "MarkdownEditor/view/LayoutFragment.h"

#include <QString>

namespace kelvo {

// The decorations of the line kinds whose markup is hidden: bars beside a
// block quote, a dot before a bullet item, a checkbox before a checklist
// item, a rounded box behind code with its language, a rule for a thematic
// break. Their geometry follows the indents the styler gives these lines
// (each list or quote level 18 px, checklist items 24 px, code 12 px), so
// each decoration lands in the room left before the text.

class BlockquoteLayoutFragment final : public LayoutFragment
{
public:
    // depth is the quote nesting level; below 1 counts as 1.
    explicit BlockquoteLayoutFragment(int depth);
    int depth() const { return m_depth; }
    // The x of each bar's left edge (innermost last), in fragment coordinates.
    QList<qreal> barPositions() const;
    QRectF renderingSurfaceBounds(const QRectF &textBounds) const override;
    void drawAfterText(QPainter *painter, QPointF origin, const FragmentPaintContext &context) const override;

protected:
    QRectF fallbackFirstLine() const override { return { 18, 0, 0, 20 }; }

private:
    int m_depth = 1;
};

class BulletLayoutFragment final : public LayoutFragment
{
public:
    using LayoutFragment::LayoutFragment;
    QRectF dotRect() const;
    QRectF renderingSurfaceBounds(const QRectF &textBounds) const override;
    void drawAfterText(QPainter *painter, QPointF origin, const FragmentPaintContext &context) const override;

protected:
    QRectF fallbackFirstLine() const override { return { 18, 0, 0, 20 }; }
};

// A line with a checkbox: a checklist item, or a task line. The text view's
// click test reads checkboxRect.
class CheckableLineFragment : public LayoutFragment
{
public:
    explicit CheckableLineFragment(bool isDone)
        : m_isDone(isDone)
    { }
    bool isDone() const { return m_isDone; }
    virtual QRectF checkboxRect() const;
    QRectF renderingSurfaceBounds(const QRectF &textBounds) const override;

protected:
    QRectF fallbackFirstLine() const override { return { 24, 0, 0, 20 }; }

private:
    bool m_isDone = false;
};

class ChecklistLayoutFragment final : public CheckableLineFragment
{
public:
    using CheckableLineFragment::CheckableLineFragment;
    void drawAfterText(QPainter *painter, QPointF origin, const FragmentPaintContext &context) const override;
};

class CodeBlockLineFragment final : public LayoutFragment
{
public:
    CodeBlockLineFragment(
        bool roundsTop, bool roundsBottom, std::optional<QString> language, ContainerWidth containerWidth);
    bool roundsTop() const { return m_roundsTop; }
    bool roundsBottom() const { return m_roundsBottom; }
    const std::optional<QString> &language() const { return m_language; }
    // R: the box of this line, moved by origin.
    QRectF boxRect(QPointF origin) const;
    QRectF renderingSurfaceBounds(const QRectF &textBounds) const override;
    // The box; over everything (after the text) the language.
    void drawBeforeText(
        QPainter *painter, QPointF origin, const FragmentPaintContext &context) const override;
    void drawAfterText(QPainter *painter, QPointF origin, const FragmentPaintContext &context) const override;

protected:
    QRectF fallbackFirstLine() const override { return { 12, 0, 0, 20 }; }

private:
    bool m_roundsTop = false;
    bool m_roundsBottom = false;
    std::optional<QString> m_language;
    ContainerWidth m_containerWidth;
};

class ThematicBreakLayoutFragment final : public LayoutFragment
{
public:
    explicit ThematicBreakLayoutFragment(ContainerWidth containerWidth);
    QRectF ruleRect(QPointF origin) const;
    QRectF renderingSurfaceBounds(const QRectF &textBounds) const override;
    void drawAfterText(QPainter *painter, QPointF origin, const FragmentPaintContext &context) const override;

private:
    ContainerWidth m_containerWidth;
};

} // namespace kelvo
