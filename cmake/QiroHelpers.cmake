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

# qiro_test_dir(NAME DEPS ... [SHARDS suite n ...] [PARTS suite.test n ...]): one GoogleTest
# binary from every .cpp of the calling folder, registered with CTest as one test per test suite
# ("NAME.Suite"), so that the long suites of a binary run side by side instead of one after
# another. A suite named in SHARDS becomes n tests ("NAME.Suite.i"), each running every n-th of
# its tests (GoogleTest's sharding); a test named in PARTS becomes n tests of its own
# ("NAME.Suite.Test.i", the suite's test leaving it out), each running the i-th of n parts of its
# loop (QIRO_TEST_PART=i/n, tests/support/TestPart.h). Neither changes what is run in all: only
# how it spreads over the run. The starting order of a build folder's first run comes from
# QIRO_TEST_COST_<test> (tests/CMakeLists.txt).
function(qiro_test_dir name)
  cmake_parse_arguments(ARG "" "" "DEPS;SHARDS;PARTS" ${ARGN})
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
      math(EXPR tests_${suite} "${tests_${suite}} + 1")
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES suites)
  # The leak checker of GCC 12 misreads the dynamic TLS of libraries that the Firebird engine
  # loads at run time and crashes at exit ("Tracer caught signal 11"), depending only on memory
  # layout: it must not track __tls_get_addr.
  set(env "QT_QPA_PLATFORM=offscreen;QIRO_SOURCE_DIR=${CMAKE_SOURCE_DIR};ASAN_OPTIONS=intercept_tls_get_addr=0;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp:intercept_tls_get_addr=0")
  foreach(suite IN LISTS suites)
    # Parameterized suites run as "Prefix/Suite.Case/n".
    set(filter "${suite}.*:*/${suite}.*")
    set(parted "")
    set(pairs ${ARG_PARTS})
    while(pairs)
      list(POP_FRONT pairs test n)
      if(test MATCHES "^${suite}\\.")
        list(APPEND parted ${test})
        foreach(i RANGE 1 ${n})
          qiro_add_test(${name} ${name}.${test}.${i} ${test} "${env};QIRO_TEST_PART=${i}/${n}" ${name}.${test} ${n})
        endforeach()
      endif()
    endwhile()
    if(parted)
      list(LENGTH parted n)
      if(n EQUAL tests_${suite})
        continue()  # every test of the suite runs in parts
      endif()
      list(JOIN parted ":" out)
      set(filter "${filter}:-${out}")
    endif()
    list(FIND ARG_SHARDS ${suite} at)
    if(at GREATER -1)
      math(EXPR at "${at} + 1")
      list(GET ARG_SHARDS ${at} n)
      foreach(i RANGE 1 ${n})
        math(EXPR index "${i} - 1")
        qiro_add_test(${name} ${name}.${suite}.${i} "${filter}" "${env};GTEST_TOTAL_SHARDS=${n};GTEST_SHARD_INDEX=${index}"
                      ${name}.${suite} ${n})
      endforeach()
    else()
      qiro_add_test(${name} ${name}.${suite} "${filter}" "${env}" ${name}.${suite} 1)
    endif()
  endforeach()
endfunction()

# qiro_add_test(NAME TEST FILTER ENV COST_KEY N): the CTest test TEST running test_NAME with the
# filter; a first run starts it by the cost QIRO_TEST_COST_<COST_KEY> spread over N tests.
function(qiro_add_test name test filter env cost_key n)
  add_test(NAME ${test} COMMAND test_${name} "--gtest_filter=${filter}")
  set_tests_properties(${test} PROPERTIES ENVIRONMENT "${env}")
  if(DEFINED QIRO_TEST_COST_${cost_key})
    math(EXPR cost "${QIRO_TEST_COST_${cost_key}} / ${n}")
    set_tests_properties(${test} PROPERTIES COST ${cost})
  endif()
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
