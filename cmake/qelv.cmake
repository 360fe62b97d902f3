# One static library per folder: every .cpp of the folder belongs to it, and
# it links only the libraries of the layers below it.
function(qelv_library name)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} PUBLIC ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

# Each function in a section of its own, so that what the programs never
# call can be left out when they are linked. Release code at -O2: -O3's
# larger code runs a report no faster and maps about 300 KiB more.
add_compile_options(-ffunction-sections -fdata-sections)
foreach(lang C CXX)
  string(REPLACE "-O3" "-O2" CMAKE_${lang}_FLAGS_RELEASE "${CMAKE_${lang}_FLAGS_RELEASE}")
endforeach()

# The C++ run-time linked in: a short run then maps and relocates no
# libstdc++ (most of its start-up), nor libm, which nothing calls; and of
# the run-time and our code only what is used, since every page of code a
# run touches brings its neighbours with it. The sanitizers bring their own
# run-time.
# Relative relocations packed where the tools can (DT_RELR): fewer for the
# loader to apply at start.
include(CheckLinkerFlag)
check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" QELV_HAVE_RELR)
function(qelv_static_runtime target)
  if(WIN32)
    # winpthreads too: the image needs no DLL of the compiler's. A Release
    # image carries no symbol table (PE images are not read by name).
    target_link_options(${target} PRIVATE -static -static-libstdc++ -static-libgcc -Wl,--gc-sections
      $<$<CONFIG:Release>:-s>)
  elseif(NOT QELV_SANITIZE AND NOT QELV_FUZZ)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc -Wl,--as-needed -Wl,--gc-sections)
    if(QELV_HAVE_RELR)
      target_link_options(${target} PRIVATE -Wl,-z,pack-relative-relocs)
    endif()
  endif()
endfunction()
