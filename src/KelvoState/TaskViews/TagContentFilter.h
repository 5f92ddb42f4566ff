#pragma once

#include <QCoreApplication>
#include <QList>
#include <QString>

namespace kelvo {

// What a tag's board shows: everything (the default), the task sections
// only, or the notes and files only.
enum class TagContentFilter {
    all,
    tasksOnly,
    notesOnly,
};

namespace TagContentFilters {

// The three filters in the order the chips show them.
inline QList<TagContentFilter> all()
{
    return { TagContentFilter::all, TagContentFilter::tasksOnly, TagContentFilter::notesOnly };
}

// "All", "Tasks only", "Notes only".
inline QString title(TagContentFilter filter)
{
    switch (filter) {
    case TagContentFilter::all:
        return QCoreApplication::translate("kelvo::TagContentFilter", "All");
    case TagContentFilter::tasksOnly:
        return QCoreApplication::translate("kelvo::TagContentFilter", "Tasks only");
    case TagContentFilter::notesOnly:
        return QCoreApplication::translate("kelvo::TagContentFilter", "Notes only");
    }
    return {};
}

} // namespace TagContentFilters

} // namespace kelvo
