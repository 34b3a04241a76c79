#pragma once
// The device's app-lock flag: true from a lock until an unlock, a user switch or a logout.

class P4VAppLockStorage {
public:
    static constexpr const char *kPreferenceKey = "p4v_mobile_app_locked_v1";
    // False when absent or not a boolean.
    static bool isLocked();
    static void setLocked(bool value);
};
