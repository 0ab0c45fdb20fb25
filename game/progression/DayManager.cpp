/*
 * Runs the shop's day as a cycle. After a short wait, SetUpClock takes over the saved clock and
 * shows it; a_OnDayStart then sets startDayFlag, and Update feeds each frame to Tick. Tick
 * advances timeCounter, from which the hour and minute are derived, and UpdateTime displays them.
 * At hour 21 UpdateTime stops the clock and calls DayEndInvoke, whose button leads to the
 * statistics. The next-day button resets the clock and the day's earnings and clears dayOver_,
 * without which StartDay does nothing.
 */
#include "game/progression/DayManager.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/input/VirtualInput.h"
#include "engine/reflect/Reflect.h"
#include "engine/routines/Routines.h"
#include "game/services/AdsManager.h"
#include "game/services/InterstitialCaller.h"
#include "game/audio/AudioManager.h"
#include "game/model/MyHelper.h"
#include "game/model/PrefKeys.h"
#include "game/progression/ModalPanels.h"
#include "game/progression/ShopSignInteractable.h"
#include "game/save/DataHandler.h"
#include "game/save/SaveDataHandler.h"
#include "game/save/SaveIO.h"

namespace {

// Tolerates an empty reference, as SetText does, so the day's logic runs on even when a panel or
// label is not set.
void SetShown(const engine::Ref<engine::GameObject>& go, bool on) {
    if (go) go->SetActive(on);
}

void SetText(const engine::Ref<engine::ui::Text>& t, std::string s) {
    if (t) t->text = std::move(s);
}

void ClickSound() {
    if (!AudioManager::a_OnPlayButtonClick.empty()) AudioManager::a_OnPlayButtonClick.Raise();
}

}  // namespace

void DayManager::OnEnable() {
    a_OnDayStart.Add(this, &DayManager::StartDay);
    SaveDataHandler::a_OnSaveGameData.Add(this, &DayManager::SaveGameData);
}

// The save listener is gone by the time the last line runs, so the clock is saved by a direct
// call. The modal entry is withdrawn too, in case the statistics are open at that moment.
void DayManager::OnDisable() {
    a_OnDayStart.Remove(this, &DayManager::StartDay);
    SaveDataHandler::a_OnSaveGameData.Remove(this, &DayManager::SaveGameData);
    ModalPanels::Show(world(), this, false);
    SaveGameData();
}

void DayManager::Start() { engine::StartCoroutine(this, StartClock()); }

engine::Routine DayManager::StartClock() {
    co_await *MyHelper::GetWait(1.0f);  // the level records are loaded by then
    SetUpClock();
}

// Runs once. RestoreClock may already have run through an early SaveGameData; it then returns at
// once, and only the display is left to do.
void DayManager::SetUpClock() {
    if (clockSetUp_) return;
    clockSetUp_ = true;
    RestoreClock();
    SetText(text_day, "Day " + std::to_string(day));
    UpdateTime();
}

// Fetches the record at most once, so a later save cannot put the old clock back over the running
// one. With no record, a new one is made from the current field values.
void DayManager::RestoreClock() {
    if (clockRestored_) return;
    clockRestored_ = true;
    std::shared_ptr<DayTime> saved = DataHandler::_dayTime;
    if (!saved) {
        DataHandler::_dayTime = std::make_shared<DayTime>(day, minutes, seconds, timeCounter);
        return;
    }
    day = std::clamp(saved->day, 1, SaveIO::kMaxDay);
    if (day != saved->day) spdlog::warn("day: the saved clock is on day {}; carrying on from day {}", saved->day, day);
    const float t = saved->timeCounter;
    // Infinity and NaN become the morning; std::clamp alone would let NaN through. A NaN also
    // differs from every value, so the comparison below still logs it.
    timeCounter = std::isfinite(t) ? std::clamp(t, kDayStart, kDayEnd) : kDayStart;
    if (timeCounter != t)
        spdlog::warn("day: the saved clock reads {} minutes, outside the shop's hours; it reads {} instead", t,
                     timeCounter);
    // The hour and minute follow from the counter, so a record that disagrees with itself cannot
    // show one time and run from another.
    SplitCounter();
    // saved shares its object with DataHandler::_dayTime, so the repaired clock replaces the
    // loaded values there too.
    saved->day = day;
    saved->minutes = minutes;
    saved->seconds = seconds;
    saved->timeCounter = timeCounter;
}

