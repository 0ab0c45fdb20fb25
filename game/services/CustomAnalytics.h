#pragma once
#include <string>

// Sends the game's design events to the analytics SDK once the SDK has been found usable.
class CustomAnalytics {
public:
    CustomAnalytics() = delete;

    static inline bool IsAnalyticsOkToUse = false;

    // Spaces in the name become "_". Dropped with an error before analytics may be used; nothing
    // is kept for later. Dropped quietly when the player has switched statistics off.
    static void logDesignEvent(std::string eventName);
    // The settings panel's switch.
    static bool SharingEnabled();
    static void SetSharingEnabled(bool on);
};
