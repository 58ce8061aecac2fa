# Test support that the benchmarks use too: included by tests/ and by bench/,
# so it exists in a build without the test suites.
if(NOT TARGET image_test_fixtures)
  find_package(PNG REQUIRED)
  find_package(GIF REQUIRED)
  find_package(JPEG REQUIRED)
  find_package(TIFF REQUIRED)
  # Picture files made with the Debian libraries' encoders, or written byte by
  # byte from their layouts: the decoder tests, the paint tests, the fuzz seeds
  # and the decode benchmarks are made from them.
  kvlm_add_library(image_test_fixtures SOURCES ${CMAKE_CURRENT_LIST_DIR}/ImageFixtures.cpp
                   LIBS PNG::PNG GIF::GIF JPEG::JPEG TIFF::TIFF)
endif()
if(NOT TARGET test_process)
  # Programs started by tests and benchmarks, their output read on a pipe.
  kvlm_add_library(test_process SOURCES ${CMAKE_CURRENT_LIST_DIR}/ChildProcess.cpp)
endif()
