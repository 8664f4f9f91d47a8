# Fuzz targets (libFuzzer; needs clang). With -DVEL_FUZZ=ON and clang as the
# compiler, every target of tests/fuzz is built with the fuzzer, ASan and
# UBSan, and registered in CTest with the label "fuzz" as a bounded run over
# its seed corpus tests/fuzz/corpus/<name>/ (new inputs go to the build tree).
#   vel_add_fuzz(NAME SOURCES a.cpp LIBS lib...)
# The libraries named in LIBS are instrumented too. Build them with the
# target vel_fuzz and run them with: ctest -L fuzz
option(VEL_FUZZ "Build the fuzz targets (clang only)" OFF)
set(VEL_FUZZ_SECONDS 30 CACHE STRING "Run time of each fuzz target under CTest, in seconds")

function(vel_add_fuzz name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  set(flags -fsanitize=fuzzer,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_executable(${name} ${F_SOURCES})
  target_compile_options(${name} PRIVATE ${flags})
  target_link_options(${name} PRIVATE ${flags})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  foreach(lib ${F_LIBS})
    if(TARGET ${lib})
      get_target_property(imported ${lib} IMPORTED)
      if(NOT imported)
        target_compile_options(${lib} PRIVATE -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
      endif()
    endif()
  endforeach()
  add_dependencies(vel_fuzz ${name})

  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/corpus/${name})
  file(MAKE_DIRECTORY ${corpus})
  set(seeds ${PROJECT_SOURCE_DIR}/tests/fuzz/corpus/${name})
  add_test(NAME ${name}
           COMMAND ${name} -max_total_time=${VEL_FUZZ_SECONDS} -rss_limit_mb=2048 -timeout=10
                   -print_final_stats=1 ${corpus} ${seeds})
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 600)
endfunction()

if(VEL_FUZZ)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    enable_testing()
    add_custom_target(vel_fuzz)
    add_subdirectory(${PROJECT_SOURCE_DIR}/tests/fuzz ${CMAKE_BINARY_DIR}/tests/fuzz)
  else()
    message(WARNING "VEL_FUZZ needs clang (CC=clang CXX=clang++); no fuzz targets are built")
  endif()
endif()
