# SPDX-License-Identifier: MIT
# The page: the program's rooms and the simulated PC as the Linux build has them,
# and the web host (src/platform/host/web) in place of Linux's window, keyboard,
# sources and threads. The program runs on the page's one thread: at each idle
# point it hands the page back its event loop (Asyncify keeps its stack), so the
# folder works from any static server, with no cross-origin isolation.
#
#   emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release
#   cmake --build build-web        the page's folder in build-web/site/

vuly_layer(api            platform/api)
vuly_layer(pc             platform/pc            BELOW api)
vuly_program_layers()

# The host's rooms, which both hosts share (Linux's side of each is under
# platform/host/linux), and the web host's own files in its place.
set(shared_host_sources "")
foreach(room IN ITEMS base process session bios window sources)
  file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/host/${room}/*.cpp)
  list(APPEND shared_host_sources ${found})
endforeach()
file(GLOB web_host_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/host/web/*.cpp)
add_library(vuly_host_web STATIC ${shared_host_sources} ${web_host_sources})
target_include_directories(vuly_host_web PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(vuly_host_web PUBLIC vuly_pc)

add_executable(vuly ${CMAKE_SOURCE_DIR}/src/launcher/web/launcher.cpp)
target_compile_definitions(vuly PRIVATE VULY_VERSION="${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
target_link_libraries(vuly PRIVATE vuly_app vuly_host_web)
set(VULY_SITE ${CMAKE_BINARY_DIR}/site)
set_target_properties(vuly PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VULY_SITE} SUFFIX ".js")
target_link_options(vuly PRIVATE
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
  -sALLOW_MEMORY_GROWTH -sINITIAL_MEMORY=33554432
  -sEXIT_RUNTIME -sENVIRONMENT=web
  -sEXPORTED_RUNTIME_METHODS=FS -sEXPORTED_FUNCTIONS=_main,_malloc,_free
  -lidbfs.js)

# The page's own files beside the program.
file(GLOB site_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/host/web/site/*)
set(site_copies "")
foreach(f IN LISTS site_files)
  get_filename_component(name ${f} NAME)
  add_custom_command(OUTPUT ${VULY_SITE}/${name}
                     COMMAND ${CMAKE_COMMAND} -E copy ${f} ${VULY_SITE}/${name}
                     DEPENDS ${f} VERBATIM)
  list(APPEND site_copies ${VULY_SITE}/${name})
endforeach()
add_custom_target(vuly_site ALL DEPENDS ${site_copies})
