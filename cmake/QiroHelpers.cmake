# qiro_library(NAME DIR [RECURSE] [EXCLUDE_DIRS d...] DEPS ...)
# Builds a static library from the .cpp files of a folder. A folder without sources yet
# becomes an interface library carrying only its dependencies.
function(qiro_library name dir)
  cmake_parse_arguments(ARG "RECURSE" "" "DEPS;EXCLUDE_DIRS" ${ARGN})
  if(ARG_RECURSE)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  endif()
  foreach(ex IN LISTS ARG_EXCLUDE_DIRS)
    list(FILTER srcs EXCLUDE REGEX "^${dir}/${ex}/")
  endforeach()
  set(cpps ${srcs})
  list(FILTER cpps INCLUDE REGEX "\\.cpp$")
  if(cpps)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# qiro_test_dir(NAME DEPS ...): one GoogleTest binary from every .cpp of the calling folder,
# registered with CTest as one test per test suite ("NAME.Suite"), so that the long suites of a
# binary run side by side instead of one after another.
function(qiro_test_dir name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_executable(test_${name} ${srcs})
  target_link_libraries(test_${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  add_dependencies(test_${name} qiro_languages)
  set(suites "")
  foreach(src IN LISTS srcs)
    file(STRINGS ${src} lines REGEX "^(TEST|TEST_F|TEST_P|TYPED_TEST)\\([A-Za-z0-9_]+,")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[A-Z_]+\\(([A-Za-z0-9_]+),.*" "\\1" suite "${line}")
      list(APPEND suites ${suite})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES suites)
  # The leak checker of GCC 12 misreads the dynamic TLS of libraries that the Firebird engine
  # loads at run time and crashes at exit ("Tracer caught signal 11"), depending only on memory
  # layout: it must not track __tls_get_addr.
  set(env "QT_QPA_PLATFORM=offscreen;QIRO_SOURCE_DIR=${CMAKE_SOURCE_DIR};ASAN_OPTIONS=intercept_tls_get_addr=0;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp:intercept_tls_get_addr=0")
  foreach(suite IN LISTS suites)
    # Parameterized suites run as "Prefix/Suite.Case/n".
    add_test(NAME ${name}.${suite} COMMAND test_${name} "--gtest_filter=${suite}.*:*/${suite}.*")
    set_tests_properties(${name}.${suite} PROPERTIES ENVIRONMENT "${env}")
  endforeach()
endfunction()

# qiro_embed_text(TARGET SYMBOL OUT_CPP FILES...): concatenates the files in the given order
# into one byte array `QByteArray SYMBOL()` compiled into the program.
function(qiro_embed_text out_cpp symbol)
  set(files ${ARGN})
  add_custom_command(OUTPUT ${out_cpp}
    COMMAND ${CMAKE_COMMAND} -DOUT=${out_cpp} -DSYMBOL=${symbol} "-DFILES=${files}"
            -P ${CMAKE_SOURCE_DIR}/cmake/EmbedText.cmake
    DEPENDS ${files} ${CMAKE_SOURCE_DIR}/cmake/EmbedText.cmake
    COMMENT "Embedding ${symbol}" VERBATIM)
endfunction()
