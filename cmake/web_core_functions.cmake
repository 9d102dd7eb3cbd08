# The C functions the page calls, read from their one list, src/web/core_functions.hpp (each
# declared there as `RESULT zendrel_NAME(PARAMETERS);`). cmake/web.cmake makes from it the
# module's list of exports and the JavaScript object `core` that core_api.js calls them through.
#
# Run as a script, it is the test that the hand-written sides use the list and nothing else:
#   cmake -DHEADER=src/web/core_functions.hpp -DSOURCE=src/web/web_core.cpp \
#         -DSCRIPT=src/web/core_api.js -P cmake/web_core_functions.cmake
# fails, naming the function, when web_core.cpp does not define as a C function one the list
# declares or defines one it does not, or when core_api.js calls one the list lacks, never calls
# one it has, or calls one by the module's own name (_zendrel_...) instead of through `core`.
# With -DWRITE=FILE instead of SOURCE and SCRIPT it writes `core` as the build does.
# tests/layout/check_core_functions.sh tests both on the real files, each changed by one fault.

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()

# The functions `header` declares: their names in `names_var`, and for each name N, its count
# of parameters in ${names_var}_N.
function(zendrel_read_core_functions header names_var)
  file(READ ${header} text)
  string(REGEX REPLACE "//[^\n]*" "" text "${text}")
  string(REGEX REPLACE "#[^\n]*" "" text "${text}")
  string(REGEX REPLACE "[ \t\r\n]+" " " text "${text}")
  # A list of CMake ends its items at semicolons: the declarations are matched without theirs.
  string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]* ?\\([^()]*\\)" declarations "${text}")
  set(names "")
  foreach(declaration IN LISTS declarations)
    string(REGEX MATCH "^[A-Za-z_][A-Za-z0-9_]*" name "${declaration}")
    if(NOT name MATCHES "^zendrel_[a-z0-9_]+$")
      message(FATAL_ERROR "${header}: `${declaration}` is no function zendrel_NAME(...)")
    endif()
    if(name IN_LIST names)
      message(FATAL_ERROR "${header}: ${name} is declared twice")
    endif()
    list(APPEND names ${name})
    string(REGEX REPLACE "^[^(]*\\((.*)\\)$" "\\1" parameter_text "${declaration}")
    string(STRIP "${parameter_text}" parameter_text)
    if(parameter_text MATCHES "=")
      message(FATAL_ERROR "${header}: ${name} has a default argument, which no call from "
        "JavaScript takes")
    endif()
    set(count 0)
    if(NOT parameter_text STREQUAL "" AND NOT parameter_text STREQUAL "void")
      string(REGEX MATCHALL "," commas "${parameter_text}")
      list(LENGTH commas count)
      math(EXPR count "${count} + 1")
    endif()
    set(${names_var}_${name} ${count} PARENT_SCOPE)
  endforeach()
  if(names STREQUAL "")
    message(FATAL_ERROR "${header} declares no function")
  endif()
  set(${names_var} "${names}" PARENT_SCOPE)
endfunction()

# Writes `script`, the object `core`: a method for each function of `header`, which calls the
# module's function of that name and refuses a call with another count of arguments (the module's
# own would take a missing argument for 0). The module's exports, as -sEXPORTED_FUNCTIONS takes
# them, go into `exports_var`.
function(zendrel_write_core_functions header script exports_var)
  zendrel_read_core_functions(${header} functions)
  get_filename_component(shown ${header} NAME)
  set(text "// Made by the build from src/web/${shown}: do not edit.
// The core's C functions, as core_api.js calls them.
function coreArguments(name, count, given) {
  if (given !== count) {
    throw new TypeError(name + ' takes ' + count + ' arguments, not ' + given);
  }
}
const core = Object.freeze({
")
  set(exports "")
  foreach(name IN LISTS functions)
    string(APPEND text "  ${name}(...given) {
    coreArguments('${name}', ${functions_${name}}, given.length);
    return _${name}(...given);
  },
")
    list(APPEND exports "'_${name}'")
  endforeach()
  string(APPEND text "});\n")
  file(WRITE ${script}.new "${text}")
  # Written only when it changes, so that the module is linked again only then.
  file(COPY_FILE ${script}.new ${script} ONLY_IF_DIFFERENT)
  file(REMOVE ${script}.new)
  list(JOIN exports "," exports)
  set(${exports_var} "${exports}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE AND DEFINED WRITE)
  # -DWRITE=FILE: writes the object core into FILE, as the build does, and shows the exports.
  zendrel_write_core_functions(${HEADER} ${WRITE} exports)
  message(STATUS "${exports}")
elseif(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  zendrel_read_core_functions(${HEADER} functions)
  set(faults "")

  # web_core.cpp: each C function it defines, which the compiler holds to its declaration.
  file(READ ${SOURCE} source)
  string(REGEX MATCHALL "extern \"C\"[^;{(]*[ *&]([A-Za-z_][A-Za-z0-9_]*) ?\\(" found "${source}")
  set(defined "")
  foreach(definition IN LISTS found)
    string(REGEX MATCH "([A-Za-z_][A-Za-z0-9_]*) ?\\($" name "${definition}")
    list(APPEND defined ${CMAKE_MATCH_1})
  endforeach()
  foreach(name IN LISTS functions)
    if(NOT name IN_LIST defined)
      list(APPEND faults "${SOURCE} does not define ${name} as extern \"C\", which ${HEADER} declares")
    endif()
  endforeach()
  foreach(name IN LISTS defined)
    if(NOT name IN_LIST functions)
      list(APPEND faults "${SOURCE} defines ${name}, which ${HEADER} does not declare")
    endif()
  endforeach()

  # core_api.js: each function it calls through `core`, and any it calls around it.
  file(READ ${SCRIPT} script)
  string(REGEX REPLACE "//[^\n]*" "" script "${script}")
  string(REGEX MATCHALL "(^|[^A-Za-z0-9_.$])core\\.[A-Za-z_][A-Za-z0-9_]*" found "${script}")
  set(called "")
  foreach(call IN LISTS found)
    string(REGEX MATCH "[A-Za-z_][A-Za-z0-9_]*$" name "${call}")
    list(APPEND called ${name})
  endforeach()
  list(REMOVE_DUPLICATES called)
  foreach(name IN LISTS called)
    if(NOT name IN_LIST functions)
      list(APPEND faults "${SCRIPT} calls core.${name}, which ${HEADER} does not declare")
    endif()
  endforeach()
  foreach(name IN LISTS functions)
    if(NOT name IN_LIST called)
      list(APPEND faults "${SCRIPT} never calls core.${name}, which ${HEADER} declares")
    endif()
  endforeach()
  string(REGEX MATCHALL "_zendrel_[A-Za-z0-9_]*" around "${script}")
  list(REMOVE_DUPLICATES around)
  foreach(name IN LISTS around)
    list(APPEND faults "${SCRIPT} calls ${name} itself, not through core")
  endforeach()

  if(NOT faults STREQUAL "")
    list(JOIN faults "\n" faults)
    message(FATAL_ERROR "${faults}")
  endif()
  list(JOIN functions ", " shown)
  message(STATUS "The page's core functions agree: ${shown}")
endif()
