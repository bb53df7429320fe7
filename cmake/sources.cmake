# Each area's sources are picked up by folder, so that adding a unit needs no edit here.
function(ponderlink_sources out dir)
  file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  set(${out} ${found} PARENT_SCOPE)
endfunction()
