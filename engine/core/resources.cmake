# Resources: the resource module, resource names and categories, and the
# reader of resource packages.
kvlm_add_library(engine_resources
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ResourceCategory.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PackageReader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ResourceModule.cpp
  LIBS engine_kernel engine_image plat_base plat_fs plat_text)
list(APPEND KVLM_PARTS engine_resources)
