/*
 * Builds a one-line entry bar from child widgets in a row and paints the card behind them. Typing
 * and Return pass from the line edit straight out through the bar's two signals, and the line edit
 * holds the only copy of the text. Colours take two paths: paintEvent() resolves the card's on
 * each paint, while applyAppearance() writes the field's into its palette, at construction and
 * again on each palette change.
 */
#include "DesignSystem/NewTaskBar.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSFocusRing.h"
#include "DesignSystem/DSFont.h"
#include "DesignSystem/DSLabelViews.h"
#include "DesignSystem/DSMetrics.h"
#include "DesignSystem/DSSymbolView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLineEdit>
#include <QPainter>

namespace kelvo {

NewTaskBar::NewTaskBar(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(12, 10, 12, 10);
    m_layout->setSpacing(8);

    m_plus = new DSSymbolView(QStringLiteral("plus"), 13, DSColor::textMuted(), this);
    m_field = new QLineEdit(this);
    m_field->setFrame(false);
    m_field->setFont(DSFont::body());
    m_field->setPlaceholderText(tr("New task…"));
    m_field->setAccessibleName(tr("New task…"));
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The ring goes around the whole bar, the field's capsule.
    DSFocusRing::setTarget(m_field, this, DSRadius::bar);
    m_field->setTextMargins(0, 0, 0, 0);
    // NativeText writes the shortcut in the platform's notation; on macOS Qt::CTRL stands for the
    // Command key.
    m_keyCap
        = new KeyCapLabelView(QKeySequence(Qt::CTRL | Qt::Key_N).toString(QKeySequence::NativeText), this);

    m_layout->addWidget(m_plus, 0, Qt::AlignVCenter);
    m_layout->addWidget(m_field, 1, Qt::AlignVCenter);
    m_layout->addWidget(m_keyCap, 0, Qt::AlignVCenter);

    // QLineEdit also emits textChanged for a programmatic change, so setText() with a new text
    // reaches the bar's listeners too.
    connect(m_field, &QLineEdit::textChanged, this, &NewTaskBar::textChanged);
    connect(m_field, &QLineEdit::returnPressed, this, &NewTaskBar::submitted);
    applyAppearance();
}

NewTaskBar::~NewTaskBar() = default;

QString NewTaskBar::text() const
{
    return m_field->text();
}

void NewTaskBar::setText(const QString &text)
{
    // Setting a line edit's text moves the cursor to the end and drops the undo history. Skipping
    // an equal text lets a caller echo textChanged() back without disturbing the typing.
    if (m_field->text() != text)
        m_field->setText(text);
}

void NewTaskBar::setTrailingWidget(QWidget *widget)
{
    // Without this return, passing the current widget again would delete it and then insert the
    // dead pointer.
    if (m_trailing == widget)
        return;
    delete m_trailing;
    m_trailing = widget;
    if (widget) {
        // A widget that hid itself (a button with nothing to offer now) stays
        // hidden until it shows itself again.
        const bool hidden = widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide);
        // setParent() hides the widget, which is why `hidden` is read before it and applied after
        // it. A new widget that was never shown also counts as hidden, but lacks the explicit flag
        // and so gets shown.
        widget->setParent(this);
        // The index is looked up at each insertion: with plus, field and key cap at 0, 1 and 2,
        // the widget takes 2 and the key cap moves to 3.
        m_layout->insertWidget(m_layout->indexOf(m_keyCap), widget, 0, Qt::AlignVCenter);
        widget->setVisible(!hidden);
    }
}

void NewTaskBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const DSAppearance appearance = dsAppearance(this);
    const QRectF card = rect();
    painter.setPen(Qt::NoPen);
    // Over a photograph at the card's full (near opaque) colour, so that the
    // placeholder and the symbols stay legible on any picture.
    painter.setBrush(dsOpacity(DSColor::cardBackground().resolve(appearance), appearance.isOverImage() ? 1.0 : 0.8));
    painter.drawRoundedRect(card, DSRadius::bar, DSRadius::bar);
    const qreal line = 0.5;
    painter.setPen(QPen(DSColor::cardBorder().resolve(appearance), line));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(card.adjusted(line / 2, line / 2, -line / 2, -line / 2), DSRadius::bar - line / 2,
        DSRadius::bar - line / 2);
}

void NewTaskBar::changeEvent(QEvent *event)
{
    // Setting the field's palette sends the change event to the field, not to the bar, so this
    // does not call itself again.
    if (event->type() == QEvent::PaletteChange)
        applyAppearance();
    QWidget::changeEvent(event);
}

void NewTaskBar::applyAppearance()
{
    // The field draws no background of its own: the card shows through.
    const DSAppearance appearance = dsAppearance(this);
    QPalette palette = m_field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, DSColor::textPrimary().resolve(appearance));
    palette.setColor(QPalette::PlaceholderText, DSColor::textMuted().resolve(appearance));
    m_field->setPalette(palette);
}

} // namespace kelvo
