#pragma once

#include <QWidget>

class QScrollArea;

namespace kelvo {

class DSTextLabel;

// A rounded box on the card colour at 60 % that shows a label's text word
// wrapped, inset by 10 px, and scrolls it vertically when it is taller than
// the box. The card takes `label` (it becomes the card's descendant) and
// sets its wrapping and top-left alignment; its font, colour, text and
// selectability stay the caller's, so the text may change while it shows.
//
// A card is either always `height` px tall or as tall as its text up to
// `height` px (it then answers heightForWidth()). A scroll bar shows only
// while the text does not fit: one that came and went as it wrapped would
// change the width the text wraps in, and so its height. The text scrolls
// either within the whole card, passing under the inset with the scroll bar
// on the card's edge, or only inside the inset.
class AITextCard final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AITextCard)

public:
    enum class Height { fixed, atMost };
    enum class Scrolling { wholeCard, insideInset };

    AITextCard(DSTextLabel *label, Height kind, int height, Scrolling scrolling, QWidget *parent = nullptr);

    DSTextLabel *label() const { return m_label; }
    QScrollArea *scrollArea() const { return m_scroll; }

    bool hasHeightForWidth() const override { return m_kind == Height::atMost; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int inset = 10;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // The height that shows the whole text at `width`.
    int fullHeight(int width) const;
    void updateScrollBarPolicy();

    DSTextLabel *m_label = nullptr;
    QScrollArea *m_scroll = nullptr;
    Height m_kind;
    int m_height;
    Scrolling m_scrolling;
};

} // namespace kelvo
