# The lens-file readers of the physical camera: .qulens lens files, and measured lens profiles
# with the fit that follows a successful read.
quil_add_fuzzer(fuzz_lens_file SOURCES ${CMAKE_CURRENT_LIST_DIR}/LensFileFuzz.cpp LIBS quil_camera_lens)
quil_add_fuzzer(fuzz_lens_profile SOURCES ${CMAKE_CURRENT_LIST_DIR}/LensProfileFuzz.cpp LIBS quil_camera_lens)
