# The thread-sanitizer build, included after the project() call with
#   cmake -S . -B build-tsan -DCMAKE_PROJECT_INCLUDE=<source>/cmake/ThreadSanitizer.cmake
# Every target is built with the sanitizer; build quil_threaded_tests and run ctest -L threaded.
# -O1 -g1 as in the other sanitized build (test programs' own code at -O0, see QuilPlugin.cmake):
# every check kept, the reports need file and line only.
add_compile_options(-O1 -g1 -fsanitize=thread -fno-omit-frame-pointer)
add_link_options(-fsanitize=thread)
set(QUIL_THREAD_SANITIZE ON)
