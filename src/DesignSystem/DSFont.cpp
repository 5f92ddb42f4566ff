/*
 * Builds each named style from the application's font, changing only pixel size and weight.
 */
#include "DesignSystem/DSFont.h"

#include <QGuiApplication>

namespace kelvo::DSFont {

QFont system(int pixelSize, QFont::Weight weight)
{
    // Read at each call: a font handed out earlier does not follow a later change of the
    // application's font.
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QFont badge()
{
    return system(10);
}
QFont largeTitle()
{
    return system(22, QFont::Bold);
}
QFont title()
{
    return system(21, QFont::Bold);
}
QFont rowLabel()
{
    return system(13, QFont::Medium);
}
QFont body()
{
    return system(13);
}
QFont sectionLabel()
{
    return system(11, QFont::Bold);
}
QFont sectionHeader()
{
    return system(11, QFont::DemiBold);
}
QFont caption()
{
    return system(11);
}

} // namespace kelvo::DSFont
