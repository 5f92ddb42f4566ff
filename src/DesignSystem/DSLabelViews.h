/*
 * Each widget owns its painted label by value and has a setter that replaces it, so measuring and
 * painting read the same label. Two of them have a size given by the label alone; the third trades
 * width for height, which its layout has to ask for.
 */
#pragma once

#include "DesignSystem/DSBadge.h"
#include "DesignSystem/KeyCapLabel.h"
#include "DesignSystem/SectionLabel.h"

#include <QWidget>

namespace kelvo {

// Thin widgets over the painted labels, for places that lay out widgets.
// Each is read by assistive technologies as static text with its own text.

class DSBadgeView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DSBadgeView)

public:
    explicit DSBadgeView(const QString &text, QWidget *parent = nullptr);
    void setText(const QString &text);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DSBadge m_badge;
};

class KeyCapLabelView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KeyCapLabelView)

public:
    explicit KeyCapLabelView(const QString &shortcut, QWidget *parent = nullptr);
    // Takes the place of the old shortcut in the drawing, the accessible name and the size hint
    // together.
    void setShortcut(const QString &shortcut);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    KeyCapLabel m_label;
};

class SectionLabelView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SectionLabelView)

public:
    explicit SectionLabelView(const QString &title, QWidget *parent = nullptr);
    void setTitle(const QString &title);
    // Depends on the current width, so the hint can change when the widget is resized.
    QSize sizeHint() const override;
    // Makes layouts ask heightForWidth() for the height once they have settled the width.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SectionLabel m_label;
};

} // namespace kelvo
