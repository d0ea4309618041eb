# One level of each class parked by the automatic driver, headless: the level, the vehicle and
# day or night follow a seed taken from the commit under test, so that a week of commits drives
# every level while a run of the same commit always drives the same ones (a test must give the
# same answer twice). PARKING_AUTOPARK_SEED=N picks a run; the seed is printed first.
#   cmake -DPARKING=path/to/parking -DOUT=dir -DSOURCE=dir -P autopark_levels.cmake
cmake_minimum_required(VERSION 3.24)
if(NOT "$ENV{PARKING_AUTOPARK_SEED}" STREQUAL "")
  set(seed "$ENV{PARKING_AUTOPARK_SEED}")
else()
  set(seed 0)
  execute_process(COMMAND git -C "${SOURCE}" rev-parse --short=6 HEAD
                  RESULT_VARIABLE git_rc OUTPUT_VARIABLE head OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(git_rc EQUAL 0 AND head MATCHES "^[0-9a-f]+$")
    math(EXPR seed "0x${head}")
  endif()
endif()
message(STATUS "autopark seed ${seed} (PARKING_AUTOPARK_SEED=${seed} repeats this run)")

# class, levels, vehicles, day scene, night scene
set(classes "Car|20|4|MainLevel|MainLevelNight" "Bus|10|2|BusLevel|BusLevelNight"
            "Truck|10|2|TruckLevel|TruckLevelNight")
# Levels the driver cannot park yet (see game/autopilot/README.md); the rotation steps over them.
set(not_yet "")
# Level and vehicle pairs the driver cannot park yet, as "Class level vehicle".
set(not_yet_vehicles "")
set(failed "")
set(k 0)
foreach(entry IN LISTS classes)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 cls)
  list(GET fields 1 levels)
  list(GET fields 2 vehicles)
  # Each class walks its levels at its own pace, so the pairs of levels change too.
  math(EXPR level "(${seed} * (${k} + 1) + ${k} * 7) % ${levels}")
  set(tries 0)
  while(tries LESS levels AND "${cls} ${level}" IN_LIST not_yet)
    math(EXPR level "(${level} + 1) % ${levels}")
    math(EXPR tries "${tries} + 1")
  endwhile()
  if(tries EQUAL levels)
    message(STATUS "${cls}: no level the driver can park yet")
    math(EXPR k "${k} + 1")
    continue()
  endif()
  math(EXPR vehicle "(${seed} / ${levels}) % ${vehicles}")
  # Level and vehicle pairs the driver cannot park yet: the class's first vehicle drives instead.
  if("${cls} ${level} ${vehicle}" IN_LIST not_yet_vehicles)
    set(vehicle 0)
  endif()
  math(EXPR night "(${seed} / (${levels} * ${vehicles})) % 2")
  math(EXPR scene_field "3 + ${night}")
  list(GET fields ${scene_field} scene)
  math(EXPR num "${level} + 1")
  set(script "${OUT}/autopark_${cls}.txt")
  file(WRITE ${script} "set-pref ${cls}LevelID int ${level}\nset-pref ${cls}LevelNum int ${num}\n"
                       "set-pref ${cls}ID int ${vehicle}\nset-pref ${cls}${vehicle} int 3\n"
                       "load ${scene}\nwait 1\nautopark 300\nexpect-active Canvas/Finish true\n")
  execute_process(COMMAND ${PARKING} --headless --prefs :memory: --ads none --script ${script}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX MATCHALL "autopark:[^\n]*" lines "${out}${err}")
  set(said "no report")
  if(lines)
    list(GET lines 0 said)
  endif()
  message(STATUS "${cls} level ${level}, vehicle ${vehicle}, ${scene}: ${said}")
  if(NOT rc EQUAL 0)
    list(APPEND failed "${cls} level ${level} vehicle ${vehicle} in ${scene}")
  endif()
  math(EXPR k "${k} + 1")
endforeach()
if(failed)
  message(FATAL_ERROR "not parked: ${failed} (seed ${seed})")
endif()