// A timeCounter of 754.5 gives 754.5 / 60 = 12.575, so minutes is 12, and a remainder of 34.5, so
// seconds is 34: the clock stands at 12:34.
void DayManager::SplitCounter() {
    minutes = static_cast<int>(std::floor(timeCounter / 60.0f));
    seconds = static_cast<int>(std::floor(std::fmod(timeCounter, 60.0f)));
}

void DayManager::Update() {
    if (startDayFlag) Tick(engine::Time::deltaTime);
    if (panel_dayEnd && panel_dayEnd->activeInHierarchy() && engine::VirtualInput::GetButtonDown("MenuCancel"))
        CloseDayEndStats();
}

// At speed 2, a frame of 0.5 seconds adds one game minute, and the 720 minutes from opening to
// closing take 360 seconds.
void DayManager::Tick(float deltaSeconds) {
    const float step = timerSpeed * deltaSeconds;
    // A NaN added to timeCounter would stay there for good, and a negative step would run the
    // clock backwards, so such a frame is left out.
    if (!std::isfinite(step) || step < 0.0f) {
        spdlog::warn("day: a clock step of {} minutes (speed {}); the clock holds this frame", step, timerSpeed);
        return;
    }
    timeCounter += step;
    SplitCounter();
    UpdateTime();
}

void DayManager::StartDay() {
    // After 9 PM only the next-day button starts a day.
    if (dayOver_) return;
    startDayFlag = true;
}

// Turns the 24-hour clock into the 12-hour display: hour 12 stays 12, hour 13 becomes 1. Besides
// showing the time it is also where the day ends, so a clock restored at 21:00 goes through
// DayEndInvoke again during set-up and brings the end-of-day button back.
void DayManager::UpdateTime() {
    if (minutes >= 13) {
        _minutes = minutes - 12;
        if (minutes >= 21) {
            // However far the last frame overshot, the day ends at 9 PM sharp, once.
            startDayFlag = false;
            timeCounter = kDayEnd;
            SplitCounter();
            // Worked out again because the hour has just been set back: an overshoot to 22 gave 10
            // above, while 21 gives 9.
            _minutes = minutes - 12;
            if (!dayOver_) DayEndInvoke();
        }
    } else {
        _minutes = minutes;
    }
    // A counter of 719 is in hour 11 and reads AM; 720 is hour 12 and reads PM. A counter of 785
    // is shown as 01:05 PM.
    ampm = std::floor(timeCounter / 60.0f) < 12.0f ? "AM" : "PM";
    SetText(text_time, fmt::format("{:02}:{:02} {}", _minutes, seconds, ampm));
}

void DayManager::DayEndInvoke() {
    // Set before the event is raised, so a listener that asks for a new day is already refused by
    // StartDay.
    dayOver_ = true;
    PrefKeys::IsDayEnd(1);
    SetShown(endDayBtn, true);
    if (!a_OnDayEnd.empty()) a_OnDayEnd.Raise();
    SetShown(panel_dayEndEffect, true);
}

void DayManager::ToggleDayEndButton(bool value) { SetShown(endDayBtn, value); }

void DayManager::OnDayEndButtonClick() {
    ClickSound();
    SetShown(endDayBtn, false);
    SetDayEndStats();
}

// 0.125 becomes 12.5 and rounds to the even 12, giving 0.12; 0.375 becomes 37.5 and rounds to 38,
// giving 0.38.
std::string DayManager::StatNumber(float x) {
    // nearbyint rounds halves to even in the default rounding mode; + 0.0 turns -0 into 0.
    const double rounded = std::nearbyint(static_cast<double>(x) * 100.0) / 100.0 + 0.0;
    return fmt::format("{}", rounded);
}

// Reads the totals as they stand now, so it has to run before ResetEarningValues clears them.
void DayManager::SetDayEndStats() {
    SetText(text_dayStats, "Day " + std::to_string(day));
    SetText(text_satisfiedCustomers, std::to_string(PrefKeys::CheckoutsPerformed()));
    SetText(text_income, "+$" + StatNumber(PrefKeys::Income()));
    SetText(text_otherCosts, "-$" + StatNumber(PrefKeys::OtherCosts()));
    SetText(text_totalProfit, "+$" + StatNumber(PrefKeys::TotalProfit()));
    SetText(text_balance, "$" + StatNumber(PrefKeys::Cash()));
    SetShown(panel_dayEnd, true);
    ModalPanels::Show(world(), this, true);
}

