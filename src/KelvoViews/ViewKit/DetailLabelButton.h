#pragma once

#include "DesignSystem/DSDynamicColor.h"

#include <QAbstractButton>
#include <QFont>

namespace kelvo {

// A plain button drawn as its label: an optional leading symbol in a frame
// of its own, a title and, below it, an optional second line (11 px, muted).
// The title is one line, cut in the middle or at the end when the button is
// narrower than it. An optional trailing symbol marks a button that opens a
// menu. The label's rectangle is the click target; the button is as wide as
// its label unless the layout stretches it. Return acts as Space does.
class DetailLabelButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DetailLabelButton)

public:
    struct Symbol
    {
        QString name;
        qreal pointSize = 13;
        int frameWidth = 0; // 0: the symbol's own width
        DSDynamicColor color; // transparent: the title's colour
    };

    explicit DetailLabelButton(const QString &title, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const { return text(); }
    void setTitleColor(const DSDynamicColor &color);
    void setTitleFont(const QFont &font);
    void setElideMode(Qt::TextElideMode mode);
    void setSubtitle(const QString &subtitle);
    const QString &subtitle() const { return m_subtitle; }
    void setSymbol(const Symbol &symbol);
    void setSymbolColor(const DSDynamicColor &color);
    // Spacing between the symbol and the text.
    void setSpacing(int spacing);
    void setTrailingSymbol(const QString &symbol);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    qreal symbolWidth() const;
    qreal trailingWidth() const;

    DSDynamicColor m_titleColor;
    QFont m_titleFont;
    Qt::TextElideMode m_elide = Qt::ElideRight;
    QString m_subtitle;
    Symbol m_symbol;
    int m_spacing = 4;
    QString m_trailingSymbol;
};

} // namespace kelvo
