/*
 * Plays the notification centre with plain containers that a test fills and reads directly.
 * Requests enter through add() and leave through removePendingRequests(), both working on the same
 * hash. No code here moves a request from pending to delivered when its time comes, so a test that
 * wants one on screen puts it there itself.
 */
#pragma once

#include "KelvoState/SystemServices/NotificationCenter.h"

#include <QHash>
#include <QSet>

namespace kelvo {

// A notification centre in memory that answers at once and records what the
// program asked of it.
class FakeNotificationCenter final : public NotificationCenter
{
public:
    NotificationAuthorization status = NotificationAuthorization::authorized;
    // What a permission request answers: granted, refused, or failed.
    std::optional<bool> requestAnswer = true;
    int authorizationRequests = 0;
    int pendingListings = 0;
    QHash<QString, NotificationRequest> pending;
    QHash<QString, NotificationRequest> delivered;
    QStringList closed;
    QStringList added;
    QStringList removed;
    // An identifier listed here makes add() answer false and leaves no trace in added or pending.
    QSet<QString> failingAdds;

    // Clears the records only; pending, delivered, status and failingAdds keep their contents.
    void forget()
    {
        added.clear();
        removed.clear();
        closed.clear();
        pendingListings = 0;
        authorizationRequests = 0;
    }

    QCoro::Task<NotificationAuthorization> authorizationStatus() override { co_return status; }

    QCoro::Task<bool> requestAuthorization() override
    {
        ++authorizationRequests;
        // An empty answer leaves status as it was, and the request still returns false.
        if (requestAnswer)
            status
                = *requestAnswer ? NotificationAuthorization::authorized : NotificationAuthorization::denied;
        co_return requestAnswer.value_or(false);
    }

    QCoro::Task<QList<NotificationRequest>> pendingRequests() override
    {
        ++pendingListings;
        co_return pending.values();
    }

    void removePendingRequests(const QStringList &identifiers) override
    {
        removed += identifiers;
        for (const QString &identifier : identifiers)
            pending.remove(identifier);
    }

    QCoro::Task<QList<NotificationRequest>> deliveredNotifications() override
    {
        co_return delivered.values();
    }

    void removeDeliveredNotifications(const QStringList &identifiers) override
    {
        for (const QString &identifier : identifiers) {
            // Unlike removed, closed takes only identifiers that were really there.
            if (delivered.remove(identifier))
                closed.append(identifier);
        }
    }

    QCoro::Task<bool> add(NotificationRequest request) override
    {
        if (failingAdds.contains(request.identifier))
            co_return false;
        added.append(request.identifier);
        // Keyed by identifier: a second add replaces the first, while added lists both.
        pending.insert(request.identifier, std::move(request));
        co_return true;
    }
};

} // namespace kelvo
