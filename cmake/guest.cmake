# Guest programs: nasm sources in guest/ assembled to flat DOS images.
# Every NAME.asm becomes build/drive/NAME.COM (the bundled drive) and a C++ array
# guest_image_NAME in generated/guest_images.cpp, so built-in programs need no file.
file(GLOB guest_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/guest/*.asm)
# Shared include files: any of them may be in any source.
file(GLOB guest_includes CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/guest/*.inc)
set(guest_outputs "")
set(guest_names "")
foreach(src IN LISTS guest_sources)
  get_filename_component(name ${src} NAME_WE)
  string(TOUPPER ${name} upper)
  set(out ${CMAKE_BINARY_DIR}/drive/${upper}.COM)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/drive
    COMMAND ${NASM} -f bin -I${CMAKE_SOURCE_DIR}/guest/ -o ${out} ${src}
    DEPENDS ${src} ${guest_includes}
    COMMENT "nasm ${name}.asm")
  list(APPEND guest_outputs ${out})
  list(APPEND guest_names ${upper})
endforeach()
set(embed_out ${CMAKE_BINARY_DIR}/generated/guest_images.cpp)
string(REPLACE ";" "," guest_name_list "${guest_names}")
add_custom_command(OUTPUT ${embed_out}
  COMMAND ${CMAKE_COMMAND} -DOUT=${embed_out} -DDRIVE=${CMAKE_BINARY_DIR}/drive
          -DNAMES=${guest_name_list} -P ${CMAKE_SOURCE_DIR}/cmake/embed_images.cmake
  DEPENDS ${guest_outputs} ${CMAKE_SOURCE_DIR}/cmake/embed_images.cmake
  COMMENT "embedding guest images")
add_custom_target(guest_images DEPENDS ${embed_out} ${guest_outputs})
add_library(msn_guest_images STATIC ${embed_out})
# One target runs the guest rules: without the order, make runs them again for this library at the
# same time, and nasm and the embedding step race each other on the same files.
add_dependencies(msn_guest_images guest_images)
target_include_directories(msn_guest_images PUBLIC ${CMAKE_SOURCE_DIR}/src)
