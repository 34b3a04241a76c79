/*
 * Stands in for the root navigator: opening the home or login page stores the arguments and raises
 * a counter instead of showing anything, so a test can check both what was asked and how often. A
 * repeated call overwrites the stored arguments.
 */
#pragma once
// A root navigator that records what the shell asks of it.

#include <memory>

#include "api/mobile_api_client.h"
#include "entry/root_navigator.h"

struct RecordingNavigator : P4VRootNavigator {
    void openHome(std::shared_ptr<P4VMobileApiClient> client, P4VMobileSession session, P4VMobileAppConfig,
                  bool showStartupOverlay, bool pickStartPage) override
    {
        homeClient = std::move(client);
        homeSession = session;
        homeOverlay = showStartupOverlay;
        homePickStartPage = pickStartPage;
        ++homeOpened;
    }
    void openLogin(bool restoreStoredSession, P4VMobileAppConfig appConfig) override
    {
        loginRestore = restoreStoredSession;
        loginConfig = appConfig;
        ++loginOpened;
    }
    void push(QWidget *) override {}
    bool pop(QWidget *) override { return false; }
    bool isShown(const QWidget *) const override { return true; }
    void toggleTheme() override { ++themeToggles; }
    // Null unless a test sets pluginRegistry, which is not owned here.
    p4v::engine::PluginRegistry *plugins() const override { return pluginRegistry; }

    std::shared_ptr<P4VMobileApiClient> homeClient;
    P4VMobileSession homeSession;
    // These two start true so that a recorded false can only come from openHome.
    bool homeOverlay = true;
    bool homePickStartPage = true;
    int homeOpened = 0;
    bool loginRestore = false;
    P4VMobileAppConfig loginConfig{true};
    int loginOpened = 0;
    int themeToggles = 0;
    p4v::engine::PluginRegistry *pluginRegistry = nullptr;
};
