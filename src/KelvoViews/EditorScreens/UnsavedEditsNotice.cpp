/*
 * Draws a warning card with a symbol, a wrapping text and a button that asks for a question to be
 * put again. The text given to setText goes to the label and to the accessible description alike,
 * and a click leaves the widget as chooseRequested; hiding the card or answering the question is
 * left to the owner.
 */
#include "KelvoViews/EditorScreens/UnsavedEditsNotice.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSFont.h"
#include "DesignSystem/DSSymbolView.h"
#include "DesignSystem/DSTextLabel.h"
#include "KelvoState/Common/ShellShortcuts.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

namespace kelvo {

namespace {
constexpr qreal radius = 8;
} // namespace

UnsavedEditsNotice::UnsavedEditsNotice(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("unsavedEditsNotice"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 8, 8);
    row->setSpacing(8);
    auto *symbol = new DSSymbolView(QStringLiteral("exclamationmark.triangle"), 12,
        DSDynamicColor(DSPalette::orange()), this);
    row->addWidget(symbol, 0, Qt::AlignTop);
    m_text = new DSTextLabel(QString(), DSFont::system(12), DSColor::textPrimary(), this);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::NoTextInteraction);
    row->addWidget(m_text, 1);
    m_choose = new QPushButton(tr("Choose…"), this);
    // In a dialog an auto-default button can take the Enter key; this one must be pressed on
    // purpose.
    m_choose->setAutoDefault(false);
    // The menu's Save brings the question back too.
    m_choose->setToolTip(tr("Asks the question again (%1)")
                             .arg(ShellShortcuts::save().toString(QKeySequence::NativeText)));
    row->addWidget(m_choose, 0, Qt::AlignVCenter);
    connect(m_choose, &QPushButton::clicked, this, &UnsavedEditsNotice::chooseRequested);
}

void UnsavedEditsNotice::setText(const QString &text)
{
    m_text->setText(text);
    setAccessibleDescription(text);
}

QString UnsavedEditsNotice::text() const
{
    return m_text->text();
}

void UnsavedEditsNotice::paintEvent(QPaintEvent *)
{
    const DSAppearance appearance = dsAppearance(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(DSColor::cardBorder().resolve(appearance), 1));
    painter.setBrush(DSColor::cardBackground().resolve(appearance));
    // A one-pixel pen is centred on its path, so the half-pixel inset keeps the whole border
    // inside: a card 100 wide has its outline from 0.5 to 99.5.
    painter.drawRoundedRect(QRectF(contentsRect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

} // namespace kelvo
