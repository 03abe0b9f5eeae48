# Imported targets for the Debian packages the engine links. Modules name these
# targets in their DEPS; nothing else searches for libraries.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(ZLIB REQUIRED)
find_package(GTest QUIET)
find_package(benchmark QUIET)

pkg_check_modules(LZ4 REQUIRED IMPORTED_TARGET liblz4)
pkg_check_modules(JSONCPP REQUIRED IMPORTED_TARGET jsoncpp)
pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET pugixml)
pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET libxxhash)

find_path(GLM_INCLUDE_DIR glm/glm.hpp REQUIRED)
add_library(ve_glm INTERFACE)
target_include_directories(ve_glm SYSTEM INTERFACE ${GLM_INCLUDE_DIR})
target_compile_definitions(ve_glm INTERFACE GLM_FORCE_CTOR_INIT GLM_ENABLE_EXPERIMENTAL)

find_library(LEVELDB_LIBRARY leveldb REQUIRED)
add_library(ve_leveldb INTERFACE)
target_link_libraries(ve_leveldb INTERFACE ${LEVELDB_LIBRARY})
