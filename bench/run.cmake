# The main job after its build: runs TOUR under a heading, then each of PROGRAMS (paths separated
# by '|') with ARGS, its console rows going to RESULTS/<program>.txt and its JSON rows to
# RESULTS/<program>.json, then prints the report of SUMMARY over SECTIONS ('|'-separated
# quadruples: title, library, what the rows' arguments count ("-" for none), program name).
cmake_minimum_required(VERSION 3.25)

function(say text)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${text}")
endfunction()

string(REPLACE "|" ";" programs "${PROGRAMS}")
string(REPLACE "|" ";" sections "${SECTIONS}")
file(MAKE_DIRECTORY "${RESULTS}")

say("")
say("==== The tour: each library at work (examples/tour.cpp and examples/tour_*.cpp) ====")
execute_process(COMMAND "${TOUR}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the tour failed (${rc})")
endif()

say("")
say("==== Benchmarks: each program's rows go to ${RESULTS}/<program>.txt and .json ====")
foreach(program IN LISTS programs)
  get_filename_component(name "${program}" NAME)
  string(TIMESTAMP start "%s")
  execute_process(COMMAND "${program}" ${ARGS} "--benchmark_out=${RESULTS}/${name}.json"
                          --benchmark_out_format=json
                  OUTPUT_FILE "${RESULTS}/${name}.txt" ERROR_FILE "${RESULTS}/${name}.txt"
                  RESULT_VARIABLE rc)
  string(TIMESTAMP stop "%s")
  math(EXPR took "${stop} - ${start}")
  if(NOT rc EQUAL 0)
    file(READ "${RESULTS}/${name}.txt" output)
    message(FATAL_ERROR "${name} failed (${rc}):\n${output}")
  endif()
  say("${name}: done in ${took} s")
endforeach()

set(arguments "")
set(i 0)
list(LENGTH sections n)
while(i LESS n)
  math(EXPR j "${i} + 1")
  math(EXPR k "${i} + 2")
  math(EXPR l "${i} + 3")
  list(GET sections ${i} title)
  list(GET sections ${j} library)
  list(GET sections ${k} counted)
  list(GET sections ${l} name)
  list(APPEND arguments "${title}" "${library}" "${counted}" "${RESULTS}/${name}.json")
  math(EXPR i "${i} + 4")
endwhile()
execute_process(COMMAND "${SUMMARY}" ${arguments} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the summary failed (${rc})")
endif()
