#pragma once

#include <QList>
#include <QString>
#include <functional>

namespace kelvo {

// What the command palette offers of the AI features: the actions of the AI
// action catalogue and the question handed to the assistant. The shell's
// views fill it in from the catalogue; with either function empty the
// palette lists no AI rows or no assistant row. The palette shows them only
// while the settings name an AI service.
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
