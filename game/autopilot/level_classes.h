// The gameplay scenes' classes as the automatic driver's tools walk them: how many levels and
// vehicles each has and its day and night scenes (the bench drives them all, the demo a few).
#pragma once

namespace game {

struct LevelClass {
    const char* name;
    int levels, vehicles;
    const char* day;
    const char* night;
};

inline constexpr LevelClass kLevelClasses[] = {{"Car", 20, 4, "MainLevel", "MainLevelNight"},
                                               {"Bus", 10, 2, "BusLevel", "BusLevelNight"},
                                               {"Truck", 10, 2, "TruckLevel", "TruckLevelNight"}};

}  // namespace game
