# One level of each class parked by the automatic driver, headless: the level, the vehicle and
# day or night follow a seed, so that the runs of a week between them drive every level.
# PARKING_AUTOPARK_SEED=N repeats a run; the seed is printed first.
#   cmake -DPARKING=path/to/parking -DOUT=dir -P autopark_levels.cmake
cmake_minimum_required(VERSION 3.24)
if(DEFINED ENV{PARKING_AUTOPARK_SEED})
  set(seed "$ENV{PARKING_AUTOPARK_SEED}")
else()
  string(TIMESTAMP now "%s" UTC)
  math(EXPR seed "${now} / 600")  # a new choice every ten minutes
endif()
message(STATUS "autopark seed ${seed} (PARKING_AUTOPARK_SEED=${seed} repeats this run)")

# class, levels, vehicles, day scene, night scene
set(classes "Car|20|4|MainLevel|MainLevelNight" "Bus|10|2|BusLevel|BusLevelNight"
            "Truck|10|2|TruckLevel|TruckLevelNight")
# Levels the driver cannot park yet (see game/autopilot/README.md); the rotation steps over them.
set(not_yet "Bus 6"
            "Truck 0" "Truck 1" "Truck 2" "Truck 3" "Truck 4" "Truck 5" "Truck 6" "Truck 7" "Truck 8" "Truck 9")
# (Trucks 1 and 3 park, but their search takes ten seconds and more: too slow for every run.)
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
