#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <optional>

namespace kelvo {

class WorkspaceState;

// The picture of a drawing embedded in the workspace's open note, as its
// file holds it, for the AI to turn into text.
class DrawingPicture
{
    Q_DECLARE_TR_FUNCTIONS(kelvo::DrawingPicture)

public:
    // None when nothing is open or the embed path names no drawing or no
    // local file; none too when the file cannot be read, which the user is
    // then told through the workspace's lastErrorMessage.
    static std::optional<QByteArray> read(WorkspaceState &workspace, const QString &path);
};

} // namespace kelvo
