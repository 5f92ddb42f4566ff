#include "DesignSystem/DSSheet.h"

#include <QVBoxLayout>

namespace kelvo {

DSSheet::DSSheet(QWidget *content, QWidget *parent)
    : DSModalWindow(parent)
    , m_content(content)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The content's size hint decides the sheet's size, now and as it changes.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(content);
    setAccessibleName(content->accessibleName());
}

DSSheet::~DSSheet() = default;

} // namespace kelvo
