#pragma once
#include <string>

#include "engine/core/Component.h"
#include "engine/events/Event.h"
#include "engine/routines/Routine.h"
#include "engine/ui/Text.h"

class DayTime;

// The shop's day: a clock from 09:00 AM to 9 PM that runs while the day is on, the end of the day
// with its statistics, and the start of the next. One unit of timeCounter is one game minute;
// `minutes` and `seconds` hold the clock's hour and minute.
class DayManager : public engine::Behaviour {
public:
    static constexpr float kDayStart = 540.0f;  // 09:00
    static constexpr float kDayEnd = 1260.0f;   // 21:00

    engine::Ref<engine::GameObject> endDayBtn;
    engine::Ref<engine::GameObject> panel_dayEnd;
    engine::Ref<engine::GameObject> panel_dayEndEffect;
    engine::Ref<engine::ui::Text> text_day;
    engine::Ref<engine::ui::Text> text_time;
    engine::Ref<engine::ui::Text> text_dayStats;
    engine::Ref<engine::ui::Text> text_satisfiedCustomers;
    engine::Ref<engine::ui::Text> text_income;
    engine::Ref<engine::ui::Text> text_otherCosts;
    engine::Ref<engine::ui::Text> text_totalProfit;
    engine::Ref<engine::ui::Text> text_balance;
    float timerSpeed = 2.0f;  // game minutes per second
    int day = 1;
    int minutes = 9;
    int seconds = 0;
    float timeCounter = kDayStart;
    int _minutes = 0;
    bool startDayFlag = false;
    std::string ampm;

    static inline engine::Event<> a_OnDayStart;
    static inline engine::Event<> a_OnDayEnd;

    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;

    void StartDay();
    void OnDayEndButtonClick();
    void OnDayStartButtonClick();
    void ToggleDayEndButton(bool value);
    void ResetEarningValues();
    void SetDayEndStats();
    void UpdateTime();
    void DayEndInvoke();
    // The clock record, written on the pause save and when the manager goes away.
    void SaveGameData();
    // Hides the statistics and brings back the end-of-day button, so they can be seen again.
    void CloseDayEndStats();

    // One frame of the running clock.
    void Tick(float deltaSeconds);
    // Fetches the saved clock (once), then shows it; what the start-up routine does after its wait.
    void SetUpClock();
    bool clockSetUp() const { return clockSetUp_; }
    bool dayOver() const { return dayOver_; }

    // x taken to 2 decimals, halves to even, in its shortest form: 12.5, 12, 3.46.
    static std::string StatNumber(float x);

private:
    engine::Routine StartClock();
    void RestoreClock();
    // The hour and minute that timeCounter reads as.
    void SplitCounter();
    // Where the advert between two days is asked for.
    void ShowNextDayInterstitial();

    bool clockRestored_ = false;
    bool clockSetUp_ = false;
    bool dayOver_ = false;  // the day ended and the next has not begun: it ends only once
};