// Does nothing unless the panel is switched on. dayOver_ stays set, so closing the statistics does
// not start the next day.
void DayManager::CloseDayEndStats() {
    if (!panel_dayEnd || !panel_dayEnd->activeSelf()) return;
    SetShown(panel_dayEnd, false);
    ModalPanels::Show(world(), this, false);
    if (dayOver_) SetShown(endDayBtn, true);
}

void DayManager::OnDayStartButtonClick() {
    ClickSound();
    PrefKeys::IsDayEnd(0);
    SetShown(panel_dayEnd, false);
    ModalPanels::Show(world(), this, false);
    SetShown(endDayBtn, false);
    timeCounter = kDayStart;
    day = std::min(day + 1, SaveIO::kMaxDay);
    minutes = 9;
    // dayOver_ and startDayFlag are cleared before a_OnStartDay is raised: a listener that starts
    // the day would otherwise be refused, or have its start undone.
    dayOver_ = false;
    startDayFlag = false;
    SetText(text_day, "Day " + std::to_string(day));
    // Written directly because UpdateTime does not run again until the clock ticks.
    SetText(text_time, "09:00 AM");
    if (!ShopSignInteractable::a_OnStartDay.empty()) ShopSignInteractable::a_OnStartDay.Raise();
    ResetEarningValues();
    SetShown(panel_dayEndEffect, false);
    ShowNextDayInterstitial();
}

void DayManager::ShowNextDayInterstitial() {
    // The interstitial between two days: restart the advert timer and show one.
    if (!InterstitialCaller::a_OnResetTimer.empty()) InterstitialCaller::a_OnResetTimer.Raise();
    if (AdsManager* ads = AdsManager::instance.get()) ads->ShowInterstitial();
}

// These PrefKeys functions read without an argument and write with one. Cash is not among them, so
// the balance carries over to the next day.
void DayManager::ResetEarningValues() {
    PrefKeys::Income(0.0f);
    PrefKeys::OtherCosts(0.0f);
    PrefKeys::TotalProfit(0.0f);
    PrefKeys::CheckoutsPerformed(0);
}

void DayManager::SaveGameData() {
    // Saved before the start-up wait is over: the clock on file is fetched first, so a quick exit
    // does not overwrite the player's day with a fresh morning.
    RestoreClock();
    DataHandler::SaveDayTimeToJSON(DayTime(day, minutes, seconds, timeCounter));
}

PETSHOP_REFLECT(DayManager) {
    t.Field("endDayBtn", &DayManager::endDayBtn).Required();
    t.Field("panel_dayEnd", &DayManager::panel_dayEnd).Required();
    t.Field("panel_dayEndEffect", &DayManager::panel_dayEndEffect).Required();
    t.Field("text_day", &DayManager::text_day).Required();
    t.Field("text_time", &DayManager::text_time).Required();
    t.Field("text_dayStats", &DayManager::text_dayStats).Required();
    t.Field("text_satisfiedCustomers", &DayManager::text_satisfiedCustomers).Required();
    t.Field("text_income", &DayManager::text_income).Required();
    t.Field("text_otherCosts", &DayManager::text_otherCosts).Required();
    t.Field("text_totalProfit", &DayManager::text_totalProfit).Required();
    t.Field("text_balance", &DayManager::text_balance).Required();
    t.Field("timerSpeed", &DayManager::timerSpeed);
    t.Field("day", &DayManager::day);
    t.Field("minutes", &DayManager::minutes);
    t.Field("seconds", &DayManager::seconds);
    t.Field("timeCounter", &DayManager::timeCounter);
    t.Field("_minutes", &DayManager::_minutes);
    t.Field("startDayFlag", &DayManager::startDayFlag);
    t.Field("ampm", &DayManager::ampm);
    // Exposed through the getter, because dayOver_ is private and changes only in DayEndInvoke and
    // OnDayStartButtonClick.
    t.Property("dayOver", [](const DayManager& d) { return d.dayOver(); });
    t.Op("StartDay", &DayManager::StartDay);
    t.Op("OnDayEndButtonClick", &DayManager::OnDayEndButtonClick);
    t.Op("OnDayStartButtonClick", &DayManager::OnDayStartButtonClick);
    t.Op("ToggleDayEndButton", &DayManager::ToggleDayEndButton);
    t.Op("CloseDayEndStats", &DayManager::CloseDayEndStats);
    t.Op("SaveGameData", &DayManager::SaveGameData);
}
