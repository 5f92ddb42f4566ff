#pragma once

#include "DesignSystem/DSDynamicColor.h"

#include <QList>
#include <QString>

namespace kelvo {

// One accent colour for the whole application. The id is what the settings
// store keeps under "settings.accent"; five accents have fixed light/dark
// colours and "system" follows the desktop's accent (the palette highlight).
// Immutable; equality compares the id only.
class DSAccent
{
public:
    // The six accents in the order the appearance settings offer them:
    // system, green, orange, blue, purple, pink. Built once, then shared.
    static const QList<DSAccent> &all();
    static const DSAccent &system();
    static const DSAccent &green();
    static const DSAccent &orange();
    static const DSAccent &blue();
    static const DSAccent &purple();
    static const DSAccent &pink();

    // The accent whose id equals `id` exactly (case-sensitive); green for any
    // other string. Never fails.
    static const DSAccent &accent(QStringView id);

    const QString &id() const { return m_id; }
    // The display name, translated.
    QString name() const;

    // The accent itself.
    const DSDynamicColor &color() const { return m_color; }
    // Text and symbols drawn on a solid `color` fill.
    const DSDynamicColor &onAccent() const { return m_onAccent; }
    // Translucent accent for selected backgrounds, and its stronger outline.
    const DSDynamicColor &tint() const { return m_tint; }
    const DSDynamicColor &tintBorder() const { return m_tintBorder; }
    // The accent adjusted for text: darker when light, lighter when dark.
    const DSDynamicColor &textAccent() const { return m_textAccent; }
    // The accent as it looks in the dark appearance, in both appearances (the
    // sidebar is dark in both).
    const DSDynamicColor &sidebarAccent() const { return m_sidebarAccent; }
    // The editor's copies of `color` and `textAccent`.
    const DSDynamicColor &nsAccent() const { return m_color; }
    const DSDynamicColor &nsTextAccent() const { return m_textAccent; }

    friend bool operator==(const DSAccent &a, const DSAccent &b) { return a.m_id == b.m_id; }

private:
    DSAccent(QString id, const char *name, DSDynamicColor color, DSDynamicColor onAccent, DSDynamicColor tint,
        DSDynamicColor tintBorder, DSDynamicColor textAccent, DSDynamicColor sidebarAccent);
    static DSAccent fixed(const char *id, const char *name, quint32 light, quint32 dark, quint32 onLight,
        quint32 onDark, quint32 textLight, quint32 textDark);
    static DSAccent makeSystem();

    QString m_id;
    const char *m_name = nullptr;
    DSDynamicColor m_color;
    DSDynamicColor m_onAccent;
    DSDynamicColor m_tint;
    DSDynamicColor m_tintBorder;
    DSDynamicColor m_textAccent;
    DSDynamicColor m_sidebarAccent;
};

} // namespace kelvo
