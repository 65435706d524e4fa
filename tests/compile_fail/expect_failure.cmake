# Builds TARGET in BUILD_DIR and passes only when the build fails with every
# text of EXPECT (a list) in its output.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${TARGET}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "${TARGET} was built, but it must not compile")
endif()
foreach(text IN LISTS EXPECT)
  string(FIND "${output}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the build of ${TARGET} failed without naming \"${text}\":\n${output}")
  endif()
endforeach()
message(STATUS "${TARGET} failed to compile as expected")
