message(STATUS "package todo")
