# SPDX-License-Identifier: MIT
# The libFuzzer targets: fuzz/NAME.cpp becomes the executable fuzz_NAME.
#
#   cmake -S . -B build-fuzz -G Ninja -DVULY_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
#         -DCMAKE_C_COMPILER=clang
#
# Everything the targets reach is instrumented for coverage and built with
# AddressSanitizer and UndefinedBehaviorSanitizer; the libraries are defined
# before this file is read, so the flags are set on them one by one.

if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "VULY_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
endif()

set(VULY_FUZZ_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=undefined
                         -fno-omit-frame-pointer)

foreach(layer IN LISTS VULY_LAYERS)
  # The page's folders are checked here, not built.
  if(NOT TARGET vuly_${layer})
    continue()
  endif()
  get_target_property(type vuly_${layer} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    continue()
  endif()
  target_compile_options(vuly_${layer} PRIVATE -fsanitize=fuzzer-no-link ${VULY_FUZZ_SANITIZERS})
endforeach()

# The other executables of this build link the instrumented libraries too, and
# need the sanitizer runtimes for it.
get_property(VULY_EXECUTABLES DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
foreach(target IN LISTS VULY_EXECUTABLES)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    target_link_options(${target} PRIVATE ${VULY_FUZZ_SANITIZERS})
  endif()
endforeach()

file(GLOB fuzz_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*.cpp)
foreach(source IN LISTS fuzz_sources)
  get_filename_component(name ${source} NAME_WE)
  string(REGEX REPLACE "_fuzz$" "" name ${name})
  add_executable(fuzz_${name} ${source})
  target_include_directories(fuzz_${name} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer ${VULY_FUZZ_SANITIZERS})
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer ${VULY_FUZZ_SANITIZERS})
  target_link_libraries(fuzz_${name} PRIVATE vuly_program)
endforeach()

# The audio-file target's seeds are made, not kept: small files in each format,
# written by this program when scripts/fuzz.sh runs the target.
add_executable(fuzz_audio_file_seeds ${CMAKE_SOURCE_DIR}/tools/make_audio_seeds.cpp)
target_link_libraries(fuzz_audio_file_seeds PRIVATE PkgConfig::SNDFILE)
