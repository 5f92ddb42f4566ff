/*
 * Defines the accents and finds them by id. Fixed accents are derived from six colour numbers
 * each, while the system accent asks the appearance for the desktop's colour whenever it is
 * resolved. All of them live in one shared list, built on the first call of all(), and the named
 * accessors read it by position.
 */
#include "DesignSystem/DSAccent.h"

#include <QCoreApplication>

namespace kelvo {

DSAccent::DSAccent(QString id, const char *name, DSDynamicColor color, DSDynamicColor onAccent,
    DSDynamicColor tint, DSDynamicColor tintBorder, DSDynamicColor textAccent, DSDynamicColor sidebarAccent)
    : m_id(std::move(id))
    , m_name(name)
    , m_color(std::move(color))
    , m_onAccent(std::move(onAccent))
    , m_tint(std::move(tint))
    , m_tintBorder(std::move(tintBorder))
    , m_textAccent(std::move(textAccent))
    , m_sidebarAccent(std::move(sidebarAccent))
{ }

QString DSAccent::name() const
{
    // Translated at each call, because the accents are built once and a stored translation would
    // keep the language of that moment. m_name is a bare pointer, so it must point to text that
    // lives as long as the accent, as the literals passed here do.
    return QCoreApplication::translate("kelvo::DSAccent", m_name);
}

DSAccent DSAccent::fixed(const char *id, const char *name, quint32 light, quint32 dark, quint32 onLight,
    quint32 onDark, quint32 textLight, quint32 textDark)
{
    const QColor l = dsHex(light);
    const QColor d = dsHex(dark);
    // Tint and outline are the accent itself at a lower opacity, a little stronger in dark: for
    // green, 0x0F8F72 at 0.11 in light and 0x35C29C at 0.18 in dark. The sidebar colour takes the
    // dark value alone, whatever the appearance.
    return DSAccent(QString::fromLatin1(id), name, DSDynamicColor(l, d),
        DSDynamicColor(dsHex(onLight), dsHex(onDark)), DSDynamicColor(dsHex(light, 0.11), dsHex(dark, 0.18)),
        DSDynamicColor(dsHex(light, 0.34), dsHex(dark, 0.44)),
        DSDynamicColor(dsHex(textLight), dsHex(textDark)), DSDynamicColor(d));
}

DSAccent DSAccent::makeSystem()
{
    // The desktop has one accent for both appearances (the palette highlight),
    // so its light and dark resolutions are the same colour; the providers ask
    // the appearance anew on every resolve, so a palette change shows at once.
    const auto accentAt = [](qreal light, qreal dark) {
        // The opacities are captured by value, since the provider is called long after accentAt
        // has returned.
        return DSDynamicColor::fromProvider([light, dark](const DSAppearance &appearance) {
            QColor a = appearance.desktopAccent();
            a.setAlphaF(float(appearance.isDark() ? dark : light));
            return a;
        });
    };
    // The desktop's accent can be any colour, so its text variant is computed: mixed with white in
    // dark and with black in light.
    const DSDynamicColor text = DSDynamicColor::fromProvider([](const DSAppearance &appearance) {
        const QColor a = appearance.desktopAccent();
        return appearance.isDark() ? dsBlend(a, Qt::white, 0.35) : dsBlend(a, Qt::black, 0.3);
    });
    // Whatever scheme it is asked in: the accent as the dark sidebar shows it.
    const DSDynamicColor sidebar = DSDynamicColor::fromProvider(
        [](const DSAppearance &appearance) { return appearance.desktopAccent(); });
    return DSAccent(QStringLiteral("system"), QT_TRANSLATE_NOOP("kelvo::DSAccent", "System"),
        DSDynamicColor::fromProvider(
            [](const DSAppearance &appearance) { return appearance.desktopAccent(); }),
        DSDynamicColor(QColor(Qt::white)), accentAt(0.11, 0.18), accentAt(0.34, 0.44), text, sidebar);
}

const QList<DSAccent> &DSAccent::all()
{
    // The order is relied on twice: the settings offer the accents in it, and the accessors below
    // use fixed indexes. An accent inserted or moved here needs those indexes changed too.
    static const QList<DSAccent> accents {
        makeSystem(),
        fixed("green", QT_TRANSLATE_NOOP("kelvo::DSAccent", "Green"), 0x0F8F72, 0x35C29C, 0xFFFDF7, 0x07110E,
            0x08745C, 0x7EE3C6),
        fixed("orange", QT_TRANSLATE_NOOP("kelvo::DSAccent", "Orange"), 0xE0603F, 0xFF815F, 0xFFFDF7,
            0x160B07, 0xB84A2E, 0xFFB39E),
        fixed("blue", QT_TRANSLATE_NOOP("kelvo::DSAccent", "Blue"), 0x2E6FBF, 0x6FB1F0, 0xFFFDF7, 0x081324,
            0x1F5AA3, 0xA9D0F7),
        fixed("purple", QT_TRANSLATE_NOOP("kelvo::DSAccent", "Purple"), 0x7857C8, 0xA78BFA, 0xFFFDF7,
            0x120B26, 0x5C41A6, 0xC9B8FC),
        fixed("pink", QT_TRANSLATE_NOOP("kelvo::DSAccent", "Pink"), 0xC24E78, 0xE87BA6, 0xFFFDF7, 0x1D0A12,
            0x9E3A5F, 0xF3B1C9),
    };
    return accents;
}

const DSAccent &DSAccent::system()
{
    // The reference stays valid until the program ends, as the list is static and constant.
    return all()[0];
}
const DSAccent &DSAccent::green()
{
    return all()[1];
}
const DSAccent &DSAccent::orange()
{
    return all()[2];
}
const DSAccent &DSAccent::blue()
{
    return all()[3];
}
const DSAccent &DSAccent::purple()
{
    return all()[4];
}
const DSAccent &DSAccent::pink()
{
    return all()[5];
}

const DSAccent &DSAccent::accent(QStringView id)
{
    for (const DSAccent &accent : all()) {
        if (accent.m_id == id)
            return accent;
    }
    // Also the answer for a known id in another case: "Blue" gives green, not blue.
    return green();
}

} // namespace kelvo
