/*
 * Holds the built-in task backgrounds and finds one by its stored id. colors() and images() each
 * build their list on the first call and return the same list afterwards; background() first
 * replaces a retired id, then searches both. Names stay in their source spelling and are
 * translated when name() is called, so the shared lists are not tied to one language.
 */
#include "DesignSystem/TaskBackground.h"

#include <QCoreApplication>

namespace kelvo {

namespace {
// The light value serves twice, in the fill and as the swatch, so the swatch stays the same in the
// dark appearance.
TaskBackground colour(const char *id, const char *name, quint32 light, quint32 dark)
{
    return TaskBackground(QString::fromLatin1(id), QString::fromLatin1(name),
        TaskBackground::Fill::color(DSDynamicColor(dsHex(light), dsHex(dark))), dsHex(light));
}
} // namespace

TaskBackground::TaskBackground(QString id, QString name, Fill fill, QColor swatch)
    : m_id(std::move(id))
    , m_name(std::move(name))
    , m_fill(std::move(fill))
    , m_swatch(swatch)
{ }

TaskBackground TaskBackground::image(const QString &id, const QString &name)
{
    // The id also picks the asset, so changing an id means renaming its image too.
    return TaskBackground(
        id, name, Fill::image(QStringLiteral("task-background-") + id), QColor(Qt::transparent));
}

QString TaskBackground::name() const
{
    // The context must equal the one in the QT_TRANSLATE_NOOP marks below; when no translation is
    // found, translate() returns the source text, such as "Sage".
    return QCoreApplication::translate("kelvo::TaskBackground", m_name.toUtf8().constData());
}

const QList<TaskBackground> &TaskBackground::colors()
{
    static const QList<TaskBackground> list {
        colour("sage", QT_TRANSLATE_NOOP("kelvo::TaskBackground", "Sage"), 0xE8EFE6, 0x232A24),
        colour("mist", QT_TRANSLATE_NOOP("kelvo::TaskBackground", "Mist"), 0xD8E7E2, 0x1F2A27),
        colour("clay", QT_TRANSLATE_NOOP("kelvo::TaskBackground", "Clay"), 0xF2D8C8, 0x2E241D),
        colour("pollen", QT_TRANSLATE_NOOP("kelvo::TaskBackground", "Pollen"), 0xEFE3B8, 0x2C2818),
        colour("olive", QT_TRANSLATE_NOOP("kelvo::TaskBackground", "Olive"), 0xDDE0C5, 0x272A1E),
        colour("stone", QT_TRANSLATE_NOOP("kelvo::TaskBackground", "Stone"), 0xD9D6CC, 0x282723),
    };
    return list;
}

const QList<TaskBackground> &TaskBackground::images()
{
    static const QList<TaskBackground> list {
        image(QStringLiteral("sunset"), QStringLiteral(QT_TRANSLATE_NOOP("kelvo::TaskBackground", "Sunset"))),
        image(QStringLiteral("beach"), QStringLiteral(QT_TRANSLATE_NOOP("kelvo::TaskBackground", "Beach"))),
        image(QStringLiteral("lake"), QStringLiteral(QT_TRANSLATE_NOOP("kelvo::TaskBackground", "Lake"))),
        image(QStringLiteral("field"), QStringLiteral(QT_TRANSLATE_NOOP("kelvo::TaskBackground", "Field"))),
        image(QStringLiteral("forest"), QStringLiteral(QT_TRANSLATE_NOOP("kelvo::TaskBackground", "Forest"))),
        image(QStringLiteral("winter"), QStringLiteral(QT_TRANSLATE_NOOP("kelvo::TaskBackground", "Winter"))),
        image(QStringLiteral("night"), QStringLiteral(QT_TRANSLATE_NOOP("kelvo::TaskBackground", "Night"))),
        image(QStringLiteral("city"), QStringLiteral(QT_TRANSLATE_NOOP("kelvo::TaskBackground", "City"))),
        image(QStringLiteral("space"), QStringLiteral(QT_TRANSLATE_NOOP("kelvo::TaskBackground", "Space"))),
        image(QStringLiteral("future"), QStringLiteral(QT_TRANSLATE_NOOP("kelvo::TaskBackground", "Future"))),
    };
    return list;
}

const QHash<QString, QString> &TaskBackground::retiredIDs()
{
    // Each value must be an id from colors() or images(): background() maps once and does not
    // follow a chain of retired ids.
    static const QHash<QString, QString> map {
        { QStringLiteral("mountains"), QStringLiteral("winter") },
        { QStringLiteral("meadow"), QStringLiteral("field") },
    };
    return map;
}

std::optional<TaskBackground> TaskBackground::background(const std::optional<QString> &id)
{
    if (!id)
        return std::nullopt;
    // The second argument is the fallback: "meadow" becomes "field", while "sage", which is not in
    // the map, stays "sage".
    const QString wanted = retiredIDs().value(*id, *id);
    // Colours come first, so a colour would win over an image with the same id.
    for (const auto *list : { &colors(), &images() }) {
        for (const TaskBackground &background : *list) {
            if (background.m_id == wanted)
                return background;
        }
    }
    return std::nullopt;
}

} // namespace kelvo
