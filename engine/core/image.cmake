# Images: name hashes and resource keys, the image descriptor, the software
# blitter and the pps image format.
find_package(ZLIB REQUIRED)
kvlm_add_library(engine_image
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/NameHash.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ImageInfo.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Blitter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BlitterPixels.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BlitterKernels.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PpsImage.cpp
  LIBS engine_kernel plat_base ZLIB::ZLIB)
list(APPEND KVLM_PARTS engine_image)
