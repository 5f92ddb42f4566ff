#pragma once

#include <functional>

namespace kelvo {

class AIConfigStore;
class APIKeyStore;
class AppSettings;
class ExternalTaskMirror;
class FeedbackClient;
class LinkedFoldersState;
class MicrosoftSyncState;
class ModelContext;
class SearchModel;
class SyncMonitor;
class UpdateChecker;
class WorkspaceState;

// The long-lived state objects a window hands to the views it hosts, in
// place of globals. Views read records through live queries on `context`
// and act through the state objects.
//
// Every pointer is owned by KelvoMacApp and lives as long as the process;
// none is null in the main window. The settings window gets no searchModel.
struct ViewEnvironment
{
    ModelContext *context = nullptr;
    AppSettings *settings = nullptr;
    WorkspaceState *workspace = nullptr;
    SyncMonitor *syncMonitor = nullptr;
    LinkedFoldersState *linkedFolders = nullptr;
    SearchModel *searchModel = nullptr;
    ExternalTaskMirror *externalTaskMirror = nullptr;
    MicrosoftSyncState *microsoftSync = nullptr;
    // Opens the settings window, or brings it to the front; set by the
    // scenes that host the views, empty elsewhere.
    std::function<void()> openSettings;
    // The program's one update checker and its feedback client.
    UpdateChecker *updateChecker = nullptr;
    FeedbackClient *feedbackClient = nullptr;
    // The AI provider keys in the keyring and the remote AI configuration.
    APIKeyStore *aiKeys = nullptr;
    const AIConfigStore *aiConfig = nullptr;
};

} // namespace kelvo
