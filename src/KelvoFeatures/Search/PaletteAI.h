#pragma once

#include <QList>
#include <QString>
#include <functional>

namespace kelvo {

// What the command palette offers of the AI features: the actions of the AI
// action catalogue and the question handed to the assistant.
//
// A seam: the AI controller and its action catalogue are not part of the
// program yet, so nothing provides these functions, and the palette lists no
// AI rows and no assistant row. The AI work fills them in where the palette
// is made (the shell's views) once it has an action catalogue and an
// assistant sheet; the palette then shows them whenever the settings name an
// AI service.
struct PaletteAI
{
    struct Action
    {
        QString id;
        QString title; // shown after "AI: "
        QString subtitle;
        QString icon;
        std::function<void()> run;
    };

    // The actions available now, in catalogue order.
    std::function<QList<Action>()> catalog;
    // Leaves `question` in the assistant's field and opens the assistant.
    std::function<void(const QString &question)> askAssistant;
};

} // namespace kelvo
