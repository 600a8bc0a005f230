#!/bin/sh
# Runs valdrix.exe of a Windows build under Wine in the terminal it is
# started in: the program's console is that terminal. The tests name the
# program in VALDRIX_WINDOWS_BINARY.
exec wine "${VALDRIX_WINDOWS_BINARY:?the path of valdrix.exe}" "$@"
