# Every file under resources/ is compiled into the program. A resource is
# found by the lower-case file name up to its first dot (JOB_VIEW_TREND.js ->
# "job_view_trend") and by its lower-case path below resources/. The
# generator fails the build when a design manifest names a missing script.
add_executable(vel_embed_resources ${PROJECT_SOURCE_DIR}/cmake/embed_resources.cpp)
target_compile_features(vel_embed_resources PRIVATE cxx_std_20)
target_link_libraries(vel_embed_resources PRIVATE nlohmann_json::nlohmann_json)

file(GLOB_RECURSE VEL_RESOURCE_FILES CONFIGURE_DEPENDS
     LIST_DIRECTORIES false ${PROJECT_SOURCE_DIR}/resources/*)
list(FILTER VEL_RESOURCE_FILES EXCLUDE REGEX "/(node_modules|tests?)/|/package(-lock)?\\.json$|\\.test\\.js$|/README\\.md$")
list(SORT VEL_RESOURCE_FILES)
set(VEL_RESOURCE_LIST ${CMAKE_BINARY_DIR}/resource_files.txt)
string(REPLACE ";" "\n" _vel_res_lines "${VEL_RESOURCE_FILES}")
file(CONFIGURE OUTPUT ${VEL_RESOURCE_LIST} CONTENT "${_vel_res_lines}\n")

set(VEL_RESOURCE_CPP ${CMAKE_BINARY_DIR}/generated/embedded_resources.cpp)
add_custom_command(
  OUTPUT ${VEL_RESOURCE_CPP}
  COMMAND vel_embed_resources ${VEL_RESOURCE_CPP} ${PROJECT_SOURCE_DIR}/resources ${VEL_RESOURCE_LIST}
  DEPENDS vel_embed_resources ${VEL_RESOURCE_FILES} ${VEL_RESOURCE_LIST}
  COMMENT "Embedding resources"
  VERBATIM)

add_library(vel_resources STATIC ${VEL_RESOURCE_CPP} ${PROJECT_SOURCE_DIR}/common/EmbeddedResources.cpp)
target_include_directories(vel_resources PUBLIC ${PROJECT_SOURCE_DIR})
