# The browser page, built with emscripten: the core compiled to WebAssembly and embedded in one
# classic script, zendrel-core.js, beside the page's own files in ${CMAKE_BINARY_DIR}/web. A page
# opened from disk may load neither a module script nor a .wasm file by URL, so the core is one
# plain script that defines createZendrelCore().
set(web_dir ${CMAKE_BINARY_DIR}/web)
add_executable(zendrel_web src/web/web_core.cpp)
set_target_properties(zendrel_web PROPERTIES OUTPUT_NAME zendrel-core SUFFIX .js
  RUNTIME_OUTPUT_DIRECTORY ${web_dir})
target_link_libraries(zendrel_web PRIVATE zendrel_web_core zendrel_warnings)
# Failures are C++ exceptions: WebAssembly's own exception handling, which current browsers and
# node have, keeps the successful path as fast as native code's.
target_compile_options(zendrel_core PRIVATE -fwasm-exceptions)
target_compile_options(zendrel_driver PRIVATE -fwasm-exceptions)
target_compile_options(zendrel_web_core PRIVATE -fwasm-exceptions)
target_compile_options(zendrel_web PRIVATE -fwasm-exceptions)
# The C functions the page calls are listed once, in core_functions.hpp: the exports and the
# object core_api.js calls them through (core_functions.js, before it) are made from that list
# whenever it changes.
include(${PROJECT_SOURCE_DIR}/cmake/web_core_functions.cmake)
set(web_core_functions ${PROJECT_SOURCE_DIR}/src/web/core_functions.hpp)
set(web_core_functions_js ${CMAKE_CURRENT_BINARY_DIR}/generated/core_functions.js)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${web_core_functions})
zendrel_write_core_functions(${web_core_functions} ${web_core_functions_js} web_core_exports)
set(web_core_api ${PROJECT_SOURCE_DIR}/src/web/core_api.js)
target_link_options(zendrel_web PRIVATE -fwasm-exceptions
  -sMODULARIZE=1 -sEXPORT_NAME=createZendrelCore -sSINGLE_FILE=1 -sENVIRONMENT=web,node
  -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=2GB -sINITIAL_MEMORY=32MB
  "-sEXPORTED_FUNCTIONS=['_malloc','_free',${web_core_exports}]"
  "SHELL:--post-js ${web_core_functions_js}" "SHELL:--post-js ${web_core_api}")
set_property(TARGET zendrel_web APPEND PROPERTY LINK_DEPENDS ${web_core_functions_js} ${web_core_api})

# The page's own files, copied beside the core whenever they change.
file(GLOB web_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/web/*)
foreach(source IN LISTS web_sources)
  get_filename_component(name ${source} NAME)
  configure_file(${source} ${web_dir}/${name} COPYONLY)
endforeach()
