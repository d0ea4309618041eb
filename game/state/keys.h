// Every key of the saved progress store, and how the indexed ones are built. Indices are appended
// (or put in front) as plain decimal text: car level 12's best minutes are "CarMinutes12".
// Vehicle indices count within one class from 0; level indices count the levels of one class.
#pragma once

#include "game/state/vehicle_type.h"

#include <string>

namespace game {

/// Yes / no values in the store: 3 is yes, anything else is no (see the exceptions below).
inline constexpr int kYes = 3;
inline constexpr int kNo = 0;
inline bool isYes(int stored) { return stored == kYes; }

namespace keys {

// ---- progress and economy ----
inline constexpr const char* kFirstRun = "FirstRun";   ///< kYes once the first run has been set up
inline constexpr const char* kCoins = "Coins";

/// "CarLevelNum": how many levels of the class are unlocked (levels 0 .. value - 1).
std::string levelNum(VehicleType type);
/// "CarLevelID": the level chosen for the next run of the class.
std::string levelId(VehicleType type);
/// "CarMinutes12": whole minutes of the best time left on that level.
std::string minutes(VehicleType type, int level);
/// "CarSeconds12": the seconds part of the same best time.
std::string seconds(VehicleType type, int level);
/// "Stars4": stars of the latest scored finish of a car level (bus and truck keep none).
std::string stars(int level);
/// "CarID": the vehicle chosen in the class.
std::string vehicleId(VehicleType type);
/// "Car2", "Bus0": kYes when that vehicle is owned.
std::string owned(VehicleType type, int vehicle);
/// "CarColor1": palette index (0 to 11) painted on that car.
std::string carColor(int vehicle);
/// "1" to "9": 1 when paint swatch N is unlocked (the key is the bare digit; 1 means yes here).
std::string swatch(int n);
/// "0Ring2": kYes when that rim set is owned for that car.
std::string ring(int vehicle, int rimSet);
/// "3RingID": the rim set (0 to 3) fitted to that car.
std::string ringId(int vehicle);

// Car-class shorthands, for the code that only ever deals with cars.
inline std::string carMinutes(int level) { return minutes(VehicleType::Car, level); }
inline std::string carSeconds(int level) { return seconds(VehicleType::Car, level); }

// ---- settings ----
inline constexpr const char* kNightMode = "NightMode";        ///< kYes night, kNo day
inline constexpr const char* kAmbientSound = "AmbientSound";  ///< kYes: ambient sound in levels
inline constexpr const char* kSea = "Sea";                    ///< kYes: the sea keeps its water material
inline constexpr const char* kAmplifyColor = "amplifyColor";  ///< kYes: colour-enhancement toggle on
inline constexpr const char* kQuality = "Quality";            ///< 0 "Fastest", 3 "Good", 5 "Fantastic"
inline constexpr const char* kResolution = "Resolution";      ///< screen height 506, 720 or 1080; 0 none chosen
inline constexpr const char* kFullScreen = "FullScreen";      ///< kYes: the desktop game fills the display
inline constexpr const char* kGraphics = "Graphics";          ///< 0 normal (effects off), 1 high
inline constexpr const char* kControls = "Controls";          ///< written by the control-selection panel
inline constexpr const char* kControll = "Controll";          ///< read by the driving controls: 0 arrows, 1 wheel, 2 tilt
inline constexpr const char* kLoaded = "Loaded";              ///< kLoadedOnce / kLoadedDone, see below

/// "Loaded" has its own values: the level scene has reloaded itself once, then started after it.
inline constexpr int kLoadedOnce = 3;
inline constexpr int kLoadedDone = 7;

// ---- rating prompt ----
inline constexpr const char* kRate = "Rate";                  ///< 1: may still ask; 0: rated or declined
inline constexpr const char* kPlayed = "Played";              ///< launches since "later" was pressed
inline constexpr const char* kRateCount = "RateCount";        ///< 0 to 4
inline constexpr const char* kCanShowRateUs = "CanShowRateUs";  ///< 1: the countdown has ended

}  // namespace keys
}  // namespace game
