/*
 * Builds the receipt card once from the receipt it is given and paints its background; nothing
 * updates it afterwards. The constructor stacks the heading and the sections and, in the same
 * pass, collects the spoken lines, which become the accessible name after the last section.
 * paintEvent() draws just the rounded card that the child labels lie on.
 */
#include "KelvoViews/AI/AIReceiptCard.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSFont.h"
#include "DesignSystem/DSSymbolView.h"
#include "DesignSystem/DSTextLabel.h"
#include "KelvoViews/AI/AIProposalCard.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace kelvo {

AIReceiptCard::AIReceiptCard(const AIAssistantSheet::AppliedReceipt &receipt, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(6);
    auto *heading = new QHBoxLayout;
    heading->setSpacing(6);
    heading->addWidget(new DSSymbolView(QStringLiteral("checkmark.circle.fill"), 13, DSColor::textSecondary(), this));
    const QString title = AIAssistantSheet::tr("Applied");
    heading->addWidget(new DSTextLabel(title, DSFont::system(12, QFont::DemiBold), DSColor::textPrimary(), this), 1);
    layout->addLayout(heading);
    QStringList spoken { title };
    // An empty list adds nothing, heading included: a receipt with new tasks only goes straight
    // from "Applied" to "Added".
    auto addSection = [&](const QString &name, const QList<std::pair<QString, QString>> &rows) {
        if (rows.isEmpty())
            return;
        layout->addWidget(AIProposalCard::sectionTitle(name, this));
        for (const auto &[rowTitle, detail] : rows) {
            auto *label = new DSTextLabel(rowTitle, DSFont::body(), DSColor::textPrimary(), this);
            label->setWordWrap(true);
            layout->addWidget(label);
            auto *what = new DSTextLabel(detail, DSFont::caption(), DSColor::textSecondary(), this);
            what->setWordWrap(true);
            layout->addWidget(what);
            // One line per task, without the section names: "Applied", then for example "Buy milk:
            // due Friday".
            spoken << rowTitle + u": " + detail;
        }
    };
    addSection(AIAssistantSheet::tr("Changed"), receipt.changed);
    addSection(AIAssistantSheet::tr("Added"), receipt.added);
    setAccessibleName(spoken.join(u'\n'));
}

void AIReceiptCard::paintEvent(QPaintEvent *)
{
    const DSAppearance appearance = dsAppearance(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(dsOpacity(dsAccent(this).color().resolve(appearance), 0.35), 1));
    painter.setBrush(dsOpacity(DSColor::cardBackground().resolve(appearance), 0.6));
    // Half a pixel in on each side, so that the 1 px pen, centred on the path, stays inside the
    // widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

} // namespace kelvo
