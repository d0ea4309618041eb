# The browser build's libraries, under the names the native build's find_package and pkg-config
# give, so the modules' CMakeLists stay the same for both. SDL2, Bullet and SQLite come built for
# WebAssembly in PARKING_WEB_PREFIX (scripts/web makes them once from Debian's source packages);
# OpenAL is emscripten's own (WebAudio); the header-only libraries come from the host's packages,
# through a folder that holds only them (the host's /usr/include as a whole would bring glibc).
set(PARKING_WEB_PREFIX "" CACHE PATH "Where scripts/web installed SDL2, Bullet and SQLite for WebAssembly")
if(NOT IS_DIRECTORY "${PARKING_WEB_PREFIX}/lib")
  message(FATAL_ERROR "PARKING_WEB_PREFIX (${PARKING_WEB_PREFIX}) holds no libraries: build with scripts/web")
endif()
set(web_inc "${PARKING_WEB_PREFIX}/include")

# Emscripten's exceptions are off by default: a thrown parse error would abort the page.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
# libc++ 13 has only <experimental/coroutine>, which clang 14 still takes with this warning.
add_compile_options(-Wno-deprecated-experimental-coroutine)

add_library(PkgConfig::EPOXY INTERFACE IMPORTED)  # WebGL 2 through GLES 3 headers: no loader
add_library(Threads::Threads INTERFACE IMPORTED)  # one thread: the store makes no flusher there

add_library(PkgConfig::BULLET INTERFACE IMPORTED)
target_include_directories(PkgConfig::BULLET INTERFACE "${web_inc}/bullet")
target_link_libraries(PkgConfig::BULLET INTERFACE
  "${PARKING_WEB_PREFIX}/lib/libBulletDynamics.a" "${PARKING_WEB_PREFIX}/lib/libBulletCollision.a"
  "${PARKING_WEB_PREFIX}/lib/libLinearMath.a")

add_library(SQLite::SQLite3 INTERFACE IMPORTED)
target_include_directories(SQLite::SQLite3 INTERFACE "${web_inc}")
target_link_libraries(SQLite::SQLite3 INTERFACE "${PARKING_WEB_PREFIX}/lib/libsqlite3.a")

add_library(SDL2::SDL2 INTERFACE IMPORTED)
target_include_directories(SDL2::SDL2 INTERFACE "${web_inc}/SDL2")
target_link_libraries(SDL2::SDL2 INTERFACE "${PARKING_WEB_PREFIX}/lib/libSDL2.a")

add_library(OpenAL::OpenAL INTERFACE IMPORTED)
target_link_libraries(OpenAL::OpenAL INTERFACE -lopenal)

# stb: the host's headers, and their implementations compiled here once.
add_library(parking_web_stb STATIC ${CMAKE_SOURCE_DIR}/web/stb_impl.c)
target_include_directories(parking_web_stb PUBLIC "${web_inc}/stb")
target_compile_options(parking_web_stb PRIVATE -w)
add_library(PkgConfig::STB INTERFACE IMPORTED)
target_link_libraries(PkgConfig::STB INTERFACE parking_web_stb)

foreach(lib nlohmann_json::nlohmann_json glm::glm)
  add_library(${lib} INTERFACE IMPORTED)
  target_include_directories(${lib} INTERFACE "${web_inc}/host")
endforeach()
