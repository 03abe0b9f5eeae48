# ve_module(<name> [DEPS <targets...>] [PRIVATE_DEPS <targets...>] [TEST_DEPS <targets...>]
#           [UNCACHED_TESTS <gtest filter>] [OPTIMISED_TESTS])
#
# Declares one module of the engine from the folder of the calling CMakeLists.txt:
# every .cpp below it, except in sub-folders that declare a module of their own,
# becomes the static library <name>; all modules are linked whole into libVeltrin.
# DEPS are what the module's public headers include (users of the module see them
# too); PRIVATE_DEPS what only its .cpp files and internal headers (detail/ or
# *Detail.h) include. scripts/check-includes.py holds every file to that (ctest
# include_check).
# Headers are included relative to sources/ ("qeframework/qeassert/VeAssert.h"); stand-ins
# of components not built yet sit under sources/standins with their real relative paths,
# found second, so callers do not change when a real class replaces its stand-in.
#
# The module's tests live in the mirror folder under tests/ (the same relative
# path); every .cpp there becomes the test program <name>_tests, one ctest test
# (ve_add_test_program).
# With HOST_TESTS the program links none of the engine's archives: it loads
# libVeltrin.so at run time as a host does (its path in VE_VELTRIN_LIBRARY), and the
# .c files there are compiled with it as C.
# UNCACHED_TESTS: the cases of the filter run once more from a second build of the test
# program that bypasses the compiler cache (<name>_tests_uncached), for what depends on
# how the compiler was called.
# OPTIMISED_TESTS: the test program is compiled at the build's optimisation level, for tests
# whose own code does heavy work (CPU references of a renderer, large generated volumes);
# other test code is compiled without optimisation in the debug build (ve_test_code_options).
function(ve_module name)
    cmake_parse_arguments(M "HOST_TESTS;OPTIMISED_TESTS" "UNCACHED_TESTS"
                          "DEPS;PRIVATE_DEPS;TEST_DEPS" ${ARGN})
    # The export mark and the result type are every module's vocabulary.
    if(NOT name STREQUAL "ve_common")
        list(APPEND M_DEPS ve_common)
    endif()
    file(RELATIVE_PATH rel ${VE_SOURCES_DIR} ${CMAKE_CURRENT_SOURCE_DIR})

    # Sub-folders that declare their own module are not ours.
    file(GLOB_RECURSE nested LIST_DIRECTORIES false CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
    set(excluded "")
    foreach(n ${nested})
        get_filename_component(d ${n} DIRECTORY)
        file(RELATIVE_PATH sub ${CMAKE_CURRENT_SOURCE_DIR} ${d})
        list(APPEND excluded ${sub})
    endforeach()

    _ve_collect(srcs ${CMAKE_CURRENT_SOURCE_DIR} "${excluded}")
    if(srcs)
        # Compiled once: the objects go whole into libVeltrin, the archive serves tests.
        # Compiled in batches, as the tests are (see _ve_batches).
        _ve_batches(batches ${name}_objs "${srcs}")
        add_library(${name}_objs OBJECT ${batches})
        ve_hide_symbols(${name}_objs)
        _ve_batch_options(${name}_objs)
        target_include_directories(${name}_objs PUBLIC ${VE_SOURCES_DIR} ${VE_SOURCES_DIR}/standins)
        target_link_libraries(${name}_objs PUBLIC ${M_DEPS} PRIVATE ${M_PRIVATE_DEPS})
        add_library(${name} STATIC)
        target_link_libraries(${name} PUBLIC ${name}_objs)
        set_property(GLOBAL APPEND PROPERTY VE_MODULES ${name})
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${VE_SOURCES_DIR} ${VE_SOURCES_DIR}/standins)
        target_link_libraries(${name} INTERFACE ${M_DEPS} ${M_PRIVATE_DEPS})
    endif()
    ve_include_scope(${name} module ${CMAKE_CURRENT_SOURCE_DIR} "${M_DEPS}" "${M_PRIVATE_DEPS}"
                     "${M_TEST_DEPS}")
    if(VE_BUILD_TESTS)
        _ve_header_probe(${name} "${excluded}" "${M_PRIVATE_DEPS}")
    endif()

    set(tdir ${VE_TESTS_DIR}/${rel})
    if(VE_BUILD_TESTS AND IS_DIRECTORY ${tdir})
        _ve_collect(tsrcs ${tdir} "${excluded}")
        if(tsrcs AND M_HOST_TESTS)
            file(GLOB_RECURSE csrcs CONFIGURE_DEPENDS ${tdir}/*.c)
            add_executable(${name}_tests ${tsrcs} ${csrcs})
            target_include_directories(${name}_tests PRIVATE ${VE_SOURCES_DIR})
            target_link_libraries(${name}_tests PRIVATE ${M_TEST_DEPS} ve_testsupport
                                  GTest::gtest_main ${CMAKE_DL_LIBS})
            file(RELATIVE_PATH tsub ${PROJECT_SOURCE_DIR} ${tdir})
            target_compile_definitions(${name}_tests PRIVATE VE_TEST_SUBDIR="${tsub}"
                VE_VELTRIN_LIBRARY="$<TARGET_FILE:Veltrin>")
            add_dependencies(${name}_tests Veltrin)
            ve_test_code_options(${name}_tests)
        elseif(tsrcs)
            _ve_batches(batches ${name}_tests "${tsrcs}")
            add_executable(${name}_tests ${batches})
            _ve_batch_options(${name}_tests)
            # Tests see the module's internals, and so what those include.
            target_link_libraries(${name}_tests PRIVATE ${name} ${M_PRIVATE_DEPS} ${M_TEST_DEPS}
                                  ve_testsupport
                                  GTest::gmock GTest::gtest_main)
            # Relative to the tree: an absolute folder in the command line would keep
            # other clones (CI's among them) from reusing these objects' cache entries.
            file(RELATIVE_PATH tsub ${PROJECT_SOURCE_DIR} ${tdir})
            target_compile_definitions(${name}_tests PRIVATE VE_TEST_SUBDIR="${tsub}")
            _ve_test_code_level(${name}_tests ${M_OPTIMISED_TESTS})
            if(M_UNCACHED_TESTS AND CMAKE_CXX_COMPILER_LAUNCHER)
                _ve_uncached_tests(${name} "${tsrcs}" "${tsub}" "${M_PRIVATE_DEPS}"
                                   "${M_TEST_DEPS}" "${M_UNCACHED_TESTS}" ${M_OPTIMISED_TESTS})
            endif()
        endif()
        if(tsrcs)
            set_target_properties(${name}_tests PROPERTIES POSITION_INDEPENDENT_CODE OFF)
            ve_add_test_program(${name}_tests)
        endif()
    endif()
endfunction()

# The second build of a module's test program for UNCACHED_TESTS: its own batches,
# compiled by the compiler itself, as a build without the cache compiles them.
function(_ve_uncached_tests name tsrcs tsub private_deps test_deps filter optimised)
    set(target ${name}_tests_uncached)
    _ve_batches(batches ${target} "${tsrcs}")
    add_executable(${target} ${batches})
    _ve_batch_options(${target})
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "" C_COMPILER_LAUNCHER ""
                          POSITION_INDEPENDENT_CODE OFF)
    target_link_libraries(${target} PRIVATE ${name} ${private_deps} ${test_deps} ve_testsupport
                          GTest::gmock GTest::gtest_main)
    target_compile_definitions(${target} PRIVATE VE_TEST_SUBDIR="${tsub}")
    _ve_test_code_level(${target} ${optimised})
    ve_add_test_program(${target} "${filter}")
endfunction()

# One ctest test per GoogleTest program: scripts/run-test-program.py runs the program whole
# (its cases in one process, in the order VE_TEST_SEED shuffles them into when it is set)
# and names each failing case, or with VE_TEST_CASES=1 each case alone (`make test-cases`).
# A whole run starts one sanitized process, not one per case, and shows what a case leaves
# behind for the next. The optional filter limits the program to those cases.
function(ve_add_test_program target)
    set(filter "")
    if(ARGC GREATER 1)
        set(filter "${ARGV1}")
    endif()
    add_test(NAME ${target}
             COMMAND ${Python3_EXECUTABLE} -B ${PROJECT_SOURCE_DIR}/scripts/run-test-program.py
                     $<TARGET_FILE:${target}> ${filter}
             WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    # A whole program on a busy two-core machine, or its cases one process each.
    set_tests_properties(${target} PROPERTIES TIMEOUT 1800 LABELS gtest)
    if(VE_TSAN)
        # Races inside the libraries the build does not instrument are not ours to mend
        # (the file says which and why); scripts/run-tests.sh sets the other options.
        set_tests_properties(${target} PROPERTIES ENVIRONMENT_MODIFICATION
            "TSAN_OPTIONS=string_append::suppressions=${PROJECT_SOURCE_DIR}/tests/support/tsan-suppressions.txt")
    endif()
endfunction()

# Only what is marked VE_API (common/VeApi.h), or exported by the code SWIG generates,
# leaves libVeltrin.so: hosts and programs see the faces, not the internals.
function(ve_hide_symbols target)
    set_target_properties(${target} PROPERTIES C_VISIBILITY_PRESET hidden
                          CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# The module's headers compiled together with every inline member kept, for the link
# check (scripts/check-links.py): an inline or virtual member defined in a header that
# calls into an undeclared module then shows, whether or not the optimiser of a build
# would have emitted it. Not optimised, not instrumented, no debug information: only
# the references count.
function(_ve_header_probe name excluded private_deps)
    _ve_collect(headers ${CMAKE_CURRENT_SOURCE_DIR} "${excluded}" *.h)
    set(text "")
    foreach(h ${headers})
        file(RELATIVE_PATH r ${VE_SOURCES_DIR} ${h})
        string(APPEND text "#include \"${r}\"\n")
    endforeach()
    set(probe ${CMAKE_CURRENT_BINARY_DIR}/${name}_probe.cpp)
    file(CONFIGURE OUTPUT ${probe} CONTENT "${text}" @ONLY)
    add_library(${name}_probe OBJECT ${probe})
    target_link_libraries(${name}_probe PRIVATE ${name} ${private_deps})
    target_compile_options(${name}_probe PRIVATE -O0 -g0 -fno-sanitize=all
                           -fkeep-inline-functions -w)
    get_target_property(type ${name} TYPE)
    if(type STREQUAL "STATIC_LIBRARY")
        set(archive $<TARGET_FILE:${name}>)
    else()
        set(archive "")
    endif()
    set_property(GLOBAL APPEND PROPERTY VE_LINK_UNITS
                 "${name}|${archive}|$<JOIN:$<TARGET_OBJECTS:${name}_probe>,$<COMMA>>")
endfunction()

# Every .cpp (or what the optional pattern names) below dir, less those under the
# excluded relative sub-folders.
function(_ve_collect out dir excluded)
    set(pattern *.cpp)
    if(ARGC GREATER 3)
        set(pattern ${ARGV3})
    endif()
    file(GLOB_RECURSE all CONFIGURE_DEPENDS ${dir}/${pattern})
    set(kept "")
    foreach(f ${all})
        file(RELATIVE_PATH r ${dir} ${f})
        set(skip FALSE)
        foreach(e ${excluded})
            string(FIND "${r}" "${e}/" pos)
            if(pos EQUAL 0)
                set(skip TRUE)
            endif()
        endforeach()
        if(NOT skip)
            list(APPEND kept ${f})
        endif()
    endforeach()
    set(${out} ${kept} PARENT_SCOPE)
endfunction()

# Records what files under `folder` may include, for the include check.
function(ve_include_scope name kind folder public private test)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${folder})
    # One list element per scope: the dependency lists are joined with commas.
    string(REPLACE ";" "," line "${name}|${kind}|${rel}|${public}|${private}|${test}")
    set_property(GLOBAL APPEND PROPERTY VE_INCLUDE_SCOPES "${line}")
endfunction()

# Writes the recorded scopes and registers the include check with ctest.
function(ve_add_include_check)
    get_property(scopes GLOBAL PROPERTY VE_INCLUDE_SCOPES)
    set(out ${CMAKE_BINARY_DIR}/include-scopes.txt)
    set(text "")
    foreach(line IN LISTS scopes)
        string(APPEND text "${line}\n")
    endforeach()
    file(WRITE ${out}.new "${text}")
    file(COPY_FILE ${out}.new ${out} ONLY_IF_DIFFERENT)
    if(VE_BUILD_TESTS)
        add_test(NAME include_check
                 COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/check-includes.py
                         --root ${PROJECT_SOURCE_DIR} --scopes ${out})
        ve_add_python_test(include_check.self_test
                           ${PROJECT_SOURCE_DIR}/tests/scripts/test_check_includes.py)
        get_property(units GLOBAL PROPERTY VE_LINK_UNITS)
        string(REPLACE ";" "\n" units "${units}")
        file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/link-units.txt CONTENT "${units}\n")
        add_test(NAME link_check
                 COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/check-links.py
                         --scopes ${out} --units ${CMAKE_BINARY_DIR}/link-units.txt)
        ve_add_python_test(link_check.self_test
                           ${PROJECT_SOURCE_DIR}/tests/scripts/test_check_links.py)
    endif()
endfunction()

# The files of one module, and the tests of one program, share most of their headers:
# compiling them in batches of six parses those once per batch, not once per file. The
# batch files include the sources by paths relative to themselves, so that every clone
# of the tree writes the same batches and the compiler cache serves them across clones
# (CMake's own unity files name absolute paths). File-scope names must therefore be
# unique within a module and within a test program.
function(_ve_batches out target srcs)
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_batches)
    list(SORT srcs)
    list(LENGTH srcs count)
    set(batches "")
    set(index 0)
    set(first 0)
    while(first LESS count)
        set(text "")
        math(EXPR last "${first} + 5")
        if(last GREATER_EQUAL count)
            math(EXPR last "${count} - 1")
        endif()
        foreach(i RANGE ${first} ${last})
            list(GET srcs ${i} src)
            file(RELATIVE_PATH r ${dir} ${src})
            string(APPEND text "#include \"${r}\"\n")
        endforeach()
        set(batch ${dir}/batch_${index}.cpp)
        # Rewritten only when its list changes, so a reconfigure rebuilds nothing.
        file(CONFIGURE OUTPUT ${batch} CONTENT "${text}" @ONLY)
        list(APPEND batches ${batch})
        math(EXPR index "${index} + 1")
        math(EXPR first "${last} + 1")
    endwhile()
    set(${out} ${batches} PARENT_SCOPE)
endfunction()

# What a target compiled from _ve_batches needs.
# Test code, not the modules under test, is compiled without optimisation in the debug
# (sanitized) build: its programs were half of a cold build's compile time, and the engine
# code they call keeps the build's own level. Every user of the shared precompiled header
# must take the same level as the header.
function(ve_test_code_options target)
    target_compile_options(${target} PRIVATE $<$<CONFIG:Debug>:-O0>)
endfunction()

# The shared precompiled header of the test programs and their optimisation level, which
# must be the header's.
function(_ve_test_code_level target optimised)
    if(optimised)
        target_precompile_headers(${target} REUSE_FROM ve_testpch_optimised)
    else()
        target_precompile_headers(${target} REUSE_FROM ve_testpch)
        ve_test_code_options(${target})
    endif()
endfunction()

function(_ve_batch_options target)
    # In a batch the later files count as included ones, so a type in an anonymous
    # namespace would read as a header's type leaking into another's members.
    # (clang has no such warning: the fuzz build.)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
    # Locations in messages and logs name the source from the tree's top, not through
    # the batch folder. Both forms: the compiler cache hands the compiler the batch's path
    # relative to the build folder, the compiler alone gets it whole. They are file prefix
    # maps, as the tree's own: GCC tries every file map before any macro map, so a macro
    # map here would lose to the tree's whenever the build folder lies in the tree.
    set(bdir ${CMAKE_CURRENT_BINARY_DIR}/${target}_batches)
    file(RELATIVE_PATH up ${bdir} ${PROJECT_SOURCE_DIR})
    string(REGEX REPLACE "/$" "" up "${up}")
    file(RELATIVE_PATH rbdir ${CMAKE_BINARY_DIR} ${bdir})
    target_compile_options(${target} PRIVATE -ffile-prefix-map=${bdir}/${up}/=
                           -ffile-prefix-map=${rbdir}/${up}/=)
endfunction()

# ve_add_python_test(<name> <file> [ENVIRONMENT <VAR=value>...] [TIMEOUT <seconds>])
#
# Registers a Python test file with ctest: scripts/run-python-test.py runs it as its own
# program (its __main__ block runs its cases) and fails it when it ran no case.
function(ve_add_python_test name file)
    cmake_parse_arguments(P "" "TIMEOUT" "ENVIRONMENT" ${ARGN})
    if(NOT P_TIMEOUT)
        set(P_TIMEOUT 300)
    endif()
    add_test(NAME ${name}
             COMMAND ${Python3_EXECUTABLE} -B ${PROJECT_SOURCE_DIR}/scripts/run-python-test.py
                     ${file}
             WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${P_TIMEOUT} SKIP_RETURN_CODE 77
                         LABELS python ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1;${P_ENVIRONMENT}")
    set_property(GLOBAL APPEND PROPERTY VE_PYTHON_TEST_FILES ${file})
endfunction()

# Every tests/**/test_*.py that no folder registered runs as well, as a plain program with
# the Python module's folder on the path: a test file is never left out of the suite.
function(ve_add_remaining_python_tests)
    if(NOT VE_BUILD_TESTS)
        return()
    endif()
    get_property(registered GLOBAL PROPERTY VE_PYTHON_TEST_FILES)
    file(GLOB_RECURSE files CONFIGURE_DEPENDS ${VE_TESTS_DIR}/test_*.py)
    foreach(file ${files})
        if(NOT file IN_LIST registered)
            file(RELATIVE_PATH rel ${VE_TESTS_DIR} ${file})
            string(REGEX REPLACE "\\.py$" "" rel "${rel}")
            string(REPLACE "/" "." rel "${rel}")
            ve_add_python_test(python.${rel} ${file} ENVIRONMENT "PYTHONPATH=${VE_PYTHON_MODULE_DIR}")
        endif()
    endforeach()
endfunction()
