# What a user's build sees of the project, checked with g++ and with clang 14 whatever this build
# compiles with: every public header compiled on its own (the first line of a user's file), with
# the strict warnings a user may turn on, as errors. A header is public unless its path names an
# internal or detail folder or file (the rule docs/apicheck.py keeps out of the reference). Each
# check is a test of its own that only parses (-fsyntax-only, about a second), so CTest runs them
# side by side. dt_strict_compile_test adds such a test for a source file (the README's examples
# use it).

set(DT_STRICT_FLAGS -std=c++20 -fsyntax-only -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                    -Wsign-conversion -Werror)
set(DT_PUBLIC_INCLUDE_DIRS)
foreach(part platform vantrel sarkel ambrel quendle morvet)
  list(APPEND DT_PUBLIC_INCLUDE_DIRS ${PROJECT_SOURCE_DIR}/${part}/include)
endforeach()

# The two compilers: this build's own where it is one of them, else found by name.
set(DT_STRICT_COMPILERS)
foreach(family gcc clang)
  if(family STREQUAL "gcc")
    set(id GNU)
    set(names g++-12 g++)
  else()
    set(id Clang)
    set(names clang++-14)
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL id)
    set(DT_STRICT_CXX_${family} ${CMAKE_CXX_COMPILER})
  else()
    find_program(DT_STRICT_CXX_${family} NAMES ${names})
  endif()
  if(DT_STRICT_CXX_${family})
    list(APPEND DT_STRICT_COMPILERS ${family})
  else()
    message(WARNING "no ${names} found: the headers and the README's examples are not checked with it")
  endif()
endforeach()

# A test per compiler, <name>.<compiler>, that compiles the source file `source` (or, with
# HEADER, a file that includes only `source`) under the strict warnings.
function(dt_strict_compile_test name source)
  cmake_parse_arguments(arg "HEADER" "" "" ${ARGN})
  set(includes)
  foreach(dir IN LISTS DT_PUBLIC_INCLUDE_DIRS)
    list(APPEND includes -I${dir})
  endforeach()
  if(arg_HEADER)
    set(input -x c++ /dev/null -include ${source})
  else()
    set(input ${source})
  endif()
  foreach(family IN LISTS DT_STRICT_COMPILERS)
    add_test(NAME ${name}.${family}
             COMMAND ${DT_STRICT_CXX_${family}} ${DT_STRICT_FLAGS} ${includes} ${input})
    set_tests_properties(${name}.${family} PROPERTIES RESOURCE_GROUPS cores:1 LABELS strict)
  endforeach()
endfunction()

foreach(dir IN LISTS DT_PUBLIC_INCLUDE_DIRS)
  file(GLOB_RECURSE headers RELATIVE ${dir} CONFIGURE_DEPENDS ${dir}/*.hpp)
  list(FILTER headers EXCLUDE REGEX "(^|/)(internal|detail)(/|\\.hpp$)")
  foreach(header IN LISTS headers)
    dt_strict_compile_test(header.${header} ${header} HEADER)
  endforeach()
endforeach()
